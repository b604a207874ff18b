#include "base/version.h"
#include "app/applog.h"
#include "app/mainwindow.h"
#include "app/simulatedbox.h"
#include "app/startup.h"
#ifdef TALLYVUE_WITH_SIMULATOR
#include "sim/simbox.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>

namespace {
#ifdef TALLYVUE_WITH_SIMULATOR
// The simulated adapter box on a pseudo-terminal; null when none can be made.
std::unique_ptr<SimBox> startSimulatedBox()
{
    auto box = std::make_unique<SimBox>();
    if (!box->open()) {
        qCDebug(lcApp) << "simulated box: no pseudo-terminal";
        box.reset();
    }
    return box;
}
#endif

// The command line, read under a bare QCoreApplication so that --help and
// --version are answered without a display (over SSH, from a script): the
// window's QApplication, which needs one, is made only afterwards. Other
// arguments (Qt's own, such as -platform) are left alone. Returns the exit
// code when the program is done; else tells whether the simulated box was asked for.
std::optional<int> readCommandLine(int &argc, char **argv, bool &simulatedBoxAsked)
{
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption simulatedBox("simulated-box", "Start a simulated adapter box on a pseudo-terminal.");
    parser.addOption(simulatedBox);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help))
        parser.showHelp();
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    simulatedBoxAsked = parser.isSet(simulatedBox);
    return std::nullopt;
}
}

int main(int argc, char **argv)
{
    // The debug output goes by categories (tallyvue.link, tallyvue.app, ...:
    // QT_LOGGING_RULES chooses), its messages as they have always read.
    qSetMessagePattern(QStringLiteral("%{message}"));
    qCDebug(lcApp) << "main start";
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Version::text()));
    Startup::nameApplication();
    bool simulatedBoxAsked = false;
    if (const std::optional<int> done = readCommandLine(argc, argv, simulatedBoxAsked))
        return *done;
    QApplication app(argc, argv);
    qCDebug(lcApp) << "app created";

#ifdef TALLYVUE_WITH_SIMULATOR
    std::unique_ptr<SimBox> box;
    if (simulatedBoxAsked)
        box = startSimulatedBox();
#else
    if (simulatedBoxAsked) {
        QTextStream(stderr) << "tallyvue: " << SimulatedBoxPort::unavailableText << "\n";
        return 2;
    }
#endif

    int result = 0;
    {
        MainWindow window;
        qCDebug(lcApp) << "MainWindow constructed";
#ifdef TALLYVUE_WITH_SIMULATOR
        if (box)
            SimulatedBoxPort::attach(window, box->portName());
#endif
        Startup::decorate(window);
        window.show();
        qCDebug(lcApp) << "MainWindow shown";
        result = app.exec();
    }
    return result;
}
