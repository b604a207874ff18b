#pragma once

#include "view/loglines.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

class LogView;
class QFile;
class QSocketNotifier;

// Loads a log file into the view as plain text without ever keeping the
// window from answering: the file is read and split into lines slice by
// slice from the event loop, into a store of its own that keeps only the
// newest lines the view may hold. The view shows what it showed until the
// log is complete; then the log replaces it, followed by whatever lines the
// monitors appended meanwhile. Cancelling leaves the view as it is; clearing
// the view or starting another load ends a load in progress.
//
// Lines split where a text document splits plain text into paragraphs (line
// feeds, paragraph separators), so the view shows what setting the text as a
// document's plain text would show. A line longer than LineCharsLimit keeps
// its start and ends in "\u2026"; the rest of it is skipped.
//
// Any file loads from the event loop this way, also one that is not a
// regular file: a pipe (a FIFO) is read as its writer writes, until the
// writer closes it; a device (/dev/zero, a disk) may have no end, so at most
// its first deviceBytesLimit() bytes are read.
class LogLoader : public QObject
{
    Q_OBJECT
public:
    // A regular file is read to its end, a pipe until its writer closes
    // it, a device up to the limit.
    enum class Source { File, Pipe, Device };

    // Takes an open file (opened for reading in text mode). A file of at most
    // one slice is in the view when start returns.
    LogLoader(LogView *view, std::unique_ptr<QFile> file);
    ~LogLoader() override;
    void start();

    // Opens a log for reading; null, with the reason in error, if it cannot
    // be opened. A FIFO opens at once, without waiting for a writer.
    static std::unique_ptr<QFile> openFile(const QString &path, QString *error);

    // The load running for the view, if there is one.
    static LogLoader *running(const LogView *view);

    qint64 bytesRead() const { return m_read; }
    // The file's size, the limit of a device; 0 for a pipe, whose end is not known.
    qint64 bytesTotal() const { return m_total; }
    bool isFinished() const { return m_done; }
    // Lines cut at LineCharsLimit so far.
    qint64 linesCut() const { return m_linesCut; }
    // True when a device was read up to the limit, not to an end of its own.
    bool stoppedAtLimit() const { return m_atLimit; }
    qint64 deviceBytesLimit() const { return m_deviceLimit; }
    void setDeviceBytesLimit(qint64 bytes);

    // Bytes per slice and the time one turn of the event loop may spend on
    // slices: small enough that the window keeps answering.
    static constexpr qsizetype SliceChars = 16 * 1024;
    static constexpr int TurnBudgetMs = 10;
    // Characters kept of a line: many times the longest line the monitors
    // write, and few enough that the view lays out a line without a break
    // in a few milliseconds (the time grows with the square of its length).
    static constexpr qsizetype LineCharsLimit = 10000;
    // Bytes read of a device at most: about what a saved log of the default
    // line limit holds.
    static constexpr qint64 DefaultDeviceBytesLimit = qint64(64) << 20;

public slots:
    void cancel();

signals:
    void progress(qint64 bytesRead, qint64 bytesTotal);
    // The log is in the view: linesRead lines in the file, the newest linesKept shown.
    void finished(qint64 linesRead, qsizetype linesKept);
    void cancelled();

private:
    enum class Read { Data, Later, End };
    void step();
    Read readSlice();
    void waitForData();
    void split(QStringView text);
    void keep(QStringView part);
    void endLine();
    void finish();
    void end();

    LogView *m_view;
    std::unique_ptr<QFile> m_file;
    Source m_source;
    std::unique_ptr<QSocketNotifier> m_notifier; // a pipe or device with nothing to read for now
    QStringDecoder m_decoder;
    QString m_partial;   // text after the last line end read so far
    bool m_lineCut = false; // m_partial reached LineCharsLimit, the rest of its line is skipped
    qint64 m_linesCut = 0;
    qint64 m_deviceLimit = DefaultDeviceBytesLimit;
    bool m_atLimit = false;
    LogLines m_lines;
    qint64 m_viewEnd;    // the view's first line number appended after the start
    qint64 m_read = 0;
    qint64 m_total = 0;
    qint64 m_linesRead = 0;
    bool m_done = false;
    QTimer m_timer;
};
