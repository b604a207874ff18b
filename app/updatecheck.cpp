// Update checks of the program and of the box firmware, and the firmware
// download's progress and end.
#include "app/mainwindow.h"

void MainWindow::checkForUpdates() {}
void MainWindow::checkForUpdatesFirmware() {}
void MainWindow::onDownloadProgress(const QString &fileName, qint64 received, qint64 total)
{
    Q_UNUSED(fileName);
    Q_UNUSED(received);
    Q_UNUSED(total);
}
void MainWindow::onDownloadFinished() {}
