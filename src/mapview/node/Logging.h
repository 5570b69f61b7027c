#pragma once
// The logging category of the node views: "plexora.node". Debug lines are off
// by default; QT_LOGGING_RULES switches any level on or off.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNode)
