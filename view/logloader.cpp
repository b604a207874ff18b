#include "view/logloader.h"

#include "view/logview.h"

#include <QFile>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

static_assert(LogLoader::LineCharsLimit < LogView::ShownCharsLimit, "a cut line is shown whole");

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

// Where POSIX tells, a FIFO or socket is a pipe; elsewhere whatever is read
// in sequence counts as a device, whose end is not waited for.
LogLoader::Source sourceOf(const QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (fstat(file.handle(), &status) == 0) {
        if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
            return LogLoader::Source::Pipe;
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            return LogLoader::Source::Device;
        return LogLoader::Source::File;
    }
#endif
    return file.isSequential() ? LogLoader::Source::Device : LogLoader::Source::File;
}

// A read that failed only because a pipe or device opened without waiting
// has nothing for the moment; error is the read's errno.
bool nothingForNow(QFile &file, int error)
{
#ifdef Q_OS_UNIX
    if (error == EAGAIN || error == EWOULDBLOCK) {
        file.unsetError();
        return true;
    }
#endif
    Q_UNUSED(file);
    Q_UNUSED(error);
    return false;
}
}

LogLoader::LogLoader(LogView *view, std::unique_ptr<QFile> file)
    : QObject(view), m_view(view), m_file(std::move(file)), m_source(sourceOf(*m_file)),
      m_decoder(QStringConverter::Utf8), m_viewEnd(view->lines().end())
{
    for (LogLoader *other : view->findChildren<LogLoader *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != this)
            delete other;
    }
    connect(view, &LogView::cleared, this, &LogLoader::cancel);
    connect(&m_timer, &QTimer::timeout, this, &LogLoader::step);
}

LogLoader::~LogLoader() = default;

std::unique_ptr<QFile> LogLoader::openFile(const QString &path, QString *error)
{
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    // Opened for reading, a FIFO would wait for a writer, and the window with it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        *error = qt_error_string(EISDIR);
        return nullptr;
    }
    if (file->open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
        return file;
    ::close(fd);
#else
    if (file->open(QIODevice::ReadOnly | QIODevice::Text))
        return file;
#endif
    *error = file->errorString();
    return nullptr;
}

void LogLoader::setDeviceBytesLimit(qint64 bytes)
{
    m_deviceLimit = qMax<qint64>(0, bytes);
    if (m_source == Source::Device)
        m_total = m_deviceLimit;
}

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
    m_total = m_source == Source::File ? m_file->size() : m_source == Source::Device ? m_deviceLimit : 0;
    if (m_source == Source::File && m_total <= SliceChars) {
        while (readSlice() == Read::Data) {
        }
        finish();
        return;
    }
    // A FIFO without a writer reads as ended: it is read once it says it has data.
    if (m_source == Source::Pipe)
        waitForData();
    else
        m_timer.start(0);
}

void LogLoader::step()
{
    QElapsedTimer turn;
    turn.start();
    Read read = Read::Data;
    while (read == Read::Data && turn.elapsed() < TurnBudgetMs)
        read = readSlice();
    emit progress(m_read, m_total);
    if (read == Read::End)
        finish();
    else if (read == Read::Later)
        waitForData();
}

// Reads, decodes and splits one slice.
LogLoader::Read LogLoader::readSlice()
{
    qint64 want = SliceChars;
    if (m_source == Source::Device) {
        want = qMin(want, m_deviceLimit - m_read);
        if (want <= 0) {
            m_atLimit = true;
            return Read::End;
        }
    }
    QByteArray bytes(want, Qt::Uninitialized);
    const qint64 got = m_file->read(bytes.data(), want);
    if (got < 0 && nothingForNow(*m_file, errno))
        return Read::Later;
    if (got <= 0)
        return Read::End;
    bytes.truncate(got);
    m_read += got;
    const QString text = m_decoder.decode(bytes);
    split(text);
    return Read::Data;
}

// The next turn comes when the pipe or device has something to read.
void LogLoader::waitForData()
{
    m_timer.stop();
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(m_file->handle(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            m_notifier->setEnabled(false);
            m_timer.start(0);
        });
    }
    m_notifier->setEnabled(true);
}

void LogLoader::split(QStringView text)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsLine(text[i])) {
            keep(text.mid(from, i - from));
            endLine();
            from = i + 1;
        }
    }
    keep(text.mid(from));
}

// Adds a part of the line being read, as far as the line's limit goes.
void LogLoader::keep(QStringView part)
{
    if (m_lineCut)
        return;
    const qsizetype room = LineCharsLimit - m_partial.size();
    if (part.size() <= room) {
        m_partial += part;
        return;
    }
    part.truncate(room);
    if (!part.isEmpty() && part.back().isHighSurrogate())
        part.chop(1); // no half of a character
    m_partial += part;
    m_lineCut = true;
}

void LogLoader::endLine()
{
    if (m_lineCut) {
        m_partial += QChar(0x2026);
        ++m_linesCut;
        m_lineCut = false;
    }
    m_lines.appendPlain(m_partial);
    m_partial.resize(0);
    ++m_linesRead;
    if (m_view->maximumLineCount() > 0)
        m_lines.trimTo(m_view->maximumLineCount());
}

void LogLoader::finish()
{
    m_timer.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    const QString rest = m_decoder.decode(QByteArray()); // an incomplete sequence at the very end
    keep(rest);
    endLine(); // the text after the last line end, empty or not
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
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit cancelled();
    end();
}

void LogLoader::end()
{
    m_notifier.reset(); // before the file it watches closes
    m_file.reset();
    m_lines.clear();
    deleteLater();
}
