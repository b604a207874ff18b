/*
 * Gives a C stream file operations that standard C lacks, once through the Windows C runtime and
 * Win32 and once through POSIX, with the same functions in both branches. Most calls reach beneath
 * the stream to its descriptor, so they neither see nor flush what the stream still buffers: flush
 * first where those bytes matter, as before writeAt, syncData or truncate. Nothing is remembered
 * between calls. File identity is judged by volume and file index, or device and inode, not by
 * comparing paths.
 */
#include "link/cfile.h"

#include <cerrno>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/file.h>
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

std::FILE *createNew(const char *path)
{
    // _O_EXCL makes the existence test and the creation one step; _O_BINARY keeps newline bytes
    // from being written as CR LF.
    const int fd = _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE *file = _fdopen(fd, "wb");
    // A stream that was made owns the descriptor and closes it with fclose; without one, it has to
    // be closed here.
    if (!file)
        _close(fd);
    return file;
}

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
    // The stream shares this descriptor's position, so it is noted here and put back after the
    // write; otherwise the stream's next flush would land behind the patched bytes.
    const std::int64_t position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, offset, SEEK_SET) < 0)
        return false;
    const int written = _write(fd, data, unsigned(size));
    // Kept across the seek back, which may set errno itself and hide why the write failed.
    const int error = errno;
    _lseeki64(fd, position, SEEK_SET);
    errno = error;
    // A short write counts as failure. The count is compared as an int, so size has to fit one.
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
    // _chsize_s returns the error code itself rather than -1.
    const errno_t error = _chsize_s(_fileno(file), size);
    if (error != 0)
        errno = error;
    return error == 0;
}

std::int64_t size(std::FILE *file)
{
    struct _stat64 status;
    return _fstat64(_fileno(file), &status) == 0 ? std::int64_t(status.st_size) : -1;
}

Lock tryLock(std::FILE *file)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    OVERLAPPED at = {};
    at.OffsetHigh = 0x40000000; // byte 2^62: past the data of any capture
    // The range is one byte long (low half 1, high half 0).
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Lock::Taken;
    return GetLastError() == ERROR_LOCK_VIOLATION ? Lock::HeldElsewhere : Lock::Failed;
}

void discardBuffered(std::FILE *)
{
}

void usedByOneThread(std::FILE *)
{
}

namespace {

// The volume and index of the file open on handle; false for a pipe or a
// console, which have none.
bool fileId(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info)
{
    // _get_osfhandle gives INVALID_HANDLE_VALUE for a bad descriptor, which ends the test here.
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileInformationByHandle(handle, info) != 0;
}

bool fileId(const char *path, BY_HANDLE_FILE_INFORMATION *info)
{
    // No access asked for, so a file open elsewhere can be looked at;
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too.
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = fileId(handle, info);
    CloseHandle(handle);
    return ok;
}

bool sameId(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    // A file index is unique only within its volume and comes in two 32-bit halves, so all three
    // numbers must agree.
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

bool sameFile(const char *a, const char *b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    // The && order matters: sameId reads the two structures only once both calls have filled them.
    return fileId(a, &first) && fileId(b, &second) && sameId(first, second);
}

bool isOpenOn(int descriptor, const char *path)
{
    BY_HANDLE_FILE_INFORMATION open;
    BY_HANDLE_FILE_INFORMATION named;
    return fileId(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &open) && fileId(path, &named)
        && sameId(open, named);
}

#else

std::FILE *createNew(const char *path)
{
    // The mode 0666 is narrowed by the process's umask; O_CLOEXEC keeps the descriptor from
    // programs started by exec.
    const int fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *file = fdopen(fd, "wb");
    if (!file) {
        // close may overwrite errno, and the caller is to see why fdopen failed.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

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
    // pwrite takes its own offset and leaves the descriptor's position alone, so nothing needs
    // restoring. Fewer bytes written than asked count as failure.
    return pwrite(fileno(file), data, size, off_t(offset)) == ssize_t(size);
}

bool syncData(std::FILE *file)
{
    return syncData(fileno(file));
}

int duplicate(std::FILE *file)
{
    // The copy shares the open file with the stream, and with it a flock lock: one taken by
    // tryLock lasts until this descriptor is closed as well.
    return dup(fileno(file));
}

bool syncData(int descriptor)
{
    return fdatasync(descriptor) == 0;
}

// The :: in the body is needed: a plain close would call this function again without end.
void close(int descriptor)
{
    ::close(descriptor);
}

bool truncate(std::FILE *file, std::int64_t size)
{
    // The stream's position does not move, so writing on from beyond the new end leaves a gap that
    // reads as zeros.
    return ftruncate(fileno(file), off_t(size)) == 0;
}

std::int64_t size(std::FILE *file)
{
    struct stat status;
    return fstat(fileno(file), &status) == 0 ? std::int64_t(status.st_size) : -1;
}

Lock tryLock(std::FILE *file)
{
    if (flock(fileno(file), LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    // POSIX allows the two codes to differ, so both are taken as a lock held elsewhere.
    return errno == EWOULDBLOCK || errno == EAGAIN ? Lock::HeldElsewhere : Lock::Failed;
}

void discardBuffered(std::FILE *file)
{
    TALLYVUE_FPURGE(file);
}

void usedByOneThread(std::FILE *file)
{
#if defined(__GLIBC__)
    // From here on stdio leaves locking to the caller; a second thread using the stream would race
    // on its buffer.
    __fsetlocking(file, FSETLOCKING_BYCALLER);
#else
    (void)file;
#endif
}

namespace {
bool sameInode(const struct stat &a, const struct stat &b)
{
    // Inode numbers repeat across devices, so the device must match too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}

bool sameFile(const char *a, const char *b)
{
    struct stat first;
    struct stat second;
    // stat, unlike lstat, follows symbolic links, so a link compares equal to its target.
    return stat(a, &first) == 0 && stat(b, &second) == 0 && sameInode(first, second);
}

bool isOpenOn(int descriptor, const char *path)
{
    struct stat open;
    struct stat named;
    return fstat(descriptor, &open) == 0 && stat(path, &named) == 0 && sameInode(open, named);
}

#endif

} // namespace CFile
