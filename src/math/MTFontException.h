#pragma once
// The internal-inconsistency error of the font layer: a math table of the
// wrong version, or a font resource that is missing or unreadable. It is one
// of the engine's programming errors (MathException) under the platform's
// name for an internal inconsistency.
#include "math/MathException.h"

class MTFontException : public MathException {
public:
    explicit MTFontException(const QString &reason)
        : MathException(QStringLiteral("NSInternalInconsistencyException"), reason)
    {
    }
};
