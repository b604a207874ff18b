#include "monitors/iebus.h"

#include "monitors/monitorhost.h"

Iebus::Iebus(QObject *parent, MonitorHost *host) : QObject(parent), m_host(host) {}

void Iebus::packageProcess(const QByteArray &frame)
{
    Q_UNUSED(frame); // lands with the monitor
}
