/*
 * Defines lcCloud, with debug lines off unless logging rules enable them.
 */
#include "cloud/Logging.h"

Q_LOGGING_CATEGORY(lcCloud, "plexora.cloud", QtInfoMsg)
