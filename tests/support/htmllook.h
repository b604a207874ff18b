#pragma once

#include "base/recordtext.h"

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

// The look that a text document makes of a line of HTML: its text as laid
// out (blocks apart by U+2028) and the colours of its runs. For tests that
// feed the log view lines of their own, and to hold the looks rendered from
// records to what a document imports of their HTML.
inline LineLook lookOfHtml(const QString &html)
{
    QTextDocument doc;
    QTextCursor(&doc).insertHtml(html);
    LineLook look;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin())
            look.text += QChar::LineSeparator;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            LineLook::Run run;
            run.start = int(look.text.size());
            run.length = f.length();
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                run.foreground = format.foreground().color().rgba();
            if (format.hasProperty(QTextFormat::BackgroundBrush))
                run.background = format.background().color().rgba();
            look.text += f.text();
            if (!run.foreground && !run.background)
                continue;
            LineLook::Run *last = look.runs.isEmpty() ? nullptr : &look.runs.last();
            if (last && last->start + last->length == run.start && last->foreground == run.foreground
                && last->background == run.background)
                last->length += run.length;
            else
                look.runs.append(run);
        }
    }
    return look;
}
