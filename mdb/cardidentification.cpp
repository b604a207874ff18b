#include "mdb/cardidentification.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbtext.h"

using namespace DecoderFields;

namespace {

// Four BCD digits; a nibble above 9 prints as 10 to 15.
QString softwareVersion(unsigned char hi, unsigned char lo)
{
    return decimal(hi >> 4) % u'.' % decimal(hi & 0x0F) % u'.' % decimal(lo >> 4) % u'.'
        % decimal(lo & 0x0F);
}

// The device's own text is joined in as it stands, never read as a template.
QString fieldLine(const char *label, const QString &value)
{
    return indent4() % QLatin1String(label) % u": " % value % u"<br>";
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
