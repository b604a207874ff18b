#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CaptureRecorder;
class DecodeSession;
class QLabel;
class QSettings;
class QStatusBar;

// The window's side of recording: the recorder's folder and settings
// (capture, captureKeepMiB), and the status bar's label naming the capture
// being written, or saying that recording stopped and why.
class Recording : public QObject
{
    Q_OBJECT
public:
    // The label goes to the left end of the status bar's permanent widgets.
    Recording(CaptureRecorder *recorder, QStatusBar *statusBar, DecodeSession *session, QObject *parent);

    // A value that cannot be used is told to noteBad, and the default used.
    void load(const QSettings &store, const std::function<void(const QString &)> &noteBad);
    void save(QSettings &store) const;

    QLabel *label() const { return m_label; }

private:
    void showFile(const QString &path);
    void showFailure(const QString &reason);

    CaptureRecorder *m_recorder;
    QStatusBar *m_statusBar;
    DecodeSession *m_session;
    QLabel *m_label;
};
