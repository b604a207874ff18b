#pragma once

#include "view/loglines.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <atomic>
#include <functional>

// The log view's lines as Save writes them: the plain text of a text
// browser's document, and its rich-text HTML export, exactly as a text
// browser would give them had it received the lines one by one (monitor
// lines through append, a loaded log as plain text).
namespace LogExport {

QString plainText(const LogLines &lines);
// font: the document's default font (the view's font).
QString html(const LogLines &lines, const QFont &font);

// The same written piece by piece to a sink, which returns false to stop
// (a cancelled save, a failed write); linesDone counts the lines written.
// Returns false when the sink stopped it.
using Sink = std::function<bool(QStringView)>;
bool writePlainText(const LogLines &lines, const Sink &sink, std::atomic<qint64> *linesDone = nullptr);
bool writeHtml(const LogLines &lines, const QFont &font, const Sink &sink,
               std::atomic<qint64> *linesDone = nullptr);

// What one piece holds at least before it goes to the sink.
constexpr qsizetype SinkChars = 64 * 1024;

// The character formats of a line's coloured runs, as the view lays them out.
QList<QTextLayout::FormatRange> formats(const QList<LogLines::Run> &runs);

// Lines replayed into one document per this many lines.
constexpr qsizetype HtmlChunkLines = 2000;

} // namespace LogExport
