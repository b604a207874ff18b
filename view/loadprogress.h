#pragma once

#include <QWidget>

#include <functional>

class LogLoader;
class LogSaver;
class QProgressBar;
class QStatusBar;

// The progress of a log load or save in the status bar, shown once it has
// run for delayMs, with a button that cancels it; Esc cancels it from the
// start. Goes away with the load or save.
class LoadProgress : public QWidget
{
    Q_OBJECT
public:
    LoadProgress(LogLoader *loader, QStatusBar *bar, int delayMs);
    LoadProgress(LogSaver *saver, QStatusBar *bar, int delayMs);

private:
    LoadProgress(QStatusBar *bar, int delayMs, const QString &name, const std::function<void()> &cancel);
    void showProgress(qint64 done, qint64 total);
    void appear();

    QStatusBar *m_bar;
    QProgressBar *m_progress;
};
