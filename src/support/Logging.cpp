/*
 * Defines the support category, silent below warnings unless logging rules enable more.
 */
#include "support/Logging.h"

Q_LOGGING_CATEGORY(lcSupport, "plexora.support", QtWarningMsg)
