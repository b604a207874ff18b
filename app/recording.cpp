// Recording: every good frame of a connection into a capture file in the
// captures folder, by the link's recorder; the window names the file.
#include "app/recording.h"

#include "base/apppaths.h"
#include "link/capturefile.h"
#include "link/capturerecorder.h"
#include "session/decodesession.h"
#include "session/events.h"

#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>

Recording::Recording(CaptureRecorder *recorder, QStatusBar *statusBar, DecodeSession *session, QObject *parent)
    : QObject(parent), m_recorder(recorder), m_statusBar(statusBar), m_session(session), m_label(new QLabel(statusBar))
{
    recorder->setFolder(AppPaths::captureDir());
    connect(recorder, &CaptureRecorder::fileChanged, this, &Recording::showFile);
    connect(recorder, &CaptureRecorder::failed, this, &Recording::showFailure);
    // Left of the mode label, so that the lamp stays rightmost.
    m_label->setObjectName("captureLabel");
    m_label->hide();
    statusBar->insertPermanentWidget(0, m_label);
}

void Recording::load(const QSettings &store, const std::function<void(const QString &)> &noteBad)
{
    m_recorder->setEnabled(store.value("capture", true).toBool());
    // A value that is no number of MiB gives the default; a huge one is as good as no limit.
    bool ok = false;
    const QVariant stored = store.value("captureKeepMiB", CaptureRecorder::DefaultKeepMiB);
    qint64 keepMiB = stored.toLongLong(&ok);
    if (!ok || keepMiB < 0) {
        keepMiB = CaptureRecorder::DefaultKeepMiB;
        noteBad(QStringLiteral("captureKeepMiB=%1 is not a number of MiB, using %2").arg(stored.toString()).arg(keepMiB));
    }
    m_recorder->setKeepBytes(qMin(keepMiB, qint64(1) << 40) * CaptureRecorder::MiB);
}

void Recording::save(QSettings &store) const
{
    store.setValue("capture", m_recorder->isEnabled());
    store.setValue("captureKeepMiB", m_recorder->keepBytes() / CaptureRecorder::MiB);
}

void Recording::showFile(const QString &path)
{
    m_label->setText(path.isEmpty() ? QString() : "Recording " + QFileInfo(path).fileName());
    m_label->setToolTip(path);
    m_label->setVisible(!path.isEmpty());
}

// Monitoring goes on; the status bar says why nothing is recorded any more,
// and the label keeps saying so after the message has been replaced.
void Recording::showFailure(const QString &reason)
{
    m_label->setText("Not recording");
    m_label->setToolTip(reason);
    m_label->show();
    m_statusBar->showMessage("Recording stopped: " + reason + "; monitoring goes on");
    // Not a record of the capture, which could not be written: an event of
    // this session alone.
    m_session->events().addLinkEvent(CaptureFile::nowUs(), EventKinds::key(EventKinds::RecordingStopped),
                                     "Recording stopped: " + reason);
}
