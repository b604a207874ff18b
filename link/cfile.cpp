#include "link/cfile.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h> // __fpurge: glibc, musl
#define TALLYVUE_FPURGE __fpurge
#else
#define TALLYVUE_FPURGE fpurge // the BSDs, macOS: in stdio.h
#endif
#endif

namespace CFile {

#ifdef _WIN32

std::int64_t tell(std::FILE *file)
{
    return _ftelli64(file);
}

bool isRegularFile(std::FILE *file)
{
    struct _stat64 status;
    return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

bool writeAt(std::FILE *file, std::int64_t offset, const void *data, std::size_t size)
{
    const int fd = _fileno(file);
    const std::int64_t position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, offset, SEEK_SET) < 0)
        return false;
    const int written = _write(fd, data, unsigned(size));
    const int error = errno;
    _lseeki64(fd, position, SEEK_SET);
    errno = error;
    return written == int(size);
}

bool syncData(std::FILE *file)
{
    return syncData(_fileno(file));
}

int duplicate(std::FILE *file)
{
    return _dup(_fileno(file));
}

bool syncData(int descriptor)
{
    return _commit(descriptor) == 0;
}

void close(int descriptor)
{
    _close(descriptor);
}

bool truncate(std::FILE *file, std::int64_t size)
{
    const errno_t error = _chsize_s(_fileno(file), size);
    if (error != 0)
        errno = error;
    return error == 0;
}

void discardBuffered(std::FILE *)
{
}

#else

std::int64_t tell(std::FILE *file)
{
    return std::int64_t(ftello(file));
}

bool isRegularFile(std::FILE *file)
{
    struct stat status;
    return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

bool writeAt(std::FILE *file, std::int64_t offset, const void *data, std::size_t size)
{
    return pwrite(fileno(file), data, size, off_t(offset)) == ssize_t(size);
}

bool syncData(std::FILE *file)
{
    return syncData(fileno(file));
}

int duplicate(std::FILE *file)
{
    return dup(fileno(file));
}

bool syncData(int descriptor)
{
    return fdatasync(descriptor) == 0;
}

void close(int descriptor)
{
    ::close(descriptor);
}

bool truncate(std::FILE *file, std::int64_t size)
{
    return ftruncate(fileno(file), off_t(size)) == 0;
}

void discardBuffered(std::FILE *file)
{
    TALLYVUE_FPURGE(file);
}

#endif

} // namespace CFile
