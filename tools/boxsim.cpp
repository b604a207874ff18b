// tallyvue-boxsim: the simulated adapter box on a pseudo-terminal, for
// Tallyvue or any serial terminal. Runs until interrupted.
#include "base/version.h"
#include "quitsignals.h"
#include "sim/ptylink.h"
#include "sim/serialserver.h"
#include "sim/simbox.h"
#include "sim/simmodes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

namespace {
// Turns the command line into a SimBoxConfig, opens the simulated box on a pseudo-terminal and
// runs the event loop until it is told to quit. Whole-number options are rows of a table whose
// target pointers lead into the config, so one loop declares them and another parses and stores
// them. A refused value ends the run with status 2 before the box is built. Once the box is open,
// its signals drive the rest: a changed port renews the printed path, the symbolic link and the
// serial server's device, and a hang-up removes the link.
struct IntOption
{
    const char *name;
    const char *valueName; // the unit, as the help shows it: <ms> or <n>
    const char *help;
    int *target;
};

// One stream shared by main and the signal handlers, so their lines keep their order. Callers end
// each line with Qt::endl, whose flush lets a program reading through a pipe see it at once.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// "max" becomes 0, a value that cannot be typed as a number: "2.5" gives 2.5, while "0" and "-1"
// are refused. After a failure speed has still been overwritten, so the caller must not go on with
// it.
bool parseSpeed(const QString &text, double &speed)
{
    if (text.compare("max", Qt::CaseInsensitive) == 0) {
        speed = 0;
        return true;
    }
    bool ok = false;
    speed = text.toDouble(&ok);
    return ok && speed > 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tallyvue-boxsim");
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Version::text()));

    SimBoxConfig config;
    // Kept outside the config because main itself acts on it, with a timer started just before the
    // event loop; 0 means no request.
    int upgradeAfterMs = 0;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated Tallyvue adapter box on a pseudo-terminal. Open the printed path as the serial port.\n"
        "The box follows the mode-set command of the program; --scenario sets the traffic before it.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption scenario("scenario",
        "Traffic before the first mode-set: " + SimModes::scenarioNames().join(", ")
            + ". Default: none until the program sends its mode.", "name");
    const QCommandLineOption speed("speed",
        "Bus time against real time: 1 = realistic (default), n = n times faster, max = as fast as "
        "the 115200 bit/s link carries.", "factor", "1");
    const QCommandLineOption pace("pace", "Send byte by byte at the link's 115200 bit/s, 8N1.");
    const QCommandLineOption link("link", "Make a symbolic link to the pty at this path.", "path");
    // The default is the config's own text, so the unconditional assignment further down changes
    // nothing when the option is absent.
    const QCommandLineOption version("box-version", "Firmware version text the box reports.", "text", config.version);
    const QCommandLineOption seed("seed", "Seed of the noise bytes.", "n", "1");
    const QCommandLineOption verbose("verbose", "Print every command the box receives.");
    const QCommandLineOption noTraffic("no-traffic", "Send no bus traffic: only heartbeats, the version and answers.");
    const QCommandLineOption listen("listen",
        "Offer the box on this TCP port as a serial server does (0: any free port); the address to open "
        "(tcp://HOST:PORT or rfc2217://HOST:PORT) is printed after the pty path.", "port");
    const QCommandLineOption rfc2217("rfc2217", "With --listen: speak Telnet with the COM port control option "
                                                "(RFC 2217) instead of raw bytes.");
    const QCommandLineOption listenAddress("listen-address",
        "With --listen: the address to listen on (default 127.0.0.1, this computer only).", "address", "127.0.0.1");
    // The defaults of these options are the initial values of the targets; the parser is given
    // none.
    const IntOption intOptions[] = {
        {"heartbeat", "ms", "Heartbeat interval (0 = none; default 1000).", &config.heartbeatMs},
        {"noise-every", "n", "Noise bytes before every n-th frame.", &config.faults.noiseEvery},
        {"noise-bytes", "n", "Noise bytes each time (default 5).", &config.faults.noiseBytes},
        {"bad-check-every", "n", "Every n-th frame with a wrong check byte.", &config.faults.corruptCheckEvery},
        {"bad-length-every", "n", "Every n-th frame with a wrong length field.", &config.faults.corruptLengthEvery},
        {"silence-every", "ms", "A silence every ms milliseconds.", &config.faults.silenceEveryMs},
        {"silence", "ms", "Length of each silence (default 4000, beyond the 3 s watchdog).", &config.faults.silenceMs},
        {"hang-up-after", "ms", "Hang up (unplug) after ms milliseconds.", &config.faults.hangUpAfterMs},
        {"replug-after", "ms", "After a hang-up, come back on a new pty after ms milliseconds.", &config.faults.replugAfterMs},
        {"upgrade-request-after", "ms", "Send an upgrade request frame after ms milliseconds.", &upgradeAfterMs},
    };
    parser.addOptions({scenario, speed, pace, link, version, seed, verbose, noTraffic, listen, rfc2217, listenAddress});
    for (const IntOption &o : intOptions)
        parser.addOption(QCommandLineOption(o.name, o.help, o.valueName));
    // Handles --help, --version and unknown options itself by ending the process, so nothing below
    // runs for them.
    parser.process(app);

    auto fail = [](const QString &message) {
        QTextStream(stderr) << "tallyvue-boxsim: " << message << "\n";
        return 2;
    };
    for (const IntOption &o : intOptions) {
        // An option not given has an empty value, which toInt would refuse; skipping it keeps the
        // target's initial value.
        if (!parser.isSet(o.name))
            continue;
        bool ok = false;
        *o.target = parser.value(o.name).toInt(&ok);
        // Text such as "5s" or a number too large for int clears ok; "-5" converts well and is
        // caught by the second test. The target is already overwritten by then, but the run ends
        // here.
        if (!ok || *o.target < 0)
            return fail(QString("--%1 needs a number of 0 or more").arg(o.name));
    }
    if (!parseSpeed(parser.value(speed), config.speed))
        return fail("--speed needs a positive number or max");
    if (parser.isSet(scenario)) {
        const QString name = parser.value(scenario);
        // This scenario is not a mode of its own but mode 0 with a flag, so it is recognised
        // before the name is looked up among the modes. A negative mode then means an unknown
        // name.
        config.mdbIdle = name.compare("mdb-idle", Qt::CaseInsensitive) == 0;
        config.initialMode = config.mdbIdle ? 0 : SimModes::fromName(name);
        if (config.initialMode < 0)
            return fail("unknown scenario " + name + "; one of " + SimModes::scenarioNames().join(", "));
    }
    SerialServer::Config serving;
    if (parser.isSet(listen)) {
        bool ok = false;
        const uint port = parser.value(listen).toUInt(&ok);
        // Without the upper limit the cast to quint16 would wrap: 65536 would become 0 and ask for
        // any free port.
        if (!ok || port > 65535)
            return fail("--listen needs a TCP port number (0 to 65535)");
        serving.port = quint16(port);
        serving.rfc2217 = parser.isSet(rfc2217);
        // Takes numeric addresses only; a host name such as "localhost" is not resolved and ends
        // the run.
        if (!serving.address.setAddress(parser.value(listenAddress)))
            return fail("--listen-address needs an IP address, not " + parser.value(listenAddress));
    } else if (parser.isSet(rfc2217) || parser.isSet(listenAddress)) {
        return fail("--rfc2217 and --listen-address go with --listen");
    }
    config.bytePacing = parser.isSet(pace);
    config.version = parser.value(version);
    config.seed = parser.value(seed).toUInt();

    SimBox box(config);
    box.setTrafficEnabled(!parser.isSet(noTraffic));
    if (!box.open())
        return fail("no pseudo-terminal");
    const QString linkPath = parser.value(link);
    // Serves the first path and each later one alike. A link that cannot be made costs only a
    // warning, since the path itself is still printed and usable.
    auto announce = [&](const QString &path) {
        // The link first: whoever reads the path may open the link at once.
        if (!linkPath.isEmpty() && !PtyLink::makeSymlink(linkPath, path))
            QTextStream(stderr) << "tallyvue-boxsim: cannot make the link " << linkPath << "\n";
        out() << path << Qt::endl;
    };
    // Called by hand because the box was opened before its signal is connected.
    announce(box.portName());
    QObject::connect(&box, &SimBox::portChanged, &app, announce);
    // Built in every run but listening only with --listen. Being declared after the box, it is
    // destroyed before it.
    SerialServer server(serving);
    if (parser.isSet(listen)) {
        if (!server.listen())
            return fail(QString("cannot listen on %1 port %2: %3")
                            .arg(serving.address.toString()).arg(serving.port).arg(server.errorString()));
        // The same pattern as with announce: the present pty is handed over directly, later ones
        // arrive by the signal.
        server.setDevice(box.portName());
        QObject::connect(&box, &SimBox::portChanged, &server, &SerialServer::setDevice);
        out() << server.url() << Qt::endl;
        if (parser.isSet(verbose)) {
            QObject::connect(&server, &SerialServer::clientConnected, &app,
                             [] { out() << "client connected" << Qt::endl; });
            QObject::connect(&server, &SerialServer::clientLeft, &app, [] { out() << "client left" << Qt::endl; });
        }
    }
    QObject::connect(&box, &SimBox::hungUp, &app, [&] {
        // An unplugged adapter's device goes away; the pty's number may soon
        // belong to another program, which nobody should open by the link.
        if (!linkPath.isEmpty())
            QFile::remove(linkPath);
        out() << "hung up" << Qt::endl;
    });
    QObject::connect(&box, &SimBox::modeChanged, &app, [](int mode, int baud) {
        // A mode without a name is shown by its number instead.
        out() << "mode " << (SimModes::name(mode).isEmpty() ? QString::number(mode) : SimModes::name(mode))
              << " baud index " << baud << Qt::endl;
    });
    if (parser.isSet(verbose)) {
        QObject::connect(&box, &SimBox::commandReceived, &app, [](quint8, const QByteArray &frame) {
            // The bytes 0x3F 0x0A are printed as "<- 3F 0A".
            out() << "<- " << frame.toHex(' ').toUpper() << Qt::endl;
        });
    }
    // With the box as context object, the timer cannot fire into a box that is already destroyed.
    if (upgradeAfterMs > 0)
        QTimer::singleShot(upgradeAfterMs, &box, &SimBox::requestUpgrade);

    // SIGINT and SIGTERM end the event loop, so the box closes its pty and
    // the link goes away cleanly.
    QuitSignals::install(app);
    const int result = app.exec();
    // After a hang-up the link may be gone already; remove then merely returns false, which is
    // ignored.
    if (!linkPath.isEmpty())
        QFile::remove(linkPath);
    return result;
}
