#pragma once

#include "base/logrecord.h"

#include <QChar>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The plain text of a record written into any sink of characters: a QString
// (RecordText::appendPlain), or UTF-8 bytes straight into an output buffer,
// escaped for JSON or not (the command-line printer). One writer for all of
// them, so that the tool's text cannot drift from the window's.
//
// A sink has:
//   Writer reserve(qsizetype count)  room for count more characters of any kind
//   void commit(const Writer &)      what the writer wrote counts
//   static constexpr bool EscapesQuotes: '"' and '\\' never go in a run
// and its Writer, a pointer the compiler keeps in a register while it writes:
//   void raw(char c)               ASCII that no sink escapes (digits, hex, blanks)
//   void ascii(char c)             printable ASCII (a JSON sink escapes '"' and '\\')
//   void put(char16_t c)           any character but a surrogate
//   void surrogates(QStringView)   a run of UTF-16 surrogates, paired or not
//   void run(const char16_t *, n)  printable ASCII and blanks, as they are
// A writer writes at most the characters reserved, and is committed before
// the next reserve().
namespace PlainWriter {

constexpr char16_t Nbsp = 0x00A0;
constexpr qsizetype GapWidth = 4;

inline bool isSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDFFF;
}

// The characters of text as they are, none folded.
template <class Sink>
void copy(Sink &out, QStringView text)
{
    auto w = out.reserve(text.size());
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p != end) {
        if (!isSurrogate(*p)) {
            w.put(*p++);
            continue;
        }
        const char16_t *from = p;
        while (p != end && isSurrogate(*p))
            ++p;
        w.surrogates(QStringView(from, p - from));
    }
    out.commit(w);
}

// Text of printable ASCII only (the writer's own words).
template <class Sink, qsizetype N>
void words(Sink &out, const char (&text)[N])
{
    auto w = out.reserve(N - 1);
    for (qsizetype i = 0; i + 1 < N; ++i)
        w.ascii(text[i]);
    out.commit(w);
}

// How many characters from p on, in blocks of eight, fold to themselves:
// printable ASCII, and blanks each after a character that is no blank (nor
// the line's start while folding). Nearly all of a reading's words do.
template <bool NoQuotes>
qsizetype unfoldedRun(const char16_t *p, const char16_t *end, bool &folding)
{
    const char16_t *const start = p;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi16(' ');
    const __m128i last = _mm_set1_epi16(0x7E);
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed: every character from U+8000 on is below a blank.
        __m128i other = _mm_or_si128(_mm_cmplt_epi16(v, blank), _mm_cmpgt_epi16(v, last));
        if (NoQuotes) {
            other = _mm_or_si128(other, _mm_cmpeq_epi16(v, _mm_set1_epi16('"')));
            other = _mm_or_si128(other, _mm_cmpeq_epi16(v, _mm_set1_epi16('\\')));
        }
        if (_mm_movemask_epi8(other))
            break;
        // Two bits a character: a blank after a blank, or first while folding.
        const int blanks = _mm_movemask_epi8(_mm_cmpeq_epi16(v, blank));
        if (blanks & ((blanks << 2) | (folding ? 3 : 0)))
            break;
        folding = blanks & 0x8000;
    }
#else
    Q_UNUSED(end);
    Q_UNUSED(folding);
#endif
    return p - start;
}

// Printable ASCII as bytes.
inline void narrow(char *out, const char16_t *in, qsizetype count)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; count - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < count; ++i)
        out[i] = char(in[i]);
}

