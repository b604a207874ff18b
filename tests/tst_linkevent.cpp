// The capture records of the link's events: each kind comes back as it was
// written, a record that is cut short or of a later version is none, and a
// box's frame of the same type without the mark stays the box's.
#include "link/adapterframe.h"
#include "link/linkevent.h"

#include <QtTest>

using K = LinkEvent::Kind;
// Lets QVariant hold the event, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(LinkEvent)

namespace QTest {
// QCOMPARE calls this to print both events when they differ. The specialization must stand in
// namespace QTest and before the first comparison that uses it.
template <>
char *toString(const LinkEvent &e)
{
    // The caller frees the text with delete[], hence qstrdup. The event's own text is filled in
    // last, so a percent sign followed by a digit in it cannot be taken for a later placeholder.
    return qstrdup(QStringLiteral("kind %1 t %2 bytes %3 length %4 count %5 claimed %6 mode %7 baud %8 ok %9 "
                                  "trailer %10 text \"%11\"")
                       .arg(int(e.kind))
                       .arg(e.timeUs)
                       .arg(QString::fromLatin1(e.bytes.toHex(' ')))
                       .arg(e.length)
                       .arg(e.count)
                       .arg(e.claimed)
                       .arg(e.mode)
                       .arg(e.baud)
                       .arg(e.ok)
                       .arg(e.badTrailer)
                       .arg(e.text)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {
LinkEvent made(K kind)
{
    LinkEvent e;
    e.kind = kind;
    // A fixed time keeps the events equal from run to run. The other fields keep their defaults
    // unless a test sets them.
    e.timeUs = 1700000000123456;
    return e;
}
} // namespace

class TestLinkEvent : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void longFieldsCut();
    void notALinkEvent_data();
    void notALinkEvent();
};

void TestLinkEvent::roundTrip_data()
{
    QTest::addColumn<LinkEvent>("event");
    LinkEvent e = made(K::Connected);
    e.mode = 3;
    e.baud = 5;
    e.text = QString::fromUtf8("/dev/ttyUSB0 \u00e9");
    QTest::newRow("connected") << e;
    // made gives a fresh event, so mode, rate and text of the row before do not leak into this
    // one. The same holds for each later assignment.
    e = made(K::Connected);
    e.mode = 0; // MDB: no rate, sent as 0xFF
    e.text = "pts/3";
    QTest::newRow("connected without a rate") << e;
    QTest::newRow("disconnected") << made(K::Disconnected);
    e = made(K::BadFrame);
    e.bytes = QByteArray::fromHex("A55A000B02FFFFFF0D0A00");
    // Nothing is cut here, so the length equals the 11 bytes kept. longFieldsCut covers the case
    // where the two differ.
    e.length = int(e.bytes.size());
    e.badTrailer = true;
    QTest::newRow("bad frame") << e;
    e = made(K::FrameGivenUp);
    e.count = 17;
    // The largest value that 16 bits hold must come back unchanged.
    e.claimed = 65535;
    QTest::newRow("given up") << e;
    e = made(K::Noise);
    // 1073741824 would be lost in a 16-bit or 24-bit field, so this checks the width of the stored
    // count.
    e.count = 1 << 30;
    QTest::newRow("noise") << e;
    e = made(K::WatchdogReopen);
    e.ok = false;
    e.count = 3000;
    QTest::newRow("watchdog") << e;
    e = made(K::PortLost);
    e.text = "removed";
    QTest::newRow("lost") << e;
    e = made(K::PortBack);
    QTest::newRow("back during an upgrade") << e; // no mode-set: no mode
    e = made(K::ModeChange);
    e.mode = 7;
    e.baud = 3;
    QTest::newRow("mode change") << e;
    e = made(K::UpgradeStart);
    e.text = "DAT_2.1.bin";
    QTest::newRow("upgrade start") << e;
    e = made(K::UpgradeEnd);
    e.ok = false;
    e.text = "Upgrade was rejected";
    QTest::newRow("upgrade end") << e;
}

void TestLinkEvent::roundTrip()
{
    QFETCH(LinkEvent, event);
    const QByteArray frame = LinkEventRecord::frame(event);
    // A record must pass as an ordinary adapter frame, with its type in the fifth byte.
    QVERIFY(AdapterFrame::isWellFormed(frame.constData(), int(frame.size())));
    QCOMPARE(quint8(frame[4]), LinkEventRecord::FrameType);
    QVERIFY(LinkEventRecord::isRecord(frame));
    // The time is handed to read as an argument, which lets the comparison below cover whole
    // events, timeUs included.
    const std::optional<LinkEvent> read = LinkEventRecord::read(frame, event.timeUs);
    // QVERIFY leaves the function on failure, so an empty optional is never dereferenced.
    QVERIFY(read);
    QCOMPARE(*read, event);
}

// A bad frame keeps its first ClipBytes and its whole length; a text keeps
// whole characters.
void TestLinkEvent::longFieldsCut()
{
    LinkEvent e = made(K::BadFrame);
    e.bytes = QByteArray(60000, '\xA5');
    e.length = int(e.bytes.size());
    std::optional<LinkEvent> read = LinkEventRecord::read(LinkEventRecord::frame(e), e.timeUs);
    QVERIFY(read);
    // The bytes are clipped, but the length still tells the original 60000.
    QCOMPARE(read->bytes, e.bytes.left(LinkEvent::ClipBytes));
    QCOMPARE(read->length, 60000);

    e = made(K::PortLost);
    e.text = QString(2000, QChar(0x00e9)); // two bytes each in UTF-8
    const QByteArray frame = LinkEventRecord::frame(e);
    // The text would take 4000 bytes. Cut to 512 characters it takes 1024, which leaves 75 at most
    // for everything else in the frame.
    QVERIFY(frame.size() < 1100);
    read = LinkEventRecord::read(frame, e.timeUs);
    QVERIFY(read);
    QCOMPARE(read->text, QString(512, QChar(0x00e9)));
}

void TestLinkEvent::notALinkEvent_data()
{
    QTest::addColumn<QByteArray>("frame");
    LinkEvent given = made(K::FrameGivenUp);
    given.count = 3;
    given.claimed = 40;
    const QByteArray good = LinkEventRecord::frame(given);
    // Takes off the five bytes up to and including the type and the three at the end. In what is
    // left, bytes 0 to 3 are the mark, byte 4 the version and byte 5 the kind, with the fields
    // after them.
    const QByteArray body = good.mid(5, good.size() - 8);
    QTest::newRow("a heartbeat of the same type") << AdapterFrame::build(LinkEventRecord::FrameType);
    // Each variant is framed anew by build, so that it is refused for what the body says and not
    // for a wrong length or check byte.
    QTest::newRow("another mark") << AdapterFrame::build(LinkEventRecord::FrameType, "TVLX" + body.mid(4));
    QTest::newRow("a later version") << AdapterFrame::build(LinkEventRecord::FrameType, body.left(4) + '\x02' + body.mid(5));
    QTest::newRow("an unknown kind") << AdapterFrame::build(LinkEventRecord::FrameType, body.left(5) + '\x0C' + body.mid(6));
    QTest::newRow("fields cut short") << AdapterFrame::build(LinkEventRecord::FrameType, body.left(body.size() - 1));
    // Five bytes hold the mark and the version only, so reading must stop before the kind.
    QTest::newRow("no kind") << AdapterFrame::build(LinkEventRecord::FrameType, body.left(5));
    // The body is a valid record, but the frame's type is that of bus data, and the type alone
    // must rule it out.
    QTest::newRow("bus data") << AdapterFrame::busData(1, 2, 0, 0, body);
}

void TestLinkEvent::notALinkEvent()
{
    QFETCH(QByteArray, frame);
    QVERIFY(!LinkEventRecord::read(frame, 1));
}

QTEST_GUILESS_MAIN(TestLinkEvent)
#include "tst_linkevent.moc"
