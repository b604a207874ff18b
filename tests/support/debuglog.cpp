#include "support/debuglog.h"

#include <QtGlobal>

namespace {
QStringList recorded;
QtMessageHandler previousHandler = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    recorded << message;
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}
}

void DebugLog::install()
{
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
