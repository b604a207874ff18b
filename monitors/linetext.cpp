#include "monitors/linetext.h"

#include <QTextDocument> // Qt::mightBeRichText

namespace LineText {

namespace {

struct NamedEntity
{
    QLatin1String name;
    QChar value;
};

const NamedEntity namedEntities[] = {
    {QLatin1String("nbsp"), QChar(0x00A0)}, {QLatin1String("lt"), QLatin1Char('<')},
    {QLatin1String("gt"), QLatin1Char('>')}, {QLatin1String("amp"), QLatin1Char('&')},
    {QLatin1String("quot"), QLatin1Char('"')}, {QLatin1String("apos"), QLatin1Char('\'')},
};

// Qt::mightBeRichText, the view's own test, with the monitors' lines answered
// at once: a line that opens with a span tag that is closed somewhere is rich
// text (the test finds the tag name "span", a known element).
bool richText(const QString &line)
{
    if (line.startsWith(QLatin1String("<span ")) && line.indexOf(QLatin1Char('>')) > 0)
        return true;
    return Qt::mightBeRichText(line);
}

} // namespace

bool entity(QStringView html, qsizetype &pos, QChar &out)
{
    // Only a ';' within ten characters ends an entity: look no further.
    const qsizetype semiInWindow = html.mid(pos + 1, 10).indexOf(QLatin1Char(';'));
    if (semiInWindow < 0)
        return false;
    const qsizetype semi = pos + 1 + semiInWindow;
    const QStringView name = html.mid(pos + 1, semi - pos - 1);
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
            ? name.mid(2).toUInt(&ok, 16)
            : name.mid(1).toUInt(&ok, 10);
        if (!ok || code > 0xFFFF)
            return false;
        out = QChar(char16_t(code));
    } else {
        const NamedEntity *found = nullptr;
        for (const NamedEntity &e : namedEntities) {
            if (name == e.name) {
                found = &e;
                break;
            }
        }
        if (!found)
            return false;
        out = found->value;
    }
    pos = semi + 1;
    return true;
}

bool isBreakTag(QStringView tag)
{
    if (tag.size() < 2 || (tag[0] != u'b' && tag[0] != u'B') || (tag[1] != u'r' && tag[1] != u'R'))
        return false;
    return tag.size() == 2 || tag[2] == QLatin1Char('/') || tag[2].isSpace();
}

QString plain(const QString &line)
{
    if (!richText(line))
        return line;
    const QStringView html(line);
    // Every character written consumes at least one of the line: the text is
    // never longer than the markup, so it is written into a string of that size.
    QString text(html.size(), Qt::Uninitialized);
    QChar *const begin = text.data();
    QChar *out = begin;
    bool folding = true; // at a line start, and after folded white space
    const qsizetype size = html.size();
    const char16_t *const chars = html.utf16();
    for (qsizetype pos = 0; pos < size;) {
        // Most of a monitor line stands for itself (printable ASCII but the
        // markup's own characters), and its indents are &nbsp;.
        const char16_t u = chars[pos];
        if (u > u' ' && u < 0x7F && u != u'<' && u != u'&') {
            *out++ = QChar(u);
            folding = false;
            ++pos;
            continue;
        }
        if (u == u'&' && size - pos >= 6 && chars[pos + 1] == u'n' && chars[pos + 2] == u'b'
            && chars[pos + 3] == u's' && chars[pos + 4] == u'p' && chars[pos + 5] == u';') {
            *out++ = QLatin1Char(' ');
            folding = false;
            pos += 6;
            continue;
        }
        const QChar c = html[pos];
        if (c == QLatin1Char('<')) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), pos + 1);
            if (end < 0)
                break; // an unclosed tag swallows the rest
            if (isBreakTag(html.mid(pos + 1, end - pos - 1))) {
                *out++ = QLatin1Char('\n');
                folding = true;
            }
            pos = end + 1;
            continue;
        }
        QChar ch = c;
        if (!(c == QLatin1Char('&') && entity(html, pos, ch)))
            ++pos;
        if (ch == QChar::ParagraphSeparator) {
            *out++ = QLatin1Char('\n');
            folding = true;
        } else if (ch == QChar(0x00A0)) {
            *out++ = QLatin1Char(' ');
            folding = false;
        } else if (ch.isSpace()) {
            if (!folding)
                *out++ = QLatin1Char(' ');
            folding = true;
        } else {
            *out++ = ch;
            folding = false;
        }
    }
    text.truncate(out - begin);
    return text;
}

} // namespace LineText
