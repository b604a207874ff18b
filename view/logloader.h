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
// document's plain text would show.
class LogLoader : public QObject
{
    Q_OBJECT
public:
    // Takes an open file (opened for reading in text mode). A file of at most
    // one slice is in the view when start returns.
    LogLoader(LogView *view, std::unique_ptr<QFile> file);
    ~LogLoader() override;
    void start();

    // The load running for the view, if there is one.
    static LogLoader *running(const LogView *view);

    qint64 bytesRead() const { return m_read; }
    qint64 bytesTotal() const { return m_total; }
    bool isFinished() const { return m_done; }

    // Bytes per slice and the time one turn of the event loop may spend on
    // slices: small enough that the window keeps answering.
    static constexpr qsizetype SliceChars = 16 * 1024;
    static constexpr int TurnBudgetMs = 10;

public slots:
    void cancel();

signals:
    void progress(qint64 bytesRead, qint64 bytesTotal);
    // The log is in the view: linesRead lines in the file, the newest linesKept shown.
    void finished(qint64 linesRead, qsizetype linesKept);
    void cancelled();

private:
    void step();
    bool readSlice();
    void addLine(QStringView line);
    void finish();
    void end();

    LogView *m_view;
    std::unique_ptr<QFile> m_file;
    QStringDecoder m_decoder;
    QString m_partial;   // text after the last line end read so far
    LogLines m_lines;
    qint64 m_viewEnd;    // the view's first line number appended after the start
    qint64 m_read = 0;
    qint64 m_total = 0;
    qint64 m_linesRead = 0;
    bool m_done = false;
    QTimer m_timer;
};
