// Replay: File -> Open capture feeds a capture's frames through the window's
// decoding session, with the mode, filters and interpret switch of the
// moment, so that the view shows what it would have shown live. A live
// connection and a replay never run together: a replay needs the port
// closed, and Connect ends a replay first.
#include "app/mainwindow.h"

#include "base/apppaths.h"
#include "firmware/fwupgrade.h"
#include "link/capturereader.h"
#include "link/linksession.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSerialPort>
#include <QSettings>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

namespace {
constexpr int LabelRefreshMs = 200; // the replay label changes at most this often

QString endMessage(const CaptureReplay::Result &r, const QString &name, const QString &mode)
{
    using Outcome = CaptureReplay::Outcome;
    const CaptureReplay::Counts &c = r.counts;
    QString text;
    if (r.outcome == Outcome::Damaged) {
        text = MainWindow::tr("Replay ended early after %1 frames: %2").arg(c.records).arg(r.error);
    } else if (r.outcome == Outcome::Stopped) {
        text = MainWindow::tr("Replay of %1 stopped after %2 frames").arg(name).arg(c.records);
    } else if (c.records == 0) {
        text = MainWindow::tr("Replay of %1 ended: the capture holds no frames").arg(name);
    } else {
        text = MainWindow::tr("Replay of %1 ended: %2 frames, %3 of bus data").arg(name).arg(c.records).arg(c.busData);
    }
    if (c.otherMode > 0)
        text += MainWindow::tr("; %1 bus-data frames of another mode than %2 not shown").arg(c.otherMode).arg(mode);
    if (!r.skipped.isEmpty())
        text += "; " + r.skipped;
    return text;
}
}

void MainWindow::setUpReplay()
{
    replay = new CaptureReplay(this);
    replayLabel = new QLabel(this);
    replayLabel->setObjectName("replayLabel");
    replayLabel->hide();
    statusBar()->insertPermanentWidget(0, replayLabel);
    actionOpenCapture = new QAction(this);
    actionOpenCapture->setObjectName("actionOpenCapture");
    actionReplayPace = new QAction(tr("Replay at the Original &Pace"), this);
    actionReplayPace->setObjectName("actionReplayPace");
    actionReplayPace->setCheckable(true);
    actionReplayPause = new QAction(tr("P&ause Replay"), this);
    actionReplayPause->setObjectName("actionReplayPause");
    actionReplayPause->setCheckable(true);
    QMenu *file = barMenu(BarMenu::File);
    file->addAction(actionOpenCapture);
    file->addAction(actionReplayPace);
    file->addAction(actionReplayPause);
    ui->toolBar->addAction(actionOpenCapture); // after the seven of old, which keep their places
    showReplayRunning(false);

    connect(actionOpenCapture, &QAction::triggered, this, &MainWindow::replayToggle);
    connect(actionReplayPace, &QAction::toggled, this, [this](bool on) {
        replay->setPace(on ? CaptureReplay::Pace::Original : CaptureReplay::Pace::Fastest);
    });
    connect(actionReplayPause, &QAction::toggled, this, [this](bool on) {
        if (!replay->isRunning())
            return;
        replay->setPaused(on);
        const QString name = QFileInfo(replay->path()).fileName();
        statusBar()->showMessage(on ? tr("Replay of %1 paused").arg(name) : tr("Replaying %1").arg(name));
        m_replayShownAt = 0;
        showReplayProgress();
    });
    connect(replay, &CaptureReplay::progressed, this, &MainWindow::showReplayProgress);
    connect(replay, &CaptureReplay::finished, this, [this](const CaptureReplay::Result &result) {
        const QString name = QFileInfo(replay->path()).fileName();
        showReplayRunning(false);
        statusBar()->showMessage(endMessage(result, name, settings->comboBoxMode->currentText()));
    });

    // What the view holds decides whether a replay may clear it unasked.
    connect(ui->actionClear, &QAction::triggered, this, [this] { viewHoldsOwnLines = false; });
    connect(ui->actionLog, &QAction::triggered, this, [this] { viewHoldsOwnLines = true; });
}

void MainWindow::loadReplaySettings()
{
    actionReplayPace->setChecked(settingsStore->value("replayPace", false).toBool());
}

void MainWindow::saveReplaySettings()
{
    settingsStore->setValue("replayPace", actionReplayPace->isChecked());
}

void MainWindow::replayToggle()
{
    if (replay->isRunning())
        replay->stop();
    else
        openCapture();
}

