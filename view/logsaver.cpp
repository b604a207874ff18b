/*
 * Writes a log to a file on a worker thread, keeping the state of one save in a job that both
 * threads own. start() ends any earlier save, fills a new job and launches the worker, which
 * records the outcome and queues a call back to this object's thread. There done() joins the
 * worker and emits finished(), unless a newer job has replaced this one.
 */
#include "view/logsaver.h"

#include "view/logexport.h"

#include <QFile>
#include <QMetaObject>

// What the worker and the window share; the window reads the atomics only.
struct LogSaver::Job
{
    LogLines lines;
    QFont font;
    Format format = Format::Text;
    QString path;
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> written{0};
    // Set by the worker before it reports.
    Outcome outcome = Outcome::Saved;
    QString error;
};

namespace {

// Writes the job's lines as UTF-8 in text mode, replacing the file.
void write(LogSaver::Outcome &outcome, QString &error, const LogLines &lines, const QFont &font,
           LogSaver::Format format, const QString &path, const std::atomic<bool> &cancelled,
           std::atomic<qint64> &written)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        outcome = LogSaver::Outcome::Failed;
        error = file.errorString();
        return;
    }
    const LogExport::Sink sink = [&](QStringView piece) {
        if (cancelled)
            return false;
        const QByteArray bytes = piece.toUtf8();
        return file.write(bytes) == bytes.size();
    };
    const bool whole = format == LogSaver::Format::Html ? LogExport::writeHtml(lines, font, sink, &written)
                                                        : LogExport::writePlainText(lines, sink, &written);
    // Checked before close(), which would forget an error of an earlier write.
    const bool flushed = whole && file.flush() && file.error() == QFileDevice::NoError;
    const QString reason = file.errorString();
    file.close();
    // Tested first because a cancelled export also leaves flushed false and would read as a
    // failure.
    if (cancelled) {
        outcome = LogSaver::Outcome::Cancelled;
        file.remove(); // half a log would pass for a whole one
    } else if (!flushed || file.error() != QFileDevice::NoError) {
        outcome = LogSaver::Outcome::Failed;
        // If the flush went through, the error came from close() itself and is still in the file
        // object.
        error = flushed ? file.errorString() : reason;
    }
}

} // namespace

LogSaver::LogSaver(QObject *parent) : QObject(parent) {}

// Waits for the worker, because its thread uses this object until the report is queued.
LogSaver::~LogSaver()
{
    if (m_job)
        m_job->cancelled = true;
    if (m_thread.joinable())
        m_thread.join();
}

void LogSaver::start(const LogLines &lines, const QFont &font, Format format, const QString &path)
{
    cancel();
    // Assigning to a std::thread that is still joinable would terminate the program, so the old
    // worker has to end here, with the caller waiting.
    if (m_thread.joinable())
        m_thread.join();
    auto job = std::make_shared<Job>();
    job->lines = lines;
    job->font = font;
    job->format = format;
    job->path = path;
    m_job = job;
    m_path = path;
    m_total = lines.size();
    m_thread = std::thread([this, job] {
        write(job->outcome, job->error, job->lines, job->font, job->format, job->path, job->cancelled,
              job->written);
        QMetaObject::invokeMethod(this, [this, job] {
            if (m_job == job)
                done();
        }, Qt::QueuedConnection);
    });
}

void LogSaver::cancel()
{
    if (m_job)
        m_job->cancelled = true;
}

qint64 LogSaver::linesWritten() const
{
    return m_job ? m_job->written.load() : 0;
}

void LogSaver::done()
{
    // Taking the job first makes isRunning() false before the signal, so a slot may call start()
    // at once.
    const std::shared_ptr<Job> job = std::move(m_job);
    if (m_thread.joinable())
        m_thread.join();
    emit finished(job->outcome, job->written, job->error);
}
