#pragma once

#include "base/logrecord.h"
#include "base/sessionconfig.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class MonitorHost;

// The ieBus monitor ("ISS"). Each bus-data frame carries one ieBus message at
// frame offsets 17 .. length-4, ending in an additive checksum. Bad or short
// messages are shown red and in full; good ones may be hidden by the Remote,
// Amount and Button filters and, with the interpret flag on, get a reading of
// their addressing and first data byte.
class Iebus : public QObject
{
    Q_OBJECT
public:
    Iebus(QObject *parent, MonitorHost *sink);

    // The interpret switch and the filters; they apply from the next message.
    void setConfig(const SessionConfig &config) { m_config = config; }

    void packageProcess(QByteArrayView frame, qint64 timeUs = 0);

    // The reading of one message body; sets lineColor.
    void interpretor(QByteArrayView body, Reading &reading);
    // The same as the line's HTML fragment; empty while the interpret switch is off.
    QString interpretor(QByteArrayView body);

    LineColour lineColor = LineColour::Black; // kept between messages

private:
    bool dropped(QByteArrayView body) const;

    MonitorHost *m_sink;
    SessionConfig m_config;
    LogRecord m_record;
    quint32 lastTickEnd = 0; // endTick of the last message that gave a line
};
