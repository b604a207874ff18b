#pragma once

#include <QString>
#include <QStringList>

// CSV as RFC 4180 has it: fields apart by commas, lines ended by CRLF, and a
// field that holds a comma, a double quote or a line break in double quotes,
// its quotes doubled.
namespace Csv {

inline QString field(const QString &text)
{
    bool plain = true;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

inline QString line(const QStringList &fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += field(fields[i]);
    }
    return out + QLatin1String("\r\n");
}

} // namespace Csv
