/*
 * Carries a capture from the choice of a file to the closing message in the status bar. A chosen
 * file is first opened as a test, then the port is freed, the mode perhaps switched, the view
 * perhaps cleared and the session reset, before CaptureReplay starts to feed that session. Its
 * progressed and finished signals lead back here, to the label and the end message. Two flags
 * outlast a replay: whether the view holds lines that need a question before clearing, and whether
 * the session must be reset before live data.
 */
#include "app/replaycontrol.h"

#include "app/portconnection.h"
#include "app/statustext.h"
#include "base/apppaths.h"
#include "firmware/fwupgrade.h"
#include "link/capturereader.h"
#include "link/linksession.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "settings/settings.h"
#include "view/logview.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {
constexpr int LabelRefreshMs = 200; // the replay label changes at most this often

// The outcome is tested before the count, so a replay stopped or damaged before its first frame is
// reported as that and not as an empty capture. With 120 records, 80 of bus data and 5 of another
// mode, a normal end gives "120 frames, 80 of bus data; 5 bus-data frames of another mode than ...
// not shown".
QString endMessage(const CaptureReplay::Result &r, const QString &name, const QString &mode)
{
    using Outcome = CaptureReplay::Outcome;
    const CaptureReplay::Counts &c = r.counts;
    QString text;
    if (r.outcome == Outcome::Damaged) {
        text = ReplayControl::tr("Replay ended early after %1 frames: %2").arg(c.records).arg(r.error);
    } else if (r.outcome == Outcome::Stopped) {
        text = ReplayControl::tr("Replay of %1 stopped after %2 frames").arg(name).arg(c.records);
    } else if (c.records == 0) {
        text = ReplayControl::tr("Replay of %1 ended: the capture holds no frames").arg(name);
    } else {
        text = ReplayControl::tr("Replay of %1 ended: %2 frames, %3 of bus data").arg(name).arg(c.records).arg(c.busData);
    }
    if (c.otherMode > 0)
        text += ReplayControl::tr("; %1 bus-data frames of another mode than %2 not shown").arg(c.otherMode).arg(mode);
    if (!r.skipped.isEmpty())
        text += "; " + r.skipped;
    return text;
}
} // namespace

ReplayControl::ReplayControl(const Parts &parts, QObject *parent)
    : QObject(parent), m_parts(parts), m_replay(new CaptureReplay(this)), m_label(new QLabel(parts.statusBar))
{
    m_label->setObjectName("replayLabel");
    m_label->hide();
    parts.statusBar->insertPermanentWidget(0, m_label);
    makeActions();
    // Must follow makeActions: m_open and m_pause are null until then, and m_open gets its first
    // text and icon here.
    showRunning(false);
    connect(m_replay, &CaptureReplay::progressed, this, &ReplayControl::showProgress);
    connect(m_replay, &CaptureReplay::finished, this, [this](const CaptureReplay::Result &result) {
        const QString name = QFileInfo(m_replay->path()).fileName();
        // Unchecking Pause in here can reach showPaused, which writes to the status bar if the
        // replay still counts as running. The end message comes afterwards so that it is the one
        // left standing.
        showRunning(false);
        m_parts.statusBar->showMessage(endMessage(result, name, m_parts.settings->comboBoxMode->currentText()));
    });
    // What the view holds decides whether a replay may clear it unasked.
    connect(parts.clearAction, &QAction::triggered, this, [this] { m_viewHoldsOwnLines = false; });
    connect(parts.logAction, &QAction::triggered, this, [this] { m_viewHoldsOwnLines = true; });
}

void ReplayControl::makeActions()
{
    m_open = new QAction(this);
    m_open->setObjectName("actionOpenCapture");
    m_pace = new QAction(tr("Replay at the Original &Pace"), this);
    m_pace->setObjectName("actionReplayPace");
    m_pace->setCheckable(true);
    m_pause = new QAction(tr("P&ause Replay"), this);
    m_pause->setObjectName("actionReplayPause");
    m_pause->setCheckable(true);
    m_parts.fileMenu->addAction(m_open);
    m_parts.fileMenu->addAction(m_pace);
    m_parts.fileMenu->addAction(m_pause);
    m_parts.toolBar->addAction(m_open); // after the seven of old, which keep their places
    connect(m_open, &QAction::triggered, this, &ReplayControl::toggle);
    // toggled and not triggered, because load() checks the action from code, which emits toggled
    // alone; the stored pace reaches m_replay this way.
    connect(m_pace, &QAction::toggled, this, [this](bool on) {
        m_replay->setPace(on ? CaptureReplay::Pace::Original : CaptureReplay::Pace::Fastest);
    });
    connect(m_pause, &QAction::toggled, this, &ReplayControl::showPaused);
}

