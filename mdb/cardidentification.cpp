#include "mdb/cardidentification.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbtext.h"

using namespace DecoderFields;

namespace {

// Four BCD digits; a nibble above 9 prints as 10 to 15.
QString softwareVersion(unsigned char hi, unsigned char lo)
{
    return QStringLiteral("%1.%2.%3.%4").arg(hi >> 4).arg(hi & 0x0F).arg(lo >> 4).arg(lo & 0x0F);
}

// The device's own text goes in through the one-pass arg, so a "%" in it is
// never taken for a placeholder.
QString fieldLine(const char *label, const QString &value)
{
    return QStringLiteral("%1%2: %3<br>").arg(indent4(), QLatin1String(label), value);
}

} // namespace

QString cardIdentification(const QString &title, const unsigned char *data, int count)
{
    QString text = title;
    if (count < 30)
        return text + lengthError();
    text += fieldLine("Manufacturer Code", MdbText::deviceText(data + 1, 3));
    text += fieldLine("Serial Number", MdbText::deviceText(data + 4, 12));
    text += fieldLine("Model Number", MdbText::deviceText(data + 16, 12));
    text += fieldLine("Software Version", softwareVersion(data[28], data[29]));
    return trimmed(text);
}
