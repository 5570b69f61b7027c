#pragma once
// The logging category of the sidebar tree: "plexora.sidebar". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.sidebar.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSidebar)
