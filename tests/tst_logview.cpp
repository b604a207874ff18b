// The log view against the text browser it stands in for: the same plain
// text and HTML export after batched appends as a browser gives after one
// append per line, the same text and colours on screen, follow and pause
// with the count of lines below, the line limit, selection and copy.
#include "session/decodesession.h"
#include "sim/simmodes.h"
#include "support/eventcount.h"
#include "support/fakehost.h"
#include "support/htmllook.h"
#include "support/testrecords.h"
#include "view/loglines.h"
#include "view/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFragment>
#include <QToolButton>
#include <QDateTime>
#include <QtTest>

namespace {
const char *StyleSheet = "QTextBrowser {  font-family:\"Consolas\", \"Courier New\", monospace; font-size:14px;}";

// The lines of whole simulator cycles: their HTML (what a text browser is
// given) and their looks (what the view is given).
struct Cycle
{
    QStringList html;
    QList<LineLook> looks;
};

Cycle cycleLines(int mode, bool interpret, int cycles = 1)
{
    FakeHost host;
    host.config.mode = mode;
    host.config.interpret = interpret;
    DecodeSession session(&host);
    session.setConfig(host.config);
    for (const QByteArray &frame : SimModes::cycleFrames(mode, cycles))
        session.busData(frame);
    return {host.lines, host.looks};
}

LineLook hexLine(int i)
{
    return TestRecords::look(TestRecords::mdbLine(i, true, "0B 0B", QStringLiteral("POLL")));
}
} // namespace

class TestLogView : public QObject
{
    Q_OBJECT
private slots:
    void batchedEqualsPerLine_data();
    void batchedEqualsPerLine();
    void loadedTextThenLines();
    void takesTheStyleSheetFont();
    void followAndPause();
    void streamFlushesLessOften();
    void flushPaintsAsAWholeRepaint_data();
    void flushPaintsAsAWholeRepaint();
    void lineLimitTrimsTheOldest();
    void trimmingWhilePausedKeepsTheView();
    void selectAndCopy();
    void storeNumbersSurviveTrimming();
    void timeOfDayOnAndOff();
    void alikeLinesShareTheirLayout();
    void lineAtTime();
};

void TestLogView::batchedEqualsPerLine_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("interpret");
    for (int mode = 0; mode < SimModes::ModeCount; ++mode) {
        QTest::addRow("%s", qPrintable(SimModes::name(mode))) << mode << true;
        if (mode == 0 || mode == 4)
            QTest::addRow("%s uninterpreted", qPrintable(SimModes::name(mode))) << mode << false;
    }
}

// Whole simulator cycles appended in batches gives the plain text and the
// HTML export that a text browser gives after one append() per line.
void TestLogView::batchedEqualsPerLine()
{
    QFETCH(int, mode);
    QFETCH(bool, interpret);
    Cycle lines = cycleLines(mode, interpret, 3);
    QVERIFY(lines.html.size() > 3);
    QTextBrowser browser;
    browser.setStyleSheet(QLatin1String(StyleSheet));
    browser.ensurePolished();
    LogView view;
    view.setStyleSheet(QLatin1String(StyleSheet));
    view.setFlushInterval(60000);
    for (qsizetype i = 0; i < lines.html.size(); ++i) {
        browser.append(lines.html[i]);
        view.appendLine(lines.looks[i]);
    }
    QVERIFY(view.hasPending()); // one batch, not shown yet
    QCOMPARE(view.textFont(), browser.font());
    QCOMPARE(view.toPlainText(), browser.toPlainText());
    QCOMPARE(view.toHtml(), browser.toHtml());
    view.flush();
    QVERIFY(!view.hasPending());
    QCOMPARE(view.lineCount(), lines.html.size());
}

