#include "mdb/mdbtext.h"

namespace MdbText {

namespace {

struct Entity
{
    char c;
    const char *text;
};

// Characters that would change the markup of the log line.
const Entity htmlEntities[] = {
    {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&#39;"},
};

// Latin-1 control codes: C0, DEL and C1 (0x80-0x9F, among them NEL, a line break).
bool isControl(unsigned char c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString deviceText(const unsigned char *data, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = data[i];
        const Entity *entity = nullptr;
        for (const Entity &e : htmlEntities) {
            if (static_cast<unsigned char>(e.c) == c) {
                entity = &e;
                break;
            }
        }
        if (entity)
            out += QLatin1String(entity->text);
        else if (isControl(c))
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += QChar(c); // printable Latin-1, padding spaces included
    }
    return out;
}

void trimTrailingBreak(QString &text)
{
    if (text.endsWith(QLatin1String("<br>")))
        text.chop(4);
}

} // namespace MdbText
