#pragma once

// The parts of tallyvue-decode: the command line (decode.cpp), the runs on
// captures and the export (decoderun.cpp), the run on a live port
// (decodeport.cpp).
#include "session/capturedecoder.h"
#include "session/lineprinter.h"
#include "session/tableprinter.h"

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace DecodeRun {

// Exit statuses; when several apply, the highest.
enum Exit : int {
    Done = 0,
    Incomplete = 1,   // a capture decoded up to damage, records skipped, the port lost (and not back)
    Usage = 2,        // the command line is wrong
    InputFailed = 3,  // a capture or the port could not be read at all
    OutputFailed = 4, // standard output, the export or the recording could not be written
};

// What the tool prints: the lines, or instead the events or the vends.
enum class Output { Lines, Events, Vends };

struct Config
{
    LinePrinter::Options print;
    Output output = Output::Lines;
    TablePrinter::Format table = TablePrinter::Format::Text;
    int mode = CaptureDecoder::FollowFrames;
    bool stats = false;
    QString port;
    int baudIndex = -1;
    bool reconnect = false;
    QString record;
    QString exportPath;
    QStringList captures;
};

// One message on standard error, after the tool's name.
void say(const QString &message);

// The events, the vends and the timeline are kept only for a run that
// prints a table of them: the lines need none of them. The device summary
// is never printed, and never kept.
void keepOnlyWhatPrints(CaptureDecoder &decoder, const Config &config);

// The end of a decoding run: the output flushed, the notes and --stats.
int finish(LinePrinter &printer, CaptureDecoder &decoder, const Config &config, int status,
           const QStringList &linkStats = QStringList());

int runCaptures(const Config &config);
int runExport(const Config &config);
int runPort(QCoreApplication &app, const Config &config);

} // namespace DecodeRun
