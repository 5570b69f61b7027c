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
// Makes the home folder and every folder inside it readable by its owner
// alone (0700), and every file inside 0600: the folders hold the user's
// maps and account, and files made by libraries (the databases, pictures)
// follow the process's umask. Links are left alone, never followed.
// Returns the number of entries whose permissions could not be set.
int restrictHomeToOwner();
} // namespace Folders
