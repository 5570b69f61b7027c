/*
 * Defines the logging category for shared code, with debug messages off by default.
 */
#include "common/Logging.h"

Q_LOGGING_CATEGORY(lcCommon, "plexora.common", QtInfoMsg)
