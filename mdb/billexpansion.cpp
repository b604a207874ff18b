// The bill validator's EXPANSION command and its identification replies.
#include "mdb/bill.h"

#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

// The table supplies the names and also decides which codes are accepted, so an entry added here
// becomes a known sub-command at once. An entry needs a non-empty name, because an empty one
// counts as unknown.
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

// Writes two packed BCD bytes as four digits, high nibble first and leading zeros kept: 0x01 0x23
// becomes 0123.
QString bcdDigits(unsigned char hi, unsigned char lo)
{
    return decimal(hi >> 4) % decimal(hi & 0x0F) % decimal(lo >> 4) % decimal(lo & 0x0F);
}

// "    NAME [TEXT]" for a field of the validator's Latin-1 text.
void deviceField(Reading &r, const char *name, const unsigned char *text, int count)
{
    detailWritten(r, name, u" [", [=](QString &out) { MdbText::appendDeviceText(out, text, count); }, u"]");
}

// Manufacturer code 3, serial number 12, model/tuning revision 12, software
// version 2 BCD, and with options the 32-bit feature bits.
void identificationText(Reading &r, const unsigned char *data, int count, int expected)
{
    r.append(QLatin1String("Bill Validator Identification\n"));
    // The two replies share their first 29 bytes (3 + 12 + 12 + 2) and differ only in the length
    // the caller expects. Checking it before any field is read keeps the fixed offsets below
    // within the data.
    if (count != expected)
        return lengthError(r);
    deviceField(r, "Manufacturer Code", data, 3);
    deviceField(r, "Serial Number", data + 3, 12);
    deviceField(r, "Model #/Tuning Revision", data + 15, 12);
    bracket(r, "Software Version", bcdDigits(data[27], data[28]));
    // Only the 33-byte form goes on to the feature bits, which fill its last four bytes, offsets
    // 29 to 32.
    if (expected > 29) {
        r.text += indent4() % u"Optional Features:\n"
            % featureList(optionalFeatures, be32(data + 29), "No optional features supported.");
    }
    trim(r);
}

} // namespace

bool Bill::hasExpansionSubcommand(unsigned char code)
{
    // The empty fallback is what marks a code as unknown: 0x0A is found in the table, 0x0B is not.
    return !nameOf(expansionSubcommands, code, "").isEmpty();
}

void Bill::expansion(Reading &r, const unsigned char *data, int count)
{
    // The command byte alone counts as sub-command 0x00.
    const unsigned char sub = count >= 0 ? data[0] : 0x00;
    r.append(QLatin1String("EXPANSION / "));
    // The heading is already written, so an unknown code still yields a reading that shows its hex
    // value. Nothing after the sub-command byte is read in that case.
    if (!hasExpansionSubcommand(sub)) {
        r.text += QLatin1String("unknow subcommand 0x") + hex(sub, 2);
        return;
    }
    r.text += nameOf(expansionSubcommands, sub, "");
    // FEATURE ENABLE is the only sub-command whose data is decoded; for the others the name is the
    // whole text and their length is not checked.
    if (sub != 0x01)
        return;
    r.text += QLatin1Char('\n');
    // The count includes the sub-command byte: one byte plus the 32-bit feature mask, which
    // therefore starts at data + 1.
    if (count != 5)
        return lengthError(r);
    r.text += indent4() % u"Optional Features Enable:\n" % featureList(optionalFeatures, be32(data + 1), "No features enabled.");
}

void Bill::identification(Reading &r, const unsigned char *data, int count)
{
    identificationText(r, data, count, 29);
}

void Bill::identificationWithOptions(Reading &r, const unsigned char *data, int count)
{
    identificationText(r, data, count, 33);
}
