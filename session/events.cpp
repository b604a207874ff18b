// The event log's kinds and its keeping: the ring of the newest events, the
// counts, the link's events.
#include "session/events.h"

using Severity = Event::Severity;

namespace EventKinds {

// Keeps abnormal events in a ring of fixed capacity and counts them by kind and device. Every
// event enters through add(), which counts it, tells the observer and then stores a compact entry,
// over the oldest one once the ring is full. Link events pass through addLinkEvent() first, which
// queues their text for the entry to refer to by number. Readers turn entries into whole events on
// demand, with a small cache in at(). The kind table ties it together: a kind's place in it is its
// Id, its index in the counts and the value stored in an entry.
const QList<Kind> &all()
{
    // In the order of Id.
    static const QList<Kind> kinds = {
        // From the messages.
        {"checksum-error", "Checksum error", Severity::Error, false},
        {"nak", "NAK", Severity::Warning, false},
        {"ret", "RET", Severity::Warning, false},
        {"late-reply", "Late reply", Severity::Warning, false},
        {"unknown-command", "Unknown command", Severity::Warning, false},
        {"unknown-subcommand", "Unknown sub-command", Severity::Warning, false},
        {"unknown-data", "Unknown data", Severity::Warning, false},
        {"length-error", "Length error", Severity::Warning, false},
        {"incomplete", "Cut-off activity", Severity::Warning, false},
        {"unanswered-command", "Command without an answer", Severity::Warning, false},
        {"stopped-answering", "Stopped answering", Severity::Error, false},
        {"answering-again", "Answering again", Severity::Note, false},
        {"just-reset", "JUST RESET", Severity::Note, false},
        {"coin-status", "Coin changer status", Severity::Error, false},
        {"bill-status", "Bill validator status", Severity::Error, false},
        {"reader-malfunction", "Reader malfunction", Severity::Error, false},
        {"vend-denied", "Vend denied", Severity::Warning, false},
        {"vend-cancelled", "Vend cancelled", Severity::Note, false},
        {"vend-failed", "Vend failed", Severity::Error, false},
        // From the link.
        {"bad-frame", "Bad frame", Severity::Warning, true},
        {"frame-given-up", "Frame given up", Severity::Warning, true},
        {"noise", "Noise", Severity::Note, true},
        {"watchdog-reopen", "Port reopened by the watchdog", Severity::Warning, true},
        {"port-lost", "Port lost", Severity::Error, true},
        {"port-back", "Port back", Severity::Note, true},
        {"mode-change", "Mode changed", Severity::Note, true},
        {"upgrade-start", "Upgrade started", Severity::Note, true},
        {"upgrade-end", "Upgrade ended", Severity::Note, true},
        {"recording-stopped", "Recording stopped", Severity::Error, true},
        {"connected", "Connected", Severity::Note, true},
        {"disconnected", "Disconnected", Severity::Note, true},
    };
    return kinds;
}

// The strings are built once in table order, so the Id indexes them directly. Count is no valid
// argument: entries holding it take their kind from linkText() instead.
const QString &key(Id id)
{
    static const QStringList keys = [] {
        QStringList list;
        for (const Kind &k : all())
            list.append(QString::fromLatin1(k.key));
        return list;
    }();
    return keys[id];
}

// The match is exact and case-sensitive. The pointer goes into the static table, so it stays
// valid, and its distance from the table's start is the kind's Id, which countOf() and
// addLinkEvent() rely on.
const Kind *find(QStringView key)
{
    for (const Kind &k : all()) {
        if (key == QLatin1String(k.key))
            return &k;
    }
    return nullptr;
}

QString name(QStringView key)
{
    const Kind *k = find(key);
    return k ? QString::fromLatin1(k->name) : key.toString();
}

Severity severity(QStringView key)
{
    const Kind *k = find(key);
    return k ? k->severity : Severity::Warning;
}

QString severityName(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return QStringLiteral("error");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Note:
        break;
    }
    return QStringLiteral("note");
}

} // namespace EventKinds

// At least one place is kept, because the ring's arithmetic takes remainders by the capacity.
EventLog::EventLog(qsizetype capacity) : m_capacity(qMax<qsizetype>(1, capacity)) {}

Event EventLog::at(qsizetype i) const
{
    // The event's number since the last reset, which stays the same while the ring moves on: with
    // 10 dropped, index 2 is number 12. The index of the same event shrinks with each one dropped,
    // so it could not serve as the cache key.
    const quint64 number = dropped() + quint64(i);
    for (const Made &m : m_made) {
        if (m.number == number && m.generation == m_generation)
            return m.event;
    }
    // No match, so the cache places are overwritten in turn.
    Made &m = m_made[m_nextMade++ % m_made.size()];
    m.event = made(entryAt(i));
    m.number = number;
    m.generation = m_generation;
    return m.event;
}

EventLog::Entry &EventLog::slot(qsizetype place)
{
    const size_t chunk = size_t(place / ChunkSize);
    // Adds one chunk at most, so new places must be asked for in rising order, as add() does. With
    // 4096 entries to a chunk, place 4096 opens the second one. A capacity below that gets a
    // single chunk of just its size.
    if (chunk >= m_chunks.size())
        m_chunks.push_back(std::make_unique<Entry[]>(size_t(qMin(ChunkSize, m_capacity))));
    return m_chunks[chunk][size_t(place % ChunkSize)];
}

