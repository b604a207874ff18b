// The renderings of a record against the rich-text view they stand in for:
// the plain text of a line is what a text browser shows for the line's HTML,
// and its look (text and colours, as the log view lays it out) is what a
// text document imports of it. Over every mode's simulator cycles, with and
// without interpretation and filters, and lines that the simulator does not
// send (device text with markup characters, checksum errors, empty
// messages, a highlight without bytes).
#include "base/recordtext.h"
#include "link/linkevent.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"
#include "support/htmllook.h"
#include "support/mdbbus.h"

#include <QTextBrowser>
#include <QtTest>

namespace {
QString viewText(const QStringList &lines)
{
    QTextBrowser view;
    for (const QString &line : lines)
        view.append(line);
    return view.toPlainText();
}

// The records of MDB messages with readings the simulator never sends.
QByteArrayList unusualMdb()
{
    // A reader's identification with every markup character, a no-break
    // space and padding in its fields.
    const QByteArray id = MdbBus::summed("09 3C 26 3E 22 27 A0 20 20 20 41 20 20 42 43 44 45 46 47 48 49 4A 4B 4C "
                                         "4D 4E 4F 50 51 52 12 34");
    return MdbBus()
        .vmc(3, "12 12").reply(2, id).ack(1, "00")
        .vmc(3, "33 34")                      // a POLL with a bad checksum
        .vmc(3, "31 31").reply(2, "01 02")    // a setup reply too short, bad checksum
        .vmc(3, "40 40").reply(2, "01 02")    // FCC err alone: a reply to an unknown command
        .at(10, 20, 1, "")                    // an empty message
        .vmc(9, "0F 02 11").reply(7, "00 00") // an unknown sub-command, a late reply
        .frames;
}
} // namespace

namespace QTest {
template <>
char *toString(const LineLook &look)
{
    QString text = look.text;
    for (const LineLook::Run &r : look.runs)
        text += QStringLiteral(" [%1+%2 %3/%4]").arg(r.start).arg(r.length).arg(r.foreground, 0, 16).arg(r.background, 0, 16);
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

class TestRecordText : public QObject
{
    Q_OBJECT
private slots:
    void equalsTheView_data();
    void equalsTheView();
};

void TestRecordText::equalsTheView_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("variant"); // "", "uninterpreted", "filters cleared", "unusual"
    for (int mode = 0; mode < SimModes::ModeCount; ++mode) {
        QTest::addRow("%s", qPrintable(SimModes::name(mode))) << mode << QString();
        if (mode == DecodeSession::ModeMdb || mode == DecodeSession::ModeIss) {
            for (const char *variant : {"uninterpreted", "filters cleared"})
                QTest::addRow("%s %s", qPrintable(SimModes::name(mode)), variant) << mode << QString::fromLatin1(variant);
        }
    }
    QTest::newRow("MDB unusual") << int(DecodeSession::ModeMdb) << QStringLiteral("unusual");
    QTest::newRow("VTS unusual") << int(DecodeSession::ModeVts) << QStringLiteral("unusual");
    QTest::newRow("ISS link events") << int(DecodeSession::ModeIss) << QStringLiteral("link events");
}

namespace {
// The link's turns, with outside text that means something in markup or
// breaks a line: a port's name, a reason, a file name.
QList<LinkEvent> linkTurns()
{
    using K = LinkEvent::Kind;
    QList<LinkEvent> turns;
    const auto add = [&turns](K kind, const QString &text = QString(), int mode = -1, int baud = -1) {
        LinkEvent e;
        e.kind = kind;
        e.text = text;
        e.mode = mode;
        e.baud = baud;
        e.count = 3000;
        turns << e;
    };
    add(K::Connected, QStringLiteral("/dev/<b>&\"'  x"), 3, 2);
    add(K::BadFrame); // no line
    add(K::WatchdogReopen);
    add(K::PortLost, QStringLiteral("removed\nfor <good>"));
    add(K::PortBack, QString(), 4);
    add(K::UpgradeStart, QStringLiteral("DAT&1.bin"));
    add(K::Disconnected);
    return turns;
}
} // namespace

void TestRecordText::equalsTheView()
{
    QFETCH(int, mode);
    QFETCH(QString, variant);
    FakeHost host;
    host.config.mode = mode;
    host.config.interpret = variant != QLatin1String("uninterpreted");
    if (variant == QLatin1String("filters cleared")) {
        for (int f = 0; f < FilterCount; ++f)
            host.clearFilter(Filter(f));
    }
    DecodeSession session(&host);
    session.setConfig(host.config);
    QByteArrayList frames = SimModes::cycleFrames(mode, 3);
    if (variant == QLatin1String("unusual") && mode == DecodeSession::ModeMdb) {
        frames = unusualMdb();
    } else if (variant == QLatin1String("unusual")) {
        // A sync mark and then a line without bytes to highlight; a third direction.
        frames = {AdapterFrame::busData(0, 1, 2, quint8(mode), {}), AdapterFrame::busData(3, 4, 1, quint8(mode), {}),
                  AdapterFrame::busData(5, 6, 0, quint8(mode), QByteArray::fromHex("0102"))};
    }
    if (variant == QLatin1String("link events")) {
        // Marker lines whatever the filters and the interpret switch say.
        for (int f = 0; f < FilterCount; ++f)
            host.clearFilter(Filter(f));
        host.config.interpret = false;
        session.setConfig(host.config);
        for (const LinkEvent &e : linkTurns())
            session.linkEvent(e);
        QCOMPARE(host.lines.size(), 6);
        QCOMPARE(host.texts[0], QString::fromUtf8("[link] Connected to /dev/<b>&\"' x: 232, 19200"));
        QCOMPARE(host.texts[2], QStringLiteral("[link] Port lost (removed for <good>)"));
        QCOMPARE(host.lines[2], QStringLiteral("<span style='color: #505050; background-color: #e8e8e8;'>"
                                               "[link] Port lost (removed for &lt;good&gt;)</span>"));
        QCOMPARE(session.events().countOf(QStringLiteral("bad-frame")), 1u);
        QCOMPARE(session.events().at(0).serial, host.serials[0]);
    }
    for (const QByteArray &frame : frames)
        session.busData(frame);
    QVERIFY(host.lines.size() >= 2);
    for (qsizetype i = 0; i < host.lines.size(); ++i) {
        QCOMPARE(host.texts[i], viewText({host.lines[i]}));
        QCOMPARE(host.looks[i], lookOfHtml(host.lines[i]));
    }
    QCOMPARE(host.texts.join(QLatin1Char('\n')), viewText(host.lines));
    if (variant == QLatin1String("unusual") && mode == DecodeSession::ModeMdb) {
        // The device's markup characters are escaped, its no-break space stays a character.
        const QString all = host.lines.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QString::fromUtf8("Manufacturer Code: &lt;&amp;&gt;<br>")), qPrintable(all));
        QVERIFY2(all.contains(QString::fromUtf8("Serial Number: &quot;&#39;\u00a0   A  BCD<br>")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("<span style='color: red;'>FCC err </span></span>")));
    }
}

QTEST_MAIN(TestRecordText)
#include "tst_recordtext.moc"
