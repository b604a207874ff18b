#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Fetches the firmware files one after the other into the firmware directory.
class Downloader : public QObject
{
    Q_OBJECT
public:
    explicit Downloader(QObject *parent = nullptr);

signals:
    void progress(const QString &fileName, qint64 received, qint64 total);
    void allFinished();
};
