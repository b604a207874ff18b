#pragma once

#include "monitors/rawline.h"

#include <QByteArray>
#include <QObject>

class MonitorHost;

// The VSI monitor: one direction-coloured hex line per bus-data frame.
class VSI : public QObject
{
    Q_OBJECT
public:
    explicit VSI(MonitorHost *host);

    void packageProcess(const QByteArray &frame);

private:
    MonitorHost *m_host;
    RawLine m_line;
};
