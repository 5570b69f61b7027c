/*
 * Defines the map view's logging category; debug output is off by default.
 */
#include "mapview/Logging.h"

Q_LOGGING_CATEGORY(lcMapView, "plexora.mapview", QtInfoMsg)
