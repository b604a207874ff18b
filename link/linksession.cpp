// The link's reading side: the port's bytes into the receiver, and the good
// frames and what was thrown away out to the owner. (Opening, closing and
// keeping the port alive: linksessionport.cpp.)
#include "link/linksession.h"

#include "link/adapterframe.h"
#include "link/capturefile.h"
#include "link/capturerecorder.h"
#include "link/comm.h"
#include "link/linklog.h"
#include "link/readnotifier.h"
#include "link/remoteport.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <limits>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <utility>

using namespace AdapterFrame;

namespace {
QTimer *namedTimer(const char *name, int ms, bool singleShot, QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(ms);
    timer->setSingleShot(singleShot);
    return timer;
}
} // namespace

LinkSession::LinkSession(QSerialPort *port, QObject *parent)
    : QObject(parent),
      m_port(port),
      m_remote(new RemotePort(this)),
      m_device(port),
      m_comm(new Comm(port, this)),
      m_recorder(new CaptureRecorder(this)),
      m_readCoalesce(namedTimer("readCoalesce", ReadCoalesceMs, true, this)),
      m_rxStallTimer(namedTimer("rxStallTimer", 0, true, this)),
      m_linkWatchdog(namedTimer("linkWatchdog", WatchdogMs, true, this)),
      m_reconnectTimer(namedTimer("reconnectTimer", ReconnectMs, false, this)),
      m_lostPortPoll(namedTimer("lostPortPoll", LostPortPollMs, false, this))
{
    m_rxStallTimer->setTimerType(Qt::PreciseTimer);
    m_receiver.setEventSink([this](const FrameReceiver::Event &event) { m_events.append(event); });
    connect(m_readCoalesce, &QTimer::timeout, this, &LinkSession::readCoalesced);
    connect(m_rxStallTimer, &QTimer::timeout, this, &LinkSession::stallStep);
    connect(m_linkWatchdog, &QTimer::timeout, this, &LinkSession::watchdogStep);
    connect(m_reconnectTimer, &QTimer::timeout, this, &LinkSession::reconnectStep);
    connect(m_lostPortPoll, &QTimer::timeout, this, &LinkSession::lostPortStep);
    connect(m_port, &QSerialPort::readyRead, this, &LinkSession::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onPortError(int(error)); });
    connect(m_remote, &QIODevice::readyRead, this, &LinkSession::onReadyRead);
    connect(m_remote, &RemotePort::ready, this, &LinkSession::onRemoteReady);
    connect(m_remote, &RemotePort::failed, this, &LinkSession::onRemoteFailed);
    connect(m_remote, &RemotePort::lost, this, &LinkSession::onRemoteLost);
}

LinkSession::~LinkSession() = default;

QStringList LinkSession::countersLines(const FrameReceiver::Counters &c)
{
    return {QStringLiteral("link:"),
            QStringLiteral("  good frames: %1").arg(c.frames),
            QStringLiteral("  bad check bytes: %1").arg(c.badChecks),
            QStringLiteral("  bad trailers: %1").arg(c.badTrailers),
            QStringLiteral("  frames given up: %1 (%2 bytes had come)").arg(c.givenUp).arg(c.givenUpBytes),
            QStringLiteral("  noise bytes skipped: %1").arg(c.noiseBytes)};
}

void LinkSession::setUpgradeRoute(std::function<bool()> inProgress, std::function<void(const QByteArray &)> reader)
{
    m_upgradeInProgress = std::move(inProgress);
    m_rawReader = std::move(reader);
}

