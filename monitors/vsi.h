#pragma once

#include "monitors/rawline.h"

// The VSI monitor: one direction-coloured hex line per bus-data frame.
class VSI : public RawMonitor
{
    Q_OBJECT
public:
    using RawMonitor::RawMonitor;
};
