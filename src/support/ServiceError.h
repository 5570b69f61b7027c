#pragma once
// An error as the analytics and feedback code reports it: a domain, a code,
// a description and an optional failure reason.
#include <QString>

struct ServiceError
{
    QString domain;
    qint64 code = 0;
    QString description;
    QString failureReason;

    friend bool operator==(const ServiceError &, const ServiceError &) = default;
};
