/*
 * Downloads queued files one at a time through a shared network manager. addUrl() vets and queues
 * an address, start() takes the head of the queue and opens its target, and the reply's signals
 * stream the body into it. onFinished() commits the file and calls start() again until the queue
 * is empty. These steps share one reply, file and error text, so start() must not be called while
 * isBusy().
 */
#include "firmware/downloader.h"

#include "firmware/firmwarelog.h"
#include "base/apppaths.h"
#include "firmware/securerequest.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
// The last segment of the address's path, decoded only after it was cut off,
// so that an encoded separator shows up in the name instead of cutting it.
QString lastSegmentDecoded(const QUrl &url)
{
    // A last segment "..%2Fa.dat" stays whole here and decodes to "../a.dat", which
    // leavesDirectory() then catches.
    const QString path = url.path(QUrl::FullyEncoded);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

// An empty name passes this test; start() turns it into a failure.
bool leavesDirectory(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..");
}
}

Downloader::Downloader(QObject *parent) : QObject(parent), manager(new QNetworkAccessManager(this))
{
    QDir().mkpath(firmwareDir());
}

QString Downloader::firmwareDir()
{
    return AppPaths::firmwareDir();
}

void Downloader::clearFirmwareDir()
{
    const QFileInfoList files = QDir(firmwareDir()).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
}

bool Downloader::addUrl(const QUrl &url)
{
    const QString fileName = lastSegmentDecoded(url);
    if (leavesDirectory(fileName)) {
        qCWarning(lcFirmware) << "Firmware file name refused:" << fileName;
        return false;
    }
    if (!SecureRequest::isHttps(url)) {
        qCWarning(lcFirmware) << "Firmware address refused, not https:" << url.toString();
        return false;
    }
    tasks.append({url, firmwareDir() + "/" + fileName, fileName});
    return true;
}

void Downloader::start()
{
    // Also reached from onFinished() after the last file.
    if (tasks.isEmpty()) {
        emit allFinished();
        return;
    }
    const Task task = tasks.takeFirst();
    currentFileName = task.fileName;
    // An error left from an earlier failed queue would otherwise fail this file too.
    writeError.clear();
    file.setFileName(task.savePath);
    if (task.fileName.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        fail("cannot write the file " + task.savePath);
        return;
    }
    currentReply = manager->get(SecureRequest::request(task.url));
    connect(currentReply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(currentReply, &QNetworkReply::finished, this, &Downloader::onFinished);
    connect(currentReply, &QNetworkReply::downloadProgress, this, &Downloader::onDownloadProgress);
}

void Downloader::onReadyRead()
{
    if (!currentReply)
        return;
    // Read even after a write error, so that the data does not pile up in the reply; the first
    // error is kept.
    const QByteArray data = currentReply->readAll();
    if (writeError.isEmpty() && file.write(data) != data.size())
        writeError = file.errorString();
}

QString Downloader::replyFailure(QNetworkReply *reply) const
{
    // Without an HTTP answer the status is 0, and the reply's own error decides below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299)) {
        const QString phrase =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QString("HTTP status %1 %2").arg(status).arg(phrase).trimmed();
    }
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (!writeError.isEmpty())
        return "cannot write the file: " + writeError;
    return {};
}

void Downloader::onFinished()
{
    // Fetches the bytes still buffered; must come before currentReply is cleared, as onReadyRead()
    // does nothing without it.
    onReadyRead();
    QNetworkReply *reply = currentReply;
    // Cleared before start() or fail() runs, so that isBusy() is already false for slots reached
    // from there.
    currentReply = nullptr;
    reply->deleteLater();
    QString reason = replyFailure(reply);
    if (reason.isEmpty() && !file.commit())
        reason = "cannot write the file: " + file.errorString();
    if (!reason.isEmpty()) {
        fail(reason);
        return;
    }
    start();
}

// Nothing of the file stays, the rest of the queue is dropped: an upgrade
// needs every file of the set.
void Downloader::fail(const QString &reason)
{
    if (file.isOpen()) {
        // After cancelWriting(), commit() discards the temporary file and closes it, leaving the
        // object ready for another open().
        file.cancelWriting();
        file.commit();
    }
    tasks.clear();
    qCWarning(lcFirmware) << "Firmware download failed:" << currentFileName << reason;
    emit failed(currentFileName, reason);
}

void Downloader::onDownloadProgress(qint64 received, qint64 total)
{
    emit progress(currentFileName, received, total);
}
