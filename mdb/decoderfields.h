#pragma once

#include "mdb/mdbtext.h"
#include "monitors/monitortext.h"

#include <QString>
#include <QStringBuilder>

#include <cstddef>

// Small building blocks shared by the bill validator and cashless decoders:
// the indents, the fixed error lines, number formats, big-endian reads and
// the {value, "name"} tables. Callers check the count before any read.
//
// A decoder runs for every message, so its detail lines are string-builder
// expressions (one allocation each, no template to scan):
//   text += indent4() % u"Decimal Places [" % decimal(data[5]) % u"]<br>";
namespace DecoderFields {

using MonitorText::decimal;

inline QString indent4() { return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"); }
inline QString indent8() { return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"); }

// Lower-case hexadecimal, zero-filled to at least `digits` digits.
inline QString hex(quint32 value, int digits)
{
    static constexpr char16_t Digits[] = u"0123456789abcdef";
    char16_t text[8];
    int count = 0;
    do {
        text[7 - count++] = Digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    QString out(qMax(digits - count, 0), u'0');
    out += QStringView(text + 8 - count, count);
    return out;
}

inline QString yesNo(bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The indented line for rejected data; it has no trailing break.
inline QString lengthError() { return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;Length error"); }

// The line for a sub-command or response code that has no decoder.
inline QString unknownSubcommand(unsigned code)
{
    return indent4() % u"Unknown Subcommand: 0x" % hex(code, 2);
}

inline quint16 be16(const unsigned char *p) { return quint16((p[0] << 8) | p[1]); }

inline quint32 be32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// A finished block without its last "<br>".
inline QString trimmed(QString text)
{
    MdbText::trimTrailingBreak(text);
    return text;
}

struct NamedValue
{
    unsigned value;
    const char *name;
};

template <std::size_t N>
QString nameOf(const NamedValue (&table)[N], unsigned value, const char *fallback)
{
    for (const NamedValue &entry : table) {
        if (entry.value == value)
            return QLatin1String(entry.name);
    }
    return QLatin1String(fallback);
}

} // namespace DecoderFields
