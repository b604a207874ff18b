#pragma once

#include <QString>
#include <QStringView>

// The plain text of one log line, exactly as the log view's plain text shows
// it once the line is appended: markup dropped, <br> and U+2029 as line
// breaks, entities decoded, &nbsp; as a blank, and runs of other white space
// folded to one blank as rich text folds them; a line without markup stays
// as it is. Covers the markup the monitors write (span, br, entities), so
// whatever needs a line's text can have it without laying out a document.
namespace LineText {

QString plain(const QString &html);

// The pieces of that markup, for whoever reads a line's markup itself.
// Decodes the entity starting at html[pos] ('&') into out and moves pos past
// it; an unknown or unfinished entity leaves pos alone and stays literal.
bool entity(QStringView html, qsizetype &pos, QChar &out);
// True for the inside of a line-break tag: "br", "br/", "br /", any case.
bool isBreakTag(QStringView tag);

} // namespace LineText
