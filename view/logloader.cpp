#include "view/logloader.h"

#include "view/logview.h"

#include <QFile>

namespace {
bool endsLine(QChar c)
{
    // As QTextCursor::insertText splits text into blocks; a device read in
    // text mode has dropped the carriage returns already.
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::ParagraphSeparator:
    case 0xFDD0: // beginning and end of a frame, which plain text cannot hold
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}
}

LogLoader::LogLoader(LogView *view, std::unique_ptr<QFile> file)
    : QObject(view), m_view(view), m_file(std::move(file)), m_decoder(QStringConverter::Utf8),
      m_viewEnd(view->lines().end()), m_total(m_file->size())
{
    for (LogLoader *other : view->findChildren<LogLoader *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != this)
            delete other;
    }
    connect(view, &LogView::cleared, this, &LogLoader::cancel);
    connect(&m_timer, &QTimer::timeout, this, &LogLoader::step);
}

LogLoader::~LogLoader() = default;

LogLoader *LogLoader::running(const LogView *view)
{
    for (LogLoader *loader : view->findChildren<LogLoader *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!loader->m_done)
            return loader;
    }
    return nullptr;
}

void LogLoader::start()
{
    if (m_total <= SliceChars) {
        while (readSlice()) {
        }
        finish();
        return;
    }
    m_timer.start(0);
}

void LogLoader::step()
{
    QElapsedTimer turn;
    turn.start();
    bool more = true;
    while (more && turn.elapsed() < TurnBudgetMs)
        more = readSlice();
    emit progress(m_read, m_total);
    if (!more)
        finish();
}

// Reads, decodes and splits one slice; false at the end of the file.
bool LogLoader::readSlice()
{
    const QByteArray bytes = m_file->read(SliceChars);
    if (bytes.isEmpty())
        return false;
    m_read += bytes.size();
    const qsizetype scanned = m_partial.size(); // holds no line end
    m_partial += m_decoder.decode(bytes);
    qsizetype from = 0;
    for (qsizetype i = scanned; i < m_partial.size(); ++i) {
        if (endsLine(m_partial[i])) {
            addLine(QStringView(m_partial).mid(from, i - from));
            from = i + 1;
        }
    }
    m_partial.remove(0, from);
    return true;
}

void LogLoader::addLine(QStringView line)
{
    m_lines.appendPlain(line.toString());
    ++m_linesRead;
    if (m_view->maximumLineCount() > 0)
        m_lines.trimTo(m_view->maximumLineCount());
}

void LogLoader::finish()
{
    m_timer.stop();
    m_partial += m_decoder.decode(QByteArray()); // an incomplete sequence at the very end
    addLine(m_partial); // the text after the last line end, empty or not
    m_partial.clear();
    m_done = true;
    disconnect(m_view, nullptr, this, nullptr);
    const qsizetype kept = m_lines.size();
    // Lines the monitors appended while the log was loading go below it.
    const LogLines &shown = m_view->lines();
    for (qint64 n = qMax(m_viewEnd, shown.first()); n < shown.end(); ++n)
        m_lines.appendFrom(shown, n);
    m_view->flush();
    const qint64 read = m_linesRead;
    m_view->setLines(std::move(m_lines));
    emit finished(read, kept);
    end();
}

void LogLoader::cancel()
{
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    emit cancelled();
    end();
}

void LogLoader::end()
{
    m_file.reset();
    m_lines.clear();
    deleteLater();
}
