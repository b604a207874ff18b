/*
 * Defines the logging categories for the link and its captures.
 */
#include "link/linklog.h"

Q_LOGGING_CATEGORY(lcLink, "tallyvue.link")
Q_LOGGING_CATEGORY(lcCapture, "tallyvue.capture")
