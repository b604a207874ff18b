#pragma once

#include "mdb/mdbtext.h"

#include <QString>

#include <cstddef>

// Small building blocks shared by the bill validator and cashless decoders:
// the indents, the fixed error lines, number formats, big-endian reads and
// the {value, "name"} tables. Callers check the count before any read.
namespace DecoderFields {

inline QString indent4() { return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"); }
inline QString indent8() { return indent4() + indent4(); }

// Lower-case hexadecimal, zero-filled to at least `digits` digits.
inline QString hex(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

inline QString yesNo(bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The indented line for rejected data; it has no trailing break.
inline QString lengthError() { return indent4() + QLatin1String("Length error"); }

// The line for a sub-command or response code that has no decoder.
inline QString unknownSubcommand(unsigned code)
{
    return QStringLiteral("%1Unknown Subcommand: 0x%2").arg(indent4(), hex(code, 2));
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
