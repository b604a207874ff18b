#pragma once

#include "base/logrecord.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// A line as the log view lays it out, without any markup to read: the text
// as rich text shows it (breaks as U+2028, indents as no-break spaces, runs
// of blanks folded to one) and its coloured runs.
struct LineLook
{
    // A colour is 0xAARRGGBB; an alpha of 0 means the run has none of its own.
    struct Run
    {
        int start = 0;
        int length = 0;
        quint32 foreground = 0;
        quint32 background = 0;
        bool operator==(const Run &o) const
        {
            return start == o.start && length == o.length && foreground == o.foreground
                && background == o.background;
        }
    };
    QString text;
    QVarLengthArray<Run, 4> runs;

    bool operator==(const LineLook &o) const { return text == o.text && runs == o.runs; }
};

// The renderings of a record: the log line's HTML (the monitors' line
// templates, byte for byte), its plain text (what a saved .txt log, find and
// the tool's text show) and what the view paints. All three come from the
// record, so no rendering ever has to read another one back.
namespace RecordText {

QString html(const LogRecord &record);
void appendHtml(QString &out, const LogRecord &record);

QString plain(const LogRecord &record);
void appendPlain(QString &out, const LogRecord &record);

LineLook look(const LogRecord &record);

// A reading's text as the HTML fragment of the line (the "<br>"s, "&nbsp;"s
// and entities of the decoders' markup).
QString readingHtml(QStringView reading);
void appendReadingHtml(QString &out, QStringView reading);
// A reading's text as plain text, folded as the line's plain text folds it.
QString readingPlain(QStringView reading);
void appendReadingPlain(QString &out, QStringView reading);

QLatin1String colourName(LineColour colour);
quint32 colourRgb(LineColour colour);

} // namespace RecordText
