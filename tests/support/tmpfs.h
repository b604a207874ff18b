#pragma once

#include <QString>

#include <memory>

// Mounts for the tests that need a full disk or a read-only folder, made by
// root and by any other user alike. A test program that uses them enters a
// mount namespace of its own before main (a user that is not root a user
// namespace too, keeping of root's powers only that of mounting), so its
// mounts never show outside it and vanish with it. Where the system allows
// no such namespace, only root mounts, in the system's namespace.

// A small tmpfs mounted on a folder for the lifetime of the object, so that
// a test can fill a disk for real. isMounted() is false, with the reason in
// error(), where mounting is refused.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, int kib);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// A folder made read-only for the lifetime of the object by a read-only
// bind mount of it onto itself: root cannot write there either.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const QString &folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount &) = delete;
    ReadOnlyMount &operator=(const ReadOnlyMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// A disk of kib KiB on a folder (made if need be), which the capture files written there fill
// up: a real tmpfs (Tmpfs), or the capture writer's disk-room seam (Seam),
// which fails their writes with ENOSPC once the folder's files hold kib
// KiB and needs no mount. Only a tmpfs can fail to be ready.
class SmallDisk
{
public:
    enum class Kind { Tmpfs, Seam };
    SmallDisk(Kind kind, const QString &folder, int kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isReady() const;
    QString error() const;
    // What the disk holds in all, in bytes.
    qint64 capacity() const;

private:
    Kind m_kind;
    QString m_folder;
    qint64 m_capacity = 0;
    std::unique_ptr<TmpfsMount> m_tmpfs;
};
