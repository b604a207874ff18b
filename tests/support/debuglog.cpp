/*
 * Appends every Qt message, debug or worse, to one process-wide list that count() and lines() read
 * and clear() empties.
 */
#include "support/debuglog.h"

#include <QtGlobal>

namespace {
QStringList recorded;
QtMessageHandler previousHandler = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    recorded << message;
    // TALLYVUE_TEST_VERBOSE=1 shows the program's debug output as well.
    static const bool verbose = qEnvironmentVariableIntValue("TALLYVUE_TEST_VERBOSE") != 0;
    if ((verbose || type != QtDebugMsg) && previousHandler)
        previousHandler(type, context, message);
}
}

void DebugLog::install()
{
    // Call this once: a second call would get record() back as the previous handler, and
    // forwarding would recurse without end.
    previousHandler = qInstallMessageHandler(record);
}

void DebugLog::clear()
{
    recorded.clear();
}

int DebugLog::count(const QString &prefix)
{
    int n = 0;
    for (const QString &line : recorded)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

const QStringList &DebugLog::lines()
{
    return recorded;
}
