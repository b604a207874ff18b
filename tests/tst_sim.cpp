// The simulated adapter box on its own: what it sends through its pty, how it
// answers the program's commands, its faults and its MDB traffic.
#include "link/adapterframe.h"
#include "link/comm.h"
#include "link/framereceiver.h"
#include "mdb/mdb.h"
#include "monitors/iebus.h"
#include "monitors/rs232.h"
#include "monitors/vsi.h"
#include "monitors/vts.h"
#include "sim/busscenarios.h"
#include "sim/loaderplug.h"
#include "sim/mdbmessages.h"
#include "sim/mdbscenario.h"
#include "sim/simbox.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

using namespace AdapterFrame;

namespace {

// The program's end of the cable: a serial port on the pty's slave side whose
// bytes run through the real frame receiver.
class ProgramSide : public QObject
{
public:
    explicit ProgramSide(const QString &path)
    {
        port.setPortName(path);
        port.setBaudRate(115200);
        // A failed open is just remembered here. Tests that skip checking opened would see it as a
        // wait that times out, since no byte ever arrives.
        opened = port.open(QIODevice::ReadWrite);
        // Each chunk is kept twice: raw gets the bytes as they came, noise and broken frames
        // included, while frames gets what the receiver accepted. Comparing the two shows whether
        // anything was dropped. The timer is set again after each chunk, because new bytes may
        // complete a pending frame or start another.
        connect(&port, &QSerialPort::readyRead, this, [this] {
            const QByteArray chunk = port.readAll();
            raw.append(chunk);
            frames.append(receiver.feed(chunk));
            armStallTimer();
        });
        // As the window does: a stalled frame is given up at the receiver's
        // deadline even when no further byte comes.
        stall.setSingleShot(true);
        // Giving up a stalled frame can release good frames that were held behind it, so the
        // result is appended like a normal feed. What remains may again be an incomplete frame
        // with its own deadline, hence the new arming.
        connect(&stall, &QTimer::timeout, this, [this] {
            frames.append(receiver.giveUpOverdue());
            armStallTimer();
        });
    }
    // Follows the receiver's own deadline instead of a fixed delay. A negative value means nothing
    // is pending and stops the timer; any other value restarts it, replacing the earlier deadline.
    void armStallTimer()
    {
        const qint64 due = receiver.stallDeadlineIn();
        if (due < 0)
            stall.stop();
        else
            stall.start(int(due));
    }
    // The flush hands the bytes to the system at once, so a command does not wait for the next
    // turn of the event loop.
    void send(const QByteArray &frame) { port.write(frame); port.flush(); }
    // Byte 4 of a frame is its type. Indexing it without a length check relies on the receiver
    // passing on whole frames, which are the sole source of this list.
    QList<QByteArray> framesOfType(quint8 type) const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : frames)
            if (quint8(f[4]) == type)
                out.append(f);
        return out;
    }
    // Forgets what was recorded but leaves the receiver's buffer alone. A frame that was half
    // received at this moment still completes later and appears in frames, while raw then holds
    // just its tail.
    void reset() { frames.clear(); raw.clear(); }

    QSerialPort port;
    FrameReceiver receiver;
    QTimer stall;
    QList<QByteArray> frames;
    QByteArray raw;
    bool opened = false;
};

// The common base for the box tests. Heartbeats are off so that tests can count frames and compare
// bytes exactly; a test that needs them sets its own interval on the returned copy.
SimBoxConfig fastConfig()
{
    SimBoxConfig c;
    c.speed = 20; // twenty times real time: a whole MDB cycle in well under a second
    c.heartbeatMs = 0;
    return c;
}

// Byte 5 holds the text length and the text starts at byte 6. For SIM_1.0.0 the length is 9 and
// the text fills bytes 6 to 14.
QString versionText(const QByteArray &frame)
{
    const int n = qint8(frame[5]);
    return QString::fromLatin1(frame.mid(6, n));
}

// The first message in the cycle whose data bytes start with prefix, sent in
// the given direction; -1 if none.
int findMessage(const QList<BusMessage> &cycle, quint8 direction, const QByteArray &prefix, int from = 0)
{
    // The prefix is compared with the data bytes, checksum included, so "0F" plus a subcommand
    // finds a longer command and "6060" finds a bare one with its checksum. Passing the last hit
    // plus one as from finds the next occurrence.
    for (int i = from; i < cycle.size(); ++i) {
        if (cycle[i].direction == direction && MdbSim::dataBytes(cycle[i].payload).startsWith(prefix))
            return i;
    }
    return -1;
}

// The last byte must be the checksum of all bytes before it. A single byte gives false, since an
// ACK, RET or NAK carries no checksum; callers sort those out by size first.
bool checksumHolds(const QByteArray &data)
{
    return data.size() >= 2 && MdbSim::checksum(data.left(data.size() - 1)) == quint8(data.back());
}

// The first bytes of the peripheral's data answers to the given command.
QSet<QByteArray> answersTo(const QList<BusMessage> &cycle, const QByteArray &command)
{
    // The command must be given with its checksum, for example 6262 for a POLL to address 62,
    // because the whole message is compared. An answer counts when it directly follows the
    // command, and a lone ACK is left out by the size check.
    QSet<QByteArray> out;
    for (int i = 1; i < cycle.size(); ++i) {
        const QByteArray data = MdbSim::dataBytes(cycle[i].payload);
        if (cycle[i].direction == BusMessage::Slave && data.size() > 1
            && MdbSim::dataBytes(cycle[i - 1].payload) == command)
            out.insert(data.left(1));
    }
    return out;
}

