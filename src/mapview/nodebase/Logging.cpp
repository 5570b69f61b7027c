/*
 * Defines the logging category that lcNodeBase() returns.
 */
#include "mapview/nodebase/Logging.h"

// QtInfoMsg enables info and above by default.
Q_LOGGING_CATEGORY(lcNodeBase, "plexora.nodebase", QtInfoMsg)