// After a load (plain text) the monitors go on below it; more lines than
// one export document takes.
void TestLogView::loadedTextThenLines()
{
    const QString loaded = QStringLiteral("first line\n<b>not bold</b>\n\u00e4 \u00a0x\n");
    QTextBrowser browser;
    browser.setStyleSheet(QLatin1String(StyleSheet));
    browser.ensurePolished();
    browser.setPlainText(loaded);
    LogView view;
    view.setStyleSheet(QLatin1String(StyleSheet));
    LogLines lines;
    for (const QString &line : loaded.split(QLatin1Char('\n')))
        lines.appendPlain(line);
    view.setLines(std::move(lines));
    const Cycle mdb = cycleLines(0, true, 10);
    QVERIFY(mdb.html.size() > 2000);
    for (qsizetype i = 0; i < mdb.html.size(); ++i) {
        browser.append(mdb.html[i]);
        view.appendLine(mdb.looks[i]);
    }
    QCOMPARE(view.toPlainText(), browser.toPlainText());
    QCOMPARE(view.toHtml(), browser.toHtml());

    QTextBrowser empty;
    empty.setStyleSheet(QLatin1String(StyleSheet));
    empty.ensurePolished();
    view.clear();
    QCOMPARE(view.toHtml(), empty.toHtml());
    QCOMPARE(view.toPlainText(), QString());
}

void TestLogView::takesTheStyleSheetFont()
{
    LogView view;
    view.setStyleSheet(QLatin1String(StyleSheet));
    QCOMPARE(view.textFont().pixelSize(), 14);
    QCOMPARE(view.textFont().family(), QStringLiteral("Consolas"));
}

void TestLogView::flushPaintsAsAWholeRepaint_data()
{
    QTest::addColumn<int>("first");    // lines before the flushes
    QTest::addColumn<int>("perFlush"); // lines added before each flush
    QTest::addColumn<bool>("interpret"); // lines of several rows
    QTest::addColumn<bool>("reselect");  // the selection changes before each flush
    QTest::addColumn<bool>("barStill");  // the scroll bar's look stays: it is not painted
    QTest::newRow("following, a line a flush") << 40 << 1 << false << false << false;
    QTest::newRow("following, rows of a reading") << 40 << 3 << true << false << false;
    QTest::newRow("selection changing") << 40 << 2 << true << true << false;
    QTest::newRow("screen filling up") << 1 << 1 << true << false << false;
    QTest::newRow("more than a screen a flush") << 5 << 30 << false << false << false;
    QTest::newRow("shortest slider") << 3000 << 1 << false << false << true;
    QTest::newRow("shortest slider, a page a flush") << 3000 << 30 << false << false << true;
}

// A flush moves the lines that stay on screen and paints only the rows
// below them, and the scroll bar only when its look changes: what the window
// shows is what a whole repaint paints.
void TestLogView::flushPaintsAsAWholeRepaint()
{
    QFETCH(int, first);
    QFETCH(int, perFlush);
    QFETCH(bool, interpret);
    QFETCH(bool, reselect);
    QFETCH(bool, barStill);
    const QList<LineLook> looks = cycleLines(DecodeSession::ModeMdb, interpret, 4).looks;
    LogView view;
    view.setStyleSheet(QLatin1String(StyleSheet));
    view.resize(420, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    qsizetype next = 0;
    for (; next < first; ++next)
        view.appendLine(looks[next % looks.size()]);
    // A selection into lines still to come shows once they are there.
    view.setSelection({view.lines().first() + 2, 3}, {view.lines().first() + first + 4, 5});
    EventCount barPaints(QEvent::Paint);
    view.verticalScrollBar()->installEventFilter(&barPaints);
    int barRepaints = 0;
    for (int flush = 0; flush < 12; ++flush) {
        if (reselect) // a change of the selection waits to be painted as the lines move
            view.setSelection({view.lines().end() - 3, 1}, {view.lines().end() - 1, 2 + flush});
        for (int i = 0; i < perFlush; ++i)
            view.appendLine(looks[next++ % looks.size()]);
        const int paintsBefore = barPaints.count;
        view.flush();
        QCoreApplication::processEvents(); // the window paints what changed
        // Once the first lines have come and the scroll bar has been laid out
        // for them (queued); not the grabs' paints.
        if (flush > 1)
            barRepaints += barPaints.count - paintsBefore;
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, whole); // the lines and the scroll bar
    }
    QVERIFY(view.isFollowing());
    if (barStill)
        QCOMPARE(barRepaints, 0);
    else
        QVERIFY(barRepaints > 0);
}

