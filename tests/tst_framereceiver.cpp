#include "link/adapterframe.h"
#include "link/framereceiver.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace AdapterFrame;

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QByteArray heartbeat = hex("A5 5A 00 08 05 0D 0D 0A");
const QByteArray version = build(TypeVersion, QByteArray("\x05SIM_1", 6));
const QByteArray busFrame = busData(100, 110, 0, 0, hex("0B 01 0B 00"));

QList<QByteArray> frames(std::initializer_list<QByteArray> list)
{
    return QList<QByteArray>(list);
}

// When a frame claiming claim bytes, present of which came with its header,
// is given up: the missing bytes' time at 115200 bit/s with 10 bits a byte,
// rounded up to whole milliseconds, plus the margin of 100 ms.
int giveUpMs(int claim, int present)
{
    return int(std::ceil((claim - present) * 10 * 1000.0 / 115200)) + 100;
}

// A receiver on a clock that the test moves.
struct TimedReceiver
{
    TimedReceiver() { rx.setClock([this] { return now; }); }
    FrameReceiver rx;
    qint64 now = 0;
};

// The frame with its check byte flipped.
QByteArray badCheck(QByteArray frame)
{
    frame[frame.size() - 3] = char(frame[frame.size() - 3] ^ 0xFF);
    return frame;
}

// The frame with its length field set to claim bytes.
QByteArray claiming(QByteArray frame, int claim)
{
    frame[2] = char(claim >> 8);
    frame[3] = char(claim);
    return frame;
}

// A frame whose length line noise raised by raise, and the good raw-bus
// frames behind it that fill what it claims. The first payload byte of the
// frame in which the claim ends is chosen so that the claimed frame's check
// byte matches: only its trailer tells it from a good frame.
struct RaisedLength
{
    QByteArray stream;
    QList<QByteArray> good; // the frames behind the raised length
};

RaisedLength raisedLength(int raise)
{
    const QByteArray first = busData(1, 2, 0, 0, hex("0B 01 0B 00"));
    const int claim = int(first.size()) + raise;
    for (int value = 0; value < 256; ++value) {
        RaisedLength r;
        r.stream = claiming(first, claim);
        for (quint32 i = 0; r.stream.size() < claim + 100; ++i) {
            QByteArray payload(20, char(0x30 + i % 10));
            const bool endsInside = r.stream.size() + 38 > claim - 3;
            if (endsInside && r.stream.size() <= claim - 3)
                payload[0] = char(value);
            r.good << busData(10 * i, 10 * i + 5, quint8(i & 1), 3, payload);
            r.stream += r.good.last();
        }
        if (xorCheck(r.stream, 2, claim - 4) == quint8(r.stream[claim - 3]))
            return r;
    }
    return {};
}
}

class TestFrameReceiver : public QObject
{
    Q_OBJECT
private slots:
    void stream_data();
    void stream();
    void splitAtEveryOffset();
    void stalledLengthGivenUpAfterTheBound_data();
    void stalledLengthGivenUpAfterTheBound();
    void frameHoldingAFrameSplitAtEveryOffset();
    void slowFrameWithinTheBound_data();
    void slowFrameWithinTheBound();
    void stalledLengthGivenUpByWatchdog();
    void largeChunkOfManyFrames();
    void framesInPlaceLastUntilTheNextParse();
    void raisedLengthWithAMatchingCheckByte_data();
    void raisedLengthWithAMatchingCheckByte();
    void raisedLengthsLoseNoGoodFrame();
    void eventsAndCounters_data();
    void eventsAndCounters();
};

