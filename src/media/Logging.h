#pragma once
// The logging category of pictures, photos and printing: "plexora.media".
// Debug lines are off by default; QT_LOGGING_RULES switches any level.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)
