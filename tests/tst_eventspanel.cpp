// View -> Events and View -> Vends in the window: the table follows the event
// log (new rows appended, let-go rows removed, a reset only on Clear or a new
// filter), the counts and filters agree with the log, a double-click goes to
// the event's line or says why there is none, a click on the chart goes to
// the first line of that moment, and the vends show with their totals and
// export as CSV.
#include "app/eventsmodel.h"
#include "app/eventspanel.h"
#include "app/timelinechart.h"
#include "app/vendsmodel.h"
#include "app/vendspanel.h"
#include "mdb/vendlog.h"
#include "session/decodesession.h"
#include "link/linkevent.h"
#include "session/events.h"
#include "session/timeline.h"
#include "settings/settings.h"
#include "support/mdbfaults.h"
#include "support/testwindow.h"
#include "ui_settings.h"
#include "view/logview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <functional>

namespace {
constexpr qint64 StartUs = 1800000013LL * 1000000 + 123456;

// The fault fixture, a message a second from from.
void feedFixture(MainWindow *w, qint64 from = StartUs)
{
    const QByteArrayList frames = MdbFaults::fixture();
    for (qsizetype i = 0; i < frames.size(); ++i)
        w->session->busData(frames[i], from + i * 1000000);
}

QString cell(const QAbstractItemModel *m, int row, int column, int role = Qt::DisplayRole)
{
    return m->data(m->index(row, column), role).toString();
}

QString status(const TestWindow &w)
{
    return w->statusBar()->currentMessage();
}

// A counts table as label -> count.
QMap<QString, quint64> countsOf(const QTableWidget *t)
{
    QMap<QString, quint64> counts;
    for (int r = 0; r < t->rowCount(); ++r)
        counts.insert(t->item(r, 0)->data(Qt::UserRole).toString(), t->item(r, 1)->text().toULongLong());
    return counts;
}

void showPanel(QDockWidget *panel)
{
    if (auto *events = qobject_cast<EventsPanel *>(panel))
        events->setRefreshInterval(20);
    if (auto *vends = qobject_cast<VendsPanel *>(panel))
        vends->setRefreshInterval(20);
    panel->toggleViewAction()->trigger();
    QTRY_VERIFY(panel->isVisible());
}
} // namespace

class TestEventsPanel : public QObject
{
    Q_OBJECT
private slots:
    void panelsInTheViewMenu();
    void tableFollowsTheLog();
    void filters_data();
    void filters();
    void ringLetsGo();
    void goesToTheLine();
    void chartGoesToTheMoment();
    void vendsWithTotals();
    void exportCsv_data();
    void exportCsv();
};

// Both panels are in the View menu, hidden at start; chosen, a panel tabbed
// behind the other comes to the front.
void TestEventsPanel::panelsInTheViewMenu()
{
    TestWindow w;
    w->resize(900, 900);
    w->show();
    QMenu *view = w->barMenu(MainWindow::BarMenu::View);
    const std::pair<QDockWidget *, const char *> panels[] = {{w->eventsPanel, "Events"}, {w->vendsPanel, "Vends"}};
    for (const auto &[panel, name] : panels) {
        QAction *action = w->findChild<QAction *>(QStringLiteral("action%1").arg(name));
        QVERIFY2(action && view->actions().contains(action), name);
        QCOMPARE(action, panel->toggleViewAction());
        QCOMPARE(action->text(), QString(name));
        QCOMPARE(panel->objectName(), QStringLiteral("dock%1").arg(name));
        QVERIFY(!panel->isVisible());
        QCOMPARE(w->dockWidgetArea(panel), Qt::BottomDockWidgetArea);
    }
    showPanel(w->eventsPanel);
    showPanel(w->vendsPanel);
    QVERIFY(w->tabifiedDockWidgets(w->eventsPanel).contains(w->vendsPanel));
    w->eventsPanel->toggleViewAction()->trigger(); // hide
    w->eventsPanel->toggleViewAction()->trigger(); // and show again: in front
    QTRY_VERIFY(w->eventsPanel->isVisible());
    // The panels take their share of the height (two fifths, their tabs
    // included); the log keeps more than a third.
    const int share = w->height() * 2 / 5;
    QTRY_VERIFY2(w->eventsPanel->height() <= share && w->eventsPanel->height() > share - 40
                     && w->logView()->height() > w->height() / 3,
                 qPrintable(QStringLiteral("log %1 of %2, events %3").arg(w->logView()->height()).arg(w->height())
                                .arg(w->eventsPanel->height())));
}