// A busy link brings a few bytes every millisecond. Read at every readyRead,
// each chunk would cost a wake-up of the event loop; instead the port is read
// at most once per coalescing interval: what came is read at once, and then
// the port's read notifier rests until the interval has passed, while the
// next bytes wait in the driver. When it has passed, the bytes that came are
// read right there, the notifier still resting: turning it on only to learn
// that there are bytes, and off again, would cost two more wake-ups per
// interval. Only a quiet port gets its notifier back (readCoalesced). (Where
// the port reads without a notifier of its own, a read buffer of one byte
// holds its notifications back instead, and the bytes are read once the
// interval after the first has passed.) A remote port's socket rests the
// same way, its notifier off, and is asked at the end of the interval what
// came. An upgrade talks to the box's loader at once.
void LinkSession::onReadyRead()
{
    if (m_readCoalesce->interval() <= 0 || isUpgrading()) {
        readData();
        return;
    }
    if (m_readCoalesce->isActive()) {
        holdNotifications(); // a port reopened meanwhile has a notifier of its own
        return;
    }
    if (!isRemote() && !readNotifier()) {
        m_port->setReadBufferSize(1);
        m_readCoalesce->start();
        return;
    }
    readAndHold();
}

// Reading turns the port's notifier back on: it rests from then on.
void LinkSession::readAndHold()
{
    readData();
    holdNotifications();
    m_readCoalesce->start();
}

void LinkSession::readCoalesced()
{
    if (!isRemote() && m_port->readBufferSize() != 0) {
        m_port->setReadBufferSize(0);
        if (m_port->isOpen())
            readData();
        return;
    }
    const bool direct = readsDirectly();
    if (direct && readWaiting()) {
        m_quietIntervals = 0;
        m_busy = true;
        return;
    }
    // A busy bus pauses between its polls, often for longer than an
    // interval: the port is asked once more before its notifier comes back,
    // since turning it on and, at the next byte, off again wakes the event
    // loop twice besides the read (the loop is woken for each change). A lone
    // burst, such as an idle box's heartbeat, gets it back at once.
    if (m_busy && direct && ++m_quietIntervals < QuietIntervals) {
        m_readCoalesce->start();
        return;
    }
    m_quietIntervals = 0;
    m_busy = false;
    if (QSocketNotifier *notifier = readNotifier())
        notifier->setEnabled(true); // bytes in the driver are read at the next turn of the event loop
    // Bytes that a port reopened meanwhile took in are read now.
    if (m_device->isOpen() && m_device->bytesAvailable() > 0)
        readAndHold();
}

// The port's own read notifier, where it reads through one (POSIX, and a
// remote port's socket).
QSocketNotifier *LinkSession::readNotifier() const
{
    return isRemote() ? m_remote->readNotifier() : readNotifierOf(m_port, Qt::FindDirectChildrenOnly);
}

// Reads the bytes waiting in the driver of a local port that readsDirectly(),
// its notifier resting: false when none wait. Not through the port, whose
// read turns its notifier on again (and off, two more wake-ups); anything
// but bytes (an error, a hang-up) is left to the port to find.
bool LinkSession::readWaiting()
{
#ifdef Q_OS_UNIX
    if (m_directRead.size() != DirectReadBytes)
        m_directRead = QByteArray(DirectReadBytes, Qt::Uninitialized);
    const ssize_t got = ::read(int(m_port->handle()), m_directRead.data(), size_t(m_directRead.size()));
    if (got <= 0)
        return false;
    takeChunk(QByteArray(m_directRead.constData(), qsizetype(got)));
    if (m_port->isOpen())
        m_readCoalesce->start();
    return true;
#else
    return false;
#endif
}

// A local port whose driver is read past the port, the port holding no
// bytes of its own.
bool LinkSession::readsDirectly() const
{
#ifdef Q_OS_UNIX
    return !isRemote() && m_port->isOpen() && m_port->bytesAvailable() == 0 && readNotifier();
#else
    return false;
#endif
}

bool LinkSession::holdNotifications()
{
    QSocketNotifier *notifier = readNotifier();
    if (notifier)
        notifier->setEnabled(false);
    return notifier;
}

void LinkSession::readData()
{
    if (!m_device->isOpen()) {
        qCDebug(lcLink) << "Port not open yet!";
        return;
    }
    takeChunk(m_device->readAll());
}

void LinkSession::takeChunk(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    m_readErrors = 0;
    if (isUpgrading()) {
        // The receiver steps aside; buffered bytes wait until the upgrade ends.
        m_rawReader(chunk);
        return;
    }
    const qint64 arrivalUs = CaptureFile::nowUs();
    afterParse(m_receiver.feed(chunk), arrivalUs);
}

