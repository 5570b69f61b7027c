#pragma once
// The logging category of the formula suggestions: "plexora.formulaassist". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.formulaassist.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFormulaAssist)
