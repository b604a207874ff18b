/*
 * Defines the category that the header only declares, exactly once.
 */
#include "firmware/firmwarelog.h"

Q_LOGGING_CATEGORY(lcFirmware, "tallyvue.firmware")
