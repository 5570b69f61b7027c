/*
 * Defines the lcNode category with info as its lowest default level.
 */
#include "mapview/node/Logging.h"

Q_LOGGING_CATEGORY(lcNode, "plexora.node", QtInfoMsg)
