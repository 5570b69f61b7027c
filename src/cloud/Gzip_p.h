#pragma once
// gzip (RFC 1952) streams for the cloud client: the service's compressed
// replies and the pending-upload file.
#include <QByteArray>

#include <optional>

namespace CloudGzip {

bool isGzip(const QByteArray &bytes); // at least two bytes, 1F 8B
// Deflates at zlib's default level.
QByteArray compress(const QByteArray &data);
// Inflates a whole stream; nothing when it is cut short, corrupt, or
// inflates beyond the limit.
std::optional<QByteArray> inflate(const QByteArray &stream, qsizetype limit = qsizetype(512) * 1024 * 1024);

} // namespace CloudGzip
