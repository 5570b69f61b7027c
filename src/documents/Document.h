#pragma once

// A document read from and written to one file, in place of the desktop
// platform's document class: a display name, reading, writing, and a safe
// write that writes a sibling file first and then replaces the target.

#include <QString>

#include <functional>

class Document
{
public:
    Document() = default;
    virtual ~Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Reads the document at path; the file becomes the document's file.
    virtual bool readFromURL(const QString &path, const QString &typeName) = 0;
    // Writes the document's contents to path.
    virtual bool writeToURL(const QString &path, const QString &typeName) = 0;
    // Writes to a new file beside path (".<name>.saving-<pid>") and moves it
    // over path when writing succeeded; the target is untouched on failure.
    virtual bool writeSafelyToURL(const QString &path, const QString &typeName);
    // The mark between a file's name and the writing process's id in the
    // name of the file a safe write writes first.
    static QString stagingMark() { return QStringLiteral(".saving-"); }
    static QString stagingPathFor(const QString &path);
    // The name of the file that the file at `path` (".<name>.saving-<pid>")
    // was written for, when a safe write left it unfinished as its process
    // ended: a regular file of this user whose id no running Plexora has
    // (a reboot, or another program, may have it now). Empty for a file
    // still being written and for any other file.
    static QString targetOfEndedWrite(const QString &path);
    // The file a safe write makes is readable by its owner alone from the
    // moment it exists (a document left in a shared folder); else the
    // user's umask decides.
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    static bool autosavesInPlace() { return false; }

    // Why the last read imported nothing, in words for the failure alert
    // (which limit a hostile document passed, or what failed); empty after
    // a read that worked.
    QString failureReason() const { return m_failureReason; }
    // Why the file at `path` cannot be read as a document at all, in words
    // for the user: missing, a link to nothing or round in a loop, a
    // folder, a pipe, socket or device, unreadable, or empty; empty when it
    // is a file that can be read (whether it holds a document is found by
    // reading it).
    static QString whyNotReadable(const QString &path);
    // Why the last safe write wrote nothing, in words for the user (what
    // happened and what to do); empty after a write that worked.
    QString writeFailureReason() const { return m_writeFailureReason; }
    // The words for a file that could not be written at `path`: a missing
    // or read-only folder, a full or read-only disk, or else a plain failure.
    static QString whyNotWritten(const QString &path);

    QString fileURL() const { return m_fileURL; }
    void setFileURL(const QString &path) { m_fileURL = path; }

    // The name shown for the document: the one set, else the file name
    // without its extension.
    QString displayName() const;
    virtual void setDisplayName(const QString &name) { m_displayName = name; }

    // Shows a written file in the desktop's file viewer. Replaceable for
    // tests; by default it opens the containing folder.
    using RevealHandler = std::function<void(const QString &path)>;
    static void setRevealHandler(RevealHandler handler);
    static void reveal(const QString &path);

    // The part of a name after the last dot of its last path component
    // removed, with the dot.
    static QString stringByDeletingPathExtension(const QString &name);

protected:
    void setFailureReason(const QString &reason) { m_failureReason = reason; }

private:
    QString m_failureReason;
    QString m_writeFailureReason;
    QString m_fileURL;
    QString m_displayName;
    bool m_ownerOnly = false;
};
