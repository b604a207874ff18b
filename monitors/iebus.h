#pragma once

#include <QByteArray>
#include <QObject>

class MonitorHost;

class Iebus : public QObject
{
    Q_OBJECT
public:
    Iebus(QObject *parent, MonitorHost *host);

    void packageProcess(const QByteArray &frame);

private:
    MonitorHost *m_host;
};
