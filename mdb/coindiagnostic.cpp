/*
 * Translates the changer's diagnostic reply, a run of two-byte status codes, into one line and one
 * field per pair. The pairs are cut from the message in order and looked up in a table, where a
 * row can match one sub-code or any sub-code of its main code. A pair without a match still gets a
 * line with a general text, so no complete pair is lost.
 */
#include "mdb/coin.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbtext.h"

namespace {

// Negative, so it can't equal a real sub-code, which is a byte from 0 to 255.
constexpr int AnySubcode = -1; // the main code's message whatever the sub-code

struct DiagnosticStatus
{
    quint8 z1;
    // Wider than a byte so that it can hold AnySubcode.
    int z2;
    const char *message;
};

// Specific sub-codes first; an AnySubcode row is the main code's fallback.
const DiagnosticStatus DiagnosticTable[] = {
    {0x01, AnySubcode, "Powering up"},
    {0x02, AnySubcode, "Powering down"},
    {0x03, AnySubcode, "OK - Fully operational"},
    {0x04, AnySubcode, "Keypad shifted (MODE key held)"},
    {0x05, 0x10, "Manual Fill / Payout active"},
    {0x05, 0x20, "New Inventory Information Available"},
    {0x05, AnySubcode, "Unknown Sub-code"},
    {0x06, AnySubcode, "Inhibited by VMC"},
    {0x10, 0x00, "Non-specific error"},
    {0x10, 0x01, "Checksum Error #1 (Config field)"},
    {0x10, 0x02, "Checksum Error #2 (Secondary field)"},
    {0x10, 0x03, "Low line voltage detected"},
    {0x10, AnySubcode, "Unknown General Error"},
    {0x11, 0x00, "Non-specific discriminator error"},
    {0x11, 0x10, "Flight deck open"},
    {0x11, 0x11, "Escrow Return stuck open"},
    {0x11, 0x30, "Coin jam in sensor"},
    {0x11, 0x41, "Discrimination below standard"},
    {0x11, 0x50, "Validation sensor A out of range"},
    {0x11, 0x51, "Validation sensor B out of range"},
    {0x11, 0x52, "Validation sensor C out of range"},
    {0x11, 0x53, "Operating temperature exceeded"},
    {0x11, 0x54, "Sizing optics failure"},
    {0x11, AnySubcode, "Unknown Discriminator Error"},
    {0x12, 0x00, "Non-specific accept gate error"},
    {0x12, 0x30, "Coins entered gate but did not exit"},
    {0x12, 0x31, "Accept gate alarm active"},
    {0x12, 0x40, "Accept gate open, but no coin detected"},
    {0x12, 0x50, "Post gate sensor covered before gate opened"},
    {0x12, AnySubcode, "Unknown Accept Gate Error"},
    {0x13, 0x00, "Non-specific separator error"},
    {0x13, 0x10, "Sort sensor error"},
    {0x13, AnySubcode, "Unknown Separator Error"},
    {0x14, 0x00, "Non-specific dispenser error"},
    {0x14, AnySubcode, "Unknown Dispenser Error"},
    {0x15, 0x00, "Non-specific cassette error"},
    {0x15, 0x02, "Cassette removed"},
    {0x15, 0x03, "Cash box sensor error"},
    {0x15, 0x04, "Sunlight on tube sensors"},
    {0x15, AnySubcode, "Unknown Cassette Error"},
};

const char *statusMessage(quint8 z1, quint8 z2)
{
    for (const DiagnosticStatus &s : DiagnosticTable) {
        // The first match wins, so a fallback placed above a specific row would hide it. 05/10
        // finds "Manual Fill / Payout active", 05/33 falls to "Unknown Sub-code", and main code 07
        // has no row at all.
        if (s.z1 == z1 && (s.z2 == z2 || s.z2 == AnySubcode))
            return s.message;
    }
    return "Unknown Main Status Code";
}

QString hex2(uint value) { return DecoderFields::hex(value, 2); }

} // namespace

void Coin::changerDiagnosticStatus(Reading &r, const QByteArray &bytes)
{
    r.append(QLatin1String("Changer Diagnostic Status"));
    // The checksum closes the message and is never part of a pair; an odd
    // status byte before it has no partner and is left out.
    const int pairs = bytes.isEmpty() ? 0 : int(bytes.size() - 1) / 2;
    for (int i = 0; i < pairs; ++i) {
        const quint8 z1 = quint8(bytes.at(2 * i));
        const quint8 z2 = quint8(bytes.at(2 * i + 1));
        const QString message = QLatin1String(statusMessage(z1, z2));
        // The line break leads each line, so the text ends without one, and a message without
        // pairs shows the title alone.
        r.text += u'\n' % DecoderFields::indent4() % u"Status Code [" % hex2(z1) % u" / " % hex2(z2) % u"]: " % message;
        // The field's number joins both bytes, main code on top: 0x11 and 0x10 give 0x1110.
        r.addField(QLatin1String("Status Code"), message, z1 << 8 | z2);
    }
}
