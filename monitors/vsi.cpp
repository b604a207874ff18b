/*
 * Appends one line per frame to the host, made by m_line.
 */
#include "monitors/vsi.h"

#include "monitors/monitorhost.h"

VSI::VSI(MonitorHost *host) : m_host(host) {}

void VSI::packageProcess(const QByteArray &frame)
{
    m_host->appendLine(m_line.lineFor(frame));
}
