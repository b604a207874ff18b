// The window's side of the box's firmware: its version, the firmware
// download that a firmware update check starts, shown in the firmware
// dialog, and the upgrade, which begins when every file has come.
#include "app/mainwindow.h"

#include "app/portconnection.h"
#include "app/replaycontrol.h"
#include "base/apppaths.h"
#include "firmware/downloader.h"
#include "firmware/firmwarelog.h"
#include "firmware/fwupgrade.h"
#include "link/linksession.h"
#include "session/capturereplay.h"
#include "ui_dialogfirmware.h"
#include "view/logview.h"

#include <QDebug>
#include <QDialog>
#include <QFileInfo>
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

void MainWindow::takeBoxVersion(const QString &version)
{
    boxFirmwareVersion = version;
    qCDebug(lcFirmware).noquote() << boxFirmwareVersion;
    checkForUpdatesFirmware();
}

void MainWindow::upgradeStart(bool showDialog)
{
    replayControl->replay()->stop(); // the upgrade takes the port
    logView()->flush();
    if (showDialog)
        dialogFirmware->show();
    if (!fwUpgrade->openFirmware(AppPaths::firmwareDir()))
        return;
    fwUpgrade->upgradeInProgress = true;
    fwUpgrade->guardTimer->start();
    LinkSession *link = connection->link();
    LinkEvent e;
    e.kind = LinkEvent::Kind::UpgradeStart;
    e.text = QFileInfo(fwUpgrade->datFilePath()).fileName();
    link->note(e);
    link->beginUpgrade(); // the boot command, and the reconnections while the box restarts
}
