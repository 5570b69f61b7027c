#pragma once
// The logging category of the grid view: "plexora.common.grid". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.common.grid.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGrid)
