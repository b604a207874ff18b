// Saving the log view as text or HTML and loading a text file into it.
#include "app/logfiles.h"

#include "app/windowseams.h"
#include "view/loadprogress.h"
#include "view/logloader.h"
#include "view/logview.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QTextStream>

#include <memory>

namespace {
// The name's extension without its dot; a leading dot (a hidden file such as
// .mylog) and a trailing one start no extension.
QString extensionOf(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// A name typed without an extension gets the chosen filter's: .html for the
// HTML filter, .txt for the text filter and for "All Files", where a log is
// saved in the default format, plain text.
QString withExtension(const QString &fileName, const QString &filter)
{
    if (!extensionOf(fileName).isEmpty())
        return fileName;
    QString name = fileName;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // By the pattern, which stays the same when the filter's title is translated.
    const bool html = filter.contains(QLatin1String("(*.html)"));
    return name + (html ? QStringLiteral(".html") : QStringLiteral(".txt"));
}

// What a finished load left out, for the status bar; empty if nothing.
QString loadNotes(const LogLoader &loader, const QString &path, qint64 read, qsizetype kept)
{
    QStringList notes;
    if (loader.stoppedAtLimit())
        notes << LogFiles::tr("stopped reading %1 after %2 MiB: a device need not end")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(loader.bytesRead() >> 20);
    if (read > kept)
        notes << LogFiles::tr("loaded the newest %1 of the log's %2 lines (line limit %1)").arg(kept).arg(read);
    if (loader.linesCut() == 1)
        notes << LogFiles::tr("1 line longer than %1 characters cut short (\u2026), the rest of it skipped")
                     .arg(LogLoader::LineCharsLimit);
    else if (loader.linesCut() > 1)
        notes << LogFiles::tr("%1 lines longer than %2 characters cut short (\u2026), the rest of each skipped")
                     .arg(loader.linesCut())
                     .arg(LogLoader::LineCharsLimit);
    QString text = notes.join(QStringLiteral("; "));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
}

LogFiles::LogFiles(QMainWindow *window, LogView *view, WindowSeams &seams)
    : QObject(window), m_window(window), m_view(view), m_seams(seams), m_bar(window->statusBar())
{
    connect(&m_saver, &LogSaver::finished, this, &LogFiles::saved);
}

void LogFiles::saveDialog()
{
    const QString name = QStringLiteral("Log_%1").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString filter;
    const QString chosen =
        m_seams.getSaveFileName(m_window, tr("Save Log File"), m_logPath + "/" + name,
                                tr("Text File (*.txt);;HTML File (*.html);;All Files (*)"), &filter);
    if (chosen.isEmpty())
        return;
    m_logPath = QFileInfo(chosen).absolutePath();
    const QString fileName = withExtension(chosen, filter);
    // The dialog asked about replacing the name as typed, not this one.
    if (fileName != chosen && QFileInfo::exists(fileName)
        && !m_seams.question(m_window, tr("Save Log File"),
                             tr("%1 already exists.\nDo you want to replace it?")
                                 .arg(QDir::toNativeSeparators(fileName)))) {
        return;
    }
    if (fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        save(fileName, LogSaver::Format::Text);
    } else if (fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        save(fileName, LogSaver::Format::Html);
    } else {
        m_seams.warning(m_window, tr("Save Log File"),
                        tr("The log was not saved: %1 ends neither in .txt nor in .html.\n"
                           "Choose a name ending in .txt for plain text or .html for HTML.")
                            .arg(QFileInfo(fileName).fileName()));
    }
}

// The lines shown and pending go into the file as they stand now; lines
// that come while it is written are in the next save.
void LogFiles::save(const QString &path, LogSaver::Format format)
{
    m_view->flush();
    m_saver.start(m_view->lines(), m_view->textFont(), format, path);
    new LoadProgress(&m_saver, m_bar, progressDelayMs);
    m_bar->showMessage(tr("Saving %1 lines to %2").arg(m_saver.linesTotal()).arg(QDir::toNativeSeparators(path)));
}

// A log that could not be written is reported: the user would otherwise
// believe it saved.
void LogFiles::saved(LogSaver::Outcome outcome, qint64 lines, const QString &error)
{
    const QString path = QDir::toNativeSeparators(m_saver.path());
    switch (outcome) {
    case LogSaver::Outcome::Saved:
        m_bar->showMessage(tr("Saved %1 lines to %2").arg(lines).arg(path));
        break;
    case LogSaver::Outcome::Cancelled:
        m_bar->showMessage(tr("Saving the log cancelled; %1 was not written").arg(path));
        break;
    case LogSaver::Outcome::Failed:
        m_bar->showMessage(tr("The log was not saved to %1").arg(path));
        m_seams.warning(m_window, QStringLiteral("File Error"),
                        QStringLiteral("Cannot save file %1: %2").arg(path, error));
        break;
    }
}

void LogFiles::loadDialog()
{
    const QString fileName = m_seams.getOpenFileName(m_window, tr("Open File"), QString(),
                                                     tr("Text Files (*.txt);;All Files (*)"));
    if (fileName.isEmpty())
        return;
    QString error;
    std::unique_ptr<QFile> file = LogLoader::openFile(fileName, &error);
    if (!file) {
        m_seams.warning(m_window, QStringLiteral("File Error"), QStringLiteral("Cannot open file: ") + error);
        return;
    }
    // A big log goes in slice by slice so the window keeps running meanwhile.
    m_view->flush();
    auto *loader = new LogLoader(m_view, std::move(file));
    connect(loader, &LogLoader::finished, this, [this, loader, fileName](qint64 read, qsizetype kept) {
        const QString notes = loadNotes(*loader, fileName, read, kept);
        if (!notes.isEmpty())
            m_bar->showMessage(notes);
    });
    connect(loader, &LogLoader::cancelled, this, [this] { m_bar->showMessage(tr("Loading the log cancelled")); });
    new LoadProgress(loader, m_bar, progressDelayMs);
    loader->start();
}