void TestFrameReceiver::stream_data()
{
    // Chunks in, and for each chunk the frames that must come out of that very run.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QList<QByteArray>>>("expected");

    QTest::newRow("smallest frame") << frames({heartbeat}) << QList<QList<QByteArray>>{{heartbeat}};
    QTest::newRow("two frames in one chunk")
        << frames({heartbeat + busFrame}) << QList<QList<QByteArray>>{{heartbeat, busFrame}};
    QTest::newRow("noise before a frame is skipped in the same run")
        << frames({hex("00 11 22") + busFrame}) << QList<QList<QByteArray>>{{busFrame}};
    QTest::newRow("noise between frames")
        << frames({heartbeat + hex("FF 5A 0D 0A") + version})
        << QList<QList<QByteArray>>{{heartbeat, version}};
    QTest::newRow("stray A5 before a header")
        << frames({hex("A5") + busFrame}) << QList<QList<QByteArray>>{{busFrame}};
    QTest::newRow("A5 A5 5A keeps the second header")
        << frames({hex("A5 A5 5A") + busFrame.mid(2)}) << QList<QList<QByteArray>>{{busFrame}};
    QTest::newRow("lone A5 at the end waits for its partner")
        << frames({heartbeat + hex("A5"), busFrame.mid(1)})
        << QList<QList<QByteArray>>{{heartbeat}, {busFrame}};
    QTest::newRow("bad check byte costs only that frame")
        << frames({badCheck(busFrame) + heartbeat}) << QList<QList<QByteArray>>{{heartbeat}};
    QTest::newRow("bad check byte hiding a good frame inside")
        << frames({hex("A5 5A 00 10 02") + heartbeat + hex("00 00 00")})
        << QList<QList<QByteArray>>{{heartbeat}};
    QTest::newRow("length below 8")
        << frames({hex("A5 5A 00 05") + heartbeat}) << QList<QList<QByteArray>>{{heartbeat}};
    QTest::newRow("header split from its length")
        << frames({hex("A5 5A"), busFrame.mid(2)}) << QList<QList<QByteArray>>{{}, {busFrame}};
    QTest::newRow("bad trailer costs only that frame")
        << frames({hex("A5 5A 00 08 05 0D 00 00") + heartbeat}) << QList<QList<QByteArray>>{{heartbeat}};
    QTest::newRow("half a trailer is a bad one")
        << frames({hex("A5 5A 00 08 05 0D 0D 00") + hex("A5 5A 00 08 05 0D 0A 0A") + heartbeat})
        << QList<QList<QByteArray>>{{heartbeat}};
}

void TestFrameReceiver::stream()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QList<QByteArray>>, expected);
    TimedReceiver t;
    FrameReceiver &rx = t.rx;
    for (int i = 0; i < chunks.size(); ++i)
        QCOMPARE(rx.feed(chunks[i]), expected.value(i));
}

void TestFrameReceiver::splitAtEveryOffset()
{
    const QByteArray stream = hex("00") + busFrame + heartbeat;
    for (int cut = 0; cut <= stream.size(); ++cut) {
        FrameReceiver rx;
        QList<QByteArray> got = rx.feed(stream.left(cut));
        got += rx.feed(stream.mid(cut));
        QCOMPARE(got, frames({busFrame, heartbeat}));
        QVERIFY(rx.rxBuffer.isEmpty());
        QCOMPARE(rx.rxState, int(FrameReceiver::Hunting));
    }
}

void TestFrameReceiver::stalledLengthGivenUpAfterTheBound_data()
{
    // Chunks at the given times; a corrupted length claims more than ever
    // comes. The good frames behind it come out at giveUpAt, none lost.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<int>("giveUpAt");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray claims65k = hex("A5 5A FF F0 02 00 00");
    QTest::newRow("claims 65 kB, good frames in the same chunk")
        << frames({claims65k + busFrame + heartbeat}) << QList<int>{0}
        << giveUpMs(0xFFF0, int(claims65k.size() + busFrame.size() + heartbeat.size()))
        << frames({busFrame, heartbeat});
    QTest::newRow("claims 1 kB, good frames later: timed from the header's chunk")
        << frames({hex("A5 5A 04 00 02"), busFrame, heartbeat}) << QList<int>{0, 30, 60}
        << giveUpMs(0x0400, 5) << frames({busFrame, heartbeat});
    QTest::newRow("header split from its length")
        << frames({hex("A5 5A"), hex("04 00") + busFrame}) << QList<int>{0, 20} << giveUpMs(0x0400, 2)
        << frames({busFrame});
    QTest::newRow("header cut short right before a frame: its length reads 0x00A5")
        << frames({hex("A5 5A 00") + heartbeat}) << QList<int>{0} << giveUpMs(0x00A5, 11)
        << frames({heartbeat});
    const QByteArray claims1k = hex("A5 5A 04 00 02 00");
    QTest::newRow("two corrupted lengths in a row")
        << frames({claims1k + claims1k + heartbeat}) << QList<int>{0}
        << qMax(giveUpMs(0x0400, 20), giveUpMs(0x0400, 14)) << frames({heartbeat});
}

