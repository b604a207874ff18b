#include "support/tmpfs.h"

#include "link/capturewriter.h"

#include <QDir>
#include <QStorageInfo>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#ifdef __linux__
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A user namespace grants every power inside it; keeping only the power to
// mount leaves the user's own file permissions in force, so a test sees
// what that user sees. (glibc has no wrapper for capset.)
bool keepOnlyMounting()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[0].effective = data[0].permitted = 1u << CAP_SYS_ADMIN;
    return syscall(SYS_capset, &header, data) == 0;
}

// 0, or the error number of the step that failed.
int enterOwnMountNamespace()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            return errno;
    } else {
        // Only the user's own ids are mapped, onto themselves: files keep
        // their owners inside.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return errno;
        if (!writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")
            || !keepOnlyMounting())
            return errno;
    }
    // Mounts neither travel out of the namespace nor into it.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errno;
    return 0;
}

// Before main: a user namespace is entered only while the process has one
// thread, and the test program has not started any yet.
const int ownNamespaceError = enterOwnMountNamespace();

QString whyNot(const QString &what, int error)
{
    QString text = QStringLiteral("cannot %1: %2").arg(what, reason(error));
    if (ownNamespaceError != 0)
        text += QStringLiteral(" (no mount namespace of its own: %1)").arg(reason(ownNamespaceError));
    return text;
}

#endif

} // namespace

TmpfsMount::TmpfsMount(const QString &folder, int kib) : m_folder(folder)
{
    QDir().mkpath(folder);
#ifdef __linux__
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    m_mounted = mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.constData()) == 0;
    if (!m_mounted)
        m_error = whyNot(QStringLiteral("mount a tmpfs on %1").arg(folder), errno);
#else
    (void)kib;
    m_error = QStringLiteral("no tmpfs to mount on %1 on this system").arg(folder);
#endif
}

TmpfsMount::~TmpfsMount()
{
#ifdef __linux__
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
}

ReadOnlyMount::ReadOnlyMount(const QString &folder) : m_folder(folder)
{
#ifdef __linux__
    const QByteArray path = QFile::encodeName(folder);
    // A bind mount takes its read-only flag only when it is mounted again.
    if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m_error = whyNot(QStringLiteral("bind %1 onto itself").arg(folder), errno);
        return;
    }
    m_mounted = true;
    if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        m_error = whyNot(QStringLiteral("make %1 read-only").arg(folder), errno);
        umount2(path.constData(), MNT_DETACH);
        m_mounted = false;
    }
#else
    m_error = QStringLiteral("no read-only bind mount of %1 on this system").arg(folder);
#endif
}

ReadOnlyMount::~ReadOnlyMount()
{
#ifdef __linux__
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
}

SmallDisk::SmallDisk(Kind kind, const QString &folder, int kib)
    : m_kind(kind), m_folder(folder), m_capacity(qint64(kib) * 1024)
{
    if (kind == Kind::Tmpfs) {
        m_tmpfs = std::make_unique<TmpfsMount>(folder, kib);
        return;
    }
    QDir().mkpath(folder);
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const qint64 capacity = qint64(kib) * 1024;
    CaptureWriter::setDiskRoom([dir, capacity](const QString &path, qint64 offset, qint64 size) {
        const QFileInfo file(path);
        if (QDir::cleanPath(file.absolutePath()) != dir)
            return size;
        qint64 used = offset; // of this file, what the disk already holds
        for (const QFileInfo &other : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (other.fileName() != file.fileName())
                used += other.size();
        }
        return qMax<qint64>(0, capacity - used);
    });
}

SmallDisk::~SmallDisk()
{
    if (m_kind == Kind::Seam)
        CaptureWriter::setDiskRoom({});
}

bool SmallDisk::isReady() const
{
    return !m_tmpfs || m_tmpfs->isMounted();
}

QString SmallDisk::error() const
{
    return m_tmpfs ? m_tmpfs->error() : QString();
}

qint64 SmallDisk::capacity() const
{
    return m_tmpfs ? QStorageInfo(m_folder).bytesTotal() : m_capacity;
}