// Also runs when showRunning or replayCapture unchecks the action, hence the test for a running
// replay.
void ReplayControl::showPaused(bool paused)
{
    if (!m_replay->isRunning())
        return;
    m_replay->setPaused(paused);
    const QString name = QFileInfo(m_replay->path()).fileName();
    m_parts.statusBar->showMessage(paused ? tr("Replay of %1 paused").arg(name) : tr("Replaying %1").arg(name));
    // Zero lifts the refresh limit, so the label changes at once even if it was updated 50 ms ago.
    m_shownAt = 0;
    showProgress();
}

void ReplayControl::load(const QSettings &store)
{
    m_pace->setChecked(store.value("replayPace", false).toBool());
}

void ReplayControl::save(QSettings &store) const
{
    store.setValue("replayPace", m_pace->isChecked());
}

void ReplayControl::toggle()
{
    if (m_replay->isRunning())
        m_replay->stop();
    else
        openCapture();
}

// Sets the flag but does not clear it: live lines that were kept through a replay are still asked
// about before the next one.
void ReplayControl::noteLine()
{
    if (!m_replay->isRunning())
        m_viewHoldsOwnLines = true;
}

void ReplayControl::openCapture()
{
    // An active reconnect timer counts as an upgrade under way, even if upgradeInProgress is
    // false.
    if (m_parts.upgrader->upgradeInProgress || m_parts.connection->link()->reconnectTimer()->isActive()) {
        m_parts.statusBar->showMessage(tr("No replay while the box's firmware is upgraded"));
        return;
    }
    if (m_capturePath.isEmpty())
        m_capturePath = AppPaths::captureDir();
    const QString path = m_parts.seams->getOpenFileName(m_parts.window, tr("Open Capture"), m_capturePath,
                                                        tr("Captures (*.pcap *.pcapng);;All Files (*)"));
    if (path.isEmpty())
        return;
    // Remembered before the file is checked, so the next dialog opens in this folder even if the
    // file turns out to be no capture. save() does not store it.
    m_capturePath = QFileInfo(path).absolutePath();
    replayCapture(path);
}

// A replay needs the port closed: asked, and closed if the user agrees.
bool ReplayControl::mayTakeThePort(const QString &name)
{
    PortConnection *connection = m_parts.connection;
    if (connection->isOpen()) {
        if (!m_parts.seams->question(m_parts.window, tr("Open Capture"),
                                     tr("A replay needs the port closed.\nDisconnect from %1 and replay %2?")
                                         .arg(connection->portShown(), name))) {
            return false;
        }
        // Relied on to close the port, so it must stay behind the isOpen() test.
        connection->toggle();
    }
    // A lost port that came back now would bring live lines into the replay.
    connection->link()->stopWaiting();
    return true;
}