// The kinds of activity in the coin changer's answers to POLL.
QSet<QString> coinPollActivities(const QList<BusMessage> &cycle)
{
    // Walks through the answer entry by entry, since one POLL answer may report several
    // activities. Entries are one or two bytes long, so the walk has to know each kind to stay in
    // step.
    QSet<QString> kinds;
    for (int i = 1; i < cycle.size(); ++i) {
        const QByteArray data = MdbSim::dataBytes(cycle[i].payload);
        if (cycle[i].direction != BusMessage::Slave || data.size() < 2
            || MdbSim::dataBytes(cycle[i - 1].payload) != QByteArray::fromHex("0B0B"))
            continue;
        // Stopping at k + 1 keeps the final checksum byte from being read as an activity.
        for (int k = 0; k + 1 < data.size(); ++k) {
            // The highest set bit decides the kind, so the order of the tests matters. For 0x52,
            // bit 0x80 is clear and 0x40 is set, and (0x52 >> 4) & 3 gives 1, "tubes". A byte of
            // 0x21 falls through to "slugs", and 0x0B becomes "status 11", in decimal.
            const quint8 b = quint8(data[k]);
            if (b & 0x80)
                kinds.insert("manual");
            else if (b & 0x40)
                kinds.insert(QStringList{"cash box", "tubes", "not used", "rejected"}[(b >> 4) & 3]);
            else if (b & 0x20)
                kinds.insert("slugs");
            else
                kinds.insert(QStringLiteral("status %1").arg(b));
            // Manual dispenses and coin deposits take a second byte, which must be skipped or it
            // would be read as an entry of its own. Slugs and status codes are one byte.
            k += (b & 0xC0) ? 1 : 0;
        }
    }
    return kinds;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the one of the same name. Each test builds its own box, loader or
// scenario, so no state passes from one to the next.
class TestSim : public QObject
{
    Q_OBJECT
private slots:
    void framesAreWellFormed_data();
    void framesAreWellFormed();
    void modeSetSwitchesTraffic();
    void quietBetweenUpgradeRequestAndBoot();
    void heartbeats();
    void upgradeRequest();
    void faultsOnFrames_data();
    void faultsOnFrames();
    void faultsThroughThePty();
    void silenceStopsEverything();
    void hangUpClosesTheLine();
    void bytePacingKeepsTheLinkRate();
    void loaderTakesTheLineAfterBoot();
    void loaderPlugOffersThenGivesUp();
    void mdbChecksumsAndModeBits();
    void mdbLengths_data();
    void mdbLengths();
    void mdbEveryDecodingPerCycle();
    void mdbCycleThroughTheMonitor();
    void mdbIdleMachine();
    void iebusMessages();
    void vtsSyncMarks();
    void iebusCycleThroughTheMonitor();
    void vtsCycleThroughTheMonitor();
    void rawCyclesThroughTheMonitor_data();
    void rawCyclesThroughTheMonitor();
};

// One row for each mode the box knows, so a newly added mode is tested without a change here. Two
// different baud indices are used, which shows that the box takes the index from the frame.
void TestSim::framesAreWellFormed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("baud");
    for (int mode = 0; mode < SimModes::ModeCount; ++mode)
        QTest::newRow(qPrintable(SimModes::name(mode))) << mode << (mode == 7 ? 1 : 5);
}

// Every byte the box sends belongs to a good frame; the version comes first
// after the mode-set, and every bus-data frame carries the mode it was told.
void TestSim::framesAreWellFormed()
{
    QFETCH(int, mode);
    QFETCH(int, baud);
    SimBox box(fastConfig());
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    QVERIFY(program.opened);
    program.send(Comm::modeSetFrame(mode, baud));
    // Forty bus frames give the overlap check below enough neighbours to compare. The limit of ten
    // seconds is for the slower buses; the wait ends as soon as the count is reached.
    QTRY_VERIFY_WITH_TIMEOUT(program.framesOfType(TypeBusData).size() >= 40, 10000);

    QCOMPARE(quint8(program.frames.first()[4]), quint8(TypeVersion));
    QCOMPARE(versionText(program.frames.first()), QString("SIM_1.0.0"));
    // Accepted frames plus the unfinished rest in the receiver must add up to all bytes read. One
    // stray or rejected byte would make raw larger than the sum.
    qsizetype framed = 0;
    for (const QByteArray &f : program.frames)
        framed += f.size();
    QCOMPARE(framed + program.receiver.rxBuffer.size(), program.raw.size()); // nothing was dropped
    // Start may equal the previous end, so messages may touch. Starting at 0 lets the first frame
    // pass with any start tick.
    quint32 lastEnd = 0;
    for (const QByteArray &f : program.framesOfType(TypeBusData)) {
        QCOMPARE(int(f[ModeOffset]), mode);
        QVERIFY(quint8(f[DirectionOffset]) <= 2);
        const quint32 start = readU32(f, StartTickOffset);
        const quint32 end = readU32(f, EndTickOffset);
        QVERIFY(end >= start);
        QVERIFY(start >= lastEnd); // messages never overlap on the bus
        lastEnd = end;
    }
    QCOMPARE(box.mode(), mode);
    QCOMPARE(box.baudIndex(), baud);
}

void TestSim::modeSetSwitchesTraffic()
{
    SimBox box(fastConfig());
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    QSignalSpy modes(&box, &SimBox::modeChanged);
    // A baud index of -1 travels as the byte 0xFF and has to come back out of the box as -1, not
    // as 255.
    program.send(Comm::modeSetFrame(0, -1));
    QTRY_VERIFY(program.framesOfType(TypeBusData).size() >= 5);
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes[0][1].toInt(), -1); // 0xFF: no baud index

    // Frames of the old mode may still be on their way after this reset. The test therefore waits
    // for the new version frame, notes the count, waits for five more bus frames and checks the
    // mode of the last one alone.
    program.reset();
    program.send(Comm::modeSetFrame(4, -1));
    QTRY_VERIFY(program.framesOfType(TypeVersion).size() == 1);
    const QList<QByteArray> before = program.framesOfType(TypeBusData);
    QTRY_VERIFY(program.framesOfType(TypeBusData).size() >= before.size() + 5);
    const QList<QByteArray> data = program.framesOfType(TypeBusData);
    QCOMPARE(int(data.last()[ModeOffset]), 4);
    QCOMPARE(modes.size(), 2);
    QCOMPARE(box.modeSetsReceived, 2);
}

// Covers both directions: the box's own beats arrive without any command, and the program's
// answers are counted by the box.
void TestSim::heartbeats()
{
    SimBoxConfig config = fastConfig();
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    QTRY_VERIFY(program.framesOfType(SimBox::HeartbeatType).size() >= 3);
    // Nothing else before a mode-set: the box does not know its bus yet.
    QCOMPARE(program.framesOfType(TypeBusData).size(), 0);
    QCOMPARE(program.framesOfType(SimBox::HeartbeatType).first(), build(SimBox::HeartbeatType));

    QSignalSpy answered(&box, &SimBox::heartbeatAnswered);
    // Two answers sent back to back may reach the box in a single read, and both must still be
    // counted.
    program.send(Comm::heartFrame());
    program.send(Comm::heartFrame());
    QTRY_COMPARE(answered.size(), 2);
    QCOMPARE(box.heartbeatsAnswered, 2);
}

