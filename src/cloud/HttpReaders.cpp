/*
 * Turns HTTP replies into JSON objects or raw bytes for the callers. readJson() and
 * readPictureJson() differ only in their type list and in whether nulls are dropped; both go
 * through readJsonObject(), which returns nullopt at the first check that fails.
 */
#include "cloud/HttpReaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace HttpReaders {

// Nulls go only where they are object values; array elements keep their places.
// {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}.
QJsonValue withoutNulls(const QJsonValue &value)
{
    if (value.isObject())
        return withoutNulls(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(withoutNulls(element));
        return out;
    }
    return value;
}

QJsonObject withoutNulls(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isNull())
            continue;
        out.insert(it.key(), withoutNulls(it.value()));
    }
    return out;
}

std::optional<QJsonObject> readJsonObject(const HttpReply &reply, const QByteArrayList &acceptedMimeTypes,
                                          bool dropNulls)
{
    if (!reply.isSuccessStatus())
        return std::nullopt;
    // An exact comparison: mimeType is already lower-case and without parameters. A reply without
    // a content type fails here.
    if (!acceptedMimeTypes.contains(reply.mimeType))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return dropNulls ? withoutNulls(document.object()) : document.object();
}

std::optional<QJsonObject> readJson(const HttpReply &reply)
{
    static const QByteArrayList types{"application/json", "text/html"};
    return readJsonObject(reply, types, true);
}

std::optional<QJsonObject> readPictureJson(const HttpReply &reply)
{
    static const QByteArrayList types{"application/json", "text/json", "text/javascript", "text/html",
                                      "text/plain"};
    return readJsonObject(reply, types, false);
}

std::optional<QByteArray> readRaw(const HttpReply &reply)
{
    if (!reply.isSuccessStatus())
        return std::nullopt;
    // An empty body is still a value, not nullopt.
    return reply.body;
}

} // namespace HttpReaders
