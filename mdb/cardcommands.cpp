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
    text += QStringLiteral("%1VMC Feature Level : %2<br>")
                .arg(indent4(), nameOf(vmcFeatureLevels, data[1], "Unknown Feature Level"));
    text += QStringLiteral("%1Columns on Display : %2<br>").arg(indent4()).arg(data[2]);
    text += QStringLiteral("%1Rows on Display : %2<br>").arg(indent4()).arg(data[3]);
    text += QStringLiteral("%1Display Information : 0x%2<br>").arg(indent4(), hex(display, 2));
    text += QStringLiteral("%1Display Type: 0x%2<br>").arg(indent4(), hex(display >> 3, 2));
    text += QStringLiteral("%1Display Format: %2<br>")
                .arg(indent4(), nameOf(displayFormats, display & 0x07, "Unused / Unassigned"));
    return trimmed(text);
}

QString setupMaxMinPrice(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Setup Max/Min Prices<br>");
    if (count < 5)
        return text + lengthError();
    const quint16 maximum = be16(data + 1);
    const quint16 minimum = be16(data + 3);
    text += maximum == 0xFFFF
        ? QStringLiteral("%1Maximum Price: Unknown<br>").arg(indent4())
        : QStringLiteral("%1Maximum Price (scaled): %2<br>").arg(indent4()).arg(maximum);
    text += minimum == 0x0000
        ? QStringLiteral("%1Minimum Price: Unknown<br>").arg(indent4())
        : QStringLiteral("%1Minimum Price (scaled): %2<br>").arg(indent4()).arg(minimum);
    return trimmed(text);
}

QString vendRequest(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Vend Request<br>");
    if (count < 5)
        return text + lengthError();
    const quint16 item = be16(data + 3);
    text += QStringLiteral("%1Item Price (scaled): %2<br>").arg(indent4()).arg(be16(data + 1));
    text += item == 0xFFFF
        ? QStringLiteral("%1Item Number: Undefined / Not Implemented<br>").arg(indent4())
        : QStringLiteral("%1Item Number: %2<br>").arg(indent4()).arg(item);
    return trimmed(text);
}

QString vendSuccess(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Vend Success<br>");
    if (count < 3)
        return text + lengthError();
    const quint16 item = be16(data + 1);
    text += item == 0xFFFF
        ? QStringLiteral("%1Item Number: Undefined (FFFFh)<br>").arg(indent4())
        : QStringLiteral("%1Item Number: %2 (0x%3)<br>").arg(indent4()).arg(item).arg(hex(item, 4));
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
    text += QStringLiteral("%1Enabled Features:<br>").arg(indent4());
    for (const FeatureBit &feature : optionalFeatures) {
        const char *name = (mask & (1u << feature.bit)) ? feature.whenSet : feature.whenClear;
        if (name)
            text += QStringLiteral("%1%2<br>").arg(indent8(), QLatin1String(name));
    }
    return trimmed(text);
}
