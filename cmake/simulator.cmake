# The simulated adapter box talks over a pseudo-terminal (openpty), which
# POSIX systems have and Windows has not. TALLYVUE_SIMULATOR is on by default
# wherever openpty is found; without it the program, the core library and
# every test that needs no pseudo-terminal still build, and the program says
# that --simulated-box is not available.
#
# openpty lives in libutil on glibc and the BSDs (in libc on macOS); it is
# declared in pty.h (glibc, musl), util.h (macOS, NetBSD, OpenBSD) or
# libutil.h (FreeBSD). sim/ptylink.cpp and tests/support/pty.cpp include
# whichever the build found, as TALLYVUE_PTY_HEADER.
include(CheckCXXSymbolExists)
include(CMakePushCheckState)

find_library(TALLYVUE_UTIL_LIBRARY util)
mark_as_advanced(TALLYVUE_UTIL_LIBRARY)

set(TALLYVUE_PTY_HEADER "")
cmake_push_check_state(RESET)
if(TALLYVUE_UTIL_LIBRARY)
    set(CMAKE_REQUIRED_LIBRARIES ${TALLYVUE_UTIL_LIBRARY})
endif()
foreach(header pty.h util.h libutil.h)
    string(MAKE_C_IDENTIFIER "TALLYVUE_OPENPTY_IN_${header}" found)
    string(TOUPPER ${found} found)
    check_cxx_symbol_exists(openpty ${header} ${found})
    if(${found})
        set(TALLYVUE_PTY_HEADER ${header})
        break()
    endif()
endforeach()
cmake_pop_check_state()

if(TALLYVUE_PTY_HEADER)
    set(TALLYVUE_HAVE_OPENPTY ON)
else()
    set(TALLYVUE_HAVE_OPENPTY OFF)
endif()

option(TALLYVUE_SIMULATOR "Build the simulated adapter box (needs openpty)" ${TALLYVUE_HAVE_OPENPTY})
if(TALLYVUE_SIMULATOR AND NOT TALLYVUE_HAVE_OPENPTY)
    message(FATAL_ERROR "TALLYVUE_SIMULATOR needs openpty, which this system does not have; "
                        "configure with -DTALLYVUE_SIMULATOR=OFF")
endif()

# What a target that opens pseudo-terminals itself (the simulator, the test
# pty) links and includes.
function(tallyvue_use_openpty target)
    target_compile_definitions(${target} PRIVATE TALLYVUE_PTY_HEADER=<${TALLYVUE_PTY_HEADER}>)
    if(TALLYVUE_UTIL_LIBRARY)
        target_link_libraries(${target} PRIVATE ${TALLYVUE_UTIL_LIBRARY})
    endif()
endfunction()
