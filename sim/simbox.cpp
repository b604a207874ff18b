#include "sim/simbox.h"

#include "link/adapterframe.h"
#include "link/framereceiver.h"
#include "sim/loaderplug.h"
#include "sim/ptylink.h"
#include "sim/simmodes.h"

#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

namespace {
// The simulated box's own debug output (QT_LOGGING_RULES="tallyvue.sim=false").
Q_LOGGING_CATEGORY(lcSim, "tallyvue.sim")
}

using namespace AdapterFrame;

namespace {
constexpr int MaxBacklog = 64 * 1024;    // bytes the box buffers while nobody reads
constexpr double MaxLinkBudget = 256;    // bytes the paced line may catch up in one step
constexpr int MaxMessagesPerStep = 5000;
constexpr qint32 MaxLag = 1000;          // ticks the bus may fall behind before it skips ahead
constexpr qint64 AwaitBootMs = 3000;     // how long a box that asked for an upgrade waits for boot
}

SimBox::SimBox(const SimBoxConfig &config, QObject *parent)
    : QObject(parent),
      m_config(config),
      m_link(new PtyLink(this)),
      m_timer(new QTimer(this)),
      m_commands(std::make_unique<FrameReceiver>()),
      m_loaderFactory(LoaderPlug::factory()),
      m_faults(config.faults, config.seed)
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1);
    connect(m_timer, &QTimer::timeout, this, &SimBox::step);
    connect(m_link, &PtyLink::received, this, &SimBox::onReceived);
}

SimBox::~SimBox() = default;

bool SimBox::open()
{
    if (!m_link->open())
        return false;
    m_hungUp = false;
    m_clock.start();
    m_lastStep = 0;
    m_nextHeartbeat = m_config.heartbeatMs;
    m_nextPlannedSilence = m_config.faults.silenceEveryMs;
    if (m_config.initialMode >= 0) {
        m_mode = m_config.initialMode;
        m_scenario = SimModes::makeScenario(m_mode, m_baud, m_config.mdbIdle);
    }
    m_timer->start();
    return true;
}

QString SimBox::portName() const
{
    return m_link->slavePath();
}

bool SimBox::isOpen() const
{
    return m_link->isOpen();
}

void SimBox::sendFrame(const QByteArray &frame)
{
    if (m_hungUp || (m_clock.isValid() && m_clock.elapsed() < m_silentUntil))
        return;
    emit frameSent(frame);
    m_out.append(m_faults.apply(frame));
    if (m_out.size() > MaxBacklog)
        m_out.remove(0, m_out.size() - MaxBacklog); // overflow: the oldest bytes are lost
}

void SimBox::sendRaw(const QByteArray &bytes)
{
    if (!m_hungUp && !bytes.isEmpty())
        m_out.append(bytes);
}

void SimBox::sendHeartbeat()
{
    sendFrame(build(HeartbeatType));
}

void SimBox::sendVersion()
{
    const QByteArray text = m_config.version.toLatin1().left(127);
    sendFrame(build(TypeVersion, QByteArray(1, char(text.size())) + text));
}

void SimBox::requestUpgrade()
{
    sendFrame(build(TypeUpgradeRequest));
    // A box that asks for an upgrade sends nothing more until the boot
    // command comes (or it gives up waiting): bus bytes or heartbeats in
    // flight would reach the program's loader side as stray tokens.
    if (m_clock.isValid())
        m_awaitBootUntil = m_clock.elapsed() + AwaitBootMs;
}

void SimBox::silence(int ms)
{
    m_silentUntil = m_clock.elapsed() + ms;
    m_out.clear();
}

void SimBox::hangUp()
{
    if (m_hungUp)
        return;
    m_link->hangUp();
    m_hungUp = true;
    m_hungUpAt = m_clock.elapsed();
    m_out.clear();
    emit hungUp();
}

bool SimBox::replug()
{
    if (!m_link->open())
        return false;
    m_hungUp = false;
    m_commands = std::make_unique<FrameReceiver>();
    emit portChanged(m_link->slavePath());
    return true;
}

void SimBox::onReceived(const QByteArray &bytes)
{
    if (m_loader) {
        sendRaw(m_loader->receive(bytes));
        if (m_loader->finished())
            leaveLoader();
        return;
    }
    const QList<QByteArray> frames = m_commands->feed(bytes);
    for (const QByteArray &frame : frames)
        handleCommand(frame);
}

void SimBox::handleCommand(const QByteArray &frame)
{
    const quint8 type = quint8(frame[4]);
    emit commandReceived(type, frame);
    switch (type) {
    case TypeModeSet:
        if (frame.size() >= 10)
            setMode(quint8(frame[5]), qint8(frame[6]));
        break;
    case TypeHeartbeat:
        // The program's heartbeat is itself the answer to ours: noted, never
        // answered, or the two sides would ping-pong without end.
        ++heartbeatsAnswered;
        emit heartbeatAnswered();
        break;
    case TypeBoot:
        enterLoader();
        break;
    default:
        break;
    }
}

