#pragma once

#include <QByteArray>
#include <QObject>

class MonitorHost;

class VSI : public QObject
{
    Q_OBJECT
public:
    explicit VSI(MonitorHost *host);

    void packageProcess(const QByteArray &frame);

private:
    MonitorHost *m_host;
};