// The rows are the log's events; new ones are appended, Clear resets.
void TestEventsPanel::tableFollowsTheLog()
{
    TestWindow w;
    w->show();
    EventsPanel *panel = w->eventsPanel;
    showPanel(panel);
    feedFixture(w.window.get());
    EventsModel *model = panel->model();
    const EventLog &log = w->session->events();
    QCOMPARE(model->rowCount(), 0); // not before its timer
    QTRY_COMPARE(model->rowCount(), int(log.size()));
    for (int r = 0; r < model->rowCount(); ++r) {
        const Event &e = log.at(r);
        QCOMPARE(cell(model, r, EventsModel::Time), EventsModel::timeOfDay(e.timeUs));
        QCOMPARE(cell(model, r, EventsModel::Tick), QString::number(*e.tick));
        QCOMPARE(cell(model, r, EventsModel::Severity), EventKinds::severityName(e.severity));
        QCOMPARE(cell(model, r, EventsModel::Device), e.device);
        QCOMPARE(cell(model, r, EventsModel::Kind), EventKinds::name(e.kind));
        QCOMPARE(cell(model, r, EventsModel::Text), e.text);
        const QVariant background = model->index(r, 0).data(Qt::BackgroundRole);
        QCOMPARE(background.isValid(), e.severity != Event::Severity::Note);
        if (background.isValid())
            QCOMPARE(background.value<QBrush>().color(), EventsModel::background(e.severity));
    }
    const auto asMap = [](const QHash<QString, quint64> &hash) {
        QMap<QString, quint64> map;
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    };
    // The counts come in a slice of their own, after the table's.
    QTRY_COMPARE(countsOf(panel->kindCounts()), asMap(log.perKind()));
    QCOMPARE(countsOf(panel->deviceCounts()), asMap(log.perDevice()));
    QVERIFY(panel->shownLabel()->text().startsWith(QStringLiteral("%1 of %1 events").arg(log.size())));

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    const int before = model->rowCount();
    feedFixture(w.window.get(), StartUs + 3600 * qint64(1000000));
    QTRY_COMPARE(model->rowCount(), int(log.size()));
    QVERIFY(model->rowCount() > before);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), before);
    QCOMPARE(resets.size(), 0);
    QVERIFY(!panel->chart()->buckets().empty());
    // Scrolled to the newest, the table follows.
    QTRY_COMPARE(panel->table()->verticalScrollBar()->value(), panel->table()->verticalScrollBar()->maximum());
    // Scrolled up, it holds still while rows come.
    panel->table()->verticalScrollBar()->setValue(0);
    const int shown = model->rowCount();
    feedFixture(w.window.get(), StartUs + 7200 * qint64(1000000));
    QTRY_VERIFY(model->rowCount() > shown);
    QTRY_VERIFY(panel->table()->verticalScrollBar()->maximum() > 0);
    QCOMPARE(panel->table()->verticalScrollBar()->value(), 0);

    w->findChild<QAction *>("actionClear")->trigger();
    QTRY_COMPARE(model->rowCount(), 0);
    QCOMPARE(resets.size(), 1);
    QVERIFY(w->session->timeline().isEmpty());
    QTRY_VERIFY(panel->chart()->buckets().empty());
    QTRY_COMPARE(panel->kindCounts()->rowCount(), 0);
    QCOMPARE(panel->deviceCounts()->rowCount(), 0);
}

void TestEventsPanel::filters_data()
{
    QTest::addColumn<int>("severity"); // the severity box's index
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("expected");
    QTest::newRow("errors") << 1 << QString() << QString() << 11;
    QTest::newRow("warnings") << 2 << QString() << QString() << 15;
    QTest::newRow("notes") << 3 << QString() << QString() << 5;
    QTest::newRow("checksum errors") << 0 << "checksum-error" << QString() << 2;
    QTest::newRow("coin changer") << 0 << QString() << "coin changer" << 14;
    QTest::newRow("bill validator's errors") << 1 << QString() << "bill validator" << 3;
    QTest::newRow("cashless 1 denied") << 0 << "vend-denied" << "cashless 1" << 1;
    QTest::newRow("link") << 0 << QString() << "link" << 1;
}

