#pragma once
// Other processes, as far as leftovers of a process that ended need them:
// files and folders named after the process that made them are removed or
// taken over only once that process is gone.
#include <QString>

namespace Processes {

// Whether the process of that id is a Plexora that runs: one whose
// executable is this program's (by path, or by name where a process of
// another user does not show its path). An id that a reboot or the
// system's reuse of ids gave to another program is no Plexora, and what a
// Plexora left under it is left by a process that is gone.
bool isLivePlexora(qint64 pid);

// Whether a process of this user holds a file open below the folder (one
// made before its folders carried the id of their process).
bool holdsFilesBelow(const QString &folder);

} // namespace Processes
