#pragma once

#include "view/logsaver.h"

#include <QObject>
#include <QString>

class LogView;
class QMainWindow;
class QStatusBar;
struct WindowSeams;

// Log and Save: loading a text file into the log view and saving the view as
// plain text or HTML, both beside the window (a load in slices from the
// event loop, a save on a worker thread), with their progress and Cancel in
// the status bar. Remembers logPath, the folder the save dialog opens in.
class LogFiles : public QObject
{
    Q_OBJECT
public:
    LogFiles(QMainWindow *window, LogView *view, WindowSeams &seams);

    // Save: asks for a name, then saves as its extension says.
    void saveDialog();
    // Writes the view as text or HTML; a failure is reported in a message box.
    void save(const QString &path, LogSaver::Format format);
    // Log: asks for a file and loads it into the view.
    void loadDialog();

    QString logPath() const { return m_logPath; }
    void setLogPath(const QString &path) { m_logPath = path; }
    bool isSaving() const { return m_saver.isRunning(); }
    LogSaver &saver() { return m_saver; }

    // A load or save shows its progress after this long.
    int progressDelayMs = 1000;

private:
    void saved(LogSaver::Outcome outcome, qint64 lines, const QString &error);

    QMainWindow *m_window;
    LogView *m_view;
    WindowSeams &m_seams;
    QStatusBar *m_bar;
    LogSaver m_saver;
    QString m_logPath;
};
