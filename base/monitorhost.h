#pragma once

#include "base/sessionconfig.h"

struct LogRecord;

// Where a decoding session puts the records of the messages it shows: the
// window's log view, the command-line printer, a test. A plain sink: it is
// told, it is never asked.
class MonitorHost
{
public:
    using Filter = ::Filter;

    virtual ~MonitorHost() = default;

    // One message to show, as one log line. The record is only valid during the call.
    virtual void appendRecord(const LogRecord &record) = 0;
};
