#include "mdb/mdbtext.h"

namespace MdbText {

QString deviceText(const unsigned char *data, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = data[i];
        switch (c) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += QString("\\x%1").arg(c, 2, 16, QChar('0')).toUpper().replace("\\X", "\\x");
            else
                out += QChar(c); // Latin-1
        }
    }
    return out;
}

void trimTrailingBreak(QString &text)
{
    if (text.endsWith(QLatin1String("<br>")))
        text.chop(4);
}

} // namespace MdbText
