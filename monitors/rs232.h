#pragma once

#include "monitors/rawline.h"

#include <QByteArray>
#include <QObject>

class MonitorHost;

// The raw serial monitor of the modes "232", "Debug", "485", "CAN" and "TTL":
// one direction-coloured hex line per bus-data frame. One lastTickEnd serves all five modes.
class RS232 : public QObject
{
    Q_OBJECT
public:
    explicit RS232(MonitorHost *host);

    void packageProcess(const QByteArray &frame);

private:
    MonitorHost *m_host;
    RawLine m_line;
};
