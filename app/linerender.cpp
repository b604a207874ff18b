/*
 * Converts a line in one pass, building the plain text and the format runs that cover it side by
 * side. A stack of formats follows the open spans, and its top applies to the next character. Each
 * span tag goes through openSpan to applyStyle, and a false from either makes render return false
 * at once. The text and formats may then be half filled, so a caller must use them only after
 * true.
 */
#include "app/linerender.h"

#include "monitors/linetext.h"

#include <QColor>
#include <QTextCharFormat>

namespace LineRender {

namespace {

// "color: green; background-color:#297EA3;" onto format; false for anything else.
bool applyStyle(QStringView style, QTextCharFormat &format)
{
    // The piece after a trailing semicolon is empty and is skipped. A later bad declaration may
    // return false with format already partly changed; render passes in a copy and drops it.
    for (QStringView declaration : style.split(QLatin1Char(';'))) {
        declaration = declaration.trimmed();
        if (declaration.isEmpty())
            continue;
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        const QStringView name = declaration.left(colon).trimmed();
        const QColor color = QColor::fromString(declaration.mid(colon + 1).trimmed());
        if (!color.isValid())
            return false;
        if (name == QLatin1String("color"))
            format.setForeground(color);
        else if (name == QLatin1String("background-color"))
            format.setBackground(color);
        else
            return false;
    }
    return true;
}

// "span" or "span style='...'"; false for any other tag or attribute.
bool openSpan(QStringView tag, QTextCharFormat &format)
{
    if (!tag.startsWith(QLatin1String("span")))
        return false;
    QStringView rest = tag.mid(4);
    if (rest.isEmpty())
        return true;
    // Rejects longer tag names that merely begin with span, such as spanner.
    if (!rest[0].isSpace())
        return false;
    rest = rest.trimmed();
    // The shortest form is style='' with 8 characters: 6 up to the equals sign and two quotes. The
    // size check also makes the read of rest[6] valid.
    if (!rest.startsWith(QLatin1String("style=")) || rest.size() < 8)
        return false;
    const QChar quote = rest[6];
    if (quote != QLatin1Char('\'') && quote != QLatin1Char('"'))
        return false;
    // The closing quote must be the last character, so a second attribute is refused. For
    // style='color:red' the size is 17, close is 16 and the 9 characters from 7 on are the style.
    const qsizetype close = rest.indexOf(quote, 7);
    if (close != rest.size() - 1)
        return false;
    return applyStyle(rest.mid(7, close - 7), format);
}

} // namespace

bool render(const QString &line, QString &text, QList<QTextLayout::FormatRange> &formats)
{
    // html only views line, so text must not be the same string: it is cleared below.
    const QStringView html(line);
    // The default format at the bottom is never removed, so constLast always has an element.
    QList<QTextCharFormat> open {QTextCharFormat()};
    text.clear();
    formats.clear();
    text.reserve(html.size());
    const auto add = [&](QChar c) {
        const QTextCharFormat &format = open.constLast();
        // A run starts only where the format changes, so neighbouring spans of equal format share
        // one. An "a" followed by a red "b" gives the runs (0, 1) and (1, 1).
        if (formats.isEmpty() || formats.constLast().format != format)
            formats.append({int(text.size()), 0, format});
        ++formats.last().length;
        text += c;
    };
    bool folding = true; // at a line start, and after folded white space
    for (qsizetype pos = 0; pos < html.size();) {
        const QChar c = html[pos];
        if (c == QLatin1Char('<')) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), pos + 1);
            if (end < 0)
                break; // an unclosed tag swallows the rest
            const QStringView tag = html.mid(pos + 1, end - pos - 1);
            if (LineText::isBreakTag(tag)) {
                add(QChar::LineSeparator);
                folding = true;
            } else if (tag == QLatin1String("/span")) {
                // A closing tag without an open span is ignored.
                if (open.size() > 1)
                    open.removeLast();
            } else {
                // Starts from the enclosing format, so an inner span that sets only the background
                // keeps the outer text colour.
                QTextCharFormat format = open.constLast();
                if (!openSpan(tag, format))
                    return false;
                open.append(format);
            }
            pos = end + 1;
            continue;
        }
        QChar ch = c;
        // On success entity must have moved pos itself, or the loop would not advance. Otherwise
        // the character is taken as it stands, a lone ampersand included.
        if (!(c == QLatin1Char('&') && LineText::entity(html, pos, ch)))
            ++pos;
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) {
            add(QChar::LineSeparator);
            // Tested before isSpace, which is also true for separators and no-break spaces and
            // would fold them away.
            folding = true;
        } else if (ch == QChar::Nbsp) {
            add(ch);
            folding = false;
        } else if (ch.isSpace()) {
            // The first white space of a run becomes one space and the rest is dropped, even
            // across tags.
            if (!folding)
                add(QLatin1Char(' '));
            folding = true;
        } else {
            add(ch);
            folding = false;
        }
    }
    // Runs without a colour of their own draw in the view's text colour.
    for (qsizetype i = formats.size() - 1; i >= 0; --i) {
        if (formats[i].format.properties().isEmpty())
            formats.removeAt(i);
    }
    return true;
}

} // namespace LineRender
