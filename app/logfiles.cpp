// Saving the log view as text or HTML and loading a text file into it.
#include "app/mainwindow.h"

#include "view/loadprogress.h"
#include "view/logloader.h"
#include "view/logview.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTextStream>

#include <memory>

namespace {
// Writes text as UTF-8 in text mode, replacing the file. Returns the reason
// of a failure, or an empty string when everything was written.
QString writeUtf8(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return file.errorString();
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << text;
    out.flush();
    // Checked before close(), which would forget an error of an earlier write.
    if (out.status() != QTextStream::Ok || !file.flush() || file.error() != QFileDevice::NoError)
        return file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QString();
}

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
        notes << MainWindow::tr("stopped reading %1 after %2 MiB: a device need not end")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(loader.bytesRead() >> 20);
    if (read > kept)
        notes << MainWindow::tr("loaded the newest %1 of the log's %2 lines (line limit %1)").arg(kept).arg(read);
    if (loader.linesCut() == 1)
        notes << MainWindow::tr("1 line longer than %1 characters cut short (\u2026), the rest of it skipped")
                     .arg(LogLoader::LineCharsLimit);
    else if (loader.linesCut() > 1)
        notes << MainWindow::tr("%1 lines longer than %2 characters cut short (\u2026), the rest of each skipped")
                     .arg(loader.linesCut())
                     .arg(LogLoader::LineCharsLimit);
    QString text = notes.join(QStringLiteral("; "));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
}

void MainWindow::saveTextBrowserToFile()
{
    const QString name = QStringLiteral("Log_%1").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString filter;
    const QString chosen =
        seams.getSaveFileName(this, tr("Save Log File"), logPath + "/" + name,
                              tr("Text File (*.txt);;HTML File (*.html);;All Files (*)"), &filter);
    if (chosen.isEmpty())
        return;
    logPath = QFileInfo(chosen).absolutePath();
    const QString fileName = withExtension(chosen, filter);
    // The dialog asked about replacing the name as typed, not this one.
    if (fileName != chosen && QFileInfo::exists(fileName)
        && !seams.question(this, tr("Save Log File"),
                           tr("%1 already exists.\nDo you want to replace it?")
                               .arg(QDir::toNativeSeparators(fileName)))) {
        return;
    }
    if (fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        saveAsTxt(fileName);
    } else if (fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        saveAsHtml(fileName);
    } else {
        seams.warning(this, tr("Save Log File"),
                      tr("The log was not saved: %1 ends neither in .txt nor in .html.\n"
                         "Choose a name ending in .txt for plain text or .html for HTML.")
                          .arg(QFileInfo(fileName).fileName()));
    }
}

// A capture that could not be written is reported: the user would otherwise
// believe it saved.
static void reportSaveFailure(MainWindow *window, const QString &path, const QString &reason)
{
    window->seams.warning(window, QStringLiteral("File Error"),
                          QStringLiteral("Cannot save file %1: %2")
                              .arg(QDir::toNativeSeparators(path), reason));
}

void MainWindow::saveAsTxt(const QString &path)
{
    ui->textBrowserParsed->flush();
    const QString reason = writeUtf8(path, ui->textBrowserParsed->toPlainText());
    if (!reason.isEmpty())
        reportSaveFailure(this, path, reason);
}

void MainWindow::saveAsHtml(const QString &path)
{
    ui->textBrowserParsed->flush();
    const QString reason = writeUtf8(path, ui->textBrowserParsed->toHtml());
    if (!reason.isEmpty())
        reportSaveFailure(this, path, reason);
}

void MainWindow::loadFileToTextBrowser()
{
    const QString fileName = seams.getOpenFileName(this, tr("Open File"), QString(),
                                                   tr("Text Files (*.txt);;All Files (*)"));
    if (fileName.isEmpty())
        return;
    QString error;
    std::unique_ptr<QFile> file = LogLoader::openFile(fileName, &error);
    if (!file) {
        seams.warning(this, QStringLiteral("File Error"), QStringLiteral("Cannot open file: ") + error);
        return;
    }
    // A big log goes in slice by slice so the window keeps running meanwhile.
    LogView *view = ui->textBrowserParsed;
    view->flush();
    auto *loader = new LogLoader(view, std::move(file));
    connect(loader, &LogLoader::finished, this, [this, loader, fileName](qint64 read, qsizetype kept) {
        const QString notes = loadNotes(*loader, fileName, read, kept);
        if (!notes.isEmpty())
            statusBar()->showMessage(notes);
    });
    connect(loader, &LogLoader::cancelled, this,
            [this] { statusBar()->showMessage(tr("Loading the log cancelled")); });
    new LoadProgress(loader, statusBar(), loadProgressDelayMs);
    loader->start();
}
