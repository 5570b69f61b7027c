/*
 * Defines the documents logging category, with info as its lowest enabled level.
 */
#include "documents/Logging.h"

Q_LOGGING_CATEGORY(lcDocuments, "plexora.documents", QtInfoMsg)