const EventLog::Entry &EventLog::entryAt(qsizetype i) const
{
    // Index 0 is the oldest event. With capacity 5 and the oldest at place 2, index 4 wraps to
    // place 1. The index must be below size().
    const qsizetype place = (m_first + i) % m_capacity;
    return m_chunks[size_t(place / ChunkSize)][size_t(place % ChunkSize)];
}

QList<Event> EventLog::events() const
{
    QList<Event> out;
    out.reserve(size());
    // Goes past the cache of at(), so a full walk does not push out the rows a view is using.
    for (qsizetype i = 0; i < size(); ++i)
        out.append(made(entryAt(i)));
    return out;
}

EventLog::Facets EventLog::facetsAt(qsizetype i) const
{
    const Entry &e = entryAt(i);
    const QString &kind = e.kind < EventKinds::Count ? EventKinds::key(EventKinds::Id(e.kind)) : linkText(e).kind;
    return Facets{e.severity, kind, deviceText(e)};
}

quint64 EventLog::countOf(const QString &kind) const
{
    const EventKinds::Kind *k = EventKinds::find(kind);
    return k ? m_kindCounts[size_t(k - EventKinds::all().constData())] : m_otherKinds.value(kind);
}

QHash<QString, quint64> EventLog::perKind() const
{
    // The two sets of keys cannot collide: addLinkEvent() leaves a kind out of the table only when
    // find() does not know it.
    QHash<QString, quint64> counts = m_otherKinds;
    for (int i = 0; i < EventKinds::Count; ++i) {
        if (m_kindCounts[size_t(i)])
            counts.insert(EventKinds::key(EventKinds::Id(i)), m_kindCounts[size_t(i)]);
    }
    return counts;
}

QHash<QString, quint64> EventLog::perDevice() const
{
    QHash<QString, quint64> counts = m_busCounts;
    Entry e;
    for (quint8 d = 0; d < BusDevice; ++d) {
        e.device = d;
        if (m_deviceCounts[d])
            counts[deviceText(e)] += m_deviceCounts[d];
    }
    return counts;
}

quint64 EventLog::countOfDevice(const QString &device) const
{
    quint64 n = m_busCounts.value(device);
    Entry e;
    for (quint8 d = 0; d < BusDevice; ++d) {
        e.device = d;
        if (m_deviceCounts[d] && deviceText(e) == device)
            n += m_deviceCounts[d];
    }
    return n;
}

void EventLog::add(const Entry &entry)
{
    ++m_revision;
    ++m_added;
    if (entry.kind < EventKinds::Count)
        ++m_kindCounts[entry.kind];
    else
        ++m_otherKinds[linkText(entry).kind];
    if (entry.device == BusDevice)
        ++m_busCounts[deviceText(entry)];
    else
        ++m_deviceCounts[entry.device];
    // The observer runs before the entry is stored, so the new event is already counted but cannot
    // yet be read through at().
    if (m_observer)
        m_observer(entry.timeUs, entry.severity);
    if (m_size < m_capacity) {
        slot(m_size++) = entry;
        return;
    }
    Entry &oldest = slot(m_first);
    // Texts are queued in the order of their entries, so the oldest link entry owns the front one.
    // Raising the base keeps the other numbers right: after one removal, number 2 is found at
    // index 1.
    if (oldest.bits & Link) { // link texts leave in the order they came
        m_linkTexts.pop_front();
        ++m_linkBase;
    }
    oldest = entry;
    // The place just overwritten now holds the newest event, so the next one is the oldest.
    m_first = (m_first + 1) % m_capacity;
}

void EventLog::addLinkEvent(qint64 timeUs, const QString &kind, const QString &text,
                            std::optional<Severity> severity, std::optional<qint64> count, qint64 serial)
{
    const EventKinds::Kind *k = EventKinds::find(kind);
    Entry e;
    e.serial = serial;
    e.timeUs = timeUs;
    e.severity = severity ? *severity : EventKinds::severity(kind);
    e.device = LinkDevice;
    e.kind = k ? quint8(k - EventKinds::all().constData()) : quint8(EventKinds::Count);
    e.bits = Link;
    // Must be taken before the text is appended, and the text must be there before add(), which
    // reads it to count a kind outside the table.
    e.number = m_linkBase + qint64(m_linkTexts.size());
    m_linkTexts.push_back(LinkText{k ? QString() : kind, text, count});
    add(e);
}

void EventLog::reset()
{
    m_chunks.clear();
    m_size = 0;
    m_first = 0;
    m_added = 0;
    m_linkTexts.clear();
    m_linkBase = 0;
    m_kindCounts = {};
    m_otherKinds.clear();
    m_deviceCounts = {};
    m_busCounts.clear();
    ++m_revision;
    // Numbers start again at 0, so without a new generation at() could return a cached event from
    // before the reset. The revision is likewise raised, not zeroed, so that views notice.
    ++m_generation;
}

void EventLog::clear()
{
    // Also drops what reset() leaves: device states, setups, the waiting command, the gate and
    // open vends. The observer and the capacity stay.
    reset();
    m_devices = {};
    m_setups = {};
    m_waiting = Command();
    m_gate.clear();
    m_plainPollReply = Mdb::Device::None;
    m_vends = {};
}
