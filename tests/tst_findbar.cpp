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
    for (int i = 0; i < 1000000; ++i)
        view.appendLine(lookOfHtml(i % 1000 == 999 ? lines[2] : lines[1]));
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

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
