/*
 * Opens a pseudo-terminal pair in raw mode and carries bytes between its master side and the rest
 * of the program. A read notifier drains the master and emits what came in; writing never waits
 * and returns a count that may be short. Opening again closes the earlier pair first, so the slave
 * path has to be asked for anew.
 */
#include "sim/ptylink.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include TALLYVUE_PTY_HEADER // openpty: pty.h, util.h or libutil.h, as the build found it
#include <termios.h>
#include <unistd.h>

PtyLink::PtyLink(QObject *parent) : QObject(parent) {}

PtyLink::~PtyLink()
{
    hangUp();
}

bool PtyLink::open()
{
    hangUp();
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return false;
    }
    termios raw {};
    // Without raw mode the terminal would echo input, translate line ends and act on control
    // characters, which would spoil binary frames.
    if (::tcgetattr(m_slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyLink::readMaster);
    return true;
}

void PtyLink::readMaster()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            emit received(QByteArray(buf, int(n)));
            if (m_master < 0) // a handler hung up
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN, or nothing more to read
    }
}

qint64 PtyLink::write(const QByteArray &bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return 0;
    for (;;) {
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return 0; // the line is full (EAGAIN): the caller keeps the rest
    }
}

void PtyLink::hangUp()
{
    // The notifier goes before the descriptor it watches is closed. With everything already reset
    // this does nothing, so repeated calls do no harm.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

bool PtyLink::makeSymlink(const QString &linkPath, const QString &target)
{
    // QFile::link does not overwrite an existing name, so the old link has to go first.
    QFile::remove(linkPath);
    return QFile::link(target, linkPath);
}
