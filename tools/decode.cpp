// tallyvue-decode: the lines the window would show, from captures or from a
// live port, without a window; and the MDB messages of captures for Wireshark.
#include "decoderun.h"

#include "base/busmodes.h"
#include "base/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace DecodeRun;

namespace {

using Filter = MonitorHost::Filter;

// Turns the command line into a Config and hands it to one of three runs: export of captures, a
// live port, or decoding of captures. Parsing goes in layers: parseArguments declares the options
// and answers help and version itself, parseValues fills the Config from the option texts, and
// conflicts, called from within parseValues, refuses combinations that make no sense. The last two
// return their complaint as text, empty when all is well, and parseArguments prints it and gives
// the usage status. The filter table feeds both the parsing of --hide and its help text, so a new
// row reaches both.
struct FilterName
{
    const char *name;
    Filter filter;
};

// As the settings dialog's filters: the MDB tab, then the ieBus tab.
const FilterName filterNames[] = {
    {"poll", Filter::Poll},     {"coin", Filter::Coin},     {"bill", Filter::Bill},
    {"card", Filter::Card},     {"remote", Filter::Remote}, {"amount", Filter::Amount},
    {"button", Filter::Button},
};

// The library's own debug messages ("FCC error" and the like) are for the
// window's developers; the tool's output stays its own.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings and worse still go to standard error, which keeps them out of decoded output on
    // standard output.
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

// In table order, for the help text and for the error about an unknown filter.
QStringList filterList()
{
    QStringList names;
    for (const FilterName &f : filterNames)
        names << QLatin1String(f.name);
    return names;
}

// The option may be repeated and each value may hold several names: "--hide poll,coin --hide bill"
// hides three kinds. Filters are appended as they are found, so after a failure hidden holds the
// names before the bad one; the caller gives up then.
bool parseHide(const QStringList &values, QList<Filter> &hidden, QString &error)
{
    for (const QString &value : values) {
        // Skipping empty parts lets "poll,,coin" or a trailing comma pass. A part of blanks only
        // is not empty and ends as an unknown filter.
        for (const QString &name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const FilterName *found = nullptr;
            for (const FilterName &f : filterNames) {
                // Trimming allows a quoted "poll, coin". The loop needs no break because the names
                // in the table differ, so at most one row matches.
                if (name.trimmed().compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                    found = &f;
            }
            if (!found) {
                error = QStringLiteral("--hide: unknown filter \"%1\"; the filters are %2")
                            .arg(name, filterList().join(QLatin1String(", ")));
                return false;
            }
            hidden << found->filter;
        }
    }
    return true;
}

// The formats of --events and --vends; html and line are the lines' own.
bool parseTableFormat(const QString &text, TablePrinter::Format &format)
{
    // Lower-casing makes "CSV" as good as "csv". For an unknown name the function returns false
    // and leaves format untouched.
    const QString f = text.toLower();
    if (f == QLatin1String("text"))
        format = TablePrinter::Format::Text;
    else if (f == QLatin1String("jsonl"))
        format = TablePrinter::Format::Jsonl;
    else if (f == QLatin1String("csv"))
        format = TablePrinter::Format::Csv;
    else
        return false;
    return true;
}

// Works as parseTableFormat does, but with html and line in place of csv; the two enums are
// separate types, hence the two functions.
bool parseFormat(const QString &text, LinePrinter::Format &format)
{
    const QString f = text.toLower();
    if (f == QLatin1String("text"))
        format = LinePrinter::Format::Text;
    else if (f == QLatin1String("html"))
        format = LinePrinter::Format::Html;
    else if (f == QLatin1String("jsonl"))
        format = LinePrinter::Format::Jsonl;
    else if (f == QLatin1String("line"))
        format = LinePrinter::Format::Line;
    else
        return false;
    return true;
}

// The options of the chosen mode of work that make no sense with the others.
QString conflicts(const QCommandLineParser &parser, const Config &config)
{
    // Returns those of the named options that were given, with their dashes, ready to be joined
    // into a message. It asks isSet and not the value, because --format has a default and would
    // otherwise seem to be given every time.
    const auto setOf = [&](std::initializer_list<const char *> names) {
        QStringList set;
        for (const char *name : names) {
            if (parser.isSet(QLatin1String(name)))
                set << QStringLiteral("--%1").arg(QLatin1String(name));
        }
        return set;
    };
    // Tested first, and it returns either way, so an export never reaches the rules for tables,
    // ports and plain captures below.
    if (!config.exportPath.isEmpty()) {
        const QStringList set = setOf({"mode", "no-interpret", "hide", "format", "time", "stats", "port", "baud",
                                       "record", "reconnect", "events", "vends"});
        if (!set.isEmpty())
            return QStringLiteral("--export-mdb writes every MDB message; it takes no %1").arg(set.join(", "));
        if (config.captures.isEmpty())
            return QStringLiteral("--export-mdb needs a capture to export");
        return QString();
    }
    // Must be tested here, since parseValues has already let --events win when both are given.
    if (parser.isSet(QStringLiteral("events")) && parser.isSet(QStringLiteral("vends")))
        return QStringLiteral("--events and --vends: give one of them (each is a table of its own)");
    // --format is missing from the refused options because the tables have formats of their own;
    // --mode and --stats stay allowed too.
    if (config.output != Output::Lines) {
        // Events and vends come from every message, shown or hidden, and carry their own times.
        const QStringList set = setOf({"no-interpret", "hide", "time"});
        if (!set.isEmpty())
            return QStringLiteral("--%1 lists what every message says; it takes no %2")
                .arg(config.output == Output::Events ? QLatin1String("events") : QLatin1String("vends"),
                     set.join(", "));
    }
    // Returns before the check of --baud, --record and --reconnect, which belong to a port and are
    // refused only without one.
    if (!config.port.isEmpty()) {
        if (!config.captures.isEmpty())
            return QStringLiteral("--port decodes the live port; give no capture with it");
        return QString();
    }
    const QStringList set = setOf({"baud", "record", "reconnect"});
    if (!set.isEmpty())
        return QStringLiteral("%1: only with --port").arg(set.join(", "));
    if (config.captures.isEmpty())
        return QStringLiteral("no capture given (see --help)");
    // The first "-" would read the stream to its end and leave nothing for a second. One "-" among
    // ordinary files is fine.
    if (config.captures.count(QStringLiteral("-")) > 1)
        return QStringLiteral("standard input (-) can be read only once");
    return QString();
}

// Returns an empty string on success, otherwise the message to print. The order matters: the
// output kind is settled before the format is parsed, conflicts runs once the fields it reads are
// filled, and the baud rate comes last because it depends on the final mode.
QString parseValues(const QCommandLineParser &parser, Config &config)
{
    if (parser.isSet(QStringLiteral("mode"))) {
        config.mode = BusModes::fromName(parser.value(QStringLiteral("mode")));
        if (config.mode < 0)
            return QStringLiteral("--mode: unknown mode \"%1\"; the modes are %2")
                .arg(parser.value(QStringLiteral("mode")), BusModes::names().join(QLatin1Char('|')));
    }
    // Decides which set of format names applies just below, so it has to come before the format is
    // parsed.
    if (parser.isSet(QStringLiteral("events")))
        config.output = Output::Events;
    else if (parser.isSet(QStringLiteral("vends")))
        config.output = Output::Vends;
    // Never needs an isSet test: without the option this is "text", which both format parsers
    // accept.
    const QString format = parser.value(QStringLiteral("format"));
    if (config.output != Output::Lines) {
        if (!parseTableFormat(format, config.table))
            return QStringLiteral("--format: \"%1\" is none of text, jsonl, csv (with --%2)")
                .arg(format, config.output == Output::Events ? QLatin1String("events") : QLatin1String("vends"));
        // The table takes the place of the lines, so their printing is switched off.
        config.print.lines = false;
    } else if (!parseFormat(format, config.print.format)) {
        // csv is a valid format, only not for lines, so the message points to the options that
        // take it instead of calling it unknown.
        if (format.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("--format: csv is for --events and --vends; the lines are text, html, jsonl or line");
        return QStringLiteral("--format: \"%1\" is none of text, html, jsonl, line").arg(format);
    }
    QString error;
    // values() collects every use of a repeated option, where value() would give only the last
    // one.
    if (!parseHide(parser.values(QStringLiteral("hide")), config.print.hidden, error))
        return error;
    config.print.interpret = !parser.isSet(QStringLiteral("no-interpret"));
    config.print.time = parser.isSet(QStringLiteral("time"));
    config.stats = parser.isSet(QStringLiteral("stats"));
    // For this, --record and --export-mdb, an option not given yields an empty string, and that
    // emptiness is what conflicts and main test to choose the kind of work.
    config.port = parser.value(QStringLiteral("port"));
    config.reconnect = parser.isSet(QStringLiteral("reconnect"));
    config.record = parser.value(QStringLiteral("record"));
    config.exportPath = parser.value(QStringLiteral("export-mdb"));
    config.captures = parser.positionalArguments();
    // Comes after the checks of mode, format and filters, so a wrong value among those is reported
    // before a wrong combination.
    const QString conflict = conflicts(parser, config);
    if (!conflict.isEmpty())
        return conflict;
    // Only a live box is told a mode and a rate; exports and captures are finished here.
    if (config.port.isEmpty())
        return QString();
    if (config.mode == CaptureDecoder::FollowFrames)
        config.mode = 0; // the box is told a mode: MDB unless another is given
    // Looked up only now, because the lines above may have changed the mode and each mode has its
    // own list.
    const QStringList &rates = BusModes::rates(config.mode);
    // The index counts within the mode's own list: 0 is its first rate, -1 stands for a mode that
    // has none.
    if (!parser.isSet(QStringLiteral("baud"))) {
        // As the settings dialog after choosing the mode: its first rate, if any.
        config.baudIndex = rates.isEmpty() ? -1 : 0;
        return QString();
    }
    const QString rate = parser.value(QStringLiteral("baud"));
    // Caught separately, since the message below would otherwise end in an empty list of rates.
    if (rates.isEmpty())
        return QStringLiteral("--baud: the mode %1 has no baud rates").arg(BusModes::name(config.mode));
    config.baudIndex = BusModes::rateIndex(config.mode, rate);
    if (config.baudIndex < 0)
        return QStringLiteral("--baud: %1 has no rate \"%2\"; its rates are %3")
            .arg(BusModes::name(config.mode), rate, rates.join(QLatin1String(", ")));
    return QString();
}

// Usage when the command line is wrong, -1 to go on.
int parseArguments(const QCoreApplication &app, Config &config)
{
    // Help and version count as finished work and return Done, so the caller ends the run for them
    // just as it does for a usage error.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the lines the Tallyvue window shows for the frames of Tallyvue captures (pcap files), "
        "or of a live adapter box (--port), or writes the MDB messages of captures for Wireshark "
        "(--export-mdb); or, instead of the lines, the events (--events) or the vends and cash (--vends) "
        "of every message. A capture \"-\" is read from standard input.\n"
        "Without --mode every bus-data frame is decoded by the mode recorded in it.\n"
        "Exit status: 0 done, 1 a capture decoded up to damage or with records skipped, or the port lost "
        "(with --reconnect: away when the run ended), "
        "2 wrong command line, 3 a capture or the port could not be read, "
        "4 the output, the export or the recording could not be written."));
    // Declared by hand because parse(), unlike process(), does not act on the built-in help and
    // version options.
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption version({"v", "version"}, QStringLiteral("Show the version."));
    // parseValues and conflicts look these options up by name as plain text, so renaming one here
    // means changing it there as well; the compiler will not notice a mismatch.
    parser.addOptions({
        help, version,
        {"mode", QStringLiteral("Decode this bus only: %1. With --port: the bus the box listens to "
                                "(default MDB).").arg(BusModes::names().join(QLatin1Char('|'))), "mode"},
        {"no-interpret", QStringLiteral("Bytes without interpretation, as with Translate off.")},
        {"hide", QStringLiteral("Hide these messages, as the cleared display filters do: %1 (comma-separated).")
                     .arg(filterList().join(QLatin1Char(','))), "filters"},
        {"format", QStringLiteral("text (the log view's text, default), html (the log lines' HTML), jsonl "
                                  "(one JSON object per line) or line (each message on one line, its reading's "
                                  "lines after \" | \"). With --events or --vends: text (aligned columns), "
                                  "jsonl or csv."), "format", QStringLiteral("text")},
        {"events", QStringLiteral("Instead of the lines, the events of every message, hidden or shown: checksum "
                                  "errors, NAK, RET, late replies, commands without an answer, devices that stop "
                                  "answering, device faults, vends denied, cancelled or failed.")},
        {"vends", QStringLiteral("Instead of the lines, each vend of the cashless readers as one row (session, "
                                 "item, price, outcome, result, duration) and the coins and bills, with totals.")},
        {"time", QStringLiteral("Text and html: each line begins with the local wall-clock time its frame "
                                "arrived (JSON lines always carry it).")},
        {"stats", QStringLiteral("At the end, frame counts by type and bad-frame counts, on a port also the "
                                 "link's counts (on standard error).")},
        {"port", QStringLiteral("Decode the adapter box on this serial device, or on a serial server across the "
                                "network: tcp://HOST:PORT (raw bytes) or rfc2217://HOST:PORT (Telnet with "
                                "RFC 2217 port control); Ctrl-C ends."), "device"},
        {"reconnect", QStringLiteral("With --port: a lost port is waited for, as the window does, and the run "
                                     "goes on when it is back (into the same --record file). Without it a lost "
                                     "port ends the run.")},
        {"baud", QStringLiteral("With --port: the bus rate the box is told (232, 485, TTL: 4800 to 115200; "
                                "CAN: 125k, 250k, 500k, 1M). Default: the mode's first rate."), "rate"},
        {"record", QStringLiteral("With --port: record every good frame into this capture file."), "file"},
        {"export-mdb", QStringLiteral("Write the MDB messages of the captures into this pcap file of link type "
                                      "300 (LINKTYPE_MDB) for Wireshark."), "file"},
    });
    parser.addPositionalArgument(QStringLiteral("capture"), QStringLiteral("Capture files, decoded in this order."),
                                 QStringLiteral("[capture...]"));
    // process() would end the program itself with status 1 on a bad option, and the help promises
    // 1 for damaged captures or a lost port. parse() only reports the error, so Usage can be
    // returned.
    if (!parser.parse(app.arguments())) {
        say(parser.errorText() + QStringLiteral(" (see --help)"));
        return Usage;
    }
    // Answered before the values are examined: "--help --mode nonsense" still prints the help,
    // while an unknown option has already failed above.
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return Done;
    }
    if (parser.isSet(version)) {
        std::printf("tallyvue-decode %s\n", qUtf8Printable(QCoreApplication::applicationVersion()));
        return Done;
    }
    const QString error = parseValues(parser, config);
    if (!error.isEmpty()) {
        say(error);
        return Usage;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyvue-decode"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Version::text()));
    // Installed before the arguments are parsed, so it is in force for whatever the chosen run
    // logs.
    qInstallMessageHandler(quietDebug);

    Config config;
    const int usage = parseArguments(app, config);
    // Zero is a real exit status here, Done after help or version, which is why going on is marked
    // by a negative number.
    if (usage >= 0)
        return usage;
    // The order of these tests settles nothing by itself, as conflicts has already refused
    // --export-mdb together with --port.
    if (!config.exportPath.isEmpty())
        return runExport(config);
    if (!config.port.isEmpty())
        return runPort(app, config);
    // At least one capture is certain here, because conflicts refuses a run with neither a port
    // nor a capture.
    return runCaptures(config);
}
