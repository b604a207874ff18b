#pragma once

#include "base/logrecord.h"

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

class MonitorHost;

// The line of the VSI and raw serial monitors: gap and payload in hex, blue for
// the master, green for the slave, an empty line for any other direction.
// Each monitor owns one, so each keeps its own lastTickEnd.
class RawLine
{
public:
    // The record of one bus-data frame, made into record (whose storage is
    // reused); moves lastTickEnd to the frame's endTick.
    void recordFor(QByteArrayView frame, qint64 timeUs, LogRecord &record);

    quint32 lastTickEnd = 0;
};

// A monitor of raw lines: one record per bus-data frame, to the sink.
class RawMonitor : public QObject
{
    Q_OBJECT
public:
    explicit RawMonitor(MonitorHost *sink) : m_sink(sink) {}

    void packageProcess(QByteArrayView frame, qint64 timeUs = 0);

private:
    MonitorHost *m_sink;
    RawLine m_line;
    LogRecord m_record;
};
