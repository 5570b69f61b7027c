/*
 * Defines the sidebar's logging category, enabled from info level upwards.
 */
#include "projects/sidebar/Logging.h"

Q_LOGGING_CATEGORY(lcSidebar, "plexora.sidebar", QtInfoMsg)
