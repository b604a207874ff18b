#pragma once

#include "view/loglines.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Saves the log view's lines as text or HTML beside the window: the lines
// are copied (their text is shared, not duplicated) and written by a worker
// thread, so that a log of a million lines never keeps the window waiting.
// The file holds the same bytes as a text browser's plain text or HTML
// export would (LogExport). A save can be cancelled; the unfinished file is
// then removed.
class LogSaver : public QObject
{
    Q_OBJECT
public:
    enum class Format { Text, Html };
    enum class Outcome { Saved, Failed, Cancelled };

    explicit LogSaver(QObject *parent = nullptr);
    ~LogSaver() override;

    // Starts writing; a save still running is cancelled first.
    void start(const LogLines &lines, const QFont &font, Format format, const QString &path);
    void cancel();
    bool isRunning() const { return bool(m_job); }

    QString path() const { return m_path; }
    qint64 linesTotal() const { return m_total; }
    qint64 linesWritten() const;

signals:
    // error: why the file could not be written (Failed only).
    void finished(LogSaver::Outcome outcome, qint64 lines, const QString &error);

private:
    struct Job;
    void done();

    std::shared_ptr<Job> m_job;
    std::thread m_thread;
    QString m_path;
    qint64 m_total = 0;
};
