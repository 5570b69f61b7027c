#pragma once

// Writes that never reached the database when the process is told to end
// (SIGTERM, SIGINT: a logout, a shutdown) are not dropped: each map they
// change is written as a Plexora document, the same document Export Map
// writes, into the data folder (or, when that takes no file, the temporary
// folder). The documents are noted, and the next start names them.

#include <QStringList>

namespace StoreRecovery {

// Writes one recovery document per map the kept writes change; the paths
// written, noted for the next start. Main thread, with the store open.
QStringList writeKeptWrites(int keptCount);

// The recovery documents noted by an earlier run, forgotten once read.
QStringList takeNotedDocuments();

} // namespace StoreRecovery
