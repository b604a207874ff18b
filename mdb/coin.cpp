/*
 * Decodes the coin changer's setup, tube status, identification and reset replies, and the
 * controller's COIN TYPE and EXPANSION commands, into a reading. The byte and word helpers do no
 * range checks, so a decoder settles the message length before it calls them. Sixteen-value
 * groups, whether bits or bytes, become a Cells array and share one layout routine. EXPANSION
 * looks its sub-command up in a table whose row may name a function for the details.
 */
#include "mdb/coin.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbtext.h"

#include <algorithm>
#include <array>

using namespace DecoderFields;

namespace {

// Built once during static initialisation, so code here must not be called from another file's
// static initialisers, which may run earlier.
const QString Indent4 = indent4();
const QString Indent8 = indent8();

using Cells = std::array<int, 16>;

// The cast keeps bytes from 0x80 up positive where char is signed. The caller must ensure that pos
// is inside the message.
uchar byteAt(const QByteArray &data, int pos) { return uchar(data.at(pos)); }

// Reads pos and pos + 1, both of which the caller must have checked.
quint16 be16(const QByteArray &data, int pos) { return Bytes::be16(Bytes::data(data) + pos); }

quint32 be32(const QByteArray &data, int pos) { return Bytes::be32(Bytes::data(data) + pos); }

// Sixteen cells in two rows of eight, each "[v] " right-aligned to width
// (0: no padding); no break after the last cell. Written in place at the end
// of out, into room for the longest: a tube status or setup reply has three
// of them.
void appendCells(QString &out, const Cells &values, int width = 0)
{
    constexpr int CellRoom = 32 + 3; // a number's text at most, and "[] "
    const qsizetype start = out.size();
    // This sum is the upper bound for everything written below: two indents, one line break and
    // sixteen cells. The writes through p are unchecked, so a change to the layout must change the
    // sum too. With width 0 the cells alone get 16 * 35 = 560 characters.
    out.resize(start + 2 * Indent8.size() + 1 + 16 * qMax(width + 3, CellRoom));
    // Taken after the resize, which may move the buffer. The string must not be resized again
    // while p is in use.
    QChar *p = out.data() + start;
    const auto put = [&p](QStringView text) {
        std::copy(text.begin(), text.end(), p);
        p += text.size();
    };
    put(Indent8);
    for (int i = 0; i < 16; ++i) {
        // The second row starts before the ninth cell.
        if (i == 8) {
            *p++ = u'\n';
            put(Indent8);
        }
        *p++ = u'[';
        put(decimal(values[size_t(i)], width).view());
        put(u"] ");
    }
    // Cuts the unused room, so the text ends with the last cell's trailing space.
    out.truncate(p - out.constData());
}

// A 16-bit field as one 0/1 cell per bit, bit 15 first or bit 0 first.
void appendBits(QString &out, quint16 word, bool highBitFirst)
{
    Cells bits{};
    for (int i = 0; i < 16; ++i) {
        // For 0x8000 the single 1 lands in the first cell when the high bit leads, and in the last
        // cell otherwise.
        const int bit = highBitFirst ? 15 - i : i;
        bits[size_t(i)] = (word >> bit) & 1;
    }
    appendCells(out, bits);
}

Cells byteCells(const QByteArray &data, int from)
{
    // Needs sixteen bytes starting at from.
    Cells values{};
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = byteAt(data, from + i);
    return values;
}

// Serves both the FEATURE ENABLE command and the IDENTIFICATION reply, so a changed wording shows
// in both.
const NamedValue Features[] = {
    {0, "Alternative Payout method"},
    {1, "Extended Diagnostic command supported"},
    {2, "Controlled Manual Fill and Payout commands supported"},
    {3, "File Transport Layer (FTL) supported"},
};

void featureEnable(Reading &r, const QByteArray &data)
{
    // The mask lies at positions 2 to 5, after the command and sub-command.
    if (data.size() < 6)
        return lengthError(r);
    r.text += Indent4 % u"Optional Features Enable:\n" % featureList(Features, be32(data, 2), "No features enabled.");
}

struct Subcommand
{
    quint8 code;
    const char *name;
    // Called after the name is written, with the whole message, so it must check the length
    // itself.
    void (*details)(Reading &r, const QByteArray &data); // may be null
};

// A name brings its own leading space and, where details follow, the line break before them.
const Subcommand ExpansionSubcommands[] = {
    {0x00, " IDENTIFICATION", nullptr},
    {0x01, " FEATURE ENABLE\n", featureEnable},
    {0x05, " SEND DIAGNOSTIC STATUS", nullptr},
};

QString hex2(uint value) { return DecoderFields::hex(value, 2); }

void countryCode(Reading &r, uchar first, uchar second)
{
    // The top half of the first byte picks the label and is not printed; the other three halves
    // are the code. Bytes 0x18 and 0x40 give the ISO label with "840".
    bracket(r, (first >> 4) ? "Country/Currency Code ISO 4217" : "Country/Currency Code International Telephone Code",
            QString(decimal(first & 0x0F) % decimal(second >> 4) % decimal(second & 0x0F)));
}

// "    NAME [TEXT]" for a field of the changer's UTF-8 text.
void deviceField(Reading &r, const char *name, const unsigned char *text, int count)
{
    detailWritten(r, name, u" [", [=](QString &out) { MdbText::appendDeviceTextUtf8(out, text, count); }, u"]");
}

// One number per half byte: 0x12 gives "12", but a half above 9 takes two digits, so 0x1A gives
// "110".
QString nibbles(uchar value) { return decimal(value >> 4) % decimal(value & 0x0F); }

} // namespace

