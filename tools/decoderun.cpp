// tallyvue-decode's runs on captures and the MDB export.
#include "decoderun.h"

#include "mdb/mdbexport.h"
#include "mdb/vendlog.h"
#include "session/decodesession.h"
#include "session/events.h"

#include <cstdio>

namespace DecodeRun {

void say(const QString &message)
{
    std::fprintf(stderr, "tallyvue-decode: %s\n", qUtf8Printable(message));
}

void keepOnlyWhatPrints(CaptureDecoder &decoder, const Config &config)
{
    decoder.session().setBookkeeping(config.output != Output::Lines);
    decoder.session().setSummaryKept(false);
}

// The tables go through the same printer as the lines, so the one flush below covers both. The
// status passed in is only ever raised, so a graver result from the run itself is kept.
int finish(LinePrinter &printer, CaptureDecoder &decoder, const Config &config, int status,
           const QStringList &linkStats)
{
    if (config.output == Output::Events)
        printer.write(TablePrinter::events(decoder.session().events().events(), config.table));
    else if (config.output == Output::Vends)
        printer.write(TablePrinter::vends(decoder.session().vends(), config.table));
    if (!printer.flush()) {
        say(QStringLiteral("cannot write the output: %1").arg(printer.errorString()));
        status = qMax(status, int(OutputFailed));
    }
    const QString other = decoder.otherModesNote();
    if (!other.isEmpty())
        say(other);
    // Statistics go straight to standard error without the tool's name in front. A run on captures
    // leaves linkStats empty and gets the decoder's lines alone.
    if (config.stats) {
        for (const QString &line : decoder.statsLines() + linkStats)
            std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    }
    return status;
}

int runCaptures(const Config &config)
{
    LinePrinter printer(config.print, stdout);
    // One decoder and one printer serve the captures in the order given, and finish() closes the
    // run once for them together.
    CaptureDecoder decoder(printer, config.mode);
    keepOnlyWhatPrints(decoder, config);
    decoder.setNote(say);
    int status = Done;
    for (const QString &capture : config.captures) {
        QStringList problems;
        const CaptureDecoder::Outcome outcome = decoder.decodeFile(capture, &problems);
        // The lines before a message are out before it.
        printer.flush();
        for (const QString &problem : problems)
            say(problem);
        // A bad capture does not stop the run, it only raises the status: a damaged, a refused and
        // a whole capture, in that order, give 1, 3 and 3.
        if (outcome == CaptureDecoder::Outcome::Refused)
            status = qMax(status, int(InputFailed));
        else if (outcome == CaptureDecoder::Outcome::Damaged)
            status = qMax(status, int(Incomplete));
        // With the output gone there is no use in decoding further captures, but finish() still
        // runs.
        if (printer.failed())
            break;
    }
    return finish(printer, decoder, config, status);
}

int runExport(const Config &config)
{
    const MdbExport::Result result = MdbExport::exportCaptures(config.captures, config.exportPath);
    int status = Done;
    for (const QString &problem : result.refused)
        say(problem);
    for (const QString &problem : result.incomplete)
        say(problem);
    // One refused capture is enough for InputFailed, whatever else is merely incomplete.
    if (!result.refused.isEmpty())
        status = InputFailed;
    else if (!result.incomplete.isEmpty())
        status = Incomplete;
    // A failed write outranks both kinds of input problem, and returns before the count below
    // could claim a written file.
    if (!result.writeError.isEmpty()) {
        say(result.writeError);
        return OutputFailed;
    }
    // Of three captures, two refused still print the count; three refused print none.
    if (result.refused.size() < config.captures.size())
        std::printf("%lld MDB messages written to %s\n", result.messages, qUtf8Printable(config.exportPath));
    return status;
}

} // namespace DecodeRun
