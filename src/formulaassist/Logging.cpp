/*
 * Defines the logging category with info as its lowest default level.
 */
#include "formulaassist/Logging.h"

Q_LOGGING_CATEGORY(lcFormulaAssist, "plexora.formulaassist", QtInfoMsg)
