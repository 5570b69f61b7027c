#pragma once
// The one way files are written whole: the bytes go to a temporary file
// beside the target, which replaces the target only once every byte is on
// disk (QSaveFile). A crash, a full disk or a short write leaves the old file
// as it was, never a half-written one.
#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole content of `path`. False on any failure (an
// empty path included), with the reason in `error` when given; the old file
// is then untouched.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
