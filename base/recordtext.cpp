#include "base/recordtext.h"

#include "base/monitortext.h"
#include "base/plainwriter.h"
#include "link/hexstring.h"

#include <QStringBuilder>

#include <cstring>

namespace RecordText {

namespace {

constexpr int GapWidth = 4;
constexpr char16_t Nbsp = 0x00A0;
constexpr char16_t LineSeparator = 0x2028;

struct Colour
{
    QLatin1String name;
    quint32 rgb;
};

// In the order of LineColour.
const Colour Colours[] = {
    {QLatin1String("black"), 0xFF000000u}, {QLatin1String("red"), 0xFFFF0000u},
    {QLatin1String("green"), 0xFF008000u}, {QLatin1String("blue"), 0xFF0000FFu},
    {QLatin1String("brown"), 0xFFA52A2Au}, {QLatin1String("magenta"), 0xFFFF00FFu},
};

constexpr quint32 White = 0xFFFFFFFFu;
// A marker line: dark grey on light grey, apart from every bus line.
constexpr quint32 MarkerForeground = 0xFF505050u;
constexpr quint32 MarkerBackground = 0xFFE8E8E8u;
const QString MarkerPrefix = QStringLiteral("[link] ");
constexpr quint32 HighlightBackground = 0xFF297EA3u;
const QString FccText = QStringLiteral("FCC err ");

QLatin1String markupEntity(char16_t c)
{
    switch (c) {
    case u'<':
        return QLatin1String("&lt;");
    case u'>':
        return QLatin1String("&gt;");
    case u'&':
        return QLatin1String("&amp;");
    case u'"':
        return QLatin1String("&quot;");
    case u'\'':
        return QLatin1String("&#39;");
    default:
        return QLatin1String();
    }
}

MonitorText::DecimalText gapDigits(qint64 gap)
{
    return MonitorText::DecimalText(gap, GapWidth, u'0');
}

QStringView prefixOf(const LogRecord &r)
{
    if (!r.directionPrefix)
        return {};
    return r.fromMaster() ? QStringView(u"M-> ") : QStringView(u"S-> ");
}

// Appends a segment with blanks folded as rich text folds them: a run of
// white space is one blank, none at a line's start. A reading's '\n' becomes
// breakChar and its no-break spaces nbspChar; the device's marked characters
// stand for themselves. folding carries from one segment to the next.
// Most segments need no folding: printable ASCII with single blanks
// between words. Then folding tells whether the segment ended in a blank.
bool foldsToItself(QStringView segment, bool &folding)
{
    bool blank = folding;
    for (const QChar c : segment) {
        const char16_t u = c.unicode();
        if (u == u' ') {
            if (blank)
                return false;
            blank = true;
        } else if (u > u' ' && u < 0x7F) {
            blank = false;
        } else {
            return false;
        }
    }
    folding = blank;
    return true;
}

// Writes into a QString: room is made by resizing, the characters go
// straight into its storage, and what was not used is cut off at the end.
class StringSink
{
public:
    static constexpr bool EscapesQuotes = false;

    struct Writer
    {
        char16_t *p;

        void run(const char16_t *text, qsizetype count)
        {
            std::memcpy(p, text, size_t(count) * sizeof(char16_t));
            p += count;
        }
        void raw(char c) { *p++ = char16_t(c); }
        void ascii(char c) { *p++ = char16_t(c); }
        void put(char16_t c) { *p++ = c; }
        void surrogates(QStringView run)
        {
            std::memcpy(p, run.utf16(), size_t(run.size()) * sizeof(char16_t));
            p += run.size();
        }
    };

    explicit StringSink(QString &out) : m_out(out), m_used(out.size()) {}
    ~StringSink() { m_out.truncate(m_used); }
    StringSink(const StringSink &) = delete;
    StringSink &operator=(const StringSink &) = delete;

    Writer reserve(qsizetype count)
    {
        if (m_used + count > m_out.size()) {
            // All the storage the string has, or twice as much: few resizes a line.
            m_out.resize(qMax(qMax(m_used + count, 2 * m_out.size()), m_out.capacity()));
            m_data = reinterpret_cast<char16_t *>(m_out.data());
        }
        return {m_data ? m_data + m_used : nullptr};
    }
    void commit(const Writer &w)
    {
        if (w.p)
            m_used = w.p - m_data;
    }

private:
    QString &m_out;
    qsizetype m_used;
    char16_t *m_data = nullptr;
};

void appendFolded(QString &out, QStringView segment, bool &folding, QChar breakChar, QChar nbspChar)
{
    if (foldsToItself(segment, folding)) {
        out += segment;
        return;
    }
    StringSink sink(out);
    PlainWriter::fold(sink, segment, folding, breakChar.unicode(), nbspChar.unicode());
}

// Writes the text of a look with its coloured runs, one segment after the other.
class LookBuilder
{
public:
    explicit LookBuilder(LineLook &look) : m_look(look) {}

