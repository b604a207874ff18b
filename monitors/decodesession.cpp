/*
 * Routes bus-data frames to one of five monitors by the mode byte they carry. The constructor and
 * reset() both build the monitors through makeMonitors(), while the summary is made once and
 * attached to each new MDB monitor as its observer. Four monitors get the host directly; VTS
 * reaches it through a signal connected here.
 */
#include "monitors/decodesession.h"

#include "link/adapterframe.h"
#include "mdb/mdb.h"
#include "mdb/mdbsummary.h"
#include "monitors/iebus.h"
#include "monitors/monitorhost.h"
#include "monitors/rs232.h"
#include "monitors/vsi.h"
#include "monitors/vts.h"

DecodeSession::DecodeSession(MonitorHost *host, QObject *parent)
    : QObject(parent), m_host(host), m_summary(std::make_unique<MdbSummary>())
{
    makeMonitors();
}

DecodeSession::~DecodeSession() = default;

void DecodeSession::makeMonitors()
{
    m_mdb = std::make_unique<MDB>(m_host);
    m_rs232 = std::make_unique<RS232>(m_host);
    m_vsi = std::make_unique<VSI>(m_host);
    // Replacing the old VTS destroys it together with its connection, so a reset does not double
    // the lines.
    m_vts = std::make_unique<VTS>();
    m_iebus = std::make_unique<Iebus>(nullptr, m_host);
    m_mdb->setObserver(m_summary.get());
    // The VTS monitor announces its line instead of appending it.
    connect(m_vts.get(), &VTS::showTranslation, this,
            [this] { m_host->appendLine(m_vts->translation); });
}

// The summary stays the same object: a view holds on to it.
void DecodeSession::reset()
{
    makeMonitors();
    m_summary->clear();
}

int DecodeSession::frameMode(const QByteArray &frame)
{
    if (frame.size() <= AdapterFrame::ModeOffset)
        return -1;
    // Read as signed: 0xFF gives -1, and busData() drops every negative mode.
    return qint8(frame[AdapterFrame::ModeOffset]);
}

void DecodeSession::busData(const QByteArray &frame)
{
    const int mode = frameMode(frame);
    if (mode < 0 || mode != m_mode)
        return;
    switch (mode) {
    case ModeMdb:
        m_mdb->packageProcess(frame);
        break;
    case ModeVsi:
        m_vsi->packageProcess(frame);
        break;
    case ModeVts:
        m_vts->packageProcess(frame);
        break;
    case ModeIss:
        m_iebus->packageProcess(frame);
        break;
    // These modes share one monitor, so its state carries over a switch between them.
    case Mode232:
    case ModeDebug:
    case Mode485:
    case ModeCan:
    case ModeTtl:
        m_rs232->packageProcess(frame);
        break;
    default:
        break;
    }
}