// What a parse of the receiver brought: its events, its good frames, and the
// timer for a frame that now waits for its bytes.
void LinkSession::afterParse(const QList<QByteArray> &frames, qint64 arrivalUs)
{
    tellEvents(arrivalUs);
    takeFrames(frames, arrivalUs);
    armStallTimer();
}

void LinkSession::tellEvents(qint64 arrivalUs)
{
    if (m_events.isEmpty())
        return;
    // Taken first: a slot may make the receiver parse again.
    const QList<FrameReceiver::Event> events = std::exchange(m_events, {});
    for (const FrameReceiver::Event &event : events) {
        LinkEvent e;
        e.timeUs = arrivalUs;
        switch (event.kind) {
        case FrameReceiver::Event::BadCheck:
        case FrameReceiver::Event::BadTrailer:
            e.kind = LinkEvent::Kind::BadFrame;
            e.badTrailer = event.kind == FrameReceiver::Event::BadTrailer;
            e.bytes = event.bytes.left(LinkEvent::ClipBytes);
            e.length = int(event.bytes.size());
            note(e);
            emit badFrame(event.bytes, arrivalUs);
            break;
        case FrameReceiver::Event::GivenUp:
            e.kind = LinkEvent::Kind::FrameGivenUp;
            e.count = event.count;
            e.claimed = event.claimed;
            note(e);
            emit frameGivenUp(event.count, event.claimed, arrivalUs);
            break;
        case FrameReceiver::Event::Noise:
            e.kind = LinkEvent::Kind::Noise;
            e.count = event.count;
            note(e);
            emit noiseSkipped(event.count, arrivalUs);
            break;
        }
    }
}

void LinkSession::note(LinkEvent event)
{
    if (event.timeUs == 0)
        event.timeUs = CaptureFile::nowUs();
    m_recorder->recordLinkEvent(LinkEventRecord::frame(event), event.timeUs);
    emit linkEvent(event);
}

// Every good frame is recorded, before any mode or filter; the heartbeats
// are answered here, the rest is the owner's.
void LinkSession::takeFrames(const QList<QByteArray> &frames, qint64 arrivalUs)
{
    if (frames.isEmpty())
        return;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QByteArray &frame = frames[i];
        m_recorder->record(frame, arrivalUs);
        const quint8 type = quint8(frame[4]);
        if (type == TypeVersion || type == TypeUpgradeRequest) {
            emit goodFrames(frames.mid(begin, i + 1 - begin), arrivalUs);
            begin = i + 1;
            if (type == TypeVersion)
                emit versionFrame(firmwareVersion(frame));
            else
                emit upgradeRequested();
        } else if (isHeartbeat(type)) {
            m_comm->heart();
        }
    }
    if (begin < frames.size())
        emit goodFrames(begin == 0 ? frames : frames.mid(begin), arrivalUs);
    // Once per read, not per frame: a restarted timer costs as much as a frame.
    m_linkWatchdog->start();
}

// A frame whose claimed length has not fully arrived is given up at the
// receiver's deadline even when no further byte comes to run the receiver,
// so the good frames behind a corrupted length are not held until the
// watchdog.
void LinkSession::armStallTimer()
{
    const qint64 due = m_receiver.stallDeadlineIn();
    if (due < 0)
        m_rxStallTimer->stop();
    else
        m_rxStallTimer->start(int(qMin<qint64>(due, std::numeric_limits<int>::max())));
}

void LinkSession::stallStep()
{
    // A closed port keeps the receiver as it stands; during an upgrade the
    // receiver steps aside.
    if (!m_device->isOpen() || isUpgrading())
        return;
    // Bytes that came while the reads rest came in time: they are read
    // first, and may complete the frame.
    if (m_readCoalesce->isActive()) {
        m_readCoalesce->stop();
        readCoalesced();
    }
    afterParse(m_receiver.giveUpOverdue(), CaptureFile::nowUs());
}
