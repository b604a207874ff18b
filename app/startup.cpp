/*
 * Gives the main window its icon and title, and Qt the program's name for folders and desktop
 * entry.
 */
#include "app/startup.h"

#include "app/mainwindow.h"

#include <QGuiApplication>
#include <QIcon>

void Startup::decorate(MainWindow &window)
{
    window.setWindowIcon(QIcon(":/icon/logo.ico"));
    window.setWindowTitle("Tallyvue");
}

void Startup::nameApplication()
{
    QCoreApplication::setApplicationName("tallyvue");
    QGuiApplication::setDesktopFileName("tallyvue");
}
