#pragma once

#include "app/windowseams.h"

#include <QObject>
#include <QString>

#include <functional>

class CaptureReplay;
class DecodeSession;
class FWUpgrade;
class LogView;
class PortConnection;
class QAction;
class QLabel;
class QMenu;
class QSettings;
class QStatusBar;
class QToolBar;
class QWidget;
class Settings;

// Replay: File -> Open Capture feeds a capture's frames through the window's
// decoding session, with the mode, filters and interpret switch of the
// moment, so that the view shows what it would have shown live. A live
// connection and a replay never run together: a replay needs the port
// closed, and Connect ends a replay first (readyForLive).
class ReplayControl : public QObject
{
    Q_OBJECT
public:
    // What it works with; all of them the window's, and living as long.
    struct Parts
    {
        QWidget *window;            // the parent of its questions
        const WindowSeams *seams;   // the dialogs it asks through
        DecodeSession *session;
        Settings *settings;
        PortConnection *connection;
        FWUpgrade *upgrader;
        LogView *view;
        QStatusBar *statusBar;
        QAction *clearAction;       // Clear: how a replay empties the view
        QAction *logAction;         // Log: a loaded log is the view's own
        QMenu *fileMenu;
        QToolBar *toolBar;
        std::function<void()> modeChanged; // the replay switched the selected mode
    };

    ReplayControl(const Parts &parts, QObject *parent);

    CaptureReplay *replay() const { return m_replay; }
    QAction *openAction() const { return m_open; } // Open Capture, or Stop Replay while one runs
    QAction *paceAction() const { return m_pace; } // checked: at the original pace
    QAction *pauseAction() const { return m_pause; }
    QLabel *label() const { return m_label; }      // the capture being replayed and how far

    // Asks for a capture and replays it, or stops the running replay.
    void toggle();
    void replayCapture(const QString &path);
    // Before a connection: a running replay ends (if the user agrees), and
    // the session forgets the replay's state; false: the user said no.
    bool readyForLive();
    // A line reached the view: unless a replay brought it, the view holds
    // lines that no capture brings back.
    void noteLine();

    void load(const QSettings &store);
    void save(QSettings &store) const;

private:
    void makeActions();
    void openCapture();
    bool mayTakeThePort(const QString &name);
    void prepareView();
    void showRunning(bool running);
    void showProgress();
    void showPaused(bool paused);

    Parts m_parts;
    CaptureReplay *m_replay;
    QAction *m_open = nullptr;
    QAction *m_pace = nullptr;
    QAction *m_pause = nullptr;
    QLabel *m_label;
    QString m_capturePath;           // folder of the capture opened last
    bool m_viewHoldsOwnLines = false; // lines that no capture brings back (live, a loaded log)
    bool m_sessionFromReplay = false; // the session's state is a replay's
    qint64 m_shownAt = 0;             // when the label last changed, ms
};
