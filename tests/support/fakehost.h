#pragma once

#include "base/logrecord.h"
#include "base/monitorhost.h"
#include "base/recordtext.h"

#include <QList>
#include <QStringList>

// A monitor host that keeps what it is shown: each record's line as HTML
// (the line the log view and a saved HTML log are made from) and the
// records' plain texts. A record marked hidden is passed over, as the
// session passes it over, so that a test can drive a monitor directly. A
// test sets the interpret switch and the filters in config and hands it to
// the monitor or session it drives.
class FakeHost : public MonitorHost
{
public:
    void appendRecord(const LogRecord &record) override
    {
        if (record.hidden) {
            ++hidden;
            return;
        }
        lines.append(RecordText::html(record));
        texts.append(RecordText::plain(record));
        looks.append(RecordText::look(record));
        serials.append(record.serial);
    }

    void clearFilter(Filter filter) { config.setShown(filter, false); }
    void checkFilter(Filter filter) { config.setShown(filter, true); }

    QStringList lines;
    QStringList texts;
    QList<LineLook> looks;
    QList<qint64> serials;
    SessionConfig config;
    int hidden = 0;
};
