#pragma once

#include <QLoggingCategory>

// The debug output of the firmware download and upgrade (on by default;
// QT_LOGGING_RULES="tallyvue.firmware=false" silences it).
Q_DECLARE_LOGGING_CATEGORY(lcFirmware)
