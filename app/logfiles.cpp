// Saving the log view as text or HTML and loading a text file into it.
#include "app/mainwindow.h"

void MainWindow::saveTextBrowserToFile() {}
void MainWindow::saveAsTxt(const QString &path) { Q_UNUSED(path); }
void MainWindow::saveAsHtml(const QString &path) { Q_UNUSED(path); }
void MainWindow::loadFileToTextBrowser() {}
