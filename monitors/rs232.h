#pragma once

#include "monitors/rawline.h"

// The raw serial monitor of the modes "232", "Debug", "485", "CAN" and "TTL":
// one direction-coloured hex line per bus-data frame. One lastTickEnd serves all five modes.
class RS232 : public RawMonitor
{
    Q_OBJECT
public:
    using RawMonitor::RawMonitor;
};
