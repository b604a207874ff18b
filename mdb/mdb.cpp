#include "mdb/mdb.h"

#include "link/adapterframe.h"
#include "mdb/coin.h"
#include "monitors/monitorhost.h"
#include "monitors/monitortext.h"

namespace {

using Filter = MonitorHost::Filter;

// Command sets of the four devices; 0x0E, 0x16 and 0x66 are in none.
const quint8 CoinCommandTable[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F};
const quint8 BillCommandTable[] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
const quint8 CashlessCommandTable[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17};
const quint8 Cashless2CommandTable[] = {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67};

template <size_t N>
ByteSet toSet(const quint8 (&table)[N])
{
    return ByteSet(table, table + N);
}

// A cleared check box hides the bare two-byte commands (command byte and
// checksum) whose first byte is listed: the poll set holds the POLLs of coin
// changer, both cashless devices and bill validator; the others hold the
// RESETs of coin changer, bill validator and the two cashless devices.
struct BareCommandFilter
{
    Filter filter;
    ByteSet firstBytes;
};

const BareCommandFilter BareCommandFilters[] = {
    {Filter::Poll, {0x0B, 0x12, 0x33, 0x62}},
    {Filter::Bill, {0x30}},
    {Filter::Coin, {0x08}},
    {Filter::Card, {0x10, 0x60}},
};

const ByteSet &pollCommands() { return BareCommandFilters[0].firstBytes; }

const QString Indent4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");

} // namespace

MDB::MDB(MonitorHost *host)
    : mainWindow(host),
      coinCommands(toSet(CoinCommandTable)),
      billCommands(toSet(BillCommandTable)),
      cashlessCommands(toSet(CashlessCommandTable)),
      cashless2Commands(toSet(Cashless2CommandTable))
{
    const QList<quint8> subcommands = Coin::expansionSubcommandCodes();
    coinExpansionCommands = ByteSet(subcommands.begin(), subcommands.end());
}

void MDB::packageProcess(const QByteArray &frame)
{
    // A frame shorter than a bus-data frame with an empty payload has no valid
    // ticks or direction: it is dropped and leaves every state as it was.
    if (frame.size() < AdapterFrame::BusDataOverhead)
        return;
    const quint32 startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    const quint32 endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    gap = qint32(startTick - lastTickEnd); // modulo 2^32, read signed
    const bool fromMaster = frame.at(AdapterFrame::DirectionOffset) == 0;

    // Each bus byte arrives as its value followed by its mode bit; an odd last
    // byte has no mode byte and counts as mode 0.
    const QByteArrayView payload = AdapterFrame::payloadView(frame);
    const qsizetype count = (payload.size() + 1) / 2;
    m_data.resize(count);
    m_modes.resize(count);
    char *value = m_data.data();
    char *mode = m_modes.data();
    for (qsizetype i = 0; i < count; ++i) {
        value[i] = payload[2 * i];
        mode[i] = 2 * i + 1 < payload.size() ? payload[2 * i + 1] : char(0);
    }

    // Every message is interpreted, hidden or shown: a reply is read against
    // the last command on the wire, so hiding the POLLs keeps their replies'
    // readings.
    const bool hide = hidden(m_data);
    const QString reading = m_data.isEmpty() ? QString() : interpretor(m_modes, m_data);
    if (!hide)
        appendMessageLine(m_data, fromMaster, reading);
    if (m_observer && !m_data.isEmpty())
        m_observer->mdbMessage(record(m_data, m_modes, endTick));
    lastTickEnd = endTick;
    lastCmd = m_data.isEmpty() ? 0 : quint8(m_data.at(0));
}

bool MDB::hidden(const QByteArray &data) const
{
    if (data.size() == 2) {
        const quint8 first = quint8(data.at(0));
        for (const BareCommandFilter &f : BareCommandFilters) {
            if (!mainWindow->filterChecked(f.filter) && f.firstBytes.contains(first))
                return true;
        }
    }
    // The peripheral's lone ACK that answers a poll goes with the poll.
    return data.size() == 1 && data.at(0) == 0 && !mainWindow->filterChecked(Filter::Poll)
        && lastCmd >= 0 && lastCmd <= 0xFF && pollCommands().contains(quint8(lastCmd));
}

// The line: <span style='color: COLOUR;'>GAP : M-> HEX<br>&nbsp;&nbsp;&nbsp;&nbsp;READING</span>
// ("S->" for a peripheral); without a reading it ends right after the hex.
void MDB::appendMessageLine(const QByteArray &data, bool fromMaster, const QString &reading)
{
    // An empty message (a frame with no payload) gets its line but no reading.
    // The interpreter has run first: it set the colour of this very line.
    const QStringView prefix = fromMaster ? QStringView(u"M-> ") : QStringView(u"S-> ");
    mainWindow->appendLine(reading.isEmpty()
                               ? MonitorText::line(lineColor, gap, prefix, data)
                               : MonitorText::line(lineColor, gap, prefix, data, Indent4, reading));
}
