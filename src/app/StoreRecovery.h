#pragma once

// Writes that never reached the database when the process is told to end
// (SIGTERM, SIGINT: a logout, a shutdown) are not dropped: each map they
// change is written as a Plexora document, the same document Export Map
// writes, into the data folder (or, when that takes no file, the temporary
// folder), readable by the user alone. The documents are noted, and the next
// start names them; it also finds them where they were written, for a note
// that a full disk did not take.

#include <QStringList>

namespace StoreRecovery {

// Writes one recovery document per map the kept writes change; the paths
// written, noted for the next start. Main thread, with the store open.
QStringList writeKeptWrites(int keptCount);

// The recovery documents noted by an earlier run, forgotten once read.
QStringList takeNotedDocuments();

// What a start has to say of the recovery documents earlier runs left.
struct Found
{
    // Noted, or found in the data folder or the temporary folder, and not
    // named at an earlier start.
    QStringList documents;
    // Documents a killed process was writing that did not read whole, each
    // moved aside to the path given here.
    QStringList unreadable;
};
// Finishes the recovery documents a killed process left under their
// writing name (".Recovered - ….plexora.saving-<pid>" of a process that is
// gone): a whole one gets its own name, one that does not read is moved
// aside. Then gathers what is to be named; markNamed records that it was.
// Main thread, with the store open.
Found documentsToName();
// The documents were named: later starts leave them unsaid.
void markNamed(const QStringList &documents);

} // namespace StoreRecovery
