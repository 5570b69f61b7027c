/*
 * Defines the grid's logging category, with info messages and above enabled by default.
 */
#include "common/grid/Logging.h"

Q_LOGGING_CATEGORY(lcGrid, "plexora.common.grid", QtInfoMsg)
