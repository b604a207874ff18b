#include "app/startup.h"

#include "app/mainwindow.h"

#include <QIcon>

void Startup::decorate(MainWindow &window)
{
    window.setWindowIcon(QIcon(":/icon/logo.ico"));
    window.setWindowTitle("Tallyvue");
}
