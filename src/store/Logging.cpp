/*
 * Defines the store's logging category, letting info messages and above through.
 */
#include "store/Logging.h"

Q_LOGGING_CATEGORY(lcStore, "plexora.store", QtInfoMsg)
