#include "link/comm.h"

#include "link/adapterframe.h"
#include "link/linklog.h"

#include <QIODevice>

Comm::Comm(QIODevice *port, QObject *parent) : QObject(parent), m_port(port) {}

void Comm::transmit(QByteArray &frame)
{
    if (!m_port || !m_port->isOpen()) {
        qCDebug(lcLink) << "Port not open yet!";
        return;
    }
    m_port->write(frame);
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
