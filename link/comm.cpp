#include "link/comm.h"

#include "link/adapterframe.h"
#include "link/linklog.h"

#include <QIODevice>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Comm::Comm(QIODevice *port, QObject *parent) : QObject(parent), m_port(port) {}

// A command goes straight to the driver of a local serial port that has
// nothing else waiting to go out: through the port, each write turns its
// write notifier on and off again, two more turns of the event loop for a
// few bytes (a heartbeat's answer, every second). Whatever the driver does
// not take at once goes through the port, behind what it took.
void Comm::transmit(QByteArray &frame)
{
    if (!m_port || !m_port->isOpen()) {
        qCDebug(lcLink) << "Port not open yet!";
        return;
    }
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    auto *serial = qobject_cast<QSerialPort *>(m_port);
    if (serial && serial->bytesToWrite() == 0) {
        const ssize_t put = ::write(int(serial->handle()), frame.constData(), size_t(frame.size()));
        sent = put > 0 ? qsizetype(put) : 0;
    }
#endif
    if (sent < frame.size())
        m_port->write(frame.constData() + sent, frame.size() - sent);
}

QByteArray Comm::modeSetFrame(int mode, int baud)
{
    // Both indexes go out as their low 8 bits: a selector without a current
    // item (-1) becomes 0xFF.
    QByteArray body;
    body.append(char(mode & 0xFF));
    body.append(char(baud & 0xFF));
    return AdapterFrame::build(AdapterFrame::TypeModeSet, body);
}

QByteArray Comm::heartFrame()
{
    return AdapterFrame::build(AdapterFrame::TypeHeartbeat);
}

QByteArray Comm::bootFrame()
{
    return AdapterFrame::build(AdapterFrame::TypeBoot);
}

void Comm::modeSet(int mode, int baud)
{
    QByteArray frame = modeSetFrame(mode, baud);
    transmit(frame);
}

void Comm::heart()
{
    QByteArray frame = heartFrame();
    transmit(frame);
}

void Comm::boot()
{
    QByteArray frame = bootFrame();
    transmit(frame);
}