    void add(QStringView segment, quint32 foreground, quint32 background = 0)
    {
        const int from = int(m_look.text.size());
        appendFolded(m_look.text, segment, m_folding, QChar(LineSeparator), QChar(Nbsp));
        extend(from, foreground, background);
    }
    void addBreak(quint32 foreground) { add(u"\n", foreground); }

private:
    void extend(int from, quint32 foreground, quint32 background)
    {
        const int added = int(m_look.text.size()) - from;
        if (added == 0)
            return;
        auto &runs = m_look.runs;
        if (runs.isEmpty() || runs.last().foreground != foreground || runs.last().background != background)
            runs.append({from, 0, foreground, background});
        runs.last().length += added;
    }

    LineLook &m_look;
    bool m_folding = true; // at a line start, and after folded white space
};

void appendReadingLook(LookBuilder &b, const LogRecord &r, quint32 colour)
{
    b.addBreak(colour);
    b.add(QString(r.readingIndent, QChar(Nbsp)), colour);
    if (r.checksumNote)
        b.add(FccText, Colours[int(LineColour::Red)].rgb);
    b.add(r.reading.text, colour);
}

} // namespace

QLatin1String colourName(LineColour colour)
{
    return Colours[int(colour)].name;
}

quint32 colourRgb(LineColour colour)
{
    return Colours[int(colour)].rgb;
}

void appendReadingHtml(QString &out, QStringView reading)
{
    qsizetype run = 0;
    const auto flush = [&](qsizetype to) { out += reading.mid(run, to - run); };
    for (qsizetype i = 0; i < reading.size(); ++i) {
        const QChar c = reading[i];
        if (c == u'\n') {
            flush(i);
            out += QLatin1String("<br>");
        } else if (c == QChar(Nbsp)) {
            flush(i);
            out += QLatin1String("&nbsp;");
        } else if (Reading::isMarked(c)) {
            // The device's own character: escaped where markup would read it.
            flush(i);
            const QChar plain = Reading::plainOf(c);
            const QLatin1String entity = markupEntity(plain.unicode());
            if (entity.isEmpty())
                out += plain;
            else
                out += entity;
        } else {
            continue;
        }
        run = i + 1;
    }
    flush(reading.size());
}

QString readingHtml(QStringView reading)
{
    QString out;
    appendReadingHtml(out, reading);
    return out;
}

void appendReadingPlain(QString &out, QStringView reading)
{
    bool folding = true;
    appendFolded(out, reading, folding, QLatin1Char('\n'), QLatin1Char(' '));
}

QString readingPlain(QStringView reading)
{
    QString text;
    appendReadingPlain(text, reading);
    return text;
}

void appendHtml(QString &out, const LogRecord &r)
{
    if (r.layout == LogRecord::Layout::Blank)
        return;
    if (r.layout == LogRecord::Layout::Marker) {
        // Port names and reasons are outside text: every character is escaped.
        out += u"<span style='color: #505050; background-color: #e8e8e8;'>" % MarkerPrefix
            % r.reading.text.toHtmlEscaped() % u"</span>";
        return;
    }
    const QLatin1String colour = colourName(r.colour);
    if (r.layout == LogRecord::Layout::Highlight) {
        // The highlight's templates write their styles each their own way.
        const QString hex = HexText(r.bytes).toString();
        const bool master = r.fromMaster();
        out += (master ? QLatin1String("<span style='color: ") : QLatin1String("<span style='color:")) % colour
            % u";'>" % gapDigits(r.gap) % u" : " % prefixOf(r)
            % u"</span><span style='color:white;background-color:#297EA3;'>" % QStringView(hex).left(2)
            % u"</span><span style='color:" % colour % u";'>" % QStringView(hex).mid(2) % u"</span>";
        return;
    }
    out += u"<span style='color: " % colour % u";'>" % gapDigits(r.gap) % u" : " % prefixOf(r)
        % HexText(r.bytes);
    if (r.showsReading()) {
        out += QLatin1String("<br>");
        for (int i = 0; i < r.readingIndent; ++i)
            out += QLatin1String("&nbsp;");
        if (r.checksumNote)
            out += QLatin1String("<span style='color: red;'>FCC err </span>");
        appendReadingHtml(out, r.reading.text);
    }
    out += QLatin1String("</span>");
}

QString html(const LogRecord &record)
{
    QString out;
    appendHtml(out, record);
    return out;
}

void appendPlain(QString &out, const LogRecord &r)
{
    StringSink sink(out);
    PlainWriter::record(sink, r);
}

QString plain(const LogRecord &record)
{
    QString out;
    appendPlain(out, record);
    return out;
}

LineLook look(const LogRecord &r)
{
    LineLook result;
    if (r.layout == LogRecord::Layout::Blank)
        return result;
    LookBuilder b(result);
    if (r.layout == LogRecord::Layout::Marker) {
        b.add(QString(MarkerPrefix + r.reading.text), MarkerForeground, MarkerBackground);
        return result;
    }
    const quint32 colour = colourRgb(r.colour);
    if (r.layout == LogRecord::Layout::Highlight) {
        const QString hex = HexText(r.bytes).toString();
        b.add(QString(gapDigits(r.gap) % u" : " % prefixOf(r)), colour);
        b.add(QStringView(hex).left(2), White, HighlightBackground);
        b.add(QStringView(hex).mid(2), colour);
        return result;
    }
    b.add(QString(gapDigits(r.gap) % u" : " % prefixOf(r) % HexText(r.bytes)), colour);
    if (r.showsReading())
        appendReadingLook(b, r, colour);
    return result;
}

} // namespace RecordText
