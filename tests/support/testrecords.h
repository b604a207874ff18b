#pragma once

#include "base/logrecord.h"
#include "base/recordtext.h"

#include <QByteArray>

// Records of log lines as the monitors hand them over, for tests that put
// lines of their own into a window or a view.
namespace TestRecords {

// A raw serial line: "<span style='color: blue;'>0012 : 10 02</span>" for
// the master (direction 0), green for the slave.
inline LogRecord rawLine(qint64 gap, int direction, const char *hex)
{
    LogRecord r;
    r.mode = 3;
    r.gap = gap;
    r.direction = qint16(direction);
    r.bytes = QByteArray::fromHex(hex);
    r.colour = direction == 0 ? LineColour::Blue : LineColour::Green;
    return r;
}

// An MDB line with a reading: "<span style='color: green;'>0012 : M-> 0B 0B<br>&nbsp;x4POLL</span>".
inline LogRecord mdbLine(qint64 gap, bool master, const char *hex, const QString &reading,
                         LineColour colour = LineColour::Green)
{
    LogRecord r;
    r.mode = 0;
    r.gap = gap;
    r.direction = master ? 0 : 1;
    r.directionPrefix = true;
    r.bytes = QByteArray::fromHex(hex);
    r.colour = colour;
    r.interpreted = true;
    r.readingIndent = 4;
    r.reading.text = reading;
    return r;
}

inline LineLook look(const LogRecord &record) { return RecordText::look(record); }

} // namespace TestRecords
