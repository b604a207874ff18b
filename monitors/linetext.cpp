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

// Decodes the entity starting at html[pos] ('&') into out and moves pos past
// it; an unknown or unfinished entity leaves pos alone and stays literal.
bool entity(QStringView html, qsizetype &pos, QChar &out)
{
    const qsizetype semi = html.indexOf(QLatin1Char(';'), pos + 1);
    if (semi < 0 || semi - pos > 10)
        return false;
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
            if (name == e.name)
                found = &e;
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
    // "br", "br/", "br /", any case
    if (tag.size() < 2 || tag.left(2).compare(QLatin1String("br"), Qt::CaseInsensitive) != 0)
        return false;
    return tag.size() == 2 || tag[2] == QLatin1Char('/') || tag[2].isSpace();
}

} // namespace

QString plain(const QString &line)
{
    if (!Qt::mightBeRichText(line))
        return line;
    const QStringView html(line);
    QString out;
    out.reserve(html.size());
    bool folding = true; // at a line start, and after folded white space
    const qsizetype size = html.size();
    const char16_t *const chars = html.utf16();
    for (qsizetype pos = 0; pos < size;) {
        // Most of a monitor line stands for itself (printable ASCII but the
        // markup's own characters), and its indents are &nbsp;.
        const char16_t u = chars[pos];
        if (u > u' ' && u < 0x7F && u != u'<' && u != u'&') {
            out += QChar(u);
            folding = false;
            ++pos;
            continue;
        }
        if (u == u'&' && size - pos >= 6 && chars[pos + 1] == u'n' && chars[pos + 2] == u'b'
            && chars[pos + 3] == u's' && chars[pos + 4] == u'p' && chars[pos + 5] == u';') {
            out += QLatin1Char(' ');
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
                out += QLatin1Char('\n');
                folding = true;
            }
            pos = end + 1;
            continue;
        }
        QChar ch = c;
        if (!(c == QLatin1Char('&') && entity(html, pos, ch)))
            ++pos;
        if (ch == QChar::ParagraphSeparator) {
            out += QLatin1Char('\n');
            folding = true;
        } else if (ch == QChar(0x00A0)) {
            out += QLatin1Char(' ');
            folding = false;
        } else if (ch.isSpace()) {
            if (!folding)
                out += QLatin1Char(' ');
            folding = true;
        } else {
            out += ch;
            folding = false;
        }
    }
    return out;
}

} // namespace LineText
