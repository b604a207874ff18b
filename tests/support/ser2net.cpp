#include "support/ser2net.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <signal.h>

namespace {
// A port no one listens on now (ser2net takes it a moment later).
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
} // namespace

Ser2Net::Ser2Net()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Ser2Net::~Ser2Net()
{
    stop();
}

QString Ser2Net::program()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/sbin", "/usr/local/sbin"});
    return found;
}

QString Ser2Net::add(const QString &device, bool rfc2217, const QString &line)
{
    const quint16 port = freePort();
    m_ports.append({device, rfc2217, line, port});
    return QStringLiteral("%1://127.0.0.1:%2").arg(rfc2217 ? "rfc2217" : "tcp").arg(port);
}

bool Ser2Net::start()
{
    // The YAML configuration of ser2net 4: a new client takes the device
    // from the one before, as after a reconnection whose old connection the
    // server has not seen end.
    QByteArray yaml = "%YAML 1.1\n---\n";
    for (int i = 0; i < m_ports.size(); ++i) {
        const Port &p = m_ports[i];
        yaml += QStringLiteral("connection: &port%1\n"
                               "    accepter: %2tcp,127.0.0.1,%3\n"
                               "    connector: serialdev,%4,%5,local\n"
                               "    options:\n"
                               "      kickolduser: true\n")
                    .arg(i)
                    .arg(p.rfc2217 ? "telnet(rfc2217)," : "")
                    .arg(p.port)
                    .arg(p.device, p.line)
                    .toUtf8();
    }
    const QString config = m_dir.filePath("ser2net.yaml");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(yaml) != yaml.size())
        return false;
    file.close();
    // -n: in the foreground; -u: no UUCP lock files (a user may not write them).
    m_process.start(program(), {"-n", "-u", "-c", config, "-P", m_dir.filePath("ser2net.pid")});
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!listening() && isRunning() && timer.elapsed() < 10000)
        QTest::qWait(20);
    return listening();
}

bool Ser2Net::stop()
{
    if (!isRunning())
        return true;
    resume();
    m_process.terminate();
    if (m_process.waitForFinished(5000))
        return true;
    m_process.kill();
    return m_process.waitForFinished(5000);
}

void Ser2Net::pause()
{
    if (isRunning() && !m_paused) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
        m_paused = true;
    }
}

void Ser2Net::resume()
{
    if (isRunning() && m_paused) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_paused = false;
    }
}

QString Ser2Net::output()
{
    return QString::fromUtf8(m_process.readAll());
}

// Every port listens (read from the system's table of TCP sockets, so that
// no connection is made that would open a device).
bool Ser2Net::listening() const
{
    QByteArray table;
    for (const char *name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly))
            table += file.readAll();
    }
    for (const Port &p : m_ports) {
        // local address 0100007F:PORT (127.0.0.1), state 0A (LISTEN)
        const QByteArray port = QByteArray::number(p.port, 16).toUpper().rightJustified(4, '0');
        const QByteArray entry = "0100007F:" + port + " 00000000:0000 0A";
        if (!table.contains(entry))
            return false;
    }
    return true;
}
