#pragma once

#include <QByteArray>
#include <QObject>

class MonitorHost;

class RS232 : public QObject
{
    Q_OBJECT
public:
    explicit RS232(MonitorHost *host);

    void packageProcess(const QByteArray &frame);

private:
    MonitorHost *m_host;
};
