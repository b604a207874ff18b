#pragma once

#include "view/loglines.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

// The log view's lines as Save writes them: the plain text of a text
// browser's document, and its rich-text HTML export, exactly as a text
// browser would give them had it received the lines one by one (monitor
// lines through append, a loaded log as plain text).
namespace LogExport {

QString plainText(const LogLines &lines);
// font: the document's default font (the view's font).
QString html(const LogLines &lines, const QFont &font);

// The character formats of a line's coloured runs, as the view lays them out.
QList<QTextLayout::FormatRange> formats(const QList<LogLines::Run> &runs);

// Lines replayed into one document per this many lines.
constexpr qsizetype HtmlChunkLines = 2000;

} // namespace LogExport
