/*
 * Opens a raw pseudo-terminal and moves bytes over its master end within time limits. Both
 * descriptors are -1 when opening fails, and the transfer loops stop on a negative master, as they
 * do after hangUp(). The reads run the Qt event loop between 5 ms polls; write() does not, and
 * waits only for room in the terminal's buffer.
 */
#include "support/pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include TALLYVUE_PTY_HEADER // openpty: pty.h, util.h or libutil.h, as the build found it
#include <termios.h>
#include <unistd.h>

TestPty::TestPty()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    termios raw {};
    // Without raw mode the terminal would echo bytes back to the master and translate some, such
    // as 0D to 0A, which corrupts binary frames.
    if (tcgetattr(m_slave, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(m_slave, TCSANOW, &raw);
    }
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A program the test starts must not inherit the master: while it holds
    // it open, closing it here would hang nothing up.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

TestPty::~TestPty()
{
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool TestPty::write(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    QElapsedTimer timer;
    timer.start();
    while (left > 0 && m_master >= 0 && timer.elapsed() < 5000) {
        const ssize_t n = ::write(m_master, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // The buffer is full or a signal came: wait up to 50 ms for room, then check the 5
            // second limit again.
            pollfd pfd {m_master, POLLOUT, 0};
            ::poll(&pfd, 1, 50);
        }
    }
    return left == 0;
}

QByteArray TestPty::read(int timeoutMs)
{
    // The program writes from the event loop, so keep it running while waiting.
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer quiet;
    quiet.start();
    // Once bytes have come, 30 ms without more ends the loop; timeoutMs still caps the whole read,
    // so a steady stream is cut there.
    while (m_master >= 0 && timer.elapsed() < timeoutMs && (out.isEmpty() || quiet.elapsed() < 30)) {
        QCoreApplication::processEvents();
        pollfd pfd {m_master, POLLIN, 0};
        if (::poll(&pfd, 1, 5) > 0) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, n);
                quiet.restart();
            }
        }
    }
    return out;
}

QByteArray TestPty::readAtLeast(int count, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < count && timer.elapsed() < timeoutMs && m_master >= 0) {
        QCoreApplication::processEvents();
        pollfd pfd {m_master, POLLIN, 0};
        if (::poll(&pfd, 1, 5) > 0) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            // A chunk is kept whole, so the result can be longer than count.
            if (n > 0)
                out.append(buf, n);
        }
    }
    return out;
}

void TestPty::hangUp()
{
    if (m_master >= 0) {
        ::close(m_master);
        // The -1 lets the destructor call this again after a test has hung up.
        m_master = -1;
    }
}
