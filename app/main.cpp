#include "app/mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>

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
        window.setWindowIcon(QIcon(":/icon/logo.ico"));
        window.setWindowTitle("Tallyvue");
        window.show();
        qDebug() << "MainWindow shown";
        result = app.exec();
    }
    return result;
}
