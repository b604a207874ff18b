// The find bar over the log view: forward, backward, wrapping, no match, the
// count, case, and a search of a big view that runs from the event loop.
#include "view/findbar.h"
#include "view/logview.h"
#include "support/htmllook.h"

#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>

#include <QtTest>

namespace {
const QStringList lines = {
    QStringLiteral("<span style='color: green;'>0012 : M-> 0F 00 0F<br>&nbsp;&nbsp;&nbsp;&nbsp;Setup</span>"),
    QStringLiteral("<span style='color: blue;'>0003 : S-> 00</span>"),
    QStringLiteral("<span style='color: green;'>0010 : M-> 13 05 00 01<br>&nbsp;&nbsp;&nbsp;&nbsp;Vend Approved</span>"),
    QStringLiteral("<span style='color: green;'>0011 : M-> 0f 00<br>&nbsp;&nbsp;&nbsp;&nbsp;vend approved (again)</span>"),
};

struct Fixture
{
    Fixture()
    {
        view.resize(500, 300);
        for (const QString &line : lines)
            view.appendLine(lookOfHtml(line));
        view.flush();
        bar.show();
    }
    void find(const QString &text) { bar.findChild<QLineEdit *>(QStringLiteral("findEdit"))->setText(text); }
    QString count() const { return bar.findChild<QLabel *>(QStringLiteral("findCount"))->text(); }
    qint64 line(int i) const { return view.lines().first() + i; }

    LogView view;
    FindBar bar {&view};
};

// An MDB line with its reading on rows of its own ("<br>"), long enough to
// wrap in a narrow view; some end in a row with the answer.
QString vendLine(int i)
{
    QString line = QStringLiteral("<span style='color: green;'>%1 : M-> 13 00 00 0A 00 %2 1D<br>"
                                  "&nbsp;&nbsp;&nbsp;&nbsp;Vend Request: price 10, item %2; the reader "
                                  "asks the controller for the vend of the selection")
                       .arg(i, 4, 10, QLatin1Char('0'))
                       .arg(i % 100, 2, 10, QLatin1Char('0'));
    if (i % 3 == 0)
        line += QStringLiteral("<br>&nbsp;&nbsp;&nbsp;&nbsp;Vend Approved");
    return line + QStringLiteral("</span>");
}
}

class TestFindBar : public QObject
{
    Q_OBJECT
private slots:
    void forwardBackwardWrap();
    void noMatchAndCase();
    void keys();
    void followsNewLinesAndTrimming();
    void bigViewSearchesIncrementally();
    void matchStaysInView_data();
    void matchStaysInView();
};

void TestFindBar::forwardBackwardWrap()
{
    Fixture f;
    f.find(QStringLiteral("0F 00"));
    QTRY_VERIFY(f.bar.search().isComplete());
    // Typing finds the first match; "0F 00" and "0f 00" both count, "00 0F" does not.
    QCOMPARE(f.bar.current().line, f.line(0));
    QCOMPARE(f.count(), QStringLiteral("1 of 2"));
    QCOMPARE(f.view.selectedText(), QStringLiteral("0F 00"));
    f.bar.findNext();
    QCOMPARE(f.bar.current().line, f.line(3));
    QCOMPARE(f.view.selectedText(), QStringLiteral("0f 00"));
    QCOMPARE(f.count(), QStringLiteral("2 of 2"));
    f.bar.findNext();
    QCOMPARE(f.bar.current().line, f.line(0));
    QCOMPARE(f.count(), QStringLiteral("1 of 2 (wrapped)"));
    f.bar.findPrevious();
    QCOMPARE(f.bar.current().line, f.line(3));
    QCOMPARE(f.count(), QStringLiteral("2 of 2 (wrapped)"));
}

void TestFindBar::noMatchAndCase()
{
    Fixture f;
    f.find(QStringLiteral("vend approved"));
    QTRY_VERIFY(f.bar.search().isComplete());
    QCOMPARE(f.count(), QStringLiteral("1 of 2"));
    QCOMPARE(f.view.selectedText(), QStringLiteral("Vend Approved"));
    f.bar.findNext();
    QCOMPARE(f.count(), QStringLiteral("2 of 2"));
    QCOMPARE(f.bar.current().line, f.line(3));
    f.bar.findNext(); // past the last: back to the first
    QCOMPARE(f.count(), QStringLiteral("1 of 2 (wrapped)"));
    f.bar.findPrevious(); // before the first: the last
    QCOMPARE(f.count(), QStringLiteral("2 of 2 (wrapped)"));
    f.bar.findPrevious();
    QCOMPARE(f.count(), QStringLiteral("1 of 2"));

    f.bar.findChild<QCheckBox *>(QStringLiteral("findMatchCase"))->setChecked(true);
    QTRY_VERIFY(f.bar.search().isComplete());
    QCOMPARE(f.count(), QStringLiteral("1 of 1"));
    QCOMPARE(f.view.selectedText(), QStringLiteral("vend approved"));
    f.find(QStringLiteral("VEND APPROVED"));
    QTRY_VERIFY(f.bar.search().isComplete());
    QCOMPARE(f.count(), QStringLiteral("No matches"));
    QVERIFY(!f.bar.current().isValid());
}

