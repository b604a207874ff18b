#include "monitors/vsi.h"

#include "monitors/monitorhost.h"

VSI::VSI(MonitorHost *host) : m_host(host) {}

void VSI::packageProcess(const QByteArray &frame)
{
    Q_UNUSED(frame); // lands with the monitor
}
