#pragma once

// ZIP archives of map documents and XMind files: pack the contents of a
// folder into one file, and unpack a file into a folder.

#include "model/PXContentLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>


class PXZipArchive
{
public:
    // Packs every file below the folder into a new archive at zipPath (an
    // existing file there is replaced). Entries are named by their path
    // relative to the folder with "/" separators, are deflated, and no
    // directory entries are written. False when the folder is missing or the
    // archive cannot be written.
    static bool createZipFileAtPath(const QString &zipPath, const QString &folder);

    // Unpacks the archive into the folder (created when missing). Fails,
    // writing nothing, when the file is not a readable archive or when any
    // entry name is unsafe: absolute, with a drive letter or a backslash,
    // with a ".." component, or leaving the folder once normalised. Entries
    // that are symbolic links are skipped; directory entries only create
    // their folder.
    // An archive that unpacks to more than the document limits (in total or
    // in one entry, PXContentLimits) is refused before anything is written
    // when it declares so, and as soon as inflating passes a limit when it
    // declares less than it holds; `refusal` then names the limit. Every
    // write is checked, with the size each file ends with: when the folder
    // takes no more (a full disk), `writeError` gets the errno of the step
    // that failed (0 otherwise). What was written before a failure stays in
    // the folder for the caller to remove.
    static bool unzipFileAtPath(const QString &zipPath, const QString &folder,
                                PXContentLimits::Limit *refusal = nullptr, int *writeError = nullptr);

    // One entry of an archive made in memory: its name and its bytes.
    struct Entry
    {
        QString name;
        QByteArray bytes;
    };
    // An archive of the entries, in the order given, each deflated, made in
    // memory; empty when it cannot be made.
    static QByteArray archiveWithEntries(const QList<Entry> &entries);
    // Whether every entry of the archive (a file, or the bytes of one)
    // inflates whole and matches its checksum, within the document limits;
    // `json` gets the entry "json" (empty when there is none). On failure
    // `why` says what did not read.
    static bool readsWhole(const QString &zipPath, QByteArray *json = nullptr, QString *why = nullptr);
    static bool bytesReadWhole(const QByteArray &archive, QByteArray *json = nullptr, QString *why = nullptr);

    // Whether an entry name may be unpacked below a folder.
    static bool isSafeEntryName(const QString &name);

    // The entry names of an archive in archive order; empty when unreadable.
    static QStringList entryNames(const QString &zipPath, bool *ok = nullptr);
};
