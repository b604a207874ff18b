// The firmware download that a firmware update check starts, shown in the
// firmware dialog; when every file has come, the upgrade begins.
#include "app/mainwindow.h"

#include "firmware/downloader.h"
#include "ui_dialogfirmware.h"

#include <QDialog>
#include <QLabel>

void MainWindow::startFirmwareDownload(const QList<QUrl> &files)
{
    downloader->clearFirmwareDir();
    dialogFirmware->show();
    firmwareUi->labelStatus->setText("Fetching firmware...");
    for (const QUrl &address : files)
        downloader->addUrl(address);
    downloader->start();
}

void MainWindow::onDownloadProgress(const QString &fileName, qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    firmwareUi->labelStatus->setText(fileName + " " + QString::number(int(received * 100 / total)) + "%");
}

void MainWindow::onDownloadFinished()
{
    firmwareUi->labelStatus->setText("All firmware files downloaded.");
    upgradeStart(false);
}

void MainWindow::onDownloadFailed(const QString &fileName, const QString &reason)
{
    // No upgrade follows: the set of files is not complete.
    firmwareUi->labelStatus->setText(QString("Download of %1 failed: %2").arg(fileName, reason));
}
