#pragma once
// The logging category of documents, their JSON and ZIP forms and the older formats: "plexora.documents". Debug lines are off by
// default; QT_LOGGING_RULES (or QLoggingCategory::setFilterRules) switches
// any level on or off, e.g. "plexora.documents.info=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
