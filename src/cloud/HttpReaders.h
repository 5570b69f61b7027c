#pragma once
// Reply readers. Each turns a reply into its value or nothing; nothing
// stands for a failed request ("500" in the cloud's reply convention):
// no HTTP answer, a status outside 2xx, a content type outside the reader's
// list (compared without parameters), a body that does not parse, or a top
// level that is not an object.
#include "cloud/HttpClient.h"

#include <QByteArrayList>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace HttpReaders {

// The JSON reader of the service: "application/json" and "text/html";
// object keys whose value is null are dropped at every depth.
std::optional<QJsonObject> readJson(const HttpReply &reply);
// The picture-upload reader: "application/json", "text/json",
// "text/javascript", "text/html" and "text/plain"; nulls kept.
std::optional<QJsonObject> readPictureJson(const HttpReply &reply);
// The raw reader: the body as bytes, any content type.
std::optional<QByteArray> readRaw(const HttpReply &reply);

// The common step: a JSON object of one of the accepted types.
std::optional<QJsonObject> readJsonObject(const HttpReply &reply, const QByteArrayList &acceptedMimeTypes,
                                          bool dropNulls);
QJsonObject withoutNulls(const QJsonObject &object);
QJsonValue withoutNulls(const QJsonValue &value);

} // namespace HttpReaders