// A segment with blanks folded as rich text folds them: a run of white
// space is one blank, none at a line's start. A reading's '\n' becomes
// breakChar and its no-break spaces nbspChar; the device's marked characters
// stand for themselves. folding carries from one segment to the next.
template <class Sink>
void fold(Sink &out, QStringView segment, bool &folding, char16_t breakChar, char16_t nbspChar)
{
    auto w = out.reserve(segment.size());
    const char16_t *p = segment.utf16();
    const char16_t *const end = p + segment.size();
    for (; p != end; ++p) {
        if (const qsizetype same = unfoldedRun<Sink::EscapesQuotes>(p, end, folding)) {
            w.run(p, same);
            p += same;
            if (p == end)
                break;
        }
        const char16_t u = *p;
        if (u > u' ' && u < 0x7F) {
            w.ascii(char(u));
            folding = false;
        } else if (u == u' ') {
            if (!folding)
                w.raw(' ');
            folding = true;
        } else if (u == u'\n') {
            w.put(breakChar);
            folding = true;
        } else if (u == Nbsp) {
            // An indent is a run of them: written at once.
            for (w.put(nbspChar); p + 1 != end && p[1] == Nbsp; ++p)
                w.put(nbspChar);
            folding = false;
        } else if (Reading::isMarked(QChar(u))) {
            const char16_t plain = char16_t(u - Reading::MarkupBase);
            w.put(plain == Nbsp ? nbspChar : plain);
            folding = false;
        } else if (QChar(u).isSpace()) {
            if (!folding)
                w.raw(' ');
            folding = true;
        } else if (isSurrogate(u)) {
            const char16_t *from = p;
            while (p + 1 != end && isSurrogate(p[1]))
                ++p;
            w.surrogates(QStringView(from, p + 1 - from));
            folding = false;
        } else {
            w.put(u);
            folding = false;
        }
    }
    out.commit(w);
}

// A number in decimal, at least width characters with zeros between the
// sign and the digits: a gap of -7 is "-007". At most 20 characters.
template <class Writer>
void decimal(Writer &w, qint64 value, qsizetype width)
{
    char digits[24];
    char *const end = digits + sizeof digits;
    char *p = end;
    const bool negative = value < 0;
    quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (end - p < width - qsizetype(negative))
        *--p = '0';
    if (negative)
        *--p = '-';
    for (; p != end; ++p)
        w.raw(*p);
}

// Bus bytes as upper-case hex digits, a blank between bytes ("0B A5"):
// 3 characters a byte.
template <class Writer>
void hex(Writer &w, const QByteArray &bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const char *p = bytes.constData();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(p[i]);
        if (i > 0)
            w.raw(' ');
        w.raw(Digits[b >> 4]);
        w.raw(Digits[b & 0x0F]);
    }
}

// The head: "GAP : [DIR ]HEX".
template <class Sink>
void head(Sink &out, const LogRecord &r)
{
    auto w = out.reserve(20 + 7 + 3 * r.bytes.size());
    decimal(w, r.gap, GapWidth);
    w.raw(' ');
    w.raw(':');
    w.raw(' ');
    if (r.directionPrefix) {
        w.raw(r.fromMaster() ? 'M' : 'S');
        w.raw('-');
        w.raw('>');
        w.raw(' ');
    }
    hex(w, r.bytes);
    out.commit(w);
}

// The whole plain text of a record. The head has nothing to fold; the
// reading starts a line of its own, with its indent.
template <class Sink>
void record(Sink &out, const LogRecord &r)
{
    if (r.layout == LogRecord::Layout::Blank)
        return;
    if (r.layout == LogRecord::Layout::Marker) {
        bool folding = false;
        words(out, "[link] ");
        fold(out, r.reading.text, folding, u' ', u' ');
        return;
    }
    head(out, r);
    if (!r.showsReading() || r.layout == LogRecord::Layout::Highlight)
        return;
    const int indent = qMin<int>(r.readingIndent, 8);
    auto w = out.reserve(1 + indent);
    w.put(u'\n');
    for (int i = 0; i < indent; ++i)
        w.raw(' ');
    out.commit(w);
    bool folding = r.readingIndent == 0;
    if (r.checksumNote)
        fold(out, u"FCC err ", folding, u'\n', u' ');
    fold(out, r.reading.text, folding, u'\n', u' ');
}

} // namespace PlainWriter