void TestFrameReceiver::stalledLengthGivenUpAfterTheBound()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, times);
    QFETCH(int, giveUpAt);
    QFETCH(QList<QByteArray>, expected);
    TimedReceiver t;
    for (int i = 0; i < chunks.size(); ++i) {
        t.now = times[i];
        QCOMPARE(t.rx.feed(chunks[i]), QList<QByteArray>());
    }
    t.now = giveUpAt - 1;
    QCOMPARE(t.rx.giveUpOverdue(), QList<QByteArray>());
    QCOMPARE(t.rx.stallDeadlineIn(), 1);
    t.now = giveUpAt;
    QCOMPARE(t.rx.stallDeadlineIn(), 0);
    QCOMPARE(t.rx.giveUpOverdue(), expected);
    QVERIFY(t.rx.rxBuffer.isEmpty());
    QCOMPARE(t.rx.stallDeadlineIn(), -1);
}

// Raw buses carry any bytes: a genuine frame may hold a whole good frame (here
// an upgrade request) in its payload. However it is split over two reads, the
// outer frame comes out whole and the inner one never on its own.
void TestFrameReceiver::frameHoldingAFrameSplitAtEveryOffset()
{
    const QByteArray inner = build(TypeUpgradeRequest);
    const QByteArray outer = busData(7, 9, 1, 3, hex("01 02") + inner + hex("03"));
    const QByteArray stream = hex("00") + outer + heartbeat;
    for (int cut = 0; cut <= stream.size(); ++cut) {
        TimedReceiver t;
        QList<QByteArray> got = t.rx.feed(stream.left(cut));
        t.now = 5; // the rest follows a moment later, well within the bound
        got += t.rx.feed(stream.mid(cut));
        QCOMPARE(got, frames({outer, heartbeat}));
        QVERIFY(t.rx.rxBuffer.isEmpty());
    }
}

void TestFrameReceiver::slowFrameWithinTheBound_data()
{
    QTest::addColumn<int>("lastPieceLate"); // ms after the bound that the last piece comes
    QTest::addColumn<bool>("delivered");
    QTest::newRow("last piece just within the bound") << -1 << true;
    QTest::newRow("last piece after the bound") << 0 << false;
}

// A long frame trickles in slower than the link could carry it; it is waited
// for until its bound, counted from its header's arrival.
void TestFrameReceiver::slowFrameWithinTheBound()
{
    QFETCH(int, lastPieceLate);
    QFETCH(bool, delivered);
    const QByteArray frame = busData(1, 2, 0, 3, QByteArray(982, '\x11'));
    QCOMPARE(frame.size(), 1000);
    const int bound = giveUpMs(1000, 100);
    TimedReceiver t;
    QCOMPARE(t.rx.feed(frame.left(100)), QList<QByteArray>());
    t.now = 60;
    QCOMPARE(t.rx.feed(frame.mid(100, 400)), QList<QByteArray>());
    t.now = 150;
    QCOMPARE(t.rx.feed(frame.mid(500, 499)), QList<QByteArray>());
    t.now = bound + lastPieceLate;
    QCOMPARE(t.rx.giveUpOverdue(), QList<QByteArray>());
    QCOMPARE(t.rx.feed(frame.right(1)), delivered ? frames({frame}) : QList<QByteArray>());
    QCOMPARE(t.rx.feed(heartbeat), frames({heartbeat}));
}

void TestFrameReceiver::stalledLengthGivenUpByWatchdog()
{
    TimedReceiver t;
    FrameReceiver &rx = t.rx;
    QCOMPARE(rx.feed(hex("A5 5A 01 00 02") + heartbeat.left(5)), QList<QByteArray>());
    QCOMPARE(rx.rxState, int(FrameReceiver::LengthKnown));
    // Silence: the watchdog gives up the stalled header; the partial frame
    // behind it is kept and completed by later data.
    QCOMPARE(rx.abandonPartial(), QList<QByteArray>());
    QCOMPARE(rx.feed(heartbeat.mid(5)), frames({heartbeat}));
    QCOMPARE(rx.abandonPartial(), QList<QByteArray>());
}

