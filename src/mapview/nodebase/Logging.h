#pragma once
// The logging category of the node-view base: "plexora.nodebase". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.nodebase.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNodeBase)
