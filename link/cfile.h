#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What the capture files need of a C stream beyond standard C: the POSIX
// calls where there are POSIX calls, the C runtime's own on Windows. Each
// fails as the call it stands for does, with errno set.
namespace CFile {

// Creates the file for writing as fopen(path, "wb") does, but fails (EEXIST)
// when it exists already (open with O_EXCL). Null on failure.
std::FILE *createNew(const char *path);

// The stream's position (ftello); -1 when it cannot tell, as on a pipe.
std::int64_t tell(std::FILE *file);
// True for a regular file, false for a pipe or a device.
bool isRegularFile(std::FILE *file);
// Writes size bytes at offset of the file (pwrite), leaving the stream's
// position alone; the stream's buffer must have been flushed.
bool writeAt(std::FILE *file, std::int64_t offset, const void *data, std::size_t size);
// Waits until the file's data is on the disk (fdatasync).
bool syncData(std::FILE *file);
// A descriptor of the stream's file of its own (dup), which keeps the file
// open after the stream is closed; -1 on failure.
int duplicate(std::FILE *file);
// fdatasync and close for such a descriptor.
bool syncData(int descriptor);
void close(int descriptor);
// Cuts the file to size bytes (ftruncate).
bool truncate(std::FILE *file, std::int64_t size);
// The bytes of the stream's file as the operating system has them (fstat,
// not counting what the stream still buffers); -1 when it cannot tell.
std::int64_t size(std::FILE *file);

// An exclusive advisory lock on the stream's file, taken without waiting and
// held until the stream is closed. It belongs to the open file (flock), so
// two opens exclude each other within one process as well as across
// processes; on Windows it lies on one byte far past any data (LockFileEx),
// so that it keeps no reader out.
enum class Lock {
    Taken,
    HeldElsewhere, // another open file holds it
    Failed,        // no lock to be had, as on a file system without locks
};
Lock tryLock(std::FILE *file);

// Drops what the stream has buffered and not yet written (__fpurge), so that
// closing it writes nothing more. Where the C runtime cannot (Windows), the
// bytes are written at the close.
void discardBuffered(std::FILE *file);

// Tells the C runtime that only one thread uses the stream, so that each
// read of it takes no lock (__fsetlocking on glibc; nothing elsewhere). A
// capture is read a record at a time, two reads a record.
void usedByOneThread(std::FILE *file);

// True when both paths name one existing file: the same device and inode, so
// that a hard link, a symbolic link or another spelling of the path counts
// (on Windows the same volume and file index). False when either is missing.
bool sameFile(const char *a, const char *b);
// True when path names the file open on the descriptor (0: standard input);
// false when path is missing or the descriptor closed. (Windows: also false
// for a pipe or a console, which have no file index.)
bool isOpenOn(int descriptor, const char *path);

} // namespace CFile
