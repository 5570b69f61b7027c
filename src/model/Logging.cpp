/*
 * Defines the category object, with QtInfoMsg as its lowest enabled level.
 */
#include "model/Logging.h"

Q_LOGGING_CATEGORY(lcModel, "plexora.model", QtInfoMsg)