// A flush that leaves no line of what was in view (following) starts a
// stream: the next flush waits the streaming interval, and lines that come
// meanwhile wait for it. A flush that keeps lines in view, a view scrolled
// up, and a stream's flush that finds nothing to show end it.
void TestLogView::streamFlushesLessOften()
{
    LogView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFlushInterval(60000);
    QCOMPARE(view.streamingFlushInterval(), 150000);
    int next = 0;
    auto append = [&](int count) {
        for (int i = 0; i < count; ++i)
            view.appendLine(hexLine(next++));
    };
    append(1);
    QCOMPARE(view.dueFlushInterval(), 60000);
    append(40); // more than the view holds
    view.flush();
    QCOMPARE(view.dueFlushInterval(), 150000);
    append(1); // waits for the stream's flush
    QCOMPARE(view.dueFlushInterval(), 150000);
    view.flush(); // one line: the others stay in view
    QCOMPARE(view.dueFlushInterval(), -1);
    append(1);
    QCOMPARE(view.dueFlushInterval(), 60000);

    // Scrolled up, nothing moves: no stream.
    view.verticalScrollBar()->setValue(0);
    append(40);
    view.flush();
    QCOMPARE(view.dueFlushInterval(), -1);

    // A stream that ends: its flush finds nothing, paints nothing, and the
    // next line is shown within the flush interval again.
    view.scrollToBottom();
    view.setFlushInterval(30);
    append(40);
    view.flush();
    QCOMPARE(view.dueFlushInterval(), 75);
    QSignalSpy flushed(&view, &LogView::flushed);
    QTRY_COMPARE(view.dueFlushInterval(), -1);
    QCOMPARE(flushed.count(), 0);
    append(1);
    QCOMPARE(view.dueFlushInterval(), 30);
    QVERIFY(flushed.wait());
    QVERIFY(!view.hasPending());
}

void TestLogView::followAndPause()
{
    LogView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.verticalScrollBar();
    auto *indicator = view.findChild<QToolButton *>(QStringLiteral("newLinesIndicator"));
    QVERIFY(indicator);
    for (int i = 0; i < 200; ++i)
        view.appendLine(hexLine(i));
    QVERIFY(view.isFollowing());
    QTRY_VERIFY(!view.hasPending()); // the flush timer shows them
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);

    // Scrolled up, the view holds still and counts what arrives below.
    bar->setValue(10);
    QVERIFY(!view.isFollowing());
    const qint64 top = view.topLine();
    for (int i = 200; i < 205; ++i)
        view.appendLine(hexLine(i));
    view.flush();
    QCOMPARE(view.topLine(), top);
    QCOMPARE(view.linesBelow(), 5);
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->text(), QStringLiteral("\u25BC 5 new lines below"));
    view.appendLine(hexLine(205));
    view.flush();
    QCOMPARE(indicator->text(), QStringLiteral("\u25BC 6 new lines below"));

    // End goes back to the bottom and follows again.
    QTest::keyClick(&view, Qt::Key_End);
    QVERIFY(view.isFollowing());
    QVERIFY(!indicator->isVisible());
    QCOMPARE(bar->value(), bar->maximum());
    view.appendLine(hexLine(206));
    view.flush();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.toPlainText().endsWith(QStringLiteral("0206 : M-> 0B 0B\n    POLL")));

    // So do clicking the indicator and Ctrl+End; scrolling down to the bottom by hand, too.
    bar->setValue(0);
    view.appendLine(hexLine(207));
    view.flush();
    QTest::mouseClick(indicator, Qt::LeftButton);
    QVERIFY(view.isFollowing());
    bar->setValue(0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(view.isFollowing());
    bar->setValue(0);
    view.appendLine(hexLine(208));
    view.flush();
    bar->setValue(bar->maximum());
    QVERIFY(view.isFollowing());
    QCOMPARE(view.linesBelow(), 0);
}

void TestLogView::lineLimitTrimsTheOldest()
{
    LogView view;
    view.setMaximumLineCount(3);
    for (int i = 0; i < 5; ++i)
        view.appendLine(hexLine(i));
    QCOMPARE(view.lineCount(), 3);
    QVERIFY(view.toPlainText().startsWith(QStringLiteral("0002 : M-> 0B 0B")));
    QVERIFY(!view.toHtml().contains(QStringLiteral("0001 : ")));
    QVERIFY(view.toHtml().contains(QStringLiteral("0004 : ")));
    // A lower limit trims at once; 0 keeps everything from then on.
    view.setMaximumLineCount(1);
    QCOMPARE(view.toPlainText(), QStringLiteral("0004 : M-> 0B 0B\n    POLL"));
    view.setMaximumLineCount(0);
    for (int i = 0; i < 10; ++i)
        view.appendLine(hexLine(i));
    QCOMPARE(view.lineCount(), 11);
}

