#include "mdb/cardresponses.h"

#include "mdb/cardidentification.h"
#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

const NamedValue readerFeatureLevels[] = {
    {1, "No advanced features"},
    {2, "Supports advanced features"},
    {3, "Level 2+ with optional features"},
};

// Bits 0-3 of the miscellaneous options byte, in the order they are listed.
const NamedValue readerOptions[] = {
    {0, "Restore funds"},
    {1, "Multivend capable"},
    {2, "Has display"},
    {3, "Supports VEND/CASH SALE"},
};

QString readerCountryCode(quint16 code)
{
    const QStringView label = code > 0x0FFF ? QStringView(u"ISO 4217 Currency Code [")
                                            : QStringView(u"International Telephone Code [");
    return indent4() % label % hex(code, 4) % u"]<br>";
}

} // namespace

QString readerConfigData(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Reader Config Data<br>");
    if (count < 8)
        return text + lengthError();
    text += indent4() % u"Reader Feature Level [" % decimal(data[1]) % u"] - "
        % nameOf(readerFeatureLevels, data[1], "Unknown feature level") % u"<br>";
    text += readerCountryCode(be16(data + 2));
    text += indent4() % u"Scale Factor [" % decimal(data[4]) % u"]<br>";
    text += indent4() % u"Decimal Places [" % decimal(data[5]) % u"]<br>";
    text += indent4() % u"Application Maximum Response Time [" % decimal(data[6]) % u" s]<br>";
    text += indent4() % u"Miscellaneous Options:<br>";
    for (const NamedValue &option : readerOptions) {
        text += indent8() % QLatin1String(option.name) % u": "
            % yesNo(data[7] & (1u << option.value)) % u"<br>";
    }
    return trimmed(text);
}

QString beginSession(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Begin Session<br>");
    if (count < 10)
        return text + lengthError();
    const quint16 funds = be16(data + 1);
    const quint32 mediaId = be32(data + 3);
    if (funds == 0xFFFF)
        text += indent4() % u"Funds Available: Not yet determined<br>";
    else if (funds == 0xFFFE)
        text += indent4() % u"Funds Available: Max (FFFEh)<br>";
    else
        text += indent4() % u"Funds Available (scaled): " % decimal(funds) % u"<br>";
    if (mediaId == 0xFFFFFFFFu)
        text += indent4() % u"Payment Media ID: Unknown<br>";
    else
        text += indent4() % u"Payment Media ID: 0x" % hex(mediaId, 8) % u"<br>";
    text += indent4() % u"Payment Type: 0x" % hex(data[7], 2) % u"<br>";
    text += indent4() % u"Payment Data: Z9=" % decimal(data[8]) % u", Z10=" % decimal(data[9]) % u"<br>";
    return trimmed(text);
}

QString vendApproved(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Vend Approved<br>");
    if (count < 3)
        return text + lengthError();
    const quint16 amount = be16(data + 1);
    if (amount == 0xFFFF)
        text += indent4() % u"Vend Amount: Electronic token used<br>";
    else
        text += indent4() % u"Vend Amount (scaled): " % decimal(amount) % u"<br>";
    return trimmed(text);
}

QString peripheralID(const unsigned char *data, int count)
{
    return cardIdentification(QStringLiteral("Peripheral ID<br>"), data, count);
}
