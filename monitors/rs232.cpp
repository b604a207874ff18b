/*
 * Has m_line make each frame's line and gives it to the host.
 */
#include "monitors/rs232.h"

#include "monitors/monitorhost.h"

RS232::RS232(MonitorHost *host) : m_host(host) {}

void RS232::packageProcess(const QByteArray &frame)
{
    m_host->appendLine(m_line.lineFor(frame));
}
