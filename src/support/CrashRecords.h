#pragma once
// Crash records: at a fatal signal or std::terminate one small JSON file is
// written into a folder with async-signal-safe calls only (open, write,
// close, getpid, time), then the process ends the default way. At most one
// record per process.
#include <QString>

namespace CrashRecords {
// The folder of the records: <Application Support>/crash.
QString defaultFolder();
// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and of
// std::terminate, writing into `folder` (made now). False when the folder
// cannot be made or its path is too long.
bool install(const QString &folder, const QString &appVersion);
// Writes one record now, as the handlers do ("signal" with its number, or
// "terminate" with 0); async-signal-safe.
void writeRecord(const char *kind, int signalNumber);
} // namespace CrashRecords
