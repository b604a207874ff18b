#pragma once

#include <QList>
#include <QString>

struct Event;
class VendLog;

// The events and the vend log as the command-line tool prints them: text in
// aligned columns (local time to the millisecond), one JSON object per line,
// or CSV (RFC 4180).
namespace TablePrinter {

enum class Format { Text, Jsonl, Csv };

QString events(const QList<Event> &events, Format format);
// The rows, and in text their totals after them.
QString vends(const VendLog &log, Format format);

// A wall-clock time as the text and CSV show it: local, to the millisecond.
QString localTime(qint64 timeUs);

} // namespace TablePrinter
