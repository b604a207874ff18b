#pragma once

#include <QString>

// What a bus monitor needs from the window that shows its lines. The main
// window implements it; tests use a small fake. Keeping the monitors behind
// this interface lets them stay free of widget code.
class MonitorHost
{
public:
    // The display filters of the settings dialog (MDB tab and ieBus tab).
    enum class Filter { Poll, Coin, Bill, Card, Remote, Amount, Button };

    virtual ~MonitorHost() = default;

    // The one way a monitor line reaches the log view: one rich-text paragraph.
    virtual void appendLine(const QString &html) = 0;
    // The interpret flag (Translate action).
    virtual bool interpretEnabled() const = 0;
    // True while the filter's check box is checked, i.e. its messages pass.
    virtual bool filterChecked(Filter filter) const = 0;
};
