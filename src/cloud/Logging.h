#pragma once
// The logging category of the cloud client: "plexora.cloud". Lines name
// URLs and states only: never a token, a temporary token, a password or a
// request body.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)