QList<quint8> Coin::expansionSubcommandCodes()
{
    QList<quint8> codes;
    for (const Subcommand &s : ExpansionSubcommands)
        codes.append(s.code);
    return codes;
}

void Coin::coinType(Reading &r, const QByteArray &data)
{
    r.append(QLatin1String("COIN TYPE\n"));
    if (data.size() < 5)
        return lengthError(r);
    r.text += Indent4 % u"Coin Enable Status:\n";
    appendBits(r.text, be16(data, 1), true);
    // The cells end without a line break, so the next heading brings one.
    r.text += u'\n' % Indent4 % u"Manual Dispense Enable Status:\n";
    appendBits(r.text, be16(data, 3), true);
}

void Coin::expansion(Reading &r, const QByteArray &data)
{
    const uchar sub = data.size() > 1 ? byteAt(data, 1) : 0;
    r.append(QLatin1String("EXPANSION /"));
    for (const Subcommand &s : ExpansionSubcommands) {
        if (s.code == sub) {
            r.append(QLatin1String(s.name));
            // A row without a function ends after its name. The return keeps known codes away from
            // the unknown line below.
            if (s.details)
                s.details(r, data);
            return;
        }
    }
    r.text += QLatin1String(" unknow subcommand 0x") + hex2(sub);
}

void Coin::setupInformation(Reading &r, const QByteArray &data)
{
    // Positions 0 to 6 are the fixed values, 7 to 22 the sixteen credits and 23 the checksum. The
    // test precedes the title, so another length leaves the reading untouched.
    if (data.size() != 24)
        return;
    r.append(QLatin1String("Changer setup information\n"));
    bracket(r, "Changer Feature Level", byteAt(data, 0));
    countryCode(r, byteAt(data, 1), byteAt(data, 2));
    const QString scaling = hex2(byteAt(data, 3)); // the line shows it in hex
    r.text += Indent4 % u"Coin Scaling Factor [" % scaling % u"]\n";
    r.addField(QLatin1String("Coin Scaling Factor"), scaling, byteAt(data, 3));
    bracket(r, "Decimal Places", byteAt(data, 4));
    r.text += Indent4 % u"Coin Type Routing:\n";
    // Bit 0 comes first here so that each routing cell stands in the same place as its coin type's
    // credit cell below.
    appendBits(r.text, be16(data, 5), false);
    r.text += u'\n' % Indent4 % u"Coin Type Credits:\n";
    appendCells(r.text, byteCells(data, 7));
}

void Coin::tubeStatus(Reading &r, const QByteArray &data)
{
    r.append(QLatin1String("Changer tube status\n"));
    if (data.size() < 18)
        return lengthError(r);
    const Cells counts = byteCells(data, 2);
    // The largest count has the most digits, so its length lines up the columns: with a top count
    // of 120, a 5 is padded to three places.
    const int width = int(decimal(*std::max_element(counts.begin(), counts.end())).view().size());
    r.text += Indent4 % u"Tube Full Status:\n";
    appendBits(r.text, be16(data, 0), true);
    r.text += u'\n' % Indent4 % u"Coin Counts for each tube:\n";
    appendCells(r.text, counts, width);
}

bool Coin::isJustReset(const QByteArray &data)
{
    // The size test comes first and keeps an empty message away from byteAt.
    return data.size() == 2 && byteAt(data, 0) == 0x0B;
}

void Coin::justReset(Reading &r, const QByteArray &data)
{
    if (isJustReset(data))
        r.append(QLatin1String("JUST RESET"));
}

void Coin::identification(Reading &r, const QByteArray &data)
{
    // The texts take 3 + 12 + 12 bytes, the version positions 27 and 28, the feature mask 29 to 32
    // and the checksum 33.
    if (data.size() != 34)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    r.append(QLatin1String("VMC Command Code Sub-Command Changer Response Data (EXPANSION)\n"));
    deviceField(r, "Manufacturer Code", p, 3);
    deviceField(r, "Serial Number", p + 3, 12);
    deviceField(r, "Model #/Tuning Revision", p + 15, 12);
    bracket(r, "Software Version", QString(nibbles(byteAt(data, 27)) + nibbles(byteAt(data, 28))));
    r.text += Indent4 % u"Optional Features:\n" % featureList(Features, be32(data, 29), "No optional features supported.");
}