void TestSim::upgradeRequest()
{
    SimBox box(fastConfig());
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    box.requestUpgrade();
    QTRY_COMPARE(program.framesOfType(TypeUpgradeRequest).size(), 1);
    // With no mode-set sent, no version frame comes ahead, so the request has to be the very first
    // frame.
    QCOMPARE(program.frames.first(), build(TypeUpgradeRequest));
}

// After asking for an upgrade the box sends nothing until the boot command:
// stray bus bytes or heartbeats would reach the program's loader side.
void TestSim::quietBetweenUpgradeRequestAndBoot()
{
    SimBoxConfig config = fastConfig();
    config.heartbeatMs = 50;
    SimBox box(config);
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    // Traffic and heartbeats must both be running first; otherwise the quiet line later on would
    // prove nothing.
    program.send(Comm::modeSetFrame(0, -1));
    QTRY_VERIFY(program.framesOfType(TypeBusData).size() > 5);
    box.requestUpgrade();
    QTRY_COMPARE(program.framesOfType(TypeUpgradeRequest).size(), 1);
    // Clearing after the request has arrived leaves raw empty unless the box sends something
    // later. With a beat every 50 ms, the 400 ms wait would otherwise catch about eight of them.
    program.reset();
    QTest::qWait(400); // a quiet line shows only as time without bytes
    QVERIFY(program.raw.isEmpty());
    QSignalSpy entered(&box, &SimBox::loaderEntered);
    program.send(Comm::bootFrame());
    QTRY_COMPARE(entered.size(), 1);
}

void TestSim::faultsOnFrames_data()
{
    QTest::addColumn<int>("noiseEvery");
    QTest::addColumn<int>("checkEvery");
    QTest::addColumn<int>("lengthEvery");
    QTest::addColumn<int>("goodFrames"); // of 30 frames
    // Noise lies between frames and damages none, so all 30 survive. Hitting every third check
    // byte or length costs 10 of 30 and leaves 20.
    QTest::newRow("noise bytes between frames") << 2 << 0 << 0 << 30;
    QTest::newRow("corrupted check byte") << 0 << 3 << 0 << 20;
    QTest::newRow("corrupted length") << 0 << 0 << 3 << 20;
    // Frame 20 is due for both a bad check byte and a bad length but is hit once, as a check. That
    // makes 6 checks and 6 lengths, 12 lost frames and 18 good ones.
    QTest::newRow("all three") << 1 << 5 << 4 << 18; // checks 5,10,..,30; lengths 4,8,12,16,24,28
}

// Each fault costs exactly the frames it hits: the receiver gets every other
// frame, in order, unchanged.
void TestSim::faultsOnFrames()
{
    QFETCH(int, noiseEvery);
    QFETCH(int, checkEvery);
    QFETCH(int, lengthEvery);
    QFETCH(int, goodFrames);
    FaultPlan plan;
    plan.noiseEvery = noiseEvery;
    plan.corruptCheckEvery = checkEvery;
    plan.corruptLengthEvery = lengthEvery;
    FaultInjector faults(plan, 7);
    MdbScenario scenario;
    QList<QByteArray> sent;
    QByteArray line;
    for (int i = 0; i < 30; ++i) {
        const BusMessage m = scenario.next();
        // The start tick i * 10 makes each frame different even where payloads repeat, so finding
        // a received frame in sent means that it came through unchanged.
        sent.append(busData(quint32(i * 10), quint32(i * 10 + m.duration), m.direction, 0, m.payload));
        line.append(faults.apply(sent.last()));
    }
    // A good frame at the end shows that the receiver finds its way back after the last fault. In
    // the rows with a fault every 3 or 5 frames, frame 30 itself is hit.
    line.append(build(SimBox::HeartbeatType));
    // The line arrives at once; a stalled length lets the frames behind it go
    // when its time bound has passed.
    qint64 now = 0;
    // The receiver reads its time from a local variable. Moving it from 0 to 10000 lets every
    // deadline pass without waiting.
    FrameReceiver receiver;
    receiver.setClock([&now] { return now; });
    QList<QByteArray> got = receiver.feed(line);
    now = 10000;
    got += receiver.giveUpOverdue();
    // An empty buffer means no remains of a damaged frame are left to swallow what comes next.
    QVERIFY(receiver.rxBuffer.isEmpty());
    QCOMPARE(got.takeLast(), build(SimBox::HeartbeatType));
    QCOMPARE(got.size(), goodFrames);
    for (const QByteArray &f : got)
        QVERIFY(sent.contains(f));
    // Noise is added once per noiseEvery frames: with 2 that is 15 times over the 30 frames, with
    // 1 it is 30 times, each with noiseBytes bytes.
    if (noiseEvery > 0)
        QCOMPARE(faults.noiseInjected, (30 / noiseEvery) * plan.noiseBytes);
    // A header byte inside the noise could look like the start of a frame and cost the good frame
    // behind it, which would upset the counts above.
    QVERIFY(!faults.noise(500).contains(char(Header1)));
    // Each damaged frame must be counted under one kind only, or frame 20 in the last row would
    // make the sum 13 instead of 12.
    QCOMPARE(faults.checksCorrupted + faults.lengthsCorrupted, 30 - goodFrames);
}

void TestSim::faultsThroughThePty()
{
    SimBox box(fastConfig());
    // With the bus traffic off, the line carries just what this test sends, so its bytes can be
    // counted exactly.
    box.setTrafficEnabled(false);
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    box.injectNoise(7);
    box.sendHeartbeat();
    box.corruptNextFrame(FaultInjector::CorruptCheck);
    box.sendHeartbeat();
    // The damaged length hits the version frame. The receiver may then wait for bytes that do not
    // come, and the two heartbeats behind it are released by the stall timer of ProgramSide.
    box.corruptNextFrame(FaultInjector::CorruptLength);
    box.sendVersion();
    box.sendHeartbeat();
    box.sendHeartbeat();
    QTRY_COMPARE(program.framesOfType(SimBox::HeartbeatType).size(), 3);
    QCOMPARE(program.framesOfType(TypeVersion).size(), 0);
    // 7 noise bytes, four heartbeats of 8 bytes and one version frame of 18 make 57. The damaged
    // frames count in full, because a fault changes a byte and does not remove any.
    QCOMPARE(program.raw.size(), 7 + 4 * 8 + 18);
}

