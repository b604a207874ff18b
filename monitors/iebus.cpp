#include "monitors/iebus.h"

#include "link/bytes.h"
#include "base/monitorhost.h"
#include "base/monitortext.h"
#include "base/recordtext.h"
#include "link/adapterframe.h"

#include <optional>

namespace {
constexpr int MessageOffset = 17; // the first two payload bytes are not part of the message

constexpr int HubUnit = 0x800; // every filtered exchange has this unit at one end
constexpr int RemoteUnit = 0x901;
constexpr int AmountUnit = 0x932;
constexpr int ButtonFirst = 0x880;
constexpr int ButtonLast = 0x8BF;

constexpr int BroadcastFlagIndex = 0;
constexpr int MasterIndex = 1;
constexpr int SlaveIndex = 3;
constexpr int DataIndex = 7;

const QString indent = Reading::indent4();

struct DataReading
{
    quint8 value;
    const char *name;
};

const DataReading broadcastReadings[] = {
    {0x01, "Serial number registration started"},
    {0x10, "Serial number registration canceled"},
    {0x50, "LED simultaneous ON/OFF indication"},
    {0xC8, "Display request control"},
    {0xC9, "Batch display request control"},
    {0xCB, "Hot and cold batch display control"},
};

const DataReading individualReadings[] = {
    {0x81, "Serial number registration requirement"},
    {0xC0, "Segment display data setting"},
    {0xC1, "Display request control"},
};

template <std::size_t N>
const char *readingName(const DataReading (&table)[N], quint8 value)
{
    for (const DataReading &r : table) {
        if (r.value == value)
            return r.name;
    }
    return nullptr;
}

// A byte of the body, or nothing when the body is too short to hold it.
std::optional<quint8> byteAt(QByteArrayView body, int index)
{
    if (index < 0 || index >= body.size())
        return std::nullopt;
    return quint8(body[index]);
}

// A big-endian 12-bit unit address; a body that holds it only in part has none,
// so an incomplete address matches no filter and no unit.
std::optional<int> addressAt(QByteArrayView body, int index)
{
    const auto high = byteAt(body, index);
    const auto low = byteAt(body, index + 1);
    if (!high || !low)
        return std::nullopt;
    return *high * 256 + *low;
}

// An exchange between the hub unit and a unit that the predicate names, either way round.
template <typename Pred>
bool hubExchange(std::optional<int> master, std::optional<int> slave, Pred isUnit)
{
    if (!master || !slave)
        return false;
    return (*master == HubUnit && isUnit(*slave)) || (*slave == HubUnit && isUnit(*master));
}
}

Iebus::Iebus(QObject *parent, MonitorHost *sink) : QObject(parent), m_sink(sink)
{
    m_record.mode = 4;
}

// <span style='color: COLOUR;'>GAP : HEX</span>, with "<br>" and the reading
// before "</span>" while the interpret flag is on.
void Iebus::packageProcess(QByteArrayView frame, qint64 timeUs)
{
    // Frames of fewer than 20 bytes hold no message at all: they count as an
    // empty, hence invalid, message.
    const qsizetype count = frame.size() - AdapterFrame::BusDataOverhead - 2;
    const QByteArrayView message =
        count > 0 ? frame.sliced(MessageOffset, count) : QByteArrayView();
    LogRecord &r = m_record;
    r.timeUs = timeUs;
    r.startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    r.endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    r.gap = quint32(r.startTick - lastTickEnd); // unsigned: wraps modulo 2^32
    r.direction = qint16(MonitorText::direction(frame));
    r.flags = 0;
    r.hidden = false;
    r.interpreted = false;
    r.reading.clear();

    if (!Bytes::checksumHolds(message)) {
        Bytes::assign(r.bytes, message);
        r.colour = LineColour::Red;
        r.flags = LogRecord::ChecksumError;
        m_sink->appendRecord(r);
        lastTickEnd = r.endTick;
        return;
    }
    const QByteArrayView body = message.chopped(1);
    Bytes::assign(r.bytes, body);
    if (dropped(body)) {
        r.hidden = true; // a hidden message leaves lastTickEnd where it was
        r.colour = lineColor;
        m_sink->appendRecord(r);
        return;
    }
    if (m_config.interpret) {
        interpretor(body, r.reading); // sets lineColor for this line
        r.interpreted = true;
    }
    r.colour = lineColor;
    m_sink->appendRecord(r);
    lastTickEnd = r.endTick;
}

// The filters hide their exchanges while their check box is unchecked.
bool Iebus::dropped(QByteArrayView body) const
{
    const auto master = addressAt(body, MasterIndex);
    const auto slave = addressAt(body, SlaveIndex);
    if (!m_config.shows(Filter::Button)
        && hubExchange(master, slave, [](int a) { return a >= ButtonFirst && a <= ButtonLast; }))
        return true;
    if (!m_config.shows(Filter::Remote) && hubExchange(master, slave, [](int a) { return a == RemoteUnit; }))
        return true;
    if (!m_config.shows(Filter::Amount) && hubExchange(master, slave, [](int a) { return a == AmountUnit; }))
        return true;
    return false;
}

void Iebus::interpretor(QByteArrayView body, Reading &reading)
{
    lineColor = addressAt(body, MasterIndex) == HubUnit ? LineColour::Black : LineColour::Green;
    // An empty body has no broadcast flag; it reads as individual.
    const bool broadcast = byteAt(body, BroadcastFlagIndex) == quint8(0);
    QString &text = reading.text;
    text += indent;
    text += broadcast ? QStringLiteral("broadcast") : QStringLiteral("individual");
    reading.addField(QLatin1String("Addressing"), broadcast ? QStringLiteral("broadcast") : QStringLiteral("individual"));

    if (const auto data = byteAt(body, DataIndex)) {
        const char *name = broadcast ? readingName(broadcastReadings, *data)
                                     : readingName(individualReadings, *data);
        if (name) {
            text += QLatin1Char('\n');
            text += indent;
            text += QLatin1String(name);
            reading.addField(QLatin1String("Data"), QString::fromLatin1(name), *data);
        }
    }
}

QString Iebus::interpretor(QByteArrayView body)
{
    Reading reading;
    interpretor(body, reading);
    return m_config.interpret ? RecordText::readingHtml(reading.text) : QString();
}
