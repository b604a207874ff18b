#pragma once

#include "link/bytes.h"
#include "base/monitortext.h"
#include "base/reading.h"
#include "mdb/mdbtext.h"

#include <QString>
#include <QStringBuilder>

#include <cstddef>
#include <iterator>

// Small building blocks shared by the MDB decoders: the indents, the fixed
// error lines, number formats, the detail lines with their fields and the
// {value, "name"} tables. Callers check the count before any read.
//
// A decoder appends to a Reading: lines apart by '\n', indented with
// no-break spaces. A detail line is one string-builder expression (one
// allocation, no template to scan):
//   r.text += indent4() % u"Decimal Places [" % decimal(data[5]) % u"]\n";
// or, with its field, bracket(r, "Decimal Places", data[5]).
namespace DecoderFields {

using Bytes::be16;
using Bytes::be32;
using MonitorText::decimal;

inline QString indent4() { return Reading::indent4(); }
inline QString indent8() { return Reading::indent8(); }

// Lower-case hexadecimal, zero-filled to at least `digits` digits (at most
// eight), in a buffer of its own: a piece of a string-builder expression.
class HexNumber
{
public:
    HexNumber(quint32 value, int digits)
    {
        static constexpr char16_t Digits[] = u"0123456789abcdef";
        char16_t *p = std::end(m_buffer);
        do {
            *--p = Digits[value & 0x0F];
            value >>= 4;
        } while (value != 0);
        while (std::end(m_buffer) - p < qMin(digits, 8))
            *--p = u'0';
        m_length = int(std::end(m_buffer) - p);
    }
    QStringView view() const { return QStringView(std::end(m_buffer) - m_length, m_length); }
    operator QString() const { return view().toString(); }

private:
    char16_t m_buffer[8];
    int m_length = 0;
};

} // namespace DecoderFields

template <>
struct QConcatenable<DecoderFields::HexNumber> : MonitorText::ViewConcatenable<DecoderFields::HexNumber>
{
};

namespace DecoderFields {

inline HexNumber hex(quint32 value, int digits) { return HexNumber(value, digits); }

inline QString yesNo(bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The indented line for rejected data; it ends the reading, without a break.
inline void lengthError(Reading &r)
{
    r.text += indent4() % u"Length error";
    r.flags |= Reading::LengthError;
}

// The same without the indent, for the replies whose error line has none.
inline void unindentedLengthError(Reading &r)
{
    r.text += QLatin1String("Length error");
    r.flags |= Reading::LengthError;
}

// The line for a sub-command or response code that has no decoder.
inline QString unknownSubcommand(unsigned code)
{
    return indent4() % u"Unknown Subcommand: 0x" % hex(code, 2);
}

// A finished reading without its last line break.
inline void trim(Reading &r)
{
    const QString &text = r.text;
    if (!text.isEmpty() && text.back() == u'\n')
        r.text.chop(1);
}

// A detail line "    NAME<open>TEXT<close>" with its field: the decoders'
// "Name [value]", "Name: value", "Name (scaled): value" and their kin.
template <typename Text>
void detailText(Reading &r, const char *name, QStringView open, Text text, QStringView close)
{
    const QLatin1String label(name);
    r.text += indent4() % label % open % text % close % u'\n';
    r.addField(label, text);
}
inline void detail(Reading &r, const char *name, QStringView open, QStringView text, QStringView close)
{
    detailText(r, name, open, text, close);
}
// The same for a fixed text of the decoder's own.
inline void detail(Reading &r, const char *name, QStringView open, QLatin1String text, QStringView close)
{
    detailText(r, name, open, text, close);
}

inline void detail(Reading &r, const char *name, QStringView open, qint64 value, QStringView close)
{
    const QLatin1String label(name);
    const MonitorText::DecimalText text = decimal(value);
    r.text += indent4() % label % open % text % close % u'\n';
    r.addField(label, text.view(), value);
}

// A detail line whose text write(QString &) puts straight into the reading
// (a device's text, a run of digits), so that it is never made apart: the
// field is copied from what was written.
template <typename Write>
void detailWritten(Reading &r, const char *name, QStringView open, Write &&write, QStringView close)
{
    const QLatin1String label(name);
    r.text += indent4() % label % open;
    const qsizetype from = r.text.size();
    write(r.text);
    r.addField(label, QStringView(r.text).sliced(from));
    r.text += close % u'\n';
}

inline void bracket(Reading &r, const char *name, QStringView text) { detail(r, name, u" [", text, u"]"); }
inline void bracket(Reading &r, const char *name, QLatin1String text) { detail(r, name, u" [", text, u"]"); }
inline void bracket(Reading &r, const char *name, qint64 value) { detail(r, name, u" [", value, u"]"); }
inline void labelled(Reading &r, const char *name, QStringView text) { detail(r, name, u": ", text, {}); }
inline void labelled(Reading &r, const char *name, QLatin1String text) { detail(r, name, u": ", text, {}); }
inline void labelled(Reading &r, const char *name, qint64 value) { detail(r, name, u": ", value, {}); }
// "    NAME<open>0xHH" with its field, the number in `digits` hex digits.
inline void hexDetail(Reading &r, const char *name, QStringView open, quint32 value, int digits)
{
    detailWritten(r, name, open, [=](QString &out) { out += u"0x" % hex(value, digits); }, {});
}
// An amount as the bus carries it, not multiplied by the scale factor.
inline void scaled(Reading &r, const char *name, qint64 value) { detail(r, name, u" (scaled): ", value, {}); }

struct NamedValue
{
    unsigned value;
    const char *name;
};

template <std::size_t N>
QLatin1String nameOf(const NamedValue (&table)[N], unsigned value, const char *fallback)
{
    for (const NamedValue &entry : table) {
        if (entry.value == value)
            return QLatin1String(entry.name);
    }
    return QLatin1String(fallback);
}

// The names of a table of bits (value: the bit) set in mask, one 8-space
// indented line each, or the one line noneText; without a last break.
template <std::size_t N>
QString featureList(const NamedValue (&features)[N], quint32 mask, const char *noneText)
{
    QString out;
    for (const NamedValue &f : features) {
        if (mask & (1u << f.value))
            out += indent8() % QLatin1String(f.name) % u'\n';
    }
    if (out.isEmpty())
        return indent8() + QLatin1String(noneText);
    out.chop(1);
    return out;
}

} // namespace DecoderFields