// Each filter shows exactly the events that pass it, counted from the log.
void TestEventsPanel::filters()
{
    QFETCH(int, severity);
    QFETCH(QString, kind);
    QFETCH(QString, device);
    QFETCH(int, expected);
    TestWindow w;
    w->show();
    EventsPanel *panel = w->eventsPanel;
    showPanel(panel);
    feedFixture(w.window.get());
    w->session->events().addLinkEvent(StartUs, QStringLiteral("port-lost"), QStringLiteral("Port lost"));
    QTRY_COMPARE(panel->model()->rowCount(), int(w->session->events().size()));
    QCOMPARE(panel->model()->rowCount(), 31);

    panel->severityBox()->setCurrentIndex(severity);
    // The choices come with the counts, in a slice after the table's.
    QTRY_VERIFY(panel->kindBox()->findData(kind) >= 0 && panel->deviceBox()->findData(device) >= 0);
    const int kindAt = panel->kindBox()->findData(kind);
    const int deviceAt = panel->deviceBox()->findData(device);
    panel->kindBox()->setCurrentIndex(kindAt);
    panel->deviceBox()->setCurrentIndex(deviceAt);
    const Event::Severity wanted[] = {Event::Severity::Note, Event::Severity::Error, Event::Severity::Warning,
                                      Event::Severity::Note};
    const auto passing = [&] {
        int n = 0;
        for (const Event &e : w->session->events().events()) {
            n += (severity == 0 || e.severity == wanted[severity]) && (kind.isEmpty() || e.kind == kind)
                && (device.isEmpty() || e.device == device);
        }
        return n;
    };
    QCOMPARE(passing(), expected);
    QCOMPARE(panel->model()->rowCount(), expected);
    for (int r = 0; r < expected; ++r) {
        const std::optional<Event> e = panel->model()->eventAt(r);
        QVERIFY(e && panel->model()->passes(*e));
    }
    QVERIFY(panel->shownLabel()->text().startsWith(QStringLiteral("%1 of 31 events").arg(expected)));

    // New events pass the same filter.
    feedFixture(w.window.get(), StartUs + 3600 * qint64(1000000));
    QTRY_COMPARE(panel->model()->rowCount(), passing());
    QVERIFY(passing() > expected || device == "link");
}

// Events the ring lets go leave the top of the table; a reset of the log
// (Clear, a replay) starts the table afresh.
void TestEventsPanel::ringLetsGo()
{
    EventLog log(5);
    for (int i = 0; i < 3; ++i)
        log.addLinkEvent(i + 1, i == 1 ? QStringLiteral("port-lost") : QStringLiteral("noise"), QString::number(i));
    EventsModel model(&log);
    QCOMPARE(model.rowCount(), 3);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int i = 3; i < 8; ++i)
        log.addLinkEvent(i + 1, QStringLiteral("noise"), QString::number(i));
    QVERIFY(!model.eventAt(0)); // let go before the refresh
    model.refresh();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(2).toInt(), 2); // rows 0 to 2
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.eventAt(0)->text, QString("3"));
    QCOMPARE(model.eventAt(4)->text, QString("7"));
    QCOMPARE(resets.size(), 0);

    EventsModel::Filter errors;
    errors.severity = EventsModel::Severities::Errors;
    model.setFilter(errors);
    QCOMPARE(model.rowCount(), 0); // the port-lost event was let go
    log.addLinkEvent(9, QStringLiteral("port-lost"), QStringLiteral("again"));
    model.refresh();
    QCOMPARE(model.rowCount(), 1);
    log.reset();
    log.addLinkEvent(10, QStringLiteral("port-lost"), QStringLiteral("after the reset"));
    model.refresh();
    QCOMPARE(resets.size(), 2); // the filter and the reset
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.eventAt(0)->text, QString("after the reset"));
}

