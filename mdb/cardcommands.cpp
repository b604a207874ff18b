#include "mdb/cardcommands.h"

#include "mdb/cardidentification.h"
#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

const NamedValue vmcFeatureLevels[] = {
    {1, "1 VMC not capable / advanced features not supported"},
    {2, "2 VMC capable and willing to perform advanced features"},
    {3, "3 VMC supports level 02 + optional expansion features"},
};

// Bits 2-0 of the display information byte.
const NamedValue displayFormats[] = {
    {0, "Numbers, uppercase letters, blank, decimal point"},
    {1, "Full ASCII"},
};

// Optional feature bits in the order they are listed; bit 1 always shows
// one of its two texts.
struct FeatureBit
{
    int bit;
    const char *whenSet;
    const char *whenClear;
};

const FeatureBit optionalFeatures[] = {
    {0, "File Transport Layer supported", nullptr},
    {1, "32 bit monetary format", "16 bit monetary format"},
    {2, "Enable multi currency / multi lingual", nullptr},
    {3, "Enable negative vend", nullptr},
    {4, "Enable data entry", nullptr},
    {5, "Enable 'Always Idle' state", nullptr},
    {6, "Allow 'Remote Vend' feature", nullptr},
    {7, "Allow 'Basket / Partial Refund / Options Price' feature", nullptr},
    {8, "Allow 'Coupon' feature", nullptr},
    {9, "Allow 'Ask Begin Session' feature", nullptr},
};

} // namespace

QString setupConfigData(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Setup Config Data<br>");
    if (count < 5)
        return text + lengthError();
    const unsigned char display = data[4];
    text += indent4() % u"VMC Feature Level : "
        % nameOf(vmcFeatureLevels, data[1], "Unknown Feature Level") % u"<br>";
    text += indent4() % u"Columns on Display : " % decimal(data[2]) % u"<br>";
    text += indent4() % u"Rows on Display : " % decimal(data[3]) % u"<br>";
    text += indent4() % u"Display Information : 0x" % hex(display, 2) % u"<br>";
    text += indent4() % u"Display Type: 0x" % hex(display >> 3, 2) % u"<br>";
    text += indent4() % u"Display Format: "
        % nameOf(displayFormats, display & 0x07, "Unused / Unassigned") % u"<br>";
    return trimmed(text);
}

QString setupMaxMinPrice(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Setup Max/Min Prices<br>");
    if (count < 5)
        return text + lengthError();
    const quint16 maximum = be16(data + 1);
    const quint16 minimum = be16(data + 3);
    if (maximum == 0xFFFF)
        text += indent4() % u"Maximum Price: Unknown<br>";
    else
        text += indent4() % u"Maximum Price (scaled): " % decimal(maximum) % u"<br>";
    if (minimum == 0x0000)
        text += indent4() % u"Minimum Price: Unknown<br>";
    else
        text += indent4() % u"Minimum Price (scaled): " % decimal(minimum) % u"<br>";
    return trimmed(text);
}

QString vendRequest(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Vend Request<br>");
    if (count < 5)
        return text + lengthError();
    const quint16 item = be16(data + 3);
    text += indent4() % u"Item Price (scaled): " % decimal(be16(data + 1)) % u"<br>";
    if (item == 0xFFFF)
        text += indent4() % u"Item Number: Undefined / Not Implemented<br>";
    else
        text += indent4() % u"Item Number: " % decimal(item) % u"<br>";
    return trimmed(text);
}

QString vendSuccess(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Vend Success<br>");
    if (count < 3)
        return text + lengthError();
    const quint16 item = be16(data + 1);
    if (item == 0xFFFF)
        text += indent4() % u"Item Number: Undefined (FFFFh)<br>";
    else
        text += indent4() % u"Item Number: " % decimal(item) % u" (0x" % hex(item, 4) % u")<br>";
    return trimmed(text);
}

QString expansionRequestID(const unsigned char *data, int count)
{
    return cardIdentification(QStringLiteral("Expansion Request ID<br>"), data, count);
}

QString expansionOptionalFeature(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Expansion Optional Feature Bit Enable<br>");
    if (count < 5)
        return text + lengthError();
    const quint32 mask = be32(data + 1);
    text += indent4() % u"Enabled Features:<br>";
    for (const FeatureBit &feature : optionalFeatures) {
        const char *name = (mask & (1u << feature.bit)) ? feature.whenSet : feature.whenClear;
        if (name)
            text += indent8() % QLatin1String(name) % u"<br>";
    }
    return trimmed(text);
}