// The steps after a capture was chosen. A file that is no capture changes
// nothing, not even the connection; every question may end the replay
// before anything has changed but what the user agreed to.
void ReplayControl::replayCapture(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    {
        // The inner block ends this reader's life before the questions are asked and the replay
        // opens the file itself.
        CaptureReader check;
        if (!check.openFile(path)) {
            m_parts.statusBar->showMessage(tr("Cannot replay: %1").arg(check.errorString()));
            return;
        }
    }
    if (!mayTakeThePort(name))
        return;
    QComboBox *modes = m_parts.settings->comboBoxMode;
    const int captured = CaptureReplay::busMode(path);
    // The question comes last, so it is asked only for a listed mode that differs from the
    // selected one. With three modes and the first selected, 2 asks, while -1, 0 and 3 do not. A
    // No keeps the mode and the replay goes on.
    if (captured >= 0 && captured < modes->count() && captured != modes->currentIndex()
        && m_parts.seams->question(m_parts.window, tr("Open Capture"),
                                   tr("The bus data in %1 is of the mode %2, but the selected mode is %3.\n"
                                      "Switch to %2 for the replay?")
                                       .arg(name, modes->itemText(captured), modes->currentText()))) {
        modes->setCurrentIndex(captured);
        m_parts.modeChanged();
    }
    prepareView();

    m_parts.session->reset(); // a capture always decodes the same, as on a first connection
    // Set before start(), so that readyForLive resets the session even after a start that failed.
    m_sessionFromReplay = true;
    if (!m_replay->start(path, m_parts.session)) {
        m_parts.statusBar->showMessage(tr("Cannot replay: %1").arg(m_replay->errorString()));
        return;
    }
    m_pause->setChecked(false);
    showRunning(true);
    m_parts.statusBar->showMessage(m_pace->isChecked() ? tr("Replaying %1 at the original pace").arg(name)
                                                       : tr("Replaying %1 as fast as possible").arg(name));
}

// Lines of an earlier replay go unasked: the capture brings them back. Lines
// from the bus or a loaded log are cleared only when the user says so;
// otherwise the replay's lines follow them.
void ReplayControl::prepareView()
{
    // An empty view is cleared without a question. A No leaves the flag set, so the next replay
    // asks again.
    if (m_viewHoldsOwnLines && !m_parts.view->toPlainText().isEmpty()
        && !m_parts.seams->question(m_parts.window, tr("Open Capture"),
                                    tr("The log view holds lines that no capture replay brings back "
                                       "(from the bus or a loaded log).\nClear the view for the replay? "
                                       "(No keeps them, and the replay's lines follow them.)"))) {
        return;
    }
    // Triggering the action also runs the constructor's slot that resets m_viewHoldsOwnLines;
    // otherwise the next replay would ask about lines already gone.
    m_parts.clearAction->trigger();
}

void ReplayControl::showRunning(bool running)
{
    m_open->setText(running ? tr("Stop Replay") : tr("Open &Capture..."));
    m_open->setIconText(running ? tr("Stop replay") : tr("Replay"));
    m_open->setToolTip(running ? tr("Stop the replay") : tr("Open a capture and replay it"));
    m_open->setIcon(QIcon(running ? ":/icon/replayStop.png" : ":/icon/replay.png"));
    m_pause->setEnabled(running);
    if (!running) {
        m_pause->setChecked(false);
        m_label->hide();
        return;
    }
    m_shownAt = 0;
    // Does nothing unless m_replay is running, so showRunning(true) has to follow a successful
    // start(); the label would otherwise appear with its old text.
    showProgress();
    StatusText::fit(m_label); // another capture's name
    m_label->show();
}

void ReplayControl::showProgress()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // After a change at 1000 ms, calls up to 1199 are dropped and one at 1200 passes. A zero
    // m_shownAt passes at once.
    if (!m_replay->isRunning() || (m_shownAt != 0 && now - m_shownAt < LabelRefreshMs))
        return;
    m_shownAt = now;
    const QString name = QFileInfo(m_replay->path()).fileName();
    // Cut off, not rounded: 0.996 shows as 99%.
    const int percent = int(m_replay->progress() * 100);
    StatusText::set(m_label, m_replay->isPaused() ? tr("Replay of %1 paused at %2%").arg(name).arg(percent)
                                                  : tr("Replaying %1 %2%").arg(name).arg(percent));
    m_label->setToolTip(m_replay->path());
}

bool ReplayControl::readyForLive()
{
    if (m_replay->isRunning()) {
        if (!m_parts.seams->question(m_parts.window, tr("Connect"),
                                     tr("A capture is being replayed.\nStop the replay and connect?")))
            return false;
        m_replay->stop();
    }
    // Comes after stop(), so that the replay does not feed the fresh state. It also covers a
    // replay that ended earlier, while a session last used live keeps its state.
    if (m_sessionFromReplay) {
        m_parts.session->reset();
        m_sessionFromReplay = false;
    }
    return true;
}
