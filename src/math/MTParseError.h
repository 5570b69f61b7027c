/*
 * Carries the outcome of a failed parse as a plain value: a numeric code for callers to test and a
 * message to show.
 */
#pragma once

#include <QString>

// A LaTeX parse error: domain "ParseError", a numeric code and a message.
struct MTParseError {
    QString domain = QStringLiteral("ParseError");
    // Zero matches none of the MTParseErrors values, so a default-constructed error cannot be
    // mistaken for a listed one.
    qint64 code = 0;
    QString message;

    MTParseError() = default;
    MTParseError(qint64 c, QString m) : code(c), message(std::move(m)) {}
    const QString& localizedDescription() const { return message; }
};

// The parse error codes.
enum MTParseErrors : qint64 {
    MTParseErrorMismatchBraces = 1,
    MTParseErrorInvalidCommand = 2,
    MTParseErrorCharacterNotFound = 3,
    MTParseErrorMissingDelimiter = 4,
    MTParseErrorInvalidDelimiter = 5,
    MTParseErrorMissingRight = 6,
    MTParseErrorMissingLeft = 7,
    MTParseErrorInvalidEnv = 8,
    MTParseErrorMissingBegin = 10,
    MTParseErrorMissingEnd = 11,
    MTParseErrorInvalidNumColumns = 12,
    MTParseErrorInternalError = 13,
    MTParseErrorInvalidLimits = 14,
};
