#include "monitors/iebus.h"

#include "link/adapterframe.h"
#include "monitors/monitorhost.h"
#include "monitors/monitortext.h"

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

constexpr qsizetype ReadingRoom = 128; // the longest reading fits

const QString indent = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");

struct Reading
{
    quint8 value;
    const char *name;
};

const Reading broadcastReadings[] = {
    {0x01, "Serial number registration started"},
    {0x10, "Serial number registration canceled"},
    {0x50, "LED simultaneous ON/OFF indication"},
    {0xC8, "Display request control"},
    {0xC9, "Batch display request control"},
    {0xCB, "Hot and cold batch display control"},
};

const Reading individualReadings[] = {
    {0x81, "Serial number registration requirement"},
    {0xC0, "Segment display data setting"},
    {0xC1, "Display request control"},
};

template <std::size_t N>
const char *readingName(const Reading (&table)[N], quint8 value)
{
    for (const Reading &r : table) {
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

bool validChecksum(QByteArrayView message)
{
    if (message.size() < 2)
        return false;
    quint8 sum = 0;
    for (qsizetype i = 0; i + 1 < message.size(); ++i)
        sum += quint8(message[i]);
    return sum == quint8(message.back());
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

Iebus::Iebus(QObject *parent, MonitorHost *host) : QObject(parent), m_host(host) {}

// <span style='color: COLOUR;'>GAP : HEX</span>, with "<br>" and the reading
// before "</span>" while the interpret flag is on.
void Iebus::packageProcess(const QByteArray &frame)
{
    // Frames of fewer than 20 bytes hold no message at all: they count as an
    // empty, hence invalid, message.
    const qsizetype count = frame.size() - AdapterFrame::BusDataOverhead - 2;
    const QByteArrayView message =
        count > 0 ? QByteArrayView(frame).sliced(MessageOffset, count) : QByteArrayView();
    const quint32 startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    const quint32 endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    const quint32 gap = startTick - lastTickEnd; // unsigned: wraps modulo 2^32

    if (!validChecksum(message)) {
        m_host->appendLine(MonitorText::line(u"red", gap, {}, message));
        lastTickEnd = endTick;
        return;
    }
    const QByteArrayView body = message.chopped(1);
    if (dropped(body))
        return; // a hidden message leaves lastTickEnd where it was
    if (m_host->interpretEnabled()) {
        const QString reading = interpretor(body); // sets lineColor for this line
        m_host->appendLine(MonitorText::line(lineColor, gap, {}, body, {}, reading));
    } else {
        m_host->appendLine(MonitorText::line(lineColor, gap, {}, body));
    }
    lastTickEnd = endTick;
}

// The filters hide their exchanges while their check box is unchecked.
bool Iebus::dropped(QByteArrayView body) const
{
    using Filter = MonitorHost::Filter;
    const auto master = addressAt(body, MasterIndex);
    const auto slave = addressAt(body, SlaveIndex);
    if (!m_host->filterChecked(Filter::Button)
        && hubExchange(master, slave, [](int a) { return a >= ButtonFirst && a <= ButtonLast; }))
        return true;
    if (!m_host->filterChecked(Filter::Remote)
        && hubExchange(master, slave, [](int a) { return a == RemoteUnit; }))
        return true;
    if (!m_host->filterChecked(Filter::Amount)
        && hubExchange(master, slave, [](int a) { return a == AmountUnit; }))
        return true;
    return false;
}

QString Iebus::interpretor(QByteArrayView body)
{
    lineColor = addressAt(body, MasterIndex) == HubUnit ? QStringLiteral("black")
                                                         : QStringLiteral("green");
    // An empty body has no broadcast flag; it reads as individual.
    const bool broadcast = byteAt(body, BroadcastFlagIndex) == quint8(0);
    QString text;
    text.reserve(ReadingRoom);
    text += indent;
    text += broadcast ? QStringLiteral("broadcast") : QStringLiteral("individual");

    if (const auto data = byteAt(body, DataIndex)) {
        const char *name = broadcast ? readingName(broadcastReadings, *data)
                                     : readingName(individualReadings, *data);
        if (name) {
            text += QStringLiteral("<br>");
            text += indent;
            text += QLatin1String(name);
        }
    }
    return m_host->interpretEnabled() ? text : QString();
}