void TestFindBar::keys()
{
    Fixture f;
    f.find(QStringLiteral("->"));
    QTRY_VERIFY(f.bar.search().isComplete());
    QLineEdit *edit = f.bar.findChild<QLineEdit *>(QStringLiteral("findEdit"));
    QCOMPARE(f.count(), QStringLiteral("1 of 4"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.count(), QStringLiteral("2 of 4"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.count(), QStringLiteral("1 of 4"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!f.bar.isVisible());
}

void TestFindBar::followsNewLinesAndTrimming()
{
    Fixture f;
    f.view.setMaximumLineCount(4);
    f.find(QStringLiteral("approved"));
    QTRY_VERIFY(f.bar.search().isComplete());
    QCOMPARE(f.count(), QStringLiteral("1 of 2"));
    f.view.appendLine(lookOfHtml(lines[2])); // a match arrives, the first line leaves
    f.view.flush();
    QTRY_VERIFY(f.bar.search().isComplete());
    QCOMPARE(f.count(), QStringLiteral("1 of 3"));
    for (int i = 0; i < 4; ++i)
        f.view.appendLine(lookOfHtml(lines[1])); // every match leaves
    f.view.flush();
    QTRY_VERIFY(f.bar.search().isComplete());
    QCOMPARE(f.bar.search().count(), 0);
}

// A million lines: typing returns at once, the count grows from the event
// loop. The view shows its newest lines, so the first match found is in the
// last line; the next one wraps to the first.
void TestFindBar::bigViewSearchesIncrementally()
{
    LogView view;
    view.setMaximumLineCount(0);
    // Two looks made once: reading the markup anew for each of a million lines
    // would take most of the test's time.
    const auto plain = lookOfHtml(lines[1]);
    const auto match = lookOfHtml(lines[2]);
    for (int i = 0; i < 1000000; ++i)
        view.appendLine(i % 1000 == 999 ? match : plain);
    view.flush();
    FindBar bar(&view);
    QSignalSpy progressed(&bar.search(), &LogSearch::progressed);
    bar.findChild<QLineEdit *>(QStringLiteral("findEdit"))->setText(QStringLiteral("VEND approved"));
    QVERIFY(!bar.search().isComplete());
    QTRY_VERIFY(progressed.size() > 2); // several turns of the event loop
    QTRY_VERIFY_WITH_TIMEOUT(bar.search().isComplete(), 60000);
    QCOMPARE(bar.search().count(), 1000);
    QCOMPARE(bar.current().line, view.lines().end() - 1);
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("findCount"))->text(), QStringLiteral("1000 of 1000"));
    bar.findNext();
    QCOMPARE(bar.current().line, view.lines().first() + 999);
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("findCount"))->text(), QStringLiteral("1 of 1000 (wrapped)"));
}

void TestFindBar::matchStaysInView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("steps"); // n: find next, p: find previous
    QTest::newRow("narrow, forward") << QSize(260, 170) << "nnnnnnn";
    QTest::newRow("narrow, backward") << QSize(260, 170) << "ppppppp";
    QTest::newRow("narrow, both ways") << QSize(260, 170) << "nnpnppn";
    QTest::newRow("wide, both ways") << QSize(700, 150) << "nnnppp";
    QTest::newRow("lines taller than the view") << QSize(150, 70) << "nnnnppp";
}

// Each step shows the rows of the current match, not only its line's first
// row: the match is drawn inside the viewport, and a double click on it
// takes its word.
void TestFindBar::matchStaysInView()
{
    QFETCH(QSize, size);
    QFETCH(QString, steps);
    LogView view;
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 60; ++i)
        view.appendLine(lookOfHtml(vendLine(i)));
    view.flush();
    FindBar bar(&view);
    bar.findChild<QLineEdit *>(QStringLiteral("findEdit"))->setText(QStringLiteral("Approved"));
    QTRY_VERIFY(bar.search().isComplete());
    const QRectF area(view.viewport()->rect());
    for (int step = 0; step <= steps.size(); ++step) {
        if (step > 0 && steps[step - 1] == QLatin1Char('n'))
            bar.findNext();
        else if (step > 0)
            bar.findPrevious();
        const LogSearch::Match m = bar.current();
        QVERIFY(m.isValid());
        const QRectF shown = view.textRect(m.line, m.pos, m.length);
        QVERIFY2(shown.isValid() && area.contains(shown),
                 qPrintable(QStringLiteral("step %1: match of line %2 at (%3, %4) %5x%6, viewport %7x%8")
                                .arg(step).arg(m.line - view.lines().first())
                                .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                .arg(area.width()).arg(area.height())));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, shown.center().toPoint());
        QCOMPARE(view.selectedText(), QStringLiteral("Approved"));
    }
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
