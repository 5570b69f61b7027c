#pragma once
// The logging category of the shared widgets: "plexora.common.widgets". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.common.widgets.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
