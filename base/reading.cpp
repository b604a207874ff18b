#include "base/reading.h"

#include <algorithm>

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

// The next slot, its text sized for the field's: the next message's field in
// a slot is written into the storage its text had.
ReadingField &ReadingFields::next(QLatin1String name, qint64 value, bool numeric, qsizetype size)
{
    if (m_count == m_slots.size())
        m_slots.append(ReadingField());
    ReadingField &field = m_slots[m_count++];
    field.name = name;
    field.value = value;
    field.numeric = numeric;
    if (!field.text.isDetached())
        field.text = QString(); // a copy of an earlier reading keeps the old text
    field.text.resize(size);
    return field;
}

// A field is short: copied in place, where the general append would cost
// more than the copy.
void ReadingFields::add(QLatin1String name, QStringView text, qint64 value, bool numeric)
{
    ReadingField &field = next(name, value, numeric, text.size());
    std::copy(text.begin(), text.end(), field.text.begin());
}

void ReadingFields::add(QLatin1String name, QLatin1String text, qint64 value, bool numeric)
{
    ReadingField &field = next(name, value, numeric, text.size());
    copyLatin1(text, field.text.begin());
}