// A double-click goes to the event's line and selects it; a message hidden
// by a display filter, a line that has left the view and a link event
// without a marker line say so; a link event's marker line is its line.
void TestEventsPanel::goesToTheLine()
{
    TestWindow w;
    w->resize(900, 700);
    w->show();
    w->settings->ui->checkBoxPoll->setChecked(false);
    EventsPanel *panel = w->eventsPanel;
    showPanel(panel);
    feedFixture(w.window.get());
    w->session->events().addLinkEvent(StartUs, QStringLiteral("noise"), QStringLiteral("Noise"));
    LinkEvent lost;
    lost.kind = LinkEvent::Kind::PortLost;
    lost.timeUs = StartUs;
    lost.text = QStringLiteral("removed");
    w->session->linkEvent(lost);
    LogView *view = w->logView();
    QTRY_COMPARE(panel->model()->rowCount(), 32);
    int hidden = 0, shown = 0;
    for (int r = 0; r < panel->model()->rowCount(); ++r) {
        const Event e = *panel->model()->eventAt(r);
        view->clearSelection();
        panel->goToRow(r);
        const QString said = status(w);
        QVERIFY2(said.contains(e.text), qPrintable(said));
        if (e.serial < 0) {
            QVERIFY2(said.endsWith(QStringLiteral("(an event of the link, without a line in the log)")),
                     qPrintable(said));
        } else if (e.hidden) {
            ++hidden;
            QVERIFY2(said.endsWith(QStringLiteral("(hidden by a display filter: it has no line in the log)")),
                     qPrintable(said));
            QVERIFY(!view->hasSelection());
        } else {
            ++shown;
            const qint64 line = view->lines().lineOfSerial(e.serial);
            QVERIFY(line >= 0);
            QCOMPARE(view->lines().tag(line).serial, e.serial);
            QCOMPARE(view->selectionStart().line, line);
            QCOMPARE(view->selectedText(), view->lines().plain(line));
            QVERIFY(!view->textRect(line, 0, 1).isEmpty()); // on screen
            QVERIFY2(said.endsWith(QStringLiteral("(line %1 of %2)").arg(line - view->lines().first() + 1)
                                       .arg(view->lineCount())),
                     qPrintable(said));
        }
    }
    QVERIFY(hidden > 0 && shown > 0);

    // Through the table: a double-click on the first shown event's row.
    int row = 0;
    while (panel->model()->eventAt(row)->hidden || panel->model()->eventAt(row)->serial < 0)
        ++row;
    w->statusBar()->clearMessage();
    panel->table()->scrollTo(panel->model()->index(row, 0));
    const QRect rect = panel->table()->visualRect(panel->model()->index(row, EventsModel::Text));
    QTest::mouseClick(panel->table()->viewport(), Qt::LeftButton, {}, rect.center()); // as a user's first press
    QTest::mouseDClick(panel->table()->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(status(w).contains(panel->model()->eventAt(row)->text));

    // The line limit lets the oldest lines go.
    view->setMaximumLineCount(3);
    panel->goToRow(row);
    QVERIFY2(status(w).endsWith(QStringLiteral("(its line has left the view)")), qPrintable(status(w)));
}

// A click on the chart goes to the first line at or after the step's start.
void TestEventsPanel::chartGoesToTheMoment()
{
    TestWindow w;
    w->resize(1000, 700);
    w->show();
    EventsPanel *panel = w->eventsPanel;
    showPanel(panel);
    // Ten minutes of messages, a few seconds apart.
    const QByteArrayList frames = MdbFaults::fixture();
    for (int i = 0; i < 200; ++i)
        w->session->busData(frames[i % frames.size()], StartUs + i * 3 * qint64(1000000));
    TimelineChart *chart = panel->chart();
    QTRY_VERIFY(!chart->buckets().empty());
    QTRY_COMPARE(chart->buckets().back().start, (StartUs + 199 * 3 * qint64(1000000)) / 1000000 / chart->step()
                                                    * chart->step()); // every message is in
    const int bucket = int(chart->buckets().size()) / 2;
    const qint64 at = chart->buckets()[size_t(bucket)].start * 1000000;
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->columnRect(bucket).center().toPoint());
    QVERIFY2(status(w).startsWith(QStringLiteral("The first line at or after %1 arrived at ")
                                      .arg(EventsModel::timeOfDay(at))),
             qPrintable(status(w)));
    const LogLines &lines = w->logView()->lines();
    const qint64 selected = w->logView()->selectionStart().line;
    QCOMPARE(w->logView()->selectedText(), lines.plain(selected));
    QVERIFY(selected > lines.first());
    QVERIFY(lines.tag(selected).timeUs >= at);
    QVERIFY(lines.tag(selected - 1).timeUs < at);

    w->logView()->clear();
    panel->goToTime(at);
    QVERIFY2(status(w).startsWith(QStringLiteral("No line of the log view arrived at or after")),
             qPrintable(status(w)));
}

