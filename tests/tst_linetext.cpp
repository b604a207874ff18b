// The plain text of a log line equals what the log view's plain text shows
// for it: checked against a real QTextBrowser, line by line and as a whole,
// over every mode's simulator cycle and a table of markup edge cases.
#include "monitors/decodesession.h"
#include "monitors/linetext.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"

#include <QTextBrowser>
#include <QtTest>

namespace {
// append makes a paragraph of each line and decides for each whether it is rich text. toPlainText
// puts line feeds between paragraphs and turns no-break spaces into blanks, which LineText::plain
// has to match.
QString viewText(const QStringList &lines)
{
    QTextBrowser view;
    for (const QString &line : lines)
        view.append(line);
    return view.toPlainText();
}

QString plainText(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out.append(LineText::plain(line));
    // Joined without a trailing line feed, as the view gives it.
    return out.join(QLatin1Char('\n'));
}
}

class TestLineText : public QObject
{
    Q_OBJECT
private slots:
    void equalsTheView_data();
    void equalsTheView();
    void simulatorCyclesEqualTheView_data();
    void simulatorCyclesEqualTheView();
};

void TestLineText::equalsTheView_data()
{
    // There is no column for the expected text: the real view decides each case, so a row only has
    // to supply an input.
    QTest::addColumn<QString>("line");
    QTest::newRow("MDB line") << QStringLiteral(
        "<span style='color: green;'>0012 : M-> 0B 0B<br>&nbsp;&nbsp;&nbsp;&nbsp;POLL</span>");
    QTest::newRow("empty line") << QString();
    QTest::newRow("no markup keeps blanks") << QStringLiteral("  two  blanks  ");
    QTest::newRow("entities") << QStringLiteral("<span>&lt;a&gt; &amp; &quot; &#39; &#65;&#x42;</span>");
    QTest::newRow("unknown and unfinished entities") << QStringLiteral("<span>&e; &NBSP; &nbsp &amp</span>");
    QTest::newRow("white space folds") << QStringLiteral("<span> a   b \t\r\n c  <br>  d </span>");
    QTest::newRow("folding across tags") << QStringLiteral("<span>x </span><span> y</span>");
    QTest::newRow("raw no-break spaces stay") << QString::fromUtf8("<span>a\u00a0\u00a0b</span>");
    // Mixes Unicode spaces that may fold with no-break ones such as U+2007 and U+202F, to hold
    // both to what the view does.
    QTest::newRow("unicode white space folds")
        << QString::fromUtf8("<span>a\u2028b \u3000 c\u2003d\u2007e\u202ff\u2029g</span>");
    QTest::newRow("break forms") << QStringLiteral("<span>a<BR>b<br/>c<br />d<br><br>e</span>");
    QTest::newRow("trailing blank before a break") << QStringLiteral("<span>Manufacturer: ABC <br>x</span>");
    QTest::newRow("escaped device text") << QStringLiteral("<span>\\x00 &lt;b&gt; %1</span>");
    QTest::newRow("span never closed stays as it is") << QStringLiteral("<span style='color: red;'0012 : 0B");
    QTest::newRow("span after a blank") << QStringLiteral(" <span style='color: red;'>0012 :  0B</span>");
    // Eleven letters stand before the first semicolon. The second entity is a padded number for
    // the letter A.
    QTest::newRow("entity ending past ten characters") << QStringLiteral("<span>&abcdefghijk; &#0065;</span>");
    QTest::newRow("highlighted VTS line") << QStringLiteral(
        "<span style='color:green;'>0003 : S-> </span><span style='color:white;background-color:#297EA3;'>"
        "0B</span><span style='color:green;'> 01</span>");
}

void TestLineText::equalsTheView()
{
    QFETCH(QString, line);
    // A single line, so a difference here comes from the markup and not from how lines are joined.
    QCOMPARE(LineText::plain(line), viewText({line}));
}

void TestLineText::simulatorCyclesEqualTheView_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("interpret");
    for (int mode = 0; mode < SimModes::ModeCount; ++mode) {
        QTest::addRow("%s", qPrintable(SimModes::name(mode))) << mode << true;
        // Two modes get a second row with interpretation off. The suffix keeps the row names
        // distinct.
        if (mode == 0 || mode == 4)
            QTest::addRow("%s uninterpreted", qPrintable(SimModes::name(mode))) << mode << false;
    }
}

void TestLineText::simulatorCyclesEqualTheView()
{
    QFETCH(int, mode);
    QFETCH(bool, interpret);
    FakeHost host;
    host.interpret = interpret;
    DecodeSession session(&host);
    // The mode is set before the first frame is fed, so the whole cycle is decoded in it.
    session.setMode(mode);
    for (const QByteArray &frame : SimModes::cycleFrames(mode, 3))
        session.busData(frame);
    // Two empty lists would compare equal, so the cycle must first be shown to have produced
    // lines.
    QVERIFY(host.lines.size() > 3);
    // Compared as one text, so that formatting or blanks carried from one appended line into the
    // next would show up.
    QCOMPARE(plainText(host.lines), viewText(host.lines));
}

// QTextBrowser is a widget and needs a QApplication, so the guiless main of the other tests will
// not do here.
QTEST_MAIN(TestLineText)
#include "tst_linetext.moc"