void TestLogView::trimmingWhilePausedKeepsTheView()
{
    LogView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMaximumLineCount(100);
    for (int i = 0; i < 100; ++i)
        view.appendLine(hexLine(i));
    view.flush();
    view.verticalScrollBar()->setValue(50);
    const qint64 top = view.topLine();
    for (int i = 100; i < 120; ++i)
        view.appendLine(hexLine(i));
    view.flush();
    QCOMPARE(view.lineCount(), 100);
    QCOMPARE(view.topLine(), top); // the same line stays on top
    QCOMPARE(view.verticalScrollBar()->value(), 30);
}

void TestLogView::selectAndCopy()
{
    LogView view;
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 3; ++i)
        view.appendLine(hexLine(i));
    view.flush();
    const qint64 first = view.lines().first();
    view.setSelection({first, 7}, {first + 1, 16});
    QCOMPARE(view.selectedText(), QStringLiteral("M-> 0B 0B\n    POLL\n0001 : M-> 0B 0B"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), view.selectedText());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view.selectedText(), view.toPlainText());

    // Dragging over the first line selects from where the press was.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseMove(view.viewport(), QPoint(590, 8));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(590, 8));
    QCOMPARE(view.selectedText(), QStringLiteral("0000 : M-> 0B 0B"));
}

void TestLogView::storeNumbersSurviveTrimming()
{
    LogLines lines;
    for (int i = 0; i < 3 * LogLines::ChunkLines + 5; ++i) {
        if (i % 2)
            lines.appendPlain(QString::number(i));
        else
            lines.append(LineLook{QString::number(i), {{0, 1, 0xFF008000u, 0}}});
    }
    lines.trimTo(LogLines::ChunkLines + 2);
    QCOMPARE(lines.first(), 2 * LogLines::ChunkLines + 3);
    QCOMPARE(lines.text(lines.first()), QString::number(2 * LogLines::ChunkLines + 3));
    QCOMPARE(lines.kind(lines.first()), LogLines::Plain);
    QCOMPARE(lines.text(lines.end() - 1), QString::number(3 * LogLines::ChunkLines + 4));
    QVERIFY(!lines.holds(lines.first() - 1));
    QCOMPARE(lines.text(lines.first() - 1), QString());
    lines.clear();
    QVERIFY(lines.isEmpty());
    QCOMPARE(lines.first(), 3 * LogLines::ChunkLines + 5); // numbers go on after a clear
}

// View -> Show Time: each line that has a time begins with it, in the
// colour of its head, in the view, its text and its HTML; off, every line is
// exactly as before; a loaded line has none.
void TestLogView::timeOfDayOnAndOff()
{
    const qint64 at = QDateTime(QDate(2026, 12, 19), QTime(13, 5, 42, 123)).toMSecsSinceEpoch() * 1000 + 456;
    LogView view;
    view.setStyleSheet(QLatin1String(StyleSheet));
    LogLines loaded;
    loaded.appendPlain(QStringLiteral("a loaded line"));
    view.setLines(std::move(loaded));
    view.appendLine(hexLine(12), {at, 7});
    view.appendLine(hexLine(3), {at + 1000000, 8});
    const QString off = view.toPlainText();
    const QString offHtml = view.toHtml();
    QCOMPARE(off, QStringLiteral("a loaded line\n0012 : M-> 0B 0B\n    POLL\n0003 : M-> 0B 0B\n    POLL"));

    view.setShowTime(true);
    QCOMPARE(view.toPlainText(), QStringLiteral("a loaded line\n13:05:42.123 0012 : M-> 0B 0B\n    POLL\n"
                                                "13:05:43.123 0003 : M-> 0B 0B\n    POLL"));
    QVERIFY(view.toHtml().contains(QStringLiteral("<span style=\" color:#008000;\">13:05:42.123 0012 : M-&gt; 0B 0B")));
    const LogLines &lines = view.lines();
    QCOMPARE(lines.runs(lines.first() + 1).first().start, 0);
    QCOMPARE(lines.runs(lines.first() + 1).first().length, int(lines.text(lines.first() + 1).size()));
    QCOMPARE(lines.lineOfSerial(8), lines.first() + 2);
    QCOMPARE(lines.lineOfSerial(9), -1);

    view.setShowTime(false);
    QCOMPARE(view.toPlainText(), off);
    QCOMPARE(view.toHtml(), offHtml);
}

