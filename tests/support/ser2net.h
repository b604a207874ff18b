#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's ser2net, run on loopback in front of test devices (ptys), as a
// small computer beside a vending machine runs it: each device offered on a
// TCP port of its own, as raw bytes or as Telnet with the COM port control
// option (RFC 2217). The ports stay the same across stop() and start(), so a
// server that goes away comes back where it was.
class Ser2Net
{
public:
    Ser2Net();
    ~Ser2Net();

    // The program, or empty when it is not installed (it lives in /usr/sbin,
    // which a user's PATH may lack).
    static QString program();

    // One device on a free loopback port; line: the device's setting as
    // ser2net opens it (for example 115200n81). Returns its address,
    // tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    QString add(const QString &device, bool rfc2217, const QString &line = QStringLiteral("115200n81"));

    // Starts the server and waits until it listens on every port.
    bool start();
    // Ends it (SIGTERM) and waits for its end.
    bool stop();
    // Freezes and thaws it (SIGSTOP, SIGCONT): its connections stay, silent.
    void pause();
    void resume();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // What it wrote (its log), for a failure's message.
    QString output();

private:
    struct Port
    {
        QString device;
        bool rfc2217;
        QString line;
        quint16 port;
    };
    bool listening() const;

    QTemporaryDir m_dir;
    QList<Port> m_ports;
    QProcess m_process;
    bool m_paused = false;
};
