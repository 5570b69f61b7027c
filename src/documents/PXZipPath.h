#pragma once

// Keeper of a staging folder under "temp" in the home folder, where map
// documents and XMind files are packed and unpacked. Every export or import
// stages in a folder of its own ("temp/<pid>-<unique>", named after the
// process that made it), so two of them never
// share or clobber one; the folder is removed when the operation ends,
// whichever way it ends (the destructor removes what is left).
//
// The operation running on a thread makes its staging current there with a
// Scope; the JSON mapper, the document copies and the records saved by an
// import find the operation's pictures through sharePath().

#include "model/PXContentLimits.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

class PXZipPath
{
public:
    PXZipPath() = default;
    ~PXZipPath();
    PXZipPath(const PXZipPath &) = delete;
    PXZipPath &operator=(const PXZipPath &) = delete;

    // The staging of the operation running on this thread: the one a Scope
    // made current, else one kept for the thread.
    static PXZipPath *sharePath();

    // Creates a new, empty folder of this staging under the home's "temp"
    // (removing the one it had) and remembers its path; a null string when
    // the folder cannot be made.
    QString createTempPath();
    // Unpacks the archive into a new folder of this staging (made as
    // createTempPath makes it), checking every write. False when it cannot:
    // `refusal` names a document limit the archive passed, `writeError`
    // gets the errno of a write the data folder refused (a full disk) and
    // stays 0 for an archive that does not unpack.
    bool unpack(const QString &zipPath, PXContentLimits::Limit *refusal, int *writeError);
    // Deletes the remembered folder and forgets its path.
    void cleanTempPath();
    // Removes the staging folders under the home's "temp" whose process no
    // longer runs (one killed while it unpacked or packed), and folders
    // that name no process. Folders of running processes stay. Returns how
    // many were removed.
    static int removeStaleStaging();
    // Staging in memory, for a document being written: nothing is put in
    // the data folder (which may be full, or not the disk the document goes
    // to); the files staged are kept as named entries instead. Without a
    // folder: getTempPath stays null.
    void stageInMemory() { m_inMemory = true; }
    bool isInMemory() const { return m_inMemory; }
    // Keeps a file of the staging in memory under its relative path; one
    // already kept under that path stays.
    void addStagedFile(const QString &relativePath, const QByteArray &bytes);
    bool hasStagedFile(const QString &relativePath) const { return m_stagedNames.contains(relativePath); }
    // The files kept in memory, in the order they were staged.
    const QList<std::pair<QString, QByteArray>> &stagedFiles() const { return m_staged; }
    // The remembered path, or a null string.
    QString getTempPath() const { return m_tempFilePath; }
    // The unpacked picture of a node: "image/<id>" when it exists, else
    // "image/<id>.jpg" whether or not it exists; a null string without a
    // staging folder or for an identifier that is not a plain file name.
    QString getImagePath(const QString &identifier) const;

    // Makes a staging current on the calling thread for its lifetime (the
    // previous one is current again afterwards).
    class Scope
    {
    public:
        explicit Scope(PXZipPath *staging);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        PXZipPath *m_previous;
    };

private:
    QString m_tempFilePath;
    // Why the last folder could not be made (an errno), 0 when it was.
    int m_createError = 0;
    bool m_inMemory = false;
    QList<std::pair<QString, QByteArray>> m_staged;
    QSet<QString> m_stagedNames;
};
