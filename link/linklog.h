#pragma once

#include <QLoggingCategory>

// The link's debug output, by what it is about (each on by default;
// QT_LOGGING_RULES="tallyvue.link=false" silences one).
Q_DECLARE_LOGGING_CATEGORY(lcLink)    // tallyvue.link: the port, its frames and what was thrown away
Q_DECLARE_LOGGING_CATEGORY(lcCapture) // tallyvue.capture: the recording of captures
