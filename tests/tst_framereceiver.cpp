#include "link/adapterframe.h"
#include "link/framereceiver.h"

#include <QtTest>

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

// The frame with its check byte flipped.
QByteArray badCheck(QByteArray frame)
{
    frame[frame.size() - 3] = char(frame[frame.size() - 3] ^ 0xFF);
    return frame;
}
}

class TestFrameReceiver : public QObject
{
    Q_OBJECT
private slots:
    void stream_data();
    void stream();
    void splitAtEveryOffset();
    void stalledLengthGivenUpWhenGoodFrameBehind();
    void stalledLengthGivenUpByWatchdog();
    void largeChunkOfManyFrames();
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
    QTest::newRow("length below 8 right before a frame header")
        << frames({hex("A5 5A 00") + heartbeat}) << QList<QList<QByteArray>>{{heartbeat}};
    QTest::newRow("header split from its length")
        << frames({hex("A5 5A"), busFrame.mid(2)}) << QList<QList<QByteArray>>{{}, {busFrame}};
    QTest::newRow("trailer bytes are not checked")
        << frames({hex("A5 5A 00 08 05 0D 00 00")})
        << QList<QList<QByteArray>>{{hex("A5 5A 00 08 05 0D 00 00")}};
}

void TestFrameReceiver::stream()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QList<QByteArray>>, expected);
    FrameReceiver rx;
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

void TestFrameReceiver::stalledLengthGivenUpWhenGoodFrameBehind()
{
    FrameReceiver rx;
    // A corrupted length claims 0xFFF0 bytes; the good frames behind it must
    // not wait for 65 kB that never come.
    QCOMPARE(rx.feed(hex("A5 5A FF F0 02 00 00")), QList<QByteArray>());
    QCOMPARE(rx.feed(busFrame.left(10)), QList<QByteArray>());
    QCOMPARE(rx.feed(busFrame.mid(10) + heartbeat), frames({busFrame, heartbeat}));
}

void TestFrameReceiver::stalledLengthGivenUpByWatchdog()
{
    FrameReceiver rx;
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

QTEST_APPLESS_MAIN(TestFrameReceiver)
#include "tst_framereceiver.moc"
