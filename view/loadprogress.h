#pragma once

#include <QWidget>

class LogLoader;
class QProgressBar;
class QStatusBar;

// The progress of a log load in the status bar, shown once the load has run
// for delayMs, with a button that cancels it; Esc cancels it from the start.
// Goes away with the load.
class LoadProgress : public QWidget
{
    Q_OBJECT
public:
    LoadProgress(LogLoader *loader, QStatusBar *bar, int delayMs);

private:
    void appear();

    LogLoader *m_loader;
    QStatusBar *m_bar;
    QProgressBar *m_progress;
};