// The first line at or after a time, against a look at every line's tag:
// over chunks, lines without a time (loaded ones), a clock set back, and
// lines that have left.
void TestLogView::lineAtTime()
{
    constexpr qint64 T = 1800000000LL * 1000000;
    const qint64 back = LogLines::ChunkLines + 100; // from here 50 lines stamped before the rest
    LogLines lines;
    for (qint64 i = 0; i < 3 * LogLines::ChunkLines; ++i) {
        if (i % 5 == 0)
            lines.appendPlain(QString::number(i));
        else
            lines.append(LineLook{QString::number(i), {}}, {i >= back && i < back + 50 ? T - 1000 + i : T + i * 1000, i});
    }
    const auto firstAtOrAfter = [&](qint64 time) {
        for (qint64 n = lines.first(); n < lines.end(); ++n) {
            const qint64 t = lines.tag(n).timeUs;
            if (t != 0 && t >= time)
                return n;
        }
        return qint64(-1);
    };
    const QList<qint64> times = {0, T - 1000, T - 1000 + back + 20, T, T + 1, T + 3 * 1000, T + 5000 * 1000 + 1,
                                 T + (back + 20) * 1000, T + (3 * LogLines::ChunkLines - 1) * 1000,
                                 T + 3 * LogLines::ChunkLines * 1000};
    for (int trimmed = 0; trimmed < 2; ++trimmed) {
        for (qint64 time : times)
            QCOMPARE(lines.lineAtTime(time), firstAtOrAfter(time));
        lines.trimTo(2 * LogLines::ChunkLines - 10);
    }
    QCOMPARE(lines.lineAtTime(T), lines.first()); // the lines before have left
    QCOMPARE(lines.lineAtTime(T + 3 * LogLines::ChunkLines * 1000), -1);
    LogView view;
    view.appendLine(hexLine(1), {T, 1});
    QCOMPARE(view.lineAtTime(T - 1), view.lines().first());
}

namespace {
// The colours of the text rows a view shows, top down: 'g' green, 'r' red,
// a row of pixels of each (a line of text) as one letter.
QString textRows(LogView &view)
{
    view.flush();
    QCoreApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QString rows;
    QChar previous;
    for (int y = 0; y < image.height(); ++y) {
        QChar colour;
        for (int x = 0; x < image.width() && colour.isNull(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 80)
                colour = QLatin1Char('r');
            else if (c.green() > 90 && c.red() < 60 && c.blue() < 60)
                colour = QLatin1Char('g');
        }
        if (!colour.isNull() && colour != previous)
            rows += colour;
        previous = colour;
    }
    return rows;
}
}

// Lines that look alike are laid out once; the same text in another colour,
// or at another width, is laid out on its own.
void TestLogView::alikeLinesShareTheirLayout()
{
    const QString text = QStringLiteral("0012 : M-> ") + QStringLiteral("0B ").repeated(40);
    LineLook green;
    green.text = text;
    green.runs.append({0, int(text.size()), 0xff008000u, 0});
    LineLook red = green;
    red.runs[0].foreground = 0xffc00000u;
    LogView view;
    view.resize(1000, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (const LineLook &look : {green, red, green})
        view.appendLine(look);
    QCOMPARE(textRows(view), QStringLiteral("grg"));
    view.resize(300, 300); // each line wraps into several rows now
    QTRY_VERIFY(textRows(view).startsWith(QStringLiteral("gg")));
    const QString rows = textRows(view);
    const qsizetype greens = rows.indexOf(QLatin1Char('r'));
    QVERIFY(greens > 1);
    QCOMPARE(rows, QString(greens, QLatin1Char('g')) + QString(greens, QLatin1Char('r')) + QString(greens, QLatin1Char('g')));
}

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
