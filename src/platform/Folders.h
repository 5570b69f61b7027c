#pragma once
// The application's folders. Under PLEXORA_HOME when it is set: home is the
// root, Documents is <root>/Documents and Application Support is
// <root>/Library/Application Support. Paths are computed on every call and
// the folders are created on demand.
#include <QString>

namespace Folders {
QString homeDirectory();
QString documentsDirectory();
QString applicationSupportDirectory();
QString preferencesDirectory();
} // namespace Folders
