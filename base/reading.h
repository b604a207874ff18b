#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>

// Latin-1 text widened into storage of its size at `to`.
inline void copyLatin1(QLatin1String from, QChar *to)
{
    std::transform(from.begin(), from.end(), to, [](char c) { return QChar(QLatin1Char(c)); });
}

// One named value of a reading: "Scale Factor" 1, "Coin Value" "0.20".
struct ReadingField
{
    QLatin1String name; // the decoders' own words: static text
    QString text;      // the value as the line shows it (scaled where the line scales it)
    qint64 value = 0;  // the number, for a numeric field
    bool numeric = false;
};

// The fields of a reading. A slot outlives clear(): the next message's field
// in it is written into the storage its text had, so a monitor that reads
// every message into one reading allocates for its fields once, not per message.
class ReadingFields
{
public:
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const ReadingField &operator[](qsizetype i) const { return m_slots[i]; }
    const ReadingField &first() const { return m_slots[0]; }
    const ReadingField *begin() const { return m_slots.data(); }
    const ReadingField *end() const { return m_slots.data() + m_count; }

    void clear() { m_count = 0; }
    void add(QLatin1String name, QStringView text, qint64 value, bool numeric);
    void add(QLatin1String name, QLatin1String text, qint64 value, bool numeric);

private:
    ReadingField &next(QLatin1String name, qint64 value, bool numeric, qsizetype size);

    QVarLengthArray<ReadingField, 4> m_slots;
    qsizetype m_count = 0;
};

// The plain-language reading of one message, as data: its text, the named
// values in it and what the decoder found wrong with the bytes. Decoders
// append to it; the log line, the saved text, the view and the tool's JSON
// are all rendered from it.
//
// The text is lines apart by '\n'; the first line is the title. Indents are
// no-break spaces (U+00A0), kept apart from ordinary blanks, which rich text
// folds. A character sent by a device that means something in markup
// (< > & " ') or that would read as an indent (U+00A0) stands as U+E000 plus
// its code, so that a rendering can tell it from the decoders' own text.
class Reading
{
public:
    enum Flag : quint8 {
        LengthError = 1, // the message is too short or too long for its layout
        Incomplete = 2,  // an activity cut off by the end of the message
    };

    static constexpr char16_t MarkupBase = 0xE000;

    // The indents of detail lines: four and eight no-break spaces.
    static QString indent4() { return QStringLiteral(u"\u00A0\u00A0\u00A0\u00A0"); }
    static QString indent8() { return QStringLiteral(u"\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0"); }

    QString text;
    ReadingFields fields;
    quint8 flags = 0;

    // Empties the reading for the next message, keeping the text's storage:
    // a reading that a monitor makes anew for every message allocates once.
    void clear()
    {
        if (!text.isDetached())
            text = QString(); // another holds a copy: it keeps the old text
        text.resize(0);
        if (text.capacity() < ReservedChars)
            text.reserve(ReservedChars);
        fields.clear();
        flags = 0;
    }
    static constexpr qsizetype ReservedChars = 1024;
    bool isEmpty() const { return text.isEmpty(); }
    // Appends a piece of text by a copy into the room the text keeps, which
    // for the short titles of most messages costs less than QString's append.
    void append(QStringView piece)
    {
        const qsizetype at = text.size();
        text.resize(at + piece.size());
        std::copy(piece.begin(), piece.end(), text.begin() + at);
    }
    void append(QLatin1String piece)
    {
        const qsizetype at = text.size();
        text.resize(at + piece.size());
        copyLatin1(piece, text.begin() + at);
    }
    // The first line without its indent.
    QStringView title() const;

    void addField(QLatin1String name, QStringView text) { fields.add(name, text, 0, false); }
    void addField(QLatin1String name, QStringView text, qint64 value) { fields.add(name, text, value, true); }
    void addField(QLatin1String name, QLatin1String text) { fields.add(name, text, 0, false); }
    void addField(QLatin1String name, QLatin1String text, qint64 value) { fields.add(name, text, value, true); }

    static bool isMarked(QChar c) { return c.unicode() >= MarkupBase && c.unicode() <= MarkupBase + 0xFF; }
    // The character as a decoder writes device text into the reading.
    static QChar markupSafe(QChar c);
    // The character a reading's text stands for (the reverse of markupSafe).
    static QChar plainOf(QChar c)
    {
        const char16_t u = c.unicode();
        return isMarked(c) ? QChar(char16_t(u - MarkupBase)) : c;
    }
};
