#include "mdb/mdb.h"

#include "base/monitorhost.h"
#include "base/recordtext.h"
#include "link/adapterframe.h"
#include "mdb/coin.h"

namespace {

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

constexpr int ReadingIndent = 4; // the four-space indent before the reading

// Each bus byte arrives as its value followed by its mode bit; an odd last
// byte has no mode byte and counts as mode 0. The record's buffers keep
// their storage from one message to the next.
void splitPayload(QByteArrayView payload, LogRecord &r)
{
    const qsizetype count = (payload.size() + 1) / 2;
    r.bytes.resize(count);
    r.modeBits.resize(count);
    char *value = r.bytes.data();
    char *mode = r.modeBits.data();
    for (qsizetype i = 0; i < count; ++i) {
        value[i] = payload[2 * i];
        mode[i] = 2 * i + 1 < payload.size() ? payload[2 * i + 1] : char(0);
    }
}

// Empties the record for the next message without giving up its storage.
void restart(LogRecord &r)
{
    r.flags = 0;
    r.hidden = false;
    r.checksumNote = false;
    r.reading.clear();
    r.mdb.role = Mdb::Role::UnknownData;
    r.mdb.device = Mdb::Device::None;
    r.mdb.command = 0;
    r.mdb.subcommand = 0;
    r.mdb.setup.reset();
    r.mdb.identity.reset();
    r.mdb.events.clear();
}

} // namespace

MDB::MDB(MonitorHost *sink)
    : sink(sink),
      coinCommands(toSet(CoinCommandTable)),
      billCommands(toSet(BillCommandTable)),
      cashlessCommands(toSet(CashlessCommandTable)),
      cashless2Commands(toSet(Cashless2CommandTable))
{
    const QList<quint8> subcommands = Coin::expansionSubcommandCodes();
    coinExpansionCommands = ByteSet(subcommands.begin(), subcommands.end());
    m_record.mode = 0;
    m_record.directionPrefix = true;
    m_record.readingIndent = ReadingIndent;
}

// The line: <span style='color: COLOUR;'>GAP : M-> HEX<br>&nbsp;&nbsp;&nbsp;&nbsp;READING</span>
// ("S->" for a peripheral); without a reading it ends right after the hex.
void MDB::packageProcess(QByteArrayView frame, qint64 timeUs)
{
    // A frame shorter than a bus-data frame with an empty payload has no valid
    // ticks or direction: it is dropped and leaves every state as it was.
    if (frame.size() < AdapterFrame::BusDataOverhead)
        return;
    LogRecord &r = m_record;
    restart(r);
    r.timeUs = timeUs;
    r.startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    r.endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    gap = qint32(r.startTick - lastTickEnd); // modulo 2^32, read signed
    r.gap = gap;
    r.direction = quint8(frame.at(AdapterFrame::DirectionOffset));
    r.interpreted = m_config.interpret;
    splitPayload(AdapterFrame::payloadView(frame), r);

    // Every message is interpreted, hidden or shown: an answer is read
    // against the last command on the wire. An empty message (a frame with
    // no payload) gets its line but no reading.
    r.hidden = hidden(r.bytes);
    if (!r.bytes.isEmpty())
        interpretor(r);
    r.colour = lineColor; // as the interpreter left it for this very message
    sink->appendRecord(r);
    lastTickEnd = r.endTick;
    lastCmd = r.bytes.isEmpty() ? 0 : quint8(r.bytes.at(0));
}

bool MDB::hidden(const QByteArray &data) const
{
    if (data.size() == 2) {
        const quint8 first = quint8(data.at(0));
        for (const BareCommandFilter &f : BareCommandFilters) {
            if (!m_config.shows(f.filter) && f.firstBytes.contains(first))
                return true;
        }
    }
    // The peripheral's lone ACK that answers a poll goes with the poll.
    return data.size() == 1 && data.at(0) == 0 && !m_config.shows(Filter::Poll) && lastCmd >= 0
        && lastCmd <= 0xFF && pollCommands().contains(quint8(lastCmd));
}

QString MDB::interpretor(const QByteArray &modeBytes, const QByteArray &dataBytes)
{
    if (dataBytes.isEmpty() || modeBytes.size() != dataBytes.size())
        return QString(); // packageProcess never hands over such a message
    LogRecord r;
    r.readingIndent = ReadingIndent;
    r.gap = gap;
    r.bytes = dataBytes;
    r.modeBits = modeBytes;
    interpretor(r);
    if (!m_config.interpret)
        return QString();
    QString text;
    if (r.checksumNote)
        text += QLatin1String("<span style='color: red;'>FCC err </span>");
    RecordText::appendReadingHtml(text, r.reading.text);
    return text;
}