void TestFrameReceiver::largeChunkOfManyFrames()
{
    QByteArray stream;
    for (int i = 0; i < 5000; ++i)
        stream += busData(quint32(i), quint32(i + 1), quint8(i & 1), 0, hex("30 01 30 00"));
    FrameReceiver rx;
    const QList<QByteArray> got = rx.feed(stream);
    QCOMPARE(got.size(), 5000);
    QCOMPARE(readU32(got.last(), StartTickOffset), 4999u);
    QVERIFY(rx.rxBuffer.isEmpty());
}

// The frames handed out in place are whole while the bytes behind them move
// within the receiver, up to its next parse; the copies feed() makes outlive it.
void TestFrameReceiver::framesInPlaceLastUntilTheNextParse()
{
    const QList<QByteArray> sent = frames({busFrame, heartbeat, version, busData(7, 9, 1, 0, hex("00"))});
    const QByteArray stream = sent.join();
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // The frames that end within the first chunk come with it.
        QList<QByteArray> first;
        qsizetype end = 0;
        for (const QByteArray &frame : sent) {
            if ((end += frame.size()) <= cut)
                first.append(frame);
        }
        FrameReceiver rx;
        const QList<QByteArray> chunks = {stream.left(cut), stream.mid(cut)};
        QList<QList<QByteArray>> got;
        for (const QByteArray &chunk : chunks)
            got.append(FrameReceiver::copies(rx.feedInPlace(chunk)));
        QCOMPARE(got.first(), first);
        QCOMPARE(got.first() + got.last(), sent);
        QVERIFY(rx.rxBuffer.isEmpty());
    }
    FrameReceiver rx;
    const QList<QByteArray> kept = rx.feed(busFrame + heartbeat.left(3));
    QCOMPARE(rx.feed(heartbeat.mid(3) + version), frames({heartbeat, version}));
    QCOMPARE(kept, frames({busFrame}));
}

void TestFrameReceiver::raisedLengthWithAMatchingCheckByte_data()
{
    QTest::addColumn<int>("raise");
    QTest::newRow("by 0x100") << 0x100;
    QTest::newRow("by 0x400, the box's faulty length") << 0x400;
    QTest::newRow("by 0x2000") << 0x2000;
}

// Line noise raises a length, the traffic behind it fills the claim and the
// check byte happens to match: the trailer tells the claim from a frame, and
// every good frame inside it comes out.
void TestFrameReceiver::raisedLengthWithAMatchingCheckByte()
{
    QFETCH(int, raise);
    const RaisedLength r = raisedLength(raise);
    QVERIFY(!r.good.isEmpty());
    TimedReceiver t;
    QCOMPARE(t.rx.feed(r.stream), r.good);
    QVERIFY(t.rx.rxBuffer.isEmpty());
}

// Streams of MDB-like frames, one of whose lengths has a bit of its high byte
// flipped: whether the claim is filled before its deadline or not, no good
// frame is lost once the link has been quiet for long enough.
void TestFrameReceiver::raisedLengthsLoseNoGoodFrame()
{
    // Thousands of bad frames: their debug lines are not what is tested.
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QRandomGenerator random(7);
    qint64 lost = 0;
    for (int stream = 0; stream < 3000; ++stream) {
        QList<QByteArray> good;
        QByteArray bytes;
        const int count = 20 + int(random.bounded(200));
        const int raised = int(random.bounded(count / 2));
        for (int i = 0; i < count; ++i) {
            QByteArray payload;
            for (int n = 2 + int(random.bounded(7)); n > 0; --n)
                payload += char(random.bounded(256)) + QByteArray(1, char(random.bounded(2)));
            QByteArray frame = busData(random.generate(), random.generate(), quint8(i & 1), 0, payload);
            if (i == raised)
                frame[2] = char(frame[2] ^ (1 << random.bounded(8)));
            else
                good << frame;
            bytes += frame;
        }
        TimedReceiver t;
        QList<QByteArray> got = t.rx.feed(bytes);
        t.now = 100000;
        got += t.rx.giveUpOverdue();
        int next = 0;
        for (const QByteArray &frame : got)
            next += next < good.size() && frame == good[next];
        lost += good.size() - next;
    }
    qInstallMessageHandler(before);
    QCOMPARE(lost, 0);
}

