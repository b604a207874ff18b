#include "app/mainwindow.h"
#include "app/simulatedbox.h"
#include "app/startup.h"
#include "sim/simbox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    qDebug() << "main start";
    QApplication app(argc, argv);
    qDebug() << "app created";
    QApplication::setApplicationVersion("1.2.5");

    // --simulated-box: a simulated adapter box on a pseudo-terminal, offered
    // as one more port. Other arguments are left alone.
    QCommandLineParser parser;
    const QCommandLineOption simulatedBox("simulated-box", "Start a simulated adapter box on a pseudo-terminal.");
    parser.addOption(simulatedBox);
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(QApplication::arguments());
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QApplication::applicationName()),
                    qPrintable(QApplication::applicationVersion()));
        return 0;
    }
    std::unique_ptr<SimBox> box;
    if (parser.isSet(simulatedBox)) {
        box = std::make_unique<SimBox>();
        if (!box->open()) {
            qDebug() << "simulated box: no pseudo-terminal";
            box.reset();
        }
    }

    int result = 0;
    {
        MainWindow window;
        qDebug() << "MainWindow constructed";
        if (box)
            SimulatedBoxPort::attach(window, box->portName());
        Startup::decorate(window);
        window.show();
        qDebug() << "MainWindow shown";
        result = app.exec();
    }
    return result;
}
