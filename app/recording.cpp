// Recording: while the port is open, the link records every good frame from
// the box into a capture file in the captures folder (AppPaths::captureDir);
// the status bar names the file being written.
#include "app/mainwindow.h"

#include "base/apppaths.h"
#include "link/capturefile.h"
#include "link/capturerecorder.h"
#include "link/linksession.h"
#include "session/decodesession.h"
#include "session/events.h"

#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>

void MainWindow::setUpRecording()
{
    CaptureRecorder *recorder = link->recorder();
    recorder->setFolder(AppPaths::captureDir());
    connect(recorder, &CaptureRecorder::fileChanged, this, &MainWindow::showCaptureFile);
    connect(recorder, &CaptureRecorder::failed, this, &MainWindow::showRecordingFailure);

    // Left of the mode label, so that the lamp stays rightmost.
    captureLabel = new QLabel(this);
    captureLabel->setObjectName("captureLabel");
    captureLabel->hide();
    statusBar()->insertPermanentWidget(0, captureLabel);
}

void MainWindow::loadRecordingSettings()
{
    CaptureRecorder *recorder = link->recorder();
    recorder->setEnabled(settingsStore->value("capture", true).toBool());
    // A value that is no number of MiB gives the default; a huge one is as good as no limit.
    bool ok = false;
    const QVariant stored = settingsStore->value("captureKeepMiB", CaptureRecorder::DefaultKeepMiB);
    qint64 keepMiB = stored.toLongLong(&ok);
    if (!ok || keepMiB < 0) {
        keepMiB = CaptureRecorder::DefaultKeepMiB;
        noteBadSetting(QStringLiteral("captureKeepMiB=%1 is not a number of MiB, using %2")
                           .arg(stored.toString()).arg(keepMiB));
    }
    recorder->setKeepBytes(qMin(keepMiB, qint64(1) << 40) * CaptureRecorder::MiB);
}

void MainWindow::saveRecordingSettings()
{
    const CaptureRecorder *recorder = link->recorder();
    settingsStore->setValue("capture", recorder->isEnabled());
    settingsStore->setValue("captureKeepMiB", recorder->keepBytes() / CaptureRecorder::MiB);
}

void MainWindow::showCaptureFile(const QString &path)
{
    captureLabel->setText(path.isEmpty() ? QString() : "Recording " + QFileInfo(path).fileName());
    captureLabel->setToolTip(path);
    captureLabel->setVisible(!path.isEmpty());
}

// Monitoring goes on; the status bar says why nothing is recorded any more,
// and the label keeps saying so after the message has been replaced.
void MainWindow::showRecordingFailure(const QString &reason)
{
    captureLabel->setText("Not recording");
    captureLabel->setToolTip(reason);
    captureLabel->show();
    statusBar()->showMessage("Recording stopped: " + reason + "; monitoring goes on");
    // Not a record of the capture, which could not be written: an event of
    // this session alone.
    session->events().addLinkEvent(CaptureFile::nowUs(), EventKinds::key(EventKinds::RecordingStopped), "Recording stopped: " + reason);
}
