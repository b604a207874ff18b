/*
 * Turns the cashless device's replies into titled, indented text with fields for lookup by name.
 * The decoders share one course: title, length check, values, then a trim of the text. Begin
 * Session differs in accepting two layouts, and Peripheral ID passes its bytes to the decoder
 * shared with the controller's request. Several 16-bit amounts reserve their top values as
 * markers, and these are tested before the number is scaled as money.
 */
#include "mdb/cardresponses.h"

#include "mdb/cardidentification.h"
#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

// Levels without a row here are shown with their number and "Unknown feature level".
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

void readerCountryCode(Reading &r, quint16 code)
{
    // The top digit tells the two code families apart. The code is printed in hex because its
    // digits are the code itself: 0x1840 reads "1840", where decimal would give 6208.
    bracket(r, code > 0x0FFF ? "ISO 4217 Currency Code" : "International Telephone Code", hex(code, 4).view());
}

} // namespace

void readerConfigData(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Reader Config Data\n"));
    if (count < 8)
        return lengthError(r);
    // The line joins the number and its meaning, while the field keeps the number alone.
    const MonitorText::DecimalText level = decimal(data[1]);
    r.text += indent4() % u"Reader Feature Level [" % level % u"] - "
        % nameOf(readerFeatureLevels, data[1], "Unknown feature level") % u'\n';
    r.addField(QLatin1String("Reader Feature Level"), level.view(), data[1]);
    readerCountryCode(r, be16(data + 2));
    bracket(r, "Scale Factor", data[4]);
    bracket(r, "Decimal Places", data[5]);
    detail(r, "Application Maximum Response Time", u" [", data[6], u" s]");
    r.text += indent4() % u"Miscellaneous Options:\n";
    // Here the table's value is a bit number, not a value to match. With 0x05 at position 7, bits
    // 0 and 2 are set, so "Restore funds" and "Has display" are on and the other two off. An
    // option that is off still gets its line and field.
    for (const NamedValue &option : readerOptions) {
        const QString flag = yesNo(data[7] & (1u << option.value));
        r.text += indent8() % QLatin1String(option.name) % u": " % flag % u'\n';
        r.addField(QLatin1String(option.name), flag);
    }
    trim(r);
}

namespace {

void funds(Reading &r, quint16 funds)
{
    // Both markers must be caught before scaling, or 65535 and 65534 would appear as ordinary
    // amounts.
    if (funds == 0xFFFF)
        labelled(r, "Funds Available", QLatin1String("Not yet determined"));
    else if (funds == 0xFFFE)
        labelled(r, "Funds Available", QLatin1String("Max (FFFEh)"));
    else
        scaled(r, "Funds Available", funds);
}

// The upper half of a malfunction's error code; the lower half is the
// maker's sub-code.
const NamedValue malfunctionKinds[] = {
    {0x0, "Payment media error"},      {0x1, "Invalid payment media"},
    {0x2, "Tamper error"},             {0x3, "Manufacturer defined error 1"},
    {0x4, "Communications error 2"},   {0x5, "Reader requires service"},
    {0x7, "Manufacturer defined error 2"}, {0x8, "Reader failure"},
    {0x9, "Communications error 3"},   {0xA, "Payment media jammed"},
    {0xB, "Manufacturer defined error"}, {0xC, "Refund error"},
};

} // namespace

// The level 1 form carries the response code and the funds only (3 bytes);
// from level 2 on, the payment media and its type and data follow (10 bytes).
// Anything between is neither.
void beginSession(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Begin Session\n"));
    // The short form needs exactly 3 bytes, so 4 to 9 bytes fall through to the length error.
    // Funds are written only after a length is accepted, which keeps them out of a rejected
    // reading.
    if (count == 3) {
        funds(r, be16(data + 1));
        return trim(r);
    }
    if (count < 10)
        return lengthError(r);
    // The media ID fills positions 3 to 6, and all bits set means that it is not known.
    const quint32 mediaId = be32(data + 3);
    funds(r, be16(data + 1));
    if (mediaId == 0xFFFFFFFFu)
        labelled(r, "Payment Media ID", QStringLiteral("Unknown"));
    else
        hexDetail(r, "Payment Media ID", u": ", mediaId, 8);
    hexDetail(r, "Payment Type", u": ", data[7], 2);
    const MonitorText::DecimalText z9 = decimal(data[8]);
    const MonitorText::DecimalText z10 = decimal(data[9]);
    r.text += indent4() % u"Payment Data: Z9=" % z9 % u", Z10=" % z10 % u'\n';
    r.addField(QLatin1String("Payment Data Z9"), z9.view(), data[8]);
    r.addField(QLatin1String("Payment Data Z10"), z10.view(), data[9]);
    trim(r);
}

QString malfunctionKind(quint8 code)
{
    // The low half is dropped: 0x83 gives kind 8, "Reader failure". Kinds 6 and 0xD to 0xF have no
    // row and read "Unassigned".
    return nameOf(malfunctionKinds, code >> 4, "Unassigned");
}

void malfunction(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Malfunction/Error\n"));
    if (count < 2)
        return lengthError(r);
    // Built once so that the line and the field carry the same text.
    const QString code = QString(u"0x" % hex(data[1], 2));
    r.text += indent4() % u"Error Code: " % code % u" - " % malfunctionKind(data[1])
        % u'\n';
    r.addField(QLatin1String("Error Code"), code, data[1]);
    trim(r);
}

void vendApproved(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Vend Approved\n"));
    if (count < 3)
        return lengthError(r);
    const quint16 amount = be16(data + 1);
    // This marker stands for a token instead of a sum, so it must not reach the scaling.
    if (amount == 0xFFFF)
        labelled(r, "Vend Amount", QStringLiteral("Electronic token used"));
    else
        scaled(r, "Vend Amount", amount);
    trim(r);
}

void peripheralID(Reading &r, const unsigned char *data, int count)
{
    // The title goes along because the shared decoder writes it ahead of its own check for 30
    // bytes.
    cardIdentification(r, QStringLiteral("Peripheral ID\n"), data, count);
}