void MainWindow::openCapture()
{
    if (fwUpgrade->upgradeInProgress || link->reconnectTimer()->isActive()) {
        statusBar()->showMessage(tr("No replay while the box's firmware is upgraded"));
        return;
    }
    if (capturePath.isEmpty())
        capturePath = AppPaths::captureDir();
    const QString path = seams.getOpenFileName(this, tr("Open Capture"), capturePath,
                                               tr("Captures (*.pcap *.pcapng);;All Files (*)"));
    if (path.isEmpty())
        return;
    capturePath = QFileInfo(path).absolutePath();
    replayCapture(path);
}

// The steps after a capture was chosen. A file that is no capture changes
// nothing, not even the connection; every question may end the replay
// before anything has changed but what the user agreed to.
void MainWindow::replayCapture(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    {
        CaptureReader check;
        if (!check.openFile(path)) {
            statusBar()->showMessage(tr("Cannot replay: %1").arg(check.errorString()));
            return;
        }
    }
    if (link->isOpen() || link->isConnecting()) {
        if (!seams.question(this, tr("Open Capture"),
                            tr("A replay needs the port closed.\nDisconnect from %1 and replay %2?")
                                .arg(portShown, name))) {
            return;
        }
        portToggle();
    }
    // A lost port that came back now would bring live lines into the replay.
    link->stopWaiting();

    QComboBox *modes = settings->comboBoxMode;
    const int captured = CaptureReplay::busMode(path);
    if (captured >= 0 && captured < modes->count() && captured != modes->currentIndex()
        && seams.question(this, tr("Open Capture"),
                          tr("The bus data in %1 is of the mode %2, but the selected mode is %3.\n"
                             "Switch to %2 for the replay?")
                              .arg(name, modes->itemText(captured), modes->currentText()))) {
        modes->setCurrentIndex(captured);
        showModeAndSpeed();
    }
    prepareViewForReplay();

    session->reset(); // a capture always decodes the same, as on a first connection
    m_sessionFromReplay = true;
    if (!replay->start(path, session)) {
        statusBar()->showMessage(tr("Cannot replay: %1").arg(replay->errorString()));
        return;
    }
    actionReplayPause->setChecked(false);
    showReplayRunning(true);
    statusBar()->showMessage(actionReplayPace->isChecked()
                                 ? tr("Replaying %1 at the original pace").arg(name)
                                 : tr("Replaying %1 as fast as possible").arg(name));
}

// Lines of an earlier replay go unasked: the capture brings them back. Lines
// from the bus or a loaded log are cleared only when the user says so;
// otherwise the replay's lines follow them.
void MainWindow::prepareViewForReplay()
{
    if (viewHoldsOwnLines && !ui->textBrowserParsed->toPlainText().isEmpty()
        && !seams.question(this, tr("Open Capture"),
                           tr("The log view holds lines that no capture replay brings back "
                              "(from the bus or a loaded log).\nClear the view for the replay? "
                              "(No keeps them, and the replay's lines follow them.)"))) {
        return;
    }
    ui->actionClear->trigger();
}

void MainWindow::showReplayRunning(bool running)
{
    actionOpenCapture->setText(running ? tr("Stop Replay") : tr("Open &Capture..."));
    actionOpenCapture->setIconText(running ? tr("Stop replay") : tr("Replay"));
    actionOpenCapture->setToolTip(running ? tr("Stop the replay") : tr("Open a capture and replay it"));
    actionOpenCapture->setIcon(QIcon(running ? ":/icon/replayStop.png" : ":/icon/replay.png"));
    actionReplayPause->setEnabled(running);
    if (!running) {
        actionReplayPause->setChecked(false);
        replayLabel->hide();
        return;
    }
    m_replayShownAt = 0;
    showReplayProgress();
    replayLabel->show();
}

void MainWindow::showReplayProgress()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!replay->isRunning() || (m_replayShownAt != 0 && now - m_replayShownAt < LabelRefreshMs))
        return;
    m_replayShownAt = now;
    const QString name = QFileInfo(replay->path()).fileName();
    const int percent = int(replay->progress() * 100);
    replayLabel->setText(replay->isPaused() ? tr("Replay of %1 paused at %2%").arg(name).arg(percent)
                                            : tr("Replaying %1 %2%").arg(name).arg(percent));
    replayLabel->setToolTip(replay->path());
}

// Before a connection: a running replay ends (if the user agrees), and the
// session forgets the replay's state, so that the first live line is
// decoded as on a first connection.
bool MainWindow::readyForLive()
{
    if (replay->isRunning()) {
        if (!seams.question(this, tr("Connect"), tr("A capture is being replayed.\nStop the replay and connect?")))
            return false;
        replay->stop();
    }
    if (m_sessionFromReplay) {
        session->reset();
        m_sessionFromReplay = false;
    }
    return true;
}
