#pragma once
// The logging category of help, feedback and analytics: "plexora.support".
// Keys, secrets and authorization headers never reach a log line.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSupport)
