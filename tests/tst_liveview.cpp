// The live view in the window: pending lines shown before anything acts on
// the view, the lamp's look throttled while its state inverts per frame,
// the display filters toggled from the View menu while connected, the line
// limit in settings.ini, and the find bar on Ctrl+F.
#include "app/logfiles.h"
#include "view/findbar.h"
#include "app/lamplook.h"
#include "view/logview.h"
#include "link/adapterframe.h"
#include "settings/settings.h"
#include "support/pty.h"
#include "support/ptyconnect.h"
#include "support/testwindow.h"
#include "ui_settings.h"
#include "support/testrecords.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSerialPort>

#include <QStatusBar>
#include <QtTest>

namespace {
const LogRecord line = TestRecords::rawLine(12, 0, "10 02"); // <span style='color: blue;'>0012 : 10 02</span>

QByteArray mdbFrame(const char *payloadHex)
{
    return AdapterFrame::busData(100, 110, 0, 0, QByteArray::fromHex(payloadHex));
}

// Counts the style changes of a widget.
struct StyleChanges : QObject
{
    explicit StyleChanges(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
    int count = 0;
};
}

class TestLiveView : public QObject
{
    Q_OBJECT
private slots:
    void pendingLinesShownFirst_data();
    void pendingLinesShownFirst();
    void lampLookThrottled();
    void lampBlinksWithTheFlush();
    void lampBlinkLooksAsSettled();
    void lampSettlesWithoutRestyling();
    void lampShowsTheNextHeartbeatAfterSettling();
    void filtersToggledWhileConnected();
    void lineLimitSetting_data();
    void lineLimitSetting();
    void ctrlFOpensTheFindBar();
};

void TestLiveView::pendingLinesShownFirst_data()
{
    QTest::addColumn<QString>("action");
    for (const char *action : {"Clear", "Save", "Translate", "disconnect", "mode change", "upgrade start"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

// A line appended just before an action is part of what the action sees.
void TestLiveView::pendingLinesShownFirst()
{
    QFETCH(QString, action);
    TestWindow w;
    LogView *view = w->logView();
    view->setFlushInterval(60 * 60 * 1000);
    TestPty pty;
    if (action == "disconnect")
        QVERIFY(PtyConnect::connect(*w.window, pty));
    w->appendRecord(line);
    QVERIFY(view->hasPending());
    const QString saved = w.dir.filePath("log.txt");
    if (action == "Clear") {
        w->findChild<QAction *>("actionClear")->trigger();
        QCOMPARE(view->toPlainText(), QString());
    } else if (action == "Save") {
        w->seams.getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &,
                                       QString *) { return saved; };
        w->findChild<QAction *>("actionSave")->trigger();
        QTRY_VERIFY(!w->logFiles->isSaving());
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("0012 : 10 02"));
    } else if (action == "Translate") {
        w->findChild<QAction *>("actionTranslate")->trigger();
    } else if (action == "disconnect") {
        w->findChild<QAction *>("actionConnect")->trigger();
        QVERIFY(!w->settings->serialPort->isOpen());
    } else if (action == "mode change") {
        w->settings->comboBoxMode->setCurrentIndex(3);
    } else {
        w->upgradeStart(false);
    }
    QVERIFY(!view->hasPending());
}

void TestLiveView::lampLookThrottled()
{
    TestWindow w;
    w->connection->lampLook()->setInterval(50);
    StyleChanges changes(w->connection->lamp());
    const bool start = w->connection->commStatus();
    for (int frame = 1; frame <= 101; ++frame) {
        w->updateCommStatus(!w->connection->commStatus());
        QCOMPARE(w->connection->commStatus(), frame % 2 ? !start : start); // the state inverts per frame
    }
    QVERIFY(changes.count <= 1); // the look changed once at most, not per frame
    // Quiet again, the look settles on the state.
    QTRY_COMPARE(w->connection->lampLook()->shownState(), w->connection->commStatus());
    QTRY_COMPARE(w->connection->lamp()->styleSheet(), QString::fromLatin1(LampLook::styleSheet(w->connection->commStatus())));
    QVERIFY(changes.count <= 3);
    QCOMPARE(w->connection->lamp()->styleSheet(),
             QStringLiteral("background-color: #00c800;border-radius: 6px;border: 1px solid #004400;"));
}

// While lines come, a blink due soon is painted with the log view's flush
// rather than on its own a moment later; a flush early in the interval does
// not hurry it.
void TestLiveView::lampBlinksWithTheFlush()
{
    TestWindow w;
    LampLook *look = w->connection->lampLook();
    look->setInterval(400);
    w->updateCommStatus(true);
    QTRY_VERIFY(look->shownState()); // shown; an interval starts
    w->updateCommStatus(false);       // a blink is due at its end
    w->appendRecord(line);
    w->logView()->flush();
    QVERIFY(look->shownState()); // too early
    QTest::qWait(250); // into the interval's second half
    w->appendRecord(line);
    w->logView()->flush();
    QVERIFY(!look->shownState());
}

// A blink shows the lamp's twin with the other look: pixel for pixel the
// look the lamp itself takes when it settles.
void TestLiveView::lampBlinkLooksAsSettled()
{
    TestWindow w;
    w->connection->lampLook()->setInterval(20);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    QWidget *holder = w->connection->lampLook()->holder();
    QCOMPARE(holder->size(), QSize(12, 12));
    const QPoint centre = holder->rect().center();
    QImage settled[2];
    for (const bool on : {true, false}) {
        w->updateCommStatus(on);
        QTRY_COMPARE(w->connection->lamp()->styleSheet(), QString::fromLatin1(LampLook::styleSheet(on)));
        QTest::qWait(40); // settled: no later tick changes it
        settled[on] = holder->grab().toImage();
    }
    QVERIFY(settled[0] != settled[1]);
    // Outside its rounded border the lamp shows the status bar's own colour.
    const QImage bar = w->statusBar()->grab().toImage();
    const QPoint corner = holder->mapTo(w->statusBar(), QPoint(0, 0));
    for (const QPoint &beside : {QPoint(-3, 0), QPoint(0, -3)})
        QCOMPARE(bar.pixel(corner), bar.pixel(corner + beside));
    w->connection->lampLook()->setInterval(300); // long enough to see the blink
    for (const bool on : {true, false}) {
        // Settled on one look, a whole interval ago: two frames, the first
        // look at once, the other one at the blink.
        w->updateCommStatus(on);
        QTRY_VERIFY(w->connection->lampLook()->shownState() == on && !w->connection->lampLook()->lookDue());
        QTest::qWait(310);
        w->updateCommStatus(!on);
        QCOMPARE(w->connection->lampLook()->shownState(), !on);
        w->updateCommStatus(on);
        QVERIFY(w->connection->lampLook()->lookDue());
        QTRY_COMPARE(w->connection->lampLook()->shownState(), on);
        QVERIFY(holder->childAt(centre) != w->connection->lamp()); // the twin shows it
        QCOMPARE(w->connection->lamp()->styleSheet(), QString::fromLatin1(LampLook::styleSheet(!on)));
        QCOMPARE(holder->grab().toImage(), settled[on]);
        QTRY_COMPARE(holder->childAt(centre), w->connection->lamp());
        QCOMPARE(w->connection->lamp()->styleSheet(), QString::fromLatin1(LampLook::styleSheet(on)));
        QCOMPARE(holder->grab().toImage(), settled[on]);
    }
}

// A heartbeat a second inverts the state each time, and the look settles
// each time, at once and without a timer: no label is styled again for it.
// The lamp, found by its name, is the label whose style sheet tells the state.
void TestLiveView::lampSettlesWithoutRestyling()
{
    TestWindow w;
    LampLook *look = w->connection->lampLook();
    look->setInterval(20);
    const QList<QLabel *> labels = look->holder()->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    StyleChanges changes[2] = {StyleChanges(labels[0]), StyleChanges(labels[1])};
    for (const bool on : {true, false, true}) {
        QTest::qWait(40); // longer than the interval: a lone change
        w->updateCommStatus(on);
        QCOMPARE(look->shownState(), on);
        QVERIFY(!look->lookDue());
        const QList<QLabel *> named = w.window->findChildren<QLabel *>("commStatusLamp");
        QCOMPARE(named, QList<QLabel *>{w->connection->lamp()});
        QCOMPARE(named[0]->styleSheet(), QString::fromLatin1(LampLook::styleSheet(on)));
    }
    QCOMPARE(changes[0].count + changes[1].count, 0);
}

// Frames that stop after a blink leave the look settled on the state; the
// interval runs from the last change of the look, not from settling on the
// look already shown, so the next heartbeat is shown at once rather than
// starting a timer (and a blink and another settling, at every heartbeat).
void TestLiveView::lampShowsTheNextHeartbeatAfterSettling()
{
    TestWindow w;
    LampLook *look = w->connection->lampLook();
    look->setInterval(300);
    QTest::qWait(310);
    w->updateCommStatus(!w->connection->commStatus()); // shown at once
    w->updateCommStatus(!w->connection->commStatus()); // too soon: a blink is due
    QVERIFY(look->lookDue());
    QTRY_VERIFY(!look->lookDue()); // blinked, then settled on the state
    QCOMPARE(look->shownState(), w->connection->commStatus());
    // Half an interval on: a whole one since the blink (the timer may fire
    // a little early), but not since the settling.
    QTest::qWait(150);
    w->updateCommStatus(!w->connection->commStatus());
    QVERIFY(!look->lookDue());
    QCOMPARE(look->shownState(), w->connection->commStatus());
}

void TestLiveView::filtersToggledWhileConnected()
{
    TestWindow w;
    TestPty pty;
    QVERIFY(PtyConnect::connect(*w.window, pty));
    QVERIFY(!w->findChild<QAction *>("actionConfig")->isEnabled()); // the dialog stays locked
    LogView *view = w->logView();
    QMenu *menu = w->barMenu(MainWindow::BarMenu::View);
    QAction *poll = w->findChild<QAction *>(QStringLiteral("actionFilterPoll"));
    QVERIFY(poll && menu->actions().contains(poll));
    QVERIFY(poll->isChecked());

    poll->trigger();
    QVERIFY(!w->settings->ui->checkBoxPoll->isChecked());
    pty.write(mdbFrame("0B010B00") + mdbFrame("08010800")); // a poll, then a coin reset
    QTRY_VERIFY(view->toPlainText().contains("M-> 08 08"));
    QVERIFY(!view->toPlainText().contains("M-> 0B 0B"));

    // The check box drives the action too; the next poll shows again.
    w->settings->ui->checkBoxPoll->setChecked(true);
    QVERIFY(poll->isChecked());
    pty.write(mdbFrame("0B010B00"));
    QTRY_VERIFY(view->toPlainText().contains("M-> 0B 0B"));

    // The ieBus filters are there as well.
    QAction *remote = w->findChild<QAction *>(QStringLiteral("actionFilterRemote"));
    QVERIFY(remote);
    remote->trigger();
    QVERIFY(!w->settings->ui->checkBoxRemote->isChecked());
}

void TestLiveView::lineLimitSetting_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<qlonglong>("limit");
    QTest::newRow("absent: 500000") << QByteArray() << 500000LL;
    QTest::newRow("1234") << QByteArray("[General]\nmaxLines=1234\n") << 1234LL;
    QTest::newRow("0 keeps every line") << QByteArray("[General]\nmaxLines=0\n") << 0LL;
    QTest::newRow("negative: default") << QByteArray("[General]\nmaxLines=-5\n") << 500000LL;
    QTest::newRow("not a number: default") << QByteArray("[General]\nmaxLines=many\n") << 500000LL;
}

void TestLiveView::lineLimitSetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(qlonglong, limit);
    TestWindow w(ini);
    QCOMPARE(qlonglong(w->logView()->maximumLineCount()), limit);
    const QByteArray written = w.closeAndReadSettings();
    QVERIFY2(written.contains("maxLines=" + QByteArray::number(limit)), written.constData());
    if (limit == 1234) {
        TestWindow again(written);
        LogView *view = again->logView();
        for (int i = 0; i < 1300; ++i)
            again->appendRecord(line);
        QCOMPARE(view->lineCount(), 1234);
    }
}

void TestLiveView::ctrlFOpensTheFindBar()
{
    TestWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w->appendRecord(line);
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w->findBar->isVisible());
    auto *edit = w->findBar->findChild<QLineEdit *>(QStringLiteral("findEdit"));
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "10 02");
    QTRY_COMPARE(w->logView()->selectedText(), QStringLiteral("10 02"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!w->findBar->isVisible());
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
