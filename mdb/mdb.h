#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class MonitorHost;

// The MDB monitor: one coloured, interpreted log line per bus-data frame.
class MDB : public QObject
{
    Q_OBJECT
public:
    explicit MDB(MonitorHost *host);

    void packageProcess(const QByteArray &frame);

private:
    MonitorHost *mainWindow;
};
