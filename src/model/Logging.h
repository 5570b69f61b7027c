#pragma once
// The logging category of the document model's records: "plexora.model". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.model.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcModel)