// Nothing leaves the box while it is silent; afterwards its bus goes on from
// the present, not from where it stopped.
void TestSim::silenceStopsEverything()
{
    SimBoxConfig config = fastConfig();
    config.heartbeatMs = 50;
    // With an initial mode the bus runs from the start, without a mode-set from the program.
    config.initialMode = 0;
    SimBox box(config);
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    QTRY_VERIFY(program.frames.size() >= 3);
    QElapsedTimer clock;
    qint64 firstAfter = -1;
    // No events are handled between this connect and the call to silence(), so the first frame
    // recorded is the first one after the pause. The clock is started in the same stretch, before
    // the lambda can read it.
    connect(&box, &SimBox::frameSent, this, [&] {
        if (firstAfter < 0)
            firstAfter = clock.elapsed();
    });
    const quint32 silentFrom = box.tick();
    clock.start();
    box.silence(400);
    QTRY_VERIFY_WITH_TIMEOUT(firstAfter >= 0, 5000);
    // Five milliseconds below the 400 asked for, to allow for timer rounding.
    QVERIFY2(firstAfter >= 395, qPrintable(QString::number(firstAfter)));
    // Frames sent before the pause may still be arriving, so the wait is for a bus frame whose
    // start tick lies after it.
    QTRY_VERIFY(!program.framesOfType(TypeBusData).isEmpty()
                && readU32(program.framesOfType(TypeBusData).last(), StartTickOffset) > silentFrom);
    for (const QByteArray &f : program.framesOfType(TypeBusData)) {
        const quint32 start = readU32(f, StartTickOffset);
        // The bus runs at twenty times real time, so 395 ms of silence are 7900 ticks. A start
        // tick inside that span would mean the box had kept making messages and sent them late.
        QVERIFY(start <= silentFrom || start >= silentFrom + 395 * 20); // none made while silent
    }
}

