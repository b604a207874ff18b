#include "base/reading.h"

QStringView Reading::title() const
{
    QStringView first(text);
    const qsizetype end = first.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        first = first.left(end);
    while (!first.isEmpty() && first.front() == QChar(0x00A0))
        first = first.mid(1);
    return first;
}

QChar Reading::markupSafe(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'<':
    case u'>':
    case u'&':
    case u'"':
    case u'\'':
    case 0x00A0:
        return QChar(char16_t(MarkupBase + u));
    default:
        return c;
    }
}