void SimBox::setMode(int mode, int baud)
{
    ++modeSetsReceived;
    // A box told its mode starts afresh. What is already on the line stays:
    // flushing the slave's queue under the program's feet makes its read
    // fail (EAGAIN after the read notification), which a serial port takes
    // for a lost device. Old-mode frames are dropped by the program anyway.
    m_out.clear();
    m_mode = mode;
    m_baud = baud;
    m_scenario = SimModes::makeScenario(mode, baud, m_config.mdbIdle);
    m_haveNext = false;
    m_busCursor = m_tick;
    emit modeChanged(mode, baud);
    sendVersion();
}

void SimBox::enterLoader()
{
    if (!m_loaderFactory) {
        qCDebug(lcSim) << "simulated box: boot ignored, no loader";
        return;
    }
    m_out.clear();
    m_awaitBootUntil = 0;
    m_loader = m_loaderFactory();
    m_loaderStart = m_clock.elapsed();
    emit loaderEntered();
    sendRaw(m_loader->start());
}

void SimBox::leaveLoader()
{
    m_lastLoaderResult = m_loader->result();
    const QString version = m_loader->firmwareVersion();
    if (!version.isEmpty())
        m_config.version = version; // the new firmware
    m_loader.reset();
    m_commands = std::make_unique<FrameReceiver>(); // the box restarts
    m_haveNext = false;
    m_busCursor = m_tick;
    m_nextHeartbeat = m_clock.elapsed() + m_config.heartbeatMs;
    emit loaderLeft();
}

void SimBox::step()
{
    const qint64 now = m_clock.elapsed();
    const qint64 delta = now - m_lastStep;
    m_lastStep = now;
    runPlannedFaults(now);
    if (m_hungUp)
        return;
    if (m_config.speed > 0) {
        m_tickCarry += double(delta) * m_config.speed;
        const double whole = std::floor(m_tickCarry);
        m_tick += quint32(qint64(whole));
        m_tickCarry -= whole;
    }
    m_linkBudget = qMin(MaxLinkBudget, m_linkBudget + double(delta) * LinkBytesPerMs);
    if (now < m_silentUntil)
        return;
    if (m_loader) {
        sendRaw(m_loader->poll(now - m_loaderStart));
        if (m_loader->finished())
            leaveLoader();
    } else if (now >= m_awaitBootUntil) {
        if (m_config.heartbeatMs > 0 && now >= m_nextHeartbeat) {
            sendHeartbeat();
            m_nextHeartbeat = now + m_config.heartbeatMs;
        }
        runTraffic(delta);
    }
    drainOutput();
}

void SimBox::runPlannedFaults(qint64 now)
{
    const FaultPlan &plan = m_config.faults;
    if (plan.hangUpAfterMs > 0 && m_hungUpAt == 0 && now >= plan.hangUpAfterMs)
        hangUp();
    if (m_hungUp && plan.replugAfterMs > 0 && now >= m_hungUpAt + plan.replugAfterMs)
        replug();
    if (plan.silenceEveryMs > 0 && now >= m_nextPlannedSilence) {
        silence(plan.silenceMs);
        m_nextPlannedSilence = now + plan.silenceMs + plan.silenceEveryMs;
    }
}

void SimBox::runTraffic(qint64 delta)
{
    if (!m_trafficOn || !m_scenario)
        return;
    if (m_config.speed > 0) {
        // After a pause the bus goes on from now, not from where it stopped.
        if (qint32(m_tick - m_busCursor) > MaxLag + qint32(double(delta) * m_config.speed))
            m_busCursor = m_tick;
        for (int i = 0; i < MaxMessagesPerStep && emitDueMessage(m_tick); ++i) {
        }
        return;
    }
    // As fast as the link carries. Paced, the line itself takes the bytes at
    // its rate, so only a short queue is kept; unpaced, every frame made is
    // charged to the line's budget.
    for (int i = 0; i < MaxMessagesPerStep; ++i) {
        const qsizetype before = m_out.size();
        if (m_config.bytePacing ? m_out.size() >= 64 : m_linkBudget <= 0)
            break;
        emitDueMessage(0);
        if (!m_config.bytePacing)
            m_linkBudget -= double(m_out.size() - before);
    }
}

bool SimBox::emitDueMessage(quint32 until)
{
    if (!m_haveNext) {
        m_next = m_scenario->next();
        m_haveNext = true;
    }
    const quint32 start = m_busCursor + m_next.gap;
    const quint32 end = start + m_next.duration;
    if (m_config.speed > 0 && qint32(end - until) > 0)
        return false;
    m_haveNext = false;
    m_busCursor = end;
    if (m_config.speed <= 0)
        m_tick = end;
    sendFrame(busData(start, end, m_next.direction, quint8(m_scenario->mode()), m_next.payload));
    return true;
}

void SimBox::drainOutput()
{
    if (m_out.isEmpty())
        return;
    qint64 count = m_out.size();
    if (m_config.bytePacing)
        count = qMin<qint64>(count, qint64(m_linkBudget));
    if (count <= 0)
        return;
    const qint64 written = m_link->write(m_out.left(count));
    m_out.remove(0, written);
    if (m_config.bytePacing)
        m_linkBudget -= double(written);
}