void TestSim::hangUpClosesTheLine()
{
    SimBox box(fastConfig());
    QVERIFY(box.open());
    // The slave side is opened directly so that poll can show the hang-up itself. O_NOCTTY keeps
    // the terminal from becoming the test's controlling terminal, where a hang-up would send the
    // process a SIGHUP.
    const int fd = ::open(box.portName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QSignalSpy hungUp(&box, &SimBox::hungUp);
    box.hangUp();
    QCOMPARE(hungUp.size(), 1);
    QVERIFY(!box.isOpen());
    // POLLHUP is reported without being asked for. A result of 1 means that this one descriptor
    // became ready within the second allowed; 0 would be a timeout.
    pollfd pfd {fd, POLLIN, 0};
    QCOMPARE(::poll(&pfd, 1, 1000), 1);
    QVERIFY(pfd.revents & POLLHUP);
    ::close(fd);

    QSignalSpy changed(&box, &SimBox::portChanged);
    QVERIFY(box.replug());
    QCOMPARE(changed.size(), 1);
    // The port name is asked for again after replug(), as the new line may have a different path
    // from the one that was closed.
    ProgramSide program(box.portName());
    box.sendHeartbeat();
    QTRY_COMPARE(program.frames.size(), 1);
}

// Paced at the link's rate the box never sends more than 115200 bit/s (10
// bits a byte) carry, plus the little it may catch up in one step.
void TestSim::bytePacingKeepsTheLinkRate()
{
    SimBoxConfig config = fastConfig();
    config.speed = 0;
    config.bytePacing = true;
    config.initialMode = 0;
    SimBox box(config);
    qint64 bytes = 0;
    QElapsedTimer clock;
    QVERIFY(box.open());
    clock.start();
    // The clock already runs when the port is opened, so bytes the box sends during the opening
    // are covered by the time measured.
    ProgramSide program(box.portName());
    QTRY_VERIFY(program.raw.size() >= 3000);
    // The count is taken before the clock is read, so time passing in between can only loosen the
    // limit. At 11.52 bytes per ms and 512 bytes of allowance, 3000 bytes are acceptable after
    // about 216 ms at the earliest.
    bytes = program.raw.size();
    QVERIFY2(bytes <= qint64(double(clock.elapsed()) * SimBox::LinkBytesPerMs) + 512,
             qPrintable(QString("%1 bytes in %2 ms").arg(bytes).arg(clock.elapsed())));
    for (const QByteArray &f : program.frames)
        QCOMPARE(quint8(f[0]), quint8(Header1));
}

namespace {
// A loader that answers every chunk with its complement and is finished
// once it has seen 0x04.
class EchoLoader : public BoxLoader
{
public:
    // The box has to send this byte on entry, which tells the test that the loader has the line.
    QByteArray start() override { return QByteArray(1, 0x16); }
    QByteArray receive(const QByteArray &bytes) override
    {
        QByteArray out;
        // Complementing makes the answer differ from a plain echo: 01 02 comes back as FE FD. Once
        // 0x04 has been seen, done stays true whatever follows, and that byte is answered as well.
        for (char c : bytes) {
            out.append(char(~c));
            done = done || c == 0x04;
        }
        return out;
    }
    bool finished() const override { return done; }
    // A fixed text by which the test can tell that the box asked the loader for its result and
    // kept it after leaving.
    QByteArray result() const override { return "kept"; }
    bool done = false;
};
}

void TestSim::loaderTakesTheLineAfterBoot()
{
    SimBoxConfig config = fastConfig();
    config.heartbeatMs = 50;
    SimBox box(config);
    box.setLoaderFactory([] { return std::make_unique<EchoLoader>(); });
    QVERIFY(box.open());
    ProgramSide program(box.portName());
    // Both spies are set up before the boot command goes out, so neither signal can be missed.
    QSignalSpy entered(&box, &SimBox::loaderEntered);
    QSignalSpy left(&box, &SimBox::loaderLeft);
    program.send(Comm::bootFrame());
    QTRY_COMPARE(entered.size(), 1);
    QVERIFY(box.inLoader());
    // Waiting for the loader's opening byte before the reset keeps it out of the comparison below,
    // where raw must hold the two answer bytes and nothing else.
    QTRY_VERIFY(program.raw.endsWith(char(0x16)));
    program.reset();
    program.send(QByteArray::fromHex("0102"));
    QTRY_COMPARE(program.raw, QByteArray::fromHex("FEFD"));
    QCOMPARE(program.frames.size(), 0); // no heartbeats while the loader talks
    // Makes the loader report itself finished, upon which the box leaves it and takes the line
    // back.
    program.send(QByteArray::fromHex("04"));
    QTRY_COMPARE(left.size(), 1);
    QVERIFY(!box.inLoader());
    QCOMPARE(box.lastLoaderResult(), QByteArray("kept"));
    QTRY_VERIFY(!program.framesOfType(SimBox::HeartbeatType).isEmpty()); // back to normal
}

// The fitted loader speaks only after its restart, repeats its offer until
// the program answers, and gives up after a long silence.
void TestSim::loaderPlugOffersThenGivesUp()
{
    // The loader is driven directly, without a box. The times are passed to poll() as numbers, so
    // the long silence takes no real time.
    const std::unique_ptr<BoxLoader> loader = LoaderPlug::factory()();
    QCOMPARE(loader->start(), QByteArray());
    // One millisecond early there must be no offer, and exactly at the limit there must be one.
    // The call ten milliseconds later shows that an offer is not repeated on each poll.
    QCOMPARE(loader->poll(LoaderPlug::FirstOfferMs - 1), QByteArray());
    QCOMPARE(loader->poll(LoaderPlug::FirstOfferMs), QByteArray(1, 0x16));
    QCOMPARE(loader->poll(LoaderPlug::FirstOfferMs + 10), QByteArray());
    QCOMPARE(loader->poll(LoaderPlug::FirstOfferMs + LoaderPlug::OfferRepeatMs), QByteArray(1, 0x16));
    QVERIFY(!loader->finished());
    // 0xE9 is the complement of the offered 0x16, the program's answer to the offer.
    QVERIFY(loader->receive(QByteArray(1, char(0xE9))).startsWith("~$")); // the text message
    // Another offer would be due by now if the program had not answered, so an empty result shows
    // that the answer stopped the repeats.
    QCOMPARE(loader->poll(LoaderPlug::FirstOfferMs + 3 * LoaderPlug::OfferRepeatMs), QByteArray());
    QVERIFY(!loader->finished());
    // The extra ten repeat intervals put this time well past the limit, even when the silence is
    // counted from the last exchange and not from the start.
    QCOMPARE(loader->poll(LoaderPlug::GiveUpMs + 10 * LoaderPlug::OfferRepeatMs), QByteArray());
    QVERIFY(loader->finished());
    QCOMPARE(loader->result(), QByteArray());
}

// Every message of an MDB cycle: equal data and mode bytes, a controller
// command with the mode bit on its first byte only, a peripheral answer with
// it on its last byte only, and a good checksum but for the two bad ones the
// cycle means to have.
void TestSim::mdbChecksumsAndModeBits()
{
    MdbScenario scenario;
    const QList<BusMessage> cycle = scenario.cycle(1);
    int bad = 0;
    for (const BusMessage &m : cycle) {
        // A payload holds a mode byte for each data byte, so its size must be even before it is
        // split into the two halves compared below.
        QCOMPARE(m.payload.size() % 2, 0);
        const QByteArray data = MdbSim::dataBytes(m.payload);
        const QByteArray modes = MdbSim::modeBytes(m.payload);
        QVERIFY(!data.isEmpty());
        // A gap of at least one tick keeps neighbouring messages apart, and a duration of at least
        // one gives each message an end after its start.
        QVERIFY(m.duration >= 1 && m.gap >= 1);
        for (int i = 0; i < modes.size(); ++i) {
            // A controller message of one byte is an ACK, RET or NAK and has no mode bit, hence
            // the size test. A peripheral's lone ACK does carry it, because its first byte is also
            // its last.
            const bool expected = m.direction == BusMessage::Master ? (i == 0 && data.size() > 1)
                                                                     : i == modes.size() - 1;
            QCOMPARE(bool(modes[i]), expected);
        }
        if (data.size() > 1 && !checksumHolds(data))
            ++bad;
    }
    QCOMPARE(bad, 2);
}

void TestSim::mdbLengths_data()
{
    // Lengths include the checksum but not the command's mode bytes. COIN TYPE, for instance, is
    // one command byte, four data bytes and the checksum, which makes 6.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("commandLength");
    QTest::addColumn<int>("replyLength"); // data bytes with checksum; 1 for a lone ACK
    QTest::newRow("coin RESET") << QByteArray::fromHex("08") << 2 << 1;
    QTest::newRow("coin SETUP") << QByteArray::fromHex("09") << 2 << 24;
    QTest::newRow("coin TUBE STATUS") << QByteArray::fromHex("0A") << 2 << 19;
    QTest::newRow("coin COIN TYPE") << QByteArray::fromHex("0C") << 6 << 1;
    QTest::newRow("coin DISPENSE") << QByteArray::fromHex("0D") << 3 << 1;
    QTest::newRow("coin EXPANSION IDENTIFICATION") << QByteArray::fromHex("0F00") << 3 << 34;
    QTest::newRow("coin FEATURE ENABLE") << QByteArray::fromHex("0F01") << 7 << 1;
    QTest::newRow("coin DIAGNOSTIC STATUS") << QByteArray::fromHex("0F05") << 3 << 5;
    QTest::newRow("bill SETUP") << QByteArray::fromHex("31") << 2 << 28;
    QTest::newRow("bill SECURITY") << QByteArray::fromHex("32") << 4 << 1;
    QTest::newRow("bill BILL TYPE") << QByteArray::fromHex("34") << 6 << 1;
    QTest::newRow("bill ESCROW") << QByteArray::fromHex("35") << 3 << 1;
    QTest::newRow("bill STACKER") << QByteArray::fromHex("36") << 2 << 3;
    QTest::newRow("reader SETUP config") << QByteArray::fromHex("1100") << 7 << 1;
    QTest::newRow("reader SETUP prices") << QByteArray::fromHex("1101") << 7 << 1;
    QTest::newRow("reader VEND REQUEST") << QByteArray::fromHex("1300") << 7 << 1;
    QTest::newRow("reader VEND SUCCESS") << QByteArray::fromHex("1302") << 5 << 1;
    QTest::newRow("reader SESSION COMPLETE") << QByteArray::fromHex("1304") << 3 << 1;
    QTest::newRow("reader EXPANSION request ID") << QByteArray::fromHex("1700") << 32 << 1;
    QTest::newRow("reader EXPANSION optional features") << QByteArray::fromHex("1704") << 7 << 1;
    // The lookup finds the first RESET to this address, and that one stays unanswered. The
    // answered repeat is checked in mdbEveryDecodingPerCycle().
    QTest::newRow("second reader RESET") << QByteArray::fromHex("60") << 2 << 0;
    QTest::newRow("bill EXPANSION level 1 identification") << QByteArray::fromHex("3700") << 3 << 30;
    // The answer is four bytes longer than the one for level 1 above, which is the room the option
    // bits take.
    QTest::newRow("bill EXPANSION identification with option bits") << QByteArray::fromHex("3702") << 3 << 34;
    QTest::newRow("bill EXPANSION FEATURE ENABLE") << QByteArray::fromHex("3701") << 7 << 1;
    QTest::newRow("second reader SETUP config") << QByteArray::fromHex("6100") << 7 << 1;
    QTest::newRow("second reader SETUP prices") << QByteArray::fromHex("6101") << 7 << 1;
    QTest::newRow("second reader POLL") << QByteArray::fromHex("62") << 2 << 2;
    QTest::newRow("second reader VEND REQUEST") << QByteArray::fromHex("6300") << 7 << 1;
    QTest::newRow("second reader EXPANSION request ID") << QByteArray::fromHex("6700") << 32 << 1;
}

void TestSim::mdbLengths()
{
    QFETCH(QByteArray, command);
    QFETCH(int, commandLength);
    QFETCH(int, replyLength);
    const QList<BusMessage> cycle = MdbScenario().cycle(1);
    // Takes the first message that starts with the command, so each row describes the first
    // occurrence in the cycle.
    const int at = findMessage(cycle, BusMessage::Master, command);
    QVERIFY(at >= 0);
    const QByteArray data = MdbSim::dataBytes(cycle[at].payload);
    QCOMPARE(data.size(), commandLength);
    QVERIFY(checksumHolds(data));
    if (replyLength == 0) {
        // No reply means the controller speaks next, or the cycle ends there.
        QVERIFY(at + 1 >= cycle.size() || cycle[at + 1].direction == BusMessage::Master);
        return;
    }
    QCOMPARE(cycle[at + 1].direction, quint8(BusMessage::Slave));
    const QByteArray reply = MdbSim::dataBytes(cycle[at + 1].payload);
    QCOMPARE(reply.size(), replyLength);
    // A lone ACK is the single byte 00 without a checksum, so it is compared directly; longer
    // replies must have a checksum that holds.
    if (replyLength == 1)
        QCOMPARE(reply, QByteArray(1, 0));
    else
        QVERIFY(checksumHolds(reply));
}

// The poll answers that carry the reader's and the validator's decodings,
// the acknowledgements and a late reply: all in every cycle.
void TestSim::mdbEveryDecodingPerCycle()
{
    // Cycle 0 and two later ones are checked, so the decodings must not depend on the start-up
    // cycle.
    for (int number : {0, 1, 5}) {
        const QList<BusMessage> cycle = MdbScenario().cycle(number);
        QSet<QByteArray> answersToCardPoll;
        QSet<QByteArray> answersToBillPoll;
        QSet<quint8> controllerBytes;
        bool late = false;
        for (int i = 1; i < cycle.size(); ++i) {
            const QByteArray data = MdbSim::dataBytes(cycle[i].payload);
            // The message just before tells which poll an answer belongs to. It is compared with
            // its checksum, so 1212 is the reader's POLL and 3333 the validator's.
            const QByteArray before = MdbSim::dataBytes(cycle[i - 1].payload);
            if (cycle[i].direction == BusMessage::Slave && data.size() > 1 && before == QByteArray::fromHex("1212"))
                answersToCardPoll.insert(data.left(1));
            if (cycle[i].direction == BusMessage::Slave && data.size() > 1 && before == QByteArray::fromHex("3333"))
                answersToBillPoll.insert(data.left(1));
            // Controller messages of a single byte are its acknowledgements, collected here to be
            // compared as a set.
            if (cycle[i].direction == BusMessage::Master && data.size() == 1)
                controllerBytes.insert(quint8(data[0]));
            // A gap of more than 5 ticks before a peripheral's answer counts as late; one such
            // answer in the cycle is enough.
            late = late || (cycle[i].direction == BusMessage::Slave && cycle[i].gap > 5);
        }
        // In MDB these reader answers are just reset, configuration, begin session, vend approved,
        // vend denied, end session and peripheral ID.
        for (const char *code : {"00", "01", "03", "05", "06", "07", "09"})
            QVERIFY2(answersToCardPoll.contains(QByteArray::fromHex(code)), code);
        // With the top bit set, bits 4 to 6 give the routing and the low four bits the bill type:
        // 90 is type 0 in escrow and 80 the same type stacked, 91 is type 1 in escrow and A1 that
        // type returned.
        for (const char *code : {"06", "80", "90", "91", "A1", "03"})
            QVERIFY2(answersToBillPoll.contains(QByteArray::fromHex(code)), code);
        // Exactly ACK, NAK (FF) and RET (AA), and no other single byte. The parentheses around the
        // set keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(controllerBytes, (QSet<quint8> {0x00, 0xAA, 0xFF}));
        QVERIFY(late);
        for (const char *cmd : {"0808", "0B0B", "3030", "3131", "3333", "3636", "1010", "1212", "6060", "1301",
                                "0D12", "3700", "3702", "3701", "6262", "6302", "6304"})
            QVERIFY2(findMessage(cycle, BusMessage::Master, QByteArray::fromHex(cmd)) >= 0, cmd);
        // The sets must be equal, so an unexpected activity fails as well as a lacking one. Status
        // 2 is the changer's payout busy and status 11, 0x0B, its just reset.
        QCOMPARE(coinPollActivities(cycle), (QSet<QString> {"tubes", "cash box", "rejected", "slugs", "manual",
                                                            "status 2", "status 11"}));
        // The second reader gives the same kinds of answer as the first except 06, vend denied.
        QCOMPARE(answersTo(cycle, QByteArray::fromHex("6262")),
                 (QSet<QByteArray> {QByteArray::fromHex("00"), QByteArray::fromHex("01"), QByteArray::fromHex("03"),
                                    QByteArray::fromHex("05"), QByteArray::fromHex("07"), QByteArray::fromHex("09")}));
        const int reset = findMessage(cycle, BusMessage::Master, QByteArray::fromHex("6060"));
        const int again = findMessage(cycle, BusMessage::Master, QByteArray::fromHex("6060"), reset + 1);
        QVERIFY(again > reset);
        QCOMPARE(MdbSim::dataBytes(cycle[again + 1].payload), QByteArray(1, 0)); // the second RESET is answered
    }
}

// A whole cycle through the MDB monitor: every decoding shows up, nothing is
// an unknown command or a length error, and only the meant faults are red.
void TestSim::mdbCycleThroughTheMonitor()
{
    MdbScenario scenario;
    FakeHost host;
    MDB mdb(&host);
    quint32 cursor = 0;
    // The length of one cycle tells how often to call next(), which hands out the messages one at
    // a time.
    const int count = int(scenario.cycle(0).size());
    for (int i = 0; i < count; ++i) {
        const BusMessage m = scenario.next();
        // The gap is the idle time before a message and the duration its own length. With the
        // cursor at 10, a gap of 3 and a duration of 2, the message runs from 13 to 15.
        const quint32 start = cursor + m.gap;
        cursor = start + m.duration;
        mdb.packageProcess(busData(start, cursor, m.direction, 0, m.payload));
    }
    const QString all = host.lines.join("\n");
    // The monitor has to write one line for each message, so none may be swallowed or split.
    QCOMPARE(int(host.lines.size()), count);
    // The search minds upper and lower case, so the wanted reading "Payment Media ID: Unknown"
    // does not trip it. "Unknown Subcommand" therefore needs its own check.
    QVERIFY(!all.contains("unknow"));
    QVERIFY(!all.contains("Length error"));
    QVERIFY(!all.contains("Unknown Subcommand"));
    // Matches the two messages with a bad checksum that mdbChecksumsAndModeBits() counts in a
    // cycle.
    QCOMPARE(int(all.count("FCC err")), 2);
    const char *const readings[] = {
        "RESET", "SETUP", "TUBE STATUS", "POLL", "JUST RESET", "DISPENSE", "COIN TYPE",
        "Changer setup information", "Changer tube status", "EXPANSION / IDENTIFICATION",
        "VMC Command Code Sub-Command Changer Response Data (EXPANSION)", "EXPANSION / FEATURE ENABLE",
        "Alternative Payout method", "EXPANSION / SEND DIAGNOSTIC STATUS", "OK - Fully operational",
        "New Inventory Information Available", "Bill Validator Setup Information", "POLL Status",
        "Validator Reset", "Validator Disabled", "ESCROW POSITION", "BILL STACKED", "BILL RETURNED",
        "Attempts While Disabled: 1", "Validator Busy", "SECURITY", "BILL TYPE", "Action: Stack the bill",
        "Action: Return bill in escrow position", "STACKER Status", "Setup Config Data", "Setup Max/Min Prices",
        "Vend Request", "Item Number: Undefined / Not Implemented", "VEND CANCEL", "Vend Success",
        "SESSION COMPLETE", "Expansion Request ID", "Expansion Optional Feature Bit Enable",
        "Reader Config Data", "Just Reset", "Begin Session", "Payment Media ID: Unknown", "Vend Approved",
        "VEND DENIED", "END SESSION", "Peripheral ID", "VMC ACK", "VMC RET", "VMC NAK", "Peripheral ACK",
        // The coin changer's POLL activities and DISPENSE, with coin values.
        "Changer POLL Status", "Coin Deposited - Routing: TUBES, Coin Type: 2, Coin Value: 0.20",
        "Coin Deposited - Routing: CASH BOX, Coin Type: 3, Coin Value: 0.50", "Routing: REJECTED",
        "Slugs Since Last Activity: 1", "Coins Dispensed Manually - Count: 1, Coin Type: 2", "Changer Payout Busy",
        "DISPENSE<br>&nbsp;&nbsp;&nbsp;&nbsp;Count: 1, Coin Type: 2, Coin Value: 0.20",
        // The bill validator's STACKER and EXPANSION.
        "STACKER</span>", "EXPANSION / LEVEL 1 IDENTIFICATION", "EXPANSION / IDENTIFICATION WITH OPTION BITS",
        "Bill Validator Identification", "Model #/Tuning Revision [VALIDATOR 2 ]",
        "File Transport Layer (FTL) supported", "No features enabled."};
    for (const char *reading : readings)
        QVERIFY2(all.contains(QLatin1String(reading)), reading);
    QVERIFY(all.contains("color: magenta;")); // the second reader's RESET
    // The second reader's session, decoded as the first reader's.
    QString second;
    // The second reader's lines are told apart by their colour. Searching them separately matters,
    // since the first reader's lines would otherwise supply the same readings.
    for (const QString &l : host.lines) {
        if (l.contains("color: magenta;"))
            second += l;
    }
    for (const char *reading : {"Setup Config Data", "Reader Config Data", "Setup Max/Min Prices",
                                "Expansion Request ID", "Peripheral ID", "Begin Session", "Vend Request",
                                "Vend Approved", "Vend Success", "SESSION COMPLETE", "END SESSION", "Just Reset"})
        QVERIFY2(second.contains(QLatin1String(reading)), reading);
    for (const char *colour : {"green", "blue", "brown", "red"})
        QVERIFY2(all.contains(QString("color: %1;").arg(colour)), colour);
}

// The idle machine starts its devices once, then only polls them.
void TestSim::mdbIdleMachine()
{
    MdbScenario scenario(MdbScenario::Idle);
    // The changer's SETUP with its checksum stands for the start-up; it must be in cycle 0 and is
    // ruled out in cycle 1 by the list of polls below.
    QVERIFY(findMessage(scenario.cycle(0), BusMessage::Master, QByteArray::fromHex("0909")) >= 0);
    const QList<BusMessage> later = scenario.cycle(1);
    QVERIFY(!later.isEmpty());
    for (const BusMessage &m : later) {
        const QByteArray data = MdbSim::dataBytes(m.payload);
        if (m.direction == BusMessage::Slave)
            QCOMPARE(data, QByteArray(1, 0)); // a peripheral ACK
        else
            QVERIFY2(QList<QByteArray>({"\x0B\x0B", "\x33\x33", "\x12\x12"}).contains(data), data.toHex().constData());
    }
}

void TestSim::iebusMessages()
{
    IebusScenario scenario;
    const QList<BusMessage> cycle = scenario.cycle(3);
    QSet<int> dataBytes;
    bool broadcast = false, individual = false, remote = false, amount = false, button = false;
    for (const BusMessage &m : cycle) {
        const QByteArray msg = m.payload.mid(2); // the monitor skips two leading bytes
        // Nine is the shortest message that can be read here: the kind in byte 0, master address
        // in 1 and 2, slave address in 3 and 4, the byte collected below at 7, and a checksum
        // behind it.
        QVERIFY(msg.size() >= 9);
        QCOMPARE(MdbSim::checksum(msg.left(msg.size() - 1)), quint8(msg.back()));
        // Addresses are sent high byte first, so 08 00 gives 0x800. That address has to be on one
        // side of each message, and the direction is 0 exactly when it is the master.
        const int master = (quint8(msg[1]) << 8) | quint8(msg[2]);
        const int slave = (quint8(msg[3]) << 8) | quint8(msg[4]);
        QCOMPARE(int(m.direction), master == 0x800 ? 0 : 1);
        const int other = master == 0x800 ? slave : master;
        QVERIFY(master == 0x800 || slave == 0x800);
        remote = remote || other == 0x901;
        amount = amount || other == 0x932;
        // Any of the 64 addresses from 0x880 to 0x8BF counts as a button, unlike the two single
        // addresses above.
        button = button || (other >= 0x880 && other <= 0x8BF);
        (msg[0] == 0 ? broadcast : individual) = true;
        dataBytes.insert(quint8(msg[7]));
    }
    QVERIFY(broadcast && individual && remote && amount && button);
    for (int b : {0x01, 0x10, 0x50, 0xC8, 0xC9, 0xCB, 0x81, 0xC0, 0xC1})
        QVERIFY2(dataBytes.contains(b), qPrintable(QString::number(b, 16)));
}

void TestSim::vtsSyncMarks()
{
    VtsScenario scenario;
    const QList<BusMessage> cycle = scenario.cycle(0);
    int syncs = 0;
    for (int i = 0; i < cycle.size(); ++i) {
        if (cycle[i].direction != BusMessage::SyncMark)
            continue;
        // A mark carries no bytes of its own and announces a controller message, so it must not be
        // the last entry of the cycle or stand before an answer.
        ++syncs;
        QVERIFY(cycle[i].payload.isEmpty());
        QVERIFY(i + 1 < cycle.size());
        QCOMPARE(cycle[i + 1].direction, quint8(BusMessage::Master));
    }
    QVERIFY(syncs >= 2);
}

namespace {
// Plays one cycle into a monitor, laying the messages end to end on a tick line that starts at 0.
// It is a template because all it needs from a monitor is packageProcess(); the mode written into
// the frames comes from the scenario.
template <typename Monitor>
void runCycle(BusScenario &scenario, Monitor &monitor, int number = 0)
{
    quint32 cursor = 0;
    const QList<BusMessage> cycle = scenario.cycle(number);
    for (const BusMessage &m : cycle) {
        const quint32 start = cursor + m.gap;
        cursor = start + m.duration;
        monitor.packageProcess(busData(start, cursor, m.direction, scenario.mode(), m.payload));
    }
}
}

// An ieBus cycle: every checksum holds (no red line) and every reading of the
// monitor's two tables appears.
void TestSim::iebusCycleThroughTheMonitor()
{
    FakeHost host;
    Iebus monitor(nullptr, &host);
    IebusScenario scenario;
    runCycle(scenario, monitor);
    QCOMPARE(int(host.lines.size()), int(scenario.cycle(0).size()));
    const QString all = host.lines.join("\n");
    QVERIFY(!all.contains("color: red;"));
    for (const char *reading : {"Serial number registration started", "Serial number registration canceled",
                                "LED simultaneous ON/OFF indication", "Display request control",
                                "Batch display request control", "Hot and cold batch display control",
                                "Serial number registration requirement", "Segment display data setting"})
        QVERIFY2(all.contains(QLatin1String(reading)), reading);
    QVERIFY(all.contains("broadcast") && all.contains("individual"));
    QVERIFY(all.contains("color: black;") && all.contains("color: green;"));
}

void TestSim::vtsCycleThroughTheMonitor()
{
    VTS monitor;
    QStringList lines;
    // This monitor announces its result by a signal. The text is rendered inside the handler,
    // because translation belongs to the monitor and may be replaced by the next message.
    connect(&monitor, &VTS::showTranslation, this, [&] { lines << RecordText::html(monitor.translation); });
    VtsScenario scenario;
    runCycle(scenario, monitor);
    QCOMPARE(lines.size(), 8); // four exchanges, the sync marks show nothing
    // Lines come in pairs, so the even ones are the first of each exchange, and these must show
    // the byte 55 highlighted.
    for (int i = 0; i < lines.size(); i += 2)
        QVERIFY(lines[i].contains("background-color:#297EA3;'>55</span>"));
}

void TestSim::rawCyclesThroughTheMonitor_data()
{
    QTest::addColumn<int>("mode");
    for (int mode : {1, 3, 5, 6, 7, 8})
        QTest::newRow(qPrintable(SimModes::name(mode))) << mode;
}

void TestSim::rawCyclesThroughTheMonitor()
{
    QFETCH(int, mode);
    FakeHost host;
    // The scenario is made by the same mode table that names the rows, so its frames carry the
    // mode under test.
    const std::unique_ptr<BusScenario> scenario = SimModes::makeScenario(mode, 1);
    const int count = int(scenario->cycle(0).size());
    // Mode 1 has its own monitor; the other modes listed share the RS232 one.
    if (mode == 1) {
        VSI monitor(&host);
        runCycle(*scenario, monitor);
    } else {
        RS232 monitor(&host);
        runCycle(*scenario, monitor);
    }
    QCOMPARE(int(host.lines.size()), count);
    const QString all = host.lines.join("\n");
    // Either colour will do, as these buses differ in which side speaks.
    QVERIFY(all.contains("color: blue;") || all.contains("color: green;"));
}

// The guiless main provides an event loop, which the timers, serial ports and signals here need,
// without requiring a display. The moc file is included below it because the test class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
