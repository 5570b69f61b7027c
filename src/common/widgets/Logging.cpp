/*
 * Gives the category its single definition, enabled from info level upwards.
 */
#include "common/widgets/Logging.h"

Q_LOGGING_CATEGORY(lcWidgets, "plexora.common.widgets", QtInfoMsg)
