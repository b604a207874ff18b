#pragma once

#include <QList>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the firmware files one after the other into the firmware
// directory. A file is written under a temporary name and takes its own name
// only when its download succeeded, so a failed download leaves nothing
// behind; the first failure ends the queue with failed() instead of
// allFinished().
class Downloader : public QObject
{
    Q_OBJECT
public:
    struct Task
    {
        QUrl url;
        QString savePath;
        QString fileName;
    };

    explicit Downloader(QObject *parent = nullptr);

    static QString firmwareDir();
    // Removes the regular, not hidden files of the firmware directory.
    void clearFirmwareDir();
    // Queues url; refused (false, with a debug warning) when it is not an
    // https address or its file name would lead out of the firmware directory.
    bool addUrl(const QUrl &url);
    void start();
    bool isBusy() const { return currentReply != nullptr; }

signals:
    void progress(const QString &fileName, qint64 received, qint64 total);
    void allFinished();
    void failed(const QString &fileName, const QString &reason);

private slots:
    void onFinished();
    void onDownloadProgress(qint64 received, qint64 total);

private:
    void onReadyRead();
    QString replyFailure(QNetworkReply *reply) const;
    void fail(const QString &reason);

    QNetworkAccessManager *manager;
    QList<Task> tasks;
    QNetworkReply *currentReply = nullptr;
    QSaveFile file;
    QString currentFileName;
    QString writeError;
};