void TestFrameReceiver::eventsAndCounters_data()
{
    // Chunks fed at time 0; then, at "quiet", the time moves on past every
    // deadline ("overdue") and the watchdog gives up what still waits ("abandon").
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("quiet");
    QTest::addColumn<QStringList>("events");
    // frames, bad check bytes, bad trailers, given up, their bytes, noise bytes
    QTest::addColumn<QList<qint64>>("counters");

    const QByteArray noTrailer = hex("A5 5A 00 08 05 0D 0D 00");
    QTest::newRow("noise, one run per hunt")
        << frames({hex("00 11 A5 22") + busFrame, hex("33"), hex("44") + heartbeat}) << ""
        << QStringList{"noise 4", "noise 1", "noise 1"} << QList<qint64>{2, 0, 0, 0, 0, 6};
    QTest::newRow("bad check byte: its bytes, then the rest of it as noise")
        << frames({badCheck(busFrame) + heartbeat}) << ""
        << QStringList{"bad check " + badCheck(busFrame).toHex(), "noise 21"} << QList<qint64>{1, 1, 0, 0, 0, 21};
    QTest::newRow("bad trailer")
        << frames({noTrailer + heartbeat}) << ""
        << QStringList{"bad trailer " + noTrailer.toHex(), "noise 7"} << QList<qint64>{1, 0, 1, 0, 0, 7};
    QTest::newRow("length below 8: its header byte counts as noise")
        << frames({hex("A5 5A 00 05") + heartbeat}) << "" << QStringList{"noise 4"}
        << QList<qint64>{1, 0, 0, 0, 0, 4};
    QTest::newRow("given up at its deadline")
        << frames({hex("A5 5A 04 00 02 00 00") + heartbeat}) << "overdue"
        << QStringList{"given up 15 of 1024", "noise 6"} << QList<qint64>{1, 0, 0, 1, 15, 6};
    QTest::newRow("given up by the watchdog")
        << frames({hex("A5 5A FF F0 02") + heartbeat}) << "abandon"
        << QStringList{"given up 13 of 65520", "noise 4"} << QList<qint64>{1, 0, 0, 1, 13, 4};
    QTest::newRow("a header without its length, given up by the watchdog")
        << frames({heartbeat + hex("A5 5A 00")}) << "abandon" << QStringList{"noise 3"}
        << QList<qint64>{1, 0, 0, 0, 0, 3};
}

void TestFrameReceiver::eventsAndCounters()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, quiet);
    QFETCH(QStringList, events);
    QFETCH(QList<qint64>, counters);
    TimedReceiver t;
    QStringList told;
    t.rx.setEventSink([&told](const FrameReceiver::Event &e) {
        switch (e.kind) {
        case FrameReceiver::Event::BadCheck:
            told << "bad check " + e.bytes.toHex();
            break;
        case FrameReceiver::Event::BadTrailer:
            told << "bad trailer " + e.bytes.toHex();
            break;
        case FrameReceiver::Event::GivenUp:
            told << QString("given up %1 of %2").arg(e.count).arg(e.claimed);
            break;
        case FrameReceiver::Event::Noise:
            told << QString("noise %1").arg(e.count);
            break;
        }
    });
    for (const QByteArray &chunk : chunks)
        t.rx.feed(chunk);
    t.now = 100000;
    if (quiet == "overdue")
        t.rx.giveUpOverdue();
    else if (quiet == "abandon")
        t.rx.abandonPartial();
    QCOMPARE(told, events);
    const FrameReceiver::Counters &c = t.rx.counters();
    QCOMPARE((QList<qint64>{c.frames, c.badChecks, c.badTrailers, c.givenUp, c.givenUpBytes, c.noiseBytes}), counters);
}

QTEST_APPLESS_MAIN(TestFrameReceiver)
#include "tst_framereceiver.moc"
