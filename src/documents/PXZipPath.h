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

#include <QString>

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
    // Deletes the remembered folder and forgets its path.
    void cleanTempPath();
    // Removes the staging folders under the home's "temp" whose process no
    // longer runs (one killed while it unpacked or packed), and folders
    // that name no process. Folders of running processes stay. Returns how
    // many were removed.
    static int removeStaleStaging();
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
};
