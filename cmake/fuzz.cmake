# TALLYVUE_FUZZ builds the libFuzzer targets of tests/fuzz with clang++. All
# library code gets the fuzzer's coverage hooks and AddressSanitizer and
# UndefinedBehaviorSanitizer; the targets themselves link libFuzzer's main
# (-fsanitize=fuzzer, in tests/fuzz/CMakeLists.txt). scripts/fuzz.sh
# configures such a build and runs the targets.
if(TALLYVUE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TALLYVUE_FUZZ needs clang++: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
