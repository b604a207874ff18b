#pragma once

#include <QLoggingCategory>

// The window's debug output, by what it is about (each on by default;
// QT_LOGGING_RULES="tallyvue.*=false" silences them all).
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // tallyvue.app: start-up and the window
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // tallyvue.settings: settings.ini
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)   // tallyvue.update: the update checks
