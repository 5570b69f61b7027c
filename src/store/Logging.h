#pragma once
// The logging category of the local store: "plexora.store". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.store.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStore)
