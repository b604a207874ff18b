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

// "    NAME: TEXT" for a field of the device's Latin-1 text.
void deviceField(Reading &r, const char *name, const unsigned char *text, int count)
{
    detailWritten(r, name, u": ", [=](QString &out) { MdbText::appendDeviceText(out, text, count); }, {});
}

} // namespace

void cardIdentification(Reading &r, const QString &title, const unsigned char *data, int count)
{
    r.text += title;
    if (count < 30)
        return lengthError(r);
    // The device's own text is joined in as it stands, never read as a template.
    deviceField(r, "Manufacturer Code", data + 1, 3);
    deviceField(r, "Serial Number", data + 4, 12);
    deviceField(r, "Model Number", data + 16, 12);
    labelled(r, "Software Version", softwareVersion(data[28], data[29]));
    trim(r);
}
