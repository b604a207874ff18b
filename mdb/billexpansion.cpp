// The bill validator's EXPANSION command and its identification replies.
#include "mdb/bill.h"

#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

const NamedValue expansionSubcommands[] = {
    {0x00, "LEVEL 1 IDENTIFICATION"},
    {0x01, "FEATURE ENABLE"},
    {0x02, "IDENTIFICATION WITH OPTION BITS"},
    {0x03, "RECYCLER SETUP"},
    {0x04, "RECYCLER ENABLE"},
    {0x05, "BILL DISPENSE STATUS"},
    {0x06, "DISPENSE BILL"},
    {0x07, "DISPENSE VALUE"},
    {0x08, "PAYOUT STATUS"},
    {0x09, "PAYOUT VALUE POLL"},
    {0x0A, "PAYOUT CANCEL"},
    {0xFA, "FTL REQ TO RCV"},
    {0xFB, "FTL RETRY / DENY"},
    {0xFC, "FTL SEND BLOCK"},
    {0xFD, "FTL OK TO SEND"},
    {0xFE, "FTL REQ TO SEND"},
    {0xFF, "DIAGNOSTICS"},
};

// Optional feature bits of a level 2 validator; higher bits are not shown.
const NamedValue optionalFeatures[] = {
    {0, "File Transport Layer (FTL) supported"},
    {1, "Bill Recycling supported"},
};

QString featureEntries(quint32 mask, const char *noneText)
{
    QString out;
    for (const NamedValue &f : optionalFeatures) {
        if (mask & (1u << f.value))
            out += indent8() % QLatin1String(f.name) % u"<br>";
    }
    return out.isEmpty() ? indent8() + QLatin1String(noneText) : trimmed(out);
}

QString bcdDigits(unsigned char hi, unsigned char lo)
{
    return decimal(hi >> 4) % decimal(hi & 0x0F) % decimal(lo >> 4) % decimal(lo & 0x0F);
}

QString field(const char *label, const QString &value)
{
    return indent4() % QLatin1String(label) % u" [" % value % u"]<br>";
}

// Manufacturer code 3, serial number 12, model/tuning revision 12, software
// version 2 BCD, and with options the 32-bit feature bits.
QString identificationText(const unsigned char *data, int count, int expected)
{
    QString text = QStringLiteral("Bill Validator Identification<br>");
    if (count != expected)
        return text + lengthError();
    text += field("Manufacturer Code", MdbText::deviceText(data, 3));
    text += field("Serial Number", MdbText::deviceText(data + 3, 12));
    text += field("Model #/Tuning Revision", MdbText::deviceText(data + 15, 12));
    text += field("Software Version", bcdDigits(data[27], data[28]));
    if (expected > 29) {
        text += indent4() + QStringLiteral("Optional Features:<br>")
            + featureEntries(be32(data + 29), "No optional features supported.");
    }
    return trimmed(text);
}

} // namespace

bool Bill::hasExpansionSubcommand(unsigned char code)
{
    return !nameOf(expansionSubcommands, code, "").isEmpty();
}

QString Bill::expansion(const unsigned char *data, int count)
{
    // The command byte alone counts as sub-command 0x00.
    const unsigned char sub = count >= 0 ? data[0] : 0x00;
    QString text = QStringLiteral("EXPANSION / ");
    if (!hasExpansionSubcommand(sub))
        return text + QStringLiteral("unknow subcommand 0x") + hex(sub, 2);
    text += nameOf(expansionSubcommands, sub, "");
    if (sub != 0x01)
        return text;
    text += QStringLiteral("<br>");
    if (count != 5)
        return text + lengthError();
    return text + indent4() + QStringLiteral("Optional Features Enable:<br>")
        + featureEntries(be32(data + 1), "No features enabled.");
}

QString Bill::identification(const unsigned char *data, int count)
{
    return identificationText(data, count, 29);
}

QString Bill::identificationWithOptions(const unsigned char *data, int count)
{
    return identificationText(data, count, 33);
}
