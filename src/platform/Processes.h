#pragma once
// Other processes, as far as leftovers of a process that ended need them:
// files and folders named after the process that made them are removed or
// taken over only once that process is gone.
#include <QString>

namespace Processes {

// Whether a process of that id runs (one of another user counts as running).
bool runs(qint64 pid);

// Whether a process of this user holds a file open below the folder (one
// made before its folders carried the id of their process).
bool holdsFilesBelow(const QString &folder);

} // namespace Processes
