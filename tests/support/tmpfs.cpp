#include "support/tmpfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#ifdef __linux__
#include <sys/mount.h>
#endif

TmpfsMount::TmpfsMount(const QString &folder, int kib) : m_folder(folder)
{
    QDir().mkpath(folder);
#ifdef __linux__
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    m_mounted = mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.constData()) == 0;
    if (!m_mounted)
        m_error = QStringLiteral("cannot mount a tmpfs on %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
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
