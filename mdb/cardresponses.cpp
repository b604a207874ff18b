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
    const QString label = code > 0x0FFF ? QStringLiteral("ISO 4217 Currency Code [%1]")
                                        : QStringLiteral("International Telephone Code [%1]");
    return QStringLiteral("%1%2<br>").arg(indent4(), label.arg(hex(code, 4)));
}

} // namespace

QString readerConfigData(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Reader Config Data<br>");
    if (count < 8)
        return text + lengthError();
    text += QStringLiteral("%1Reader Feature Level [%2] - %3<br>")
                .arg(indent4(), QString::number(data[1]),
                     nameOf(readerFeatureLevels, data[1], "Unknown feature level"));
    text += readerCountryCode(be16(data + 2));
    text += QStringLiteral("%1Scale Factor [%2]<br>").arg(indent4()).arg(data[4]);
    text += QStringLiteral("%1Decimal Places [%2]<br>").arg(indent4()).arg(data[5]);
    text += QStringLiteral("%1Application Maximum Response Time [%2 s]<br>").arg(indent4()).arg(data[6]);
    text += QStringLiteral("%1Miscellaneous Options:<br>").arg(indent4());
    for (const NamedValue &option : readerOptions) {
        text += QStringLiteral("%1%2: %3<br>")
                    .arg(indent8(), QLatin1String(option.name), yesNo(data[7] & (1u << option.value)));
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
        text += QStringLiteral("%1Funds Available: Not yet determined<br>").arg(indent4());
    else if (funds == 0xFFFE)
        text += QStringLiteral("%1Funds Available: Max (FFFEh)<br>").arg(indent4());
    else
        text += QStringLiteral("%1Funds Available (scaled): %2<br>").arg(indent4()).arg(funds);
    text += mediaId == 0xFFFFFFFFu
        ? QStringLiteral("%1Payment Media ID: Unknown<br>").arg(indent4())
        : QStringLiteral("%1Payment Media ID: 0x%2<br>").arg(indent4(), hex(mediaId, 8));
    text += QStringLiteral("%1Payment Type: 0x%2<br>").arg(indent4(), hex(data[7], 2));
    text += QStringLiteral("%1Payment Data: Z9=%2, Z10=%3<br>").arg(indent4()).arg(data[8]).arg(data[9]);
    return trimmed(text);
}

QString vendApproved(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Vend Approved<br>");
    if (count < 3)
        return text + lengthError();
    const quint16 amount = be16(data + 1);
    text += amount == 0xFFFF
        ? QStringLiteral("%1Vend Amount: Electronic token used<br>").arg(indent4())
        : QStringLiteral("%1Vend Amount (scaled): %2<br>").arg(indent4()).arg(amount);
    return trimmed(text);
}

QString peripheralID(const unsigned char *data, int count)
{
    return cardIdentification(QStringLiteral("Peripheral ID<br>"), data, count);
}
