#include "app/mainwindow.h"
#include "app/startup.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char **argv)
{
    qDebug() << "main start";
    QApplication app(argc, argv);
    qDebug() << "app created";
    QApplication::setApplicationVersion("1.2.5");
    int result = 0;
    {
        MainWindow window;
        qDebug() << "MainWindow constructed";
        Startup::decorate(window);
        window.show();
        qDebug() << "MainWindow shown";
        result = app.exec();
    }
    return result;
}
