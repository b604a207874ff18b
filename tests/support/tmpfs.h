#pragma once

#include <QString>

// A small tmpfs mounted on a folder for the lifetime of the object, so that
// a test can fill a disk for real. Mounting needs Linux and root
// (CAP_SYS_ADMIN); where it is refused, isMounted() is false and the test
// skips.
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
