#include "mdb/coin.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbtext.h"
#include "monitors/monitortext.h"

#include <algorithm>
#include <array>

namespace {

using MonitorText::decimal;

const QString Indent4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
const QString Indent8 = Indent4 + Indent4;
const QString LengthError = Indent4 + QStringLiteral("Length error");

using Cells = std::array<int, 16>;

uchar byteAt(const QByteArray &data, int pos) { return uchar(data.at(pos)); }

quint16 be16(const QByteArray &data, int pos)
{
    return quint16((byteAt(data, pos) << 8) | byteAt(data, pos + 1));
}

quint32 be32(const QByteArray &data, int pos)
{
    return (quint32(be16(data, pos)) << 16) | be16(data, pos + 2);
}

// Sixteen cells in two rows of eight, each "[v] " right-aligned to width
// (0: no padding); no "<br>" after the last cell.
QString cellBlock(const Cells &values, int width = 0)
{
    QString out = Indent8;
    for (int i = 0; i < 16; ++i) {
        if (i == 8)
            out += u"<br>" % Indent8;
        out += u'[' % decimal(values[size_t(i)], width) % u"] ";
    }
    return out;
}

// A 16-bit field as one 0/1 cell per bit, bit 15 first or bit 0 first.
QString bitBlock(quint16 word, bool highBitFirst)
{
    Cells bits{};
    for (int i = 0; i < 16; ++i) {
        const int bit = highBitFirst ? 15 - i : i;
        bits[size_t(i)] = (word >> bit) & 1;
    }
    return cellBlock(bits);
}

Cells byteCells(const QByteArray &data, int from)
{
    Cells values{};
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = byteAt(data, from + i);
    return values;
}

struct Feature
{
    int bit;
    const char *name;
};

const Feature Features[] = {
    {0, "Alternative Payout method"},
    {1, "Extended Diagnostic command supported"},
    {2, "Controlled Manual Fill and Payout commands supported"},
    {3, "File Transport Layer (FTL) supported"},
};

// One entry per known feature bit set in mask, or the single entry noneText.
QString featureEntries(quint32 mask, const char *noneText)
{
    QString out;
    for (const Feature &f : Features) {
        if (mask & (1u << f.bit))
            out += Indent8 % QLatin1String(f.name) % u"<br>";
    }
    if (out.isEmpty())
        out = Indent8 + QLatin1String(noneText);
    MdbText::trimTrailingBreak(out);
    return out;
}

QString featureEnable(const QByteArray &data)
{
    if (data.size() < 6)
        return LengthError;
    return Indent4 + QStringLiteral("Optional Features Enable:<br>")
        + featureEntries(be32(data, 2), "No features enabled.");
}

struct Subcommand
{
    quint8 code;
    const char *name;
    QString (*details)(const QByteArray &data); // may be null
};

const Subcommand ExpansionSubcommands[] = {
    {0x00, " IDENTIFICATION", nullptr},
    {0x01, " FEATURE ENABLE<br>", featureEnable},
    {0x05, " SEND DIAGNOSTIC STATUS", nullptr},
};

QString hex2(uint value) { return DecoderFields::hex(value, 2); }

QString countryCode(uchar first, uchar second)
{
    const QStringView wording = (first >> 4) ? QStringView(u"ISO 4217")
                                             : QStringView(u"International Telephone Code");
    return Indent4 % u"Country/Currency Code " % wording % u" [" % decimal(first & 0x0F)
        % decimal(second >> 4) % decimal(second & 0x0F) % u"]<br>";
}

QString nibbles(uchar value) { return decimal(value >> 4) % decimal(value & 0x0F); }

} // namespace

QList<quint8> Coin::expansionSubcommandCodes()
{
    QList<quint8> codes;
    for (const Subcommand &s : ExpansionSubcommands)
        codes.append(s.code);
    return codes;
}

QString Coin::coinType(const QByteArray &data)
{
    QString out = QStringLiteral("COIN TYPE<br>");
    if (data.size() < 5)
        return out + LengthError;
    return out % Indent4 % u"Coin Enable Status:<br>" % bitBlock(be16(data, 1), true) % u"<br>"
        % Indent4 % u"Manual Dispense Enable Status:<br>" % bitBlock(be16(data, 3), true);
}

QString Coin::expansion(const QByteArray &data)
{
    const uchar sub = data.size() > 1 ? byteAt(data, 1) : 0;
    QString out = QStringLiteral("EXPANSION /");
    for (const Subcommand &s : ExpansionSubcommands) {
        if (s.code == sub)
            return out + QLatin1String(s.name) + (s.details ? s.details(data) : QString());
    }
    return out + QStringLiteral(" unknow subcommand 0x") + hex2(sub);
}

QString Coin::setupInformation(const QByteArray &data)
{
    if (data.size() != 24)
        return QString();
    return u"Changer setup information<br>"
        % Indent4 % u"Changer Feature Level [" % decimal(byteAt(data, 0)) % u"]<br>"
        % countryCode(byteAt(data, 1), byteAt(data, 2))
        % Indent4 % u"Coin Scaling Factor [" % hex2(byteAt(data, 3)) % u"]<br>"
        % Indent4 % u"Decimal Places [" % decimal(byteAt(data, 4)) % u"]<br>"
        % Indent4 % u"Coin Type Routing:<br>" % bitBlock(be16(data, 5), false)
        % u"<br>" % Indent4 % u"Coin Type Credits:<br>"
        % cellBlock(byteCells(data, 7));
}

QString Coin::tubeStatus(const QByteArray &data)
{
    QString out = QStringLiteral("Changer tube status<br>");
    if (data.size() < 18)
        return out + LengthError;
    const Cells counts = byteCells(data, 2);
    const int width = int(decimal(*std::max_element(counts.begin(), counts.end())).view().size());
    return out % Indent4 % u"Tube Full Status:<br>" % bitBlock(be16(data, 0), true) % u"<br>"
        % Indent4 % u"Coin Counts for each tube:<br>" % cellBlock(counts, width);
}

QString Coin::justReset(const QByteArray &data)
{
    if (data.size() != 2 || byteAt(data, 0) != 0x0B)
        return QString();
    return QStringLiteral("JUST RESET");
}

QString Coin::identification(const QByteArray &data)
{
    if (data.size() != 34)
        return QString();
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    return QStringLiteral("VMC Command Code Sub-Command Changer Response Data (EXPANSION)<br>")
        + Indent4 + QStringLiteral("Manufacturer Code [") + MdbText::deviceTextUtf8(p, 3)
        + QStringLiteral("]<br>") + Indent4 + QStringLiteral("Serial Number [")
        + MdbText::deviceTextUtf8(p + 3, 12) + QStringLiteral("]<br>") + Indent4
        + QStringLiteral("Model #/Tuning Revision [") + MdbText::deviceTextUtf8(p + 15, 12)
        + QStringLiteral("]<br>") + Indent4 + QStringLiteral("Software Version [")
        + nibbles(byteAt(data, 27)) + nibbles(byteAt(data, 28)) + QStringLiteral("]<br>")
        + Indent4 + QStringLiteral("Optional Features:<br>")
        + featureEntries(be32(data, 29), "No optional features supported.");
}
