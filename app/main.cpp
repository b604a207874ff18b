#include "base/version.h"
#include "app/mainwindow.h"
#include "app/simulatedbox.h"
#include "app/startup.h"
#ifdef TALLYVUE_WITH_SIMULATOR
#include "sim/simbox.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {
#ifdef TALLYVUE_WITH_SIMULATOR
// The simulated adapter box on a pseudo-terminal; null when none can be made.
std::unique_ptr<SimBox> startSimulatedBox()
{
    auto box = std::make_unique<SimBox>();
    if (!box->open()) {
        qDebug() << "simulated box: no pseudo-terminal";
        box.reset();
    }
    return box;
}
#endif
}

int main(int argc, char **argv)
{
    qDebug() << "main start";
    QApplication app(argc, argv);
    qDebug() << "app created";
    QApplication::setApplicationVersion(QString::fromLatin1(Version::text()));
    Startup::nameApplication();

    // --simulated-box: a simulated adapter box on a pseudo-terminal, offered
    // as one more port. Other arguments are left alone.
    QCommandLineParser parser;
    const QCommandLineOption simulatedBox("simulated-box", "Start a simulated adapter box on a pseudo-terminal.");
    parser.addOption(simulatedBox);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(QApplication::arguments());
    if (parser.isSet(help))
        parser.showHelp();
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QApplication::applicationName()),
                    qPrintable(QApplication::applicationVersion()));
        return 0;
    }

#ifdef TALLYVUE_WITH_SIMULATOR
    std::unique_ptr<SimBox> box;
    if (parser.isSet(simulatedBox))
        box = startSimulatedBox();
#else
    if (parser.isSet(simulatedBox)) {
        QTextStream(stderr) << "tallyvue: " << SimulatedBoxPort::unavailableText << "\n";
        return 2;
    }
#endif

    int result = 0;
    {
        MainWindow window;
        qDebug() << "MainWindow constructed";
#ifdef TALLYVUE_WITH_SIMULATOR
        if (box)
            SimulatedBoxPort::attach(window, box->portName());
#endif
        Startup::decorate(window);
        window.show();
        qDebug() << "MainWindow shown";
        result = app.exec();
    }
    return result;
}
