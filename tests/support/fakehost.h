#pragma once

#include "monitors/monitorhost.h"

#include <QSet>
#include <QStringList>

// A monitor host that records the lines and lets a test set the interpret
// flag and the display filters.
class FakeHost : public MonitorHost
{
public:
    void appendLine(const QString &html) override { lines.append(html); }
    bool interpretEnabled() const override { return interpret; }
    bool filterChecked(Filter filter) const override { return !cleared.contains(int(filter)); }

    void clearFilter(Filter filter) { cleared.insert(int(filter)); }
    void checkFilter(Filter filter) { cleared.remove(int(filter)); }

    QStringList lines;
    bool interpret = true;
    QSet<int> cleared;
};