// View -> Vends: the vend log's rows and totals; a vend's row changes in place.
void TestEventsPanel::vendsWithTotals()
{
    TestWindow w;
    w->show();
    VendsPanel *panel = w->vendsPanel;
    showPanel(panel);
    const VendLog &log = w->session->vends();
    QSignalSpy changed(panel->model(), &QAbstractItemModel::dataChanged);
    feedFixture(w.window.get());
    QTRY_COMPARE(panel->model()->rowCount(), int(log.rows().size()));
    QVERIFY(log.rows().size() >= 5);
    for (const QString &line : log.totalsText())
        QVERIFY2(panel->totals()->text().contains(line), qPrintable(line));
    QVERIFY(panel->totals()->text().endsWith(QStringLiteral("%1 rows").arg(log.rows().size())));
    QStringList outcomes;
    for (int r = 0; r < panel->model()->rowCount(); ++r) {
        const VendRow &row = log.rows()[r];
        QCOMPARE(cell(panel->model(), r, VendsModel::Time), EventsModel::timeOfDay(row.timeUs));
        QCOMPARE(cell(panel->model(), r, VendsModel::Device), row.deviceText());
        if (row.kind == VendRow::Kind::Vend)
            outcomes << cell(panel->model(), r, VendsModel::Outcome);
    }
    QVERIFY2(outcomes.contains("denied") && outcomes.contains("cancelled") && outcomes.contains("failed"),
             qPrintable(outcomes.join(',')));
    QVERIFY(changed.size() > 0);

    w->findChild<QAction *>("actionClear")->trigger();
    QTRY_COMPARE(panel->model()->rowCount(), 0);
    QVERIFY(panel->totals()->text().endsWith(QStringLiteral("0 rows")));
}

void TestEventsPanel::exportCsv_data()
{
    QTest::addColumn<QString>("name"); // in the test's folder; empty: cancelled
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("fails");
    QTest::newRow("as named") << "vends.csv" << "vends.csv" << false;
    QTest::newRow("extension added") << "vends" << "vends.csv" << false;
    QTest::newRow("cancelled") << QString() << QString() << false;
    QTest::newRow("no such folder") << "missing/vends.csv" << QString() << true;
}

// Export CSV writes VendLog::csv of the rows, says so in the status bar, and
// names the file in a warning when it cannot be written.
void TestEventsPanel::exportCsv()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, fails);
    TestWindow w;
    w->show();
    feedFixture(w.window.get());
    QTemporaryDir out;
    w.saveName = name.isEmpty() ? QString() : out.filePath(name);
    w.messages.clear();
    w->vendsPanel->exportButton()->click();
    QCOMPARE(w.messages.value(0), QString("Export Vends"));
    if (fails) {
        QCOMPARE(w.messages.size(), 2);
        QVERIFY2(w.messages[1].startsWith("Export Vends|Cannot write " + QDir::toNativeSeparators(w.saveName)),
                 qPrintable(w.messages[1]));
        return;
    }
    QCOMPARE(w.messages.size(), 1);
    if (written.isEmpty()) {
        QVERIFY(QDir(out.path()).isEmpty());
        return;
    }
    QFile file(out.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), VendLog::csv(w->session->vends().rows()));
    QCOMPARE(status(w), QStringLiteral("Exported %1 rows of the vend log to %2")
                            .arg(w->session->vends().rows().size())
                            .arg(QDir::toNativeSeparators(file.fileName())));
}

QTEST_MAIN(TestEventsPanel)
#include "tst_eventspanel.moc"
