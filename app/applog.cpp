/*
 * Gives the declared categories the names that logging rules match.
 */
#include "app/applog.h"

Q_LOGGING_CATEGORY(lcApp, "tallyvue.app")
Q_LOGGING_CATEGORY(lcSettings, "tallyvue.settings")
Q_LOGGING_CATEGORY(lcUpdate, "tallyvue.update")
