#include "session/decodesession.h"

#include "base/logrecord.h"
#include "base/monitortext.h"
#include "mdb/mdb.h"
#include "mdb/mdbsummary.h"
#include "mdb/vendlog.h"
#include "monitors/iebus.h"
#include "monitors/rs232.h"
#include "monitors/vsi.h"
#include "monitors/vts.h"
#include "session/events.h"
#include "session/timeline.h"

DecodeSession::DecodeSession(MonitorHost *host, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_summary(std::make_unique<MdbSummary>()),
      m_events(std::make_unique<EventLog>()),
      m_vends(std::make_unique<VendLog>()),
      m_timeline(std::make_unique<Timeline>())
{
    makeMonitors();
    m_events->setObserver([timeline = m_timeline.get()](qint64 timeUs, Event::Severity severity) {
        timeline->event(timeUs, quint8(severity));
    });
}

DecodeSession::~DecodeSession() = default;

void DecodeSession::makeMonitors()
{
    m_mdb = std::make_unique<MDB>(static_cast<MonitorHost *>(this));
    m_rs232 = std::make_unique<RS232>(static_cast<MonitorHost *>(this));
    m_vsi = std::make_unique<VSI>(static_cast<MonitorHost *>(this));
    m_vts = std::make_unique<VTS>();
    m_iebus = std::make_unique<Iebus>(nullptr, static_cast<MonitorHost *>(this));
    m_mdb->setConfig(m_config);
    m_iebus->setConfig(m_config);
    // The VTS monitor announces its line instead of handing it on.
    connect(m_vts.get(), &VTS::showTranslation, this, [this] { appendRecord(m_vts->translation); });
}

void DecodeSession::setConfig(const SessionConfig &config)
{
    m_config = config;
    m_mdb->setConfig(config);
    m_iebus->setConfig(config);
}

void DecodeSession::setMode(int mode)
{
    SessionConfig config = m_config;
    config.mode = mode;
    setConfig(config);
}

// The summary and the logs stay the same objects: views hold on to them.
void DecodeSession::reset()
{
    makeMonitors();
    m_summary->clear();
    m_events->clear();
    m_vends->clear();
    m_timeline->clear();
    m_gate.clear();
}

int DecodeSession::frameMode(QByteArrayView frame)
{
    return MonitorText::mode(frame);
}

void DecodeSession::appendRecord(const LogRecord &record)
{
    // Every monitor hands over a record of its own that it fills anew for
    // each message (none is a const object), so the serial is stamped on it
    // on the way through, for the logs and the sink alike.
    const_cast<LogRecord &>(record).serial = m_nextSerial++;
    const bool mdb = record.isMdbMessage();
    if (mdb && m_summaryKept)
        m_summary->countMessage(record);
    if (m_bookkeeping)
        m_events->recordBesideGate(record);
    if (mdb && (m_summaryKept || m_bookkeeping))
        acknowledged(record);
    if (m_bookkeeping && record.timeUs > 0) // the timeline has no place for a record without a time
        m_timeline->record(record);
    if (!record.hidden)
        m_host->appendRecord(record);
}

// The summary, the events and the vends share one gate: the facts of a
// reply count once it is acknowledged, for all of them alike. A reset of the
// summary or the vends (the window's Clear) while a reply waits for its ACK
// lets that reply go for them, as a gate of their own would; the events
// keep what they know of the exchange on the wire.
void DecodeSession::acknowledged(const LogRecord &record)
{
    if (record.mdb.role == Mdb::Role::Reply)
        m_replyGenerations = {m_summary->generation(), m_vends->generation()};
    m_gate.feed(record, [this](const Mdb::Message &m, const MdbAckGate::Origin &origin) {
        const bool waited = origin.role == Mdb::Role::Reply;
        if (m_summaryKept && (!waited || m_summary->generation() == m_replyGenerations[0]))
            m_summary->acknowledgedFacts(m);
        if (!m_bookkeeping)
            return;
        m_events->acknowledgedFacts(m, origin);
        if (!waited || m_vends->generation() == m_replyGenerations[1])
            m_vends->acknowledgedFacts(m, origin);
    });
}

void DecodeSession::busData(QByteArrayView frame, qint64 timeUs)
{
    const int mode = frameMode(frame);
    if (mode < 0 || mode != m_config.mode)
        return;
    switch (mode) {
    case ModeMdb:
        m_mdb->packageProcess(frame, timeUs);
        break;
    case ModeVsi:
        m_vsi->packageProcess(frame, timeUs);
        break;
    case ModeVts:
        m_vts->packageProcess(frame, timeUs);
        break;
    case ModeIss:
        m_iebus->packageProcess(frame, timeUs);
        break;
    case Mode232:
    case ModeDebug:
    case Mode485:
    case ModeCan:
    case ModeTtl:
        m_rs232->packageProcess(frame, timeUs);
        break;
    default:
        break;
    }
}
