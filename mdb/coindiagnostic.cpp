#include "mdb/coin.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbtext.h"

namespace {

constexpr int AnySubcode = -1; // the main code's message whatever the sub-code

struct DiagnosticStatus
{
    quint8 z1;
    int z2;
    const char *message;
};

// Specific sub-codes first; an AnySubcode row is the main code's fallback.
const DiagnosticStatus DiagnosticTable[] = {
    {0x01, AnySubcode, "Powering up<br>"},
    {0x02, AnySubcode, "Powering down<br>"},
    {0x03, AnySubcode, "OK - Fully operational<br>"},
    {0x04, AnySubcode, "Keypad shifted (MODE key held)<br>"},
    {0x05, 0x10, "Manual Fill / Payout active<br>"},
    {0x05, 0x20, "New Inventory Information Available<br>"},
    {0x05, AnySubcode, "Unknown Sub-code<br>"},
    {0x06, AnySubcode, "Inhibited by VMC<br>"},
    {0x10, 0x00, "Non-specific error<br>"},
    {0x10, 0x01, "Checksum Error #1 (Config field)<br>"},
    {0x10, 0x02, "Checksum Error #2 (Secondary field)<br>"},
    {0x10, 0x03, "Low line voltage detected<br>"},
    {0x10, AnySubcode, "Unknown General Error<br>"},
    {0x11, 0x00, "Non-specific discriminator error<br>"},
    {0x11, 0x10, "Flight deck open<br>"},
    {0x11, 0x11, "Escrow Return stuck open<br>"},
    {0x11, 0x30, "Coin jam in sensor<br>"},
    {0x11, 0x41, "Discrimination below standard<br>"},
    {0x11, 0x50, "Validation sensor A out of range<br>"},
    {0x11, 0x51, "Validation sensor B out of range<br>"},
    {0x11, 0x52, "Validation sensor C out of range<br>"},
    {0x11, 0x53, "Operating temperature exceeded<br>"},
    {0x11, 0x54, "Sizing optics failure<br>"},
    {0x11, AnySubcode, "Unknown Discriminator Error<br>"},
    {0x12, 0x00, "Non-specific accept gate error<br>"},
    {0x12, 0x30, "Coins entered gate but did not exit<br>"},
    {0x12, 0x31, "Accept gate alarm active<br>"},
    {0x12, 0x40, "Accept gate open, but no coin detected<br>"},
    {0x12, 0x50, "Post gate sensor covered before gate opened<br>"},
    {0x12, AnySubcode, "Unknown Accept Gate Error<br>"},
    {0x13, 0x00, "Non-specific separator error<br>"},
    {0x13, 0x10, "Sort sensor error<br>"},
    {0x13, AnySubcode, "Unknown Separator Error<br>"},
    {0x14, 0x00, "Non-specific dispenser error<br>"},
    {0x14, AnySubcode, "Unknown Dispenser Error<br>"},
    {0x15, 0x00, "Non-specific cassette error<br>"},
    {0x15, 0x02, "Cassette removed<br>"},
    {0x15, 0x03, "Cash box sensor error<br>"},
    {0x15, 0x04, "Sunlight on tube sensors<br>"},
    {0x15, AnySubcode, "Unknown Cassette Error<br>"},
};

const char *statusMessage(quint8 z1, quint8 z2)
{
    for (const DiagnosticStatus &s : DiagnosticTable) {
        if (s.z1 == z1 && (s.z2 == z2 || s.z2 == AnySubcode))
            return s.message;
    }
    return "Unknown Main Status Code<br>";
}

QString hex2(uint value) { return DecoderFields::hex(value, 2); }

} // namespace

QString Coin::changerDiagnosticStatus(const QByteArray &bytes)
{
    QString out = QStringLiteral("Changer Diagnostic Status<br>");
    // The checksum closes the message and is never part of a pair; an odd
    // status byte before it has no partner and is left out.
    const int pairs = bytes.isEmpty() ? 0 : int(bytes.size() - 1) / 2;
    for (int i = 0; i < pairs; ++i) {
        const quint8 z1 = quint8(bytes.at(2 * i));
        const quint8 z2 = quint8(bytes.at(2 * i + 1));
        out += u"&nbsp;&nbsp;&nbsp;&nbsp;Status Code [" % hex2(z1) % u" / " % hex2(z2) % u"]: "
            % QLatin1String(statusMessage(z1, z2));
    }
    MdbText::trimTrailingBreak(out);
    return out;
}
