#pragma once

#include <QtGlobal>

// The display filters of the settings dialog: the MDB tab, then the ieBus tab.
enum class Filter { Poll, Coin, Bill, Card, Remote, Amount, Button };
constexpr int FilterCount = 7;

// What the user chose for decoding: the bus mode, the interpret switch and
// the filters. The window pushes a new one into the session whenever one of
// them changes; it applies from the next message on. No monitor asks a widget.
struct SessionConfig
{
    int mode = 0;
    bool interpret = true;
    quint8 hidden = 0; // one bit per Filter whose messages are not shown

    bool shows(Filter filter) const { return !(hidden & (1u << int(filter))); }
    void setShown(Filter filter, bool shown)
    {
        if (shown)
            hidden &= quint8(~(1u << int(filter)));
        else
            hidden |= quint8(1u << int(filter));
    }
    bool operator==(const SessionConfig &o) const
    {
        return mode == o.mode && interpret == o.interpret && hidden == o.hidden;
    }
    bool operator!=(const SessionConfig &o) const { return !(*this == o); }
};
