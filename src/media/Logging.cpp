/*
 * Holds the single definition behind lcMedia, with info as default threshold.
 */
#include "media/Logging.h"

Q_LOGGING_CATEGORY(lcMedia, "plexora.media", QtInfoMsg)
