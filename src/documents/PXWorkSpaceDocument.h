#pragma once

// The ".plexora" map document: a ZIP archive holding the map as JSON under
// "json" and one picture per node under "image/<node identifier>". Writing
// exports the document's map; reading imports the file's map into a project
// and reports the import with "PXImportStart" / "PXImportFinish" (whose
// object is a dictionary) and "openMapModelNotice" (whose object is the
// receiving project).

#include "documents/Document.h"
#include "model/PXContentLimits.h"
#include "model/PXMapSqliteModel.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>

class PXTreeRelationNode;

class PXWorkSpaceDocument : public Document
{
public:
    PXWorkSpaceDocument();

    static bool canAsynchronouslyWriteToURL() { return true; }

    void setDisplayName(const QString &name) override;
    bool writeSafelyToURL(const QString &path, const QString &typeName) override;
    bool writeToURL(const QString &path, const QString &typeName) override;
    // Whether the file reads as a whole document: an archive whose every
    // entry reads whole and whose "json" holds a map. `why` says what did
    // not read.
    static bool readsAsDocument(const QString &path, QString *why = nullptr);
    // True when unpacking succeeded and the map was imported; every other
    // outcome (no or empty "json", no map in it) is false too.
    bool readFromURL(const QString &path, const QString &typeName) override;

    // The project that receives an imported map: the one whose window is
    // the main window, else the first of the list; invalid when there is
    // no project.
    QVariant getWorkSpaceModel() const;

    PXMapModelPtr mapModel() const { return m_mapModel; }
    void setMapModel(const PXMapModelPtr &map) { m_mapModel = map; }
    // The project that received the map read by this document.
    QVariant receivingProject() const { return m_receivingProject; }

    bool logDebug() const { return m_logDebug; }
    QString identifier;
    QString path;
    QString name;
    QString lastOpenFileID;
    QVariantList mapDocuments;
    std::shared_ptr<PXTreeRelationNode> mapRelationNode;

    // Notification names, keys and result codes.
    static const QString kImportStart;   // "PXImportStart"
    static const QString kImportFinish;  // "PXImportFinish"
    static const QString kOpenMapModel;  // "openMapModelNotice"
    static const QString kControllerKey; // "MainViewController"
    static const QString kErrorKey;      // "Error"
    // Why an import failed, in words for the user (the limit a document
    // passed, or what failed); failures only.
    static const QString kReasonKey; // "Reason"
    // The file whose import failed (failures only, when known).
    static const QString kFileKey; // "File"

    // Posts "PXImportFinish": the code, the error text and the reason
    // (failures only) and the controller of the receiving window when known.
    // Every import road reports its end through here, so the window's
    // progress sheet always ends.
    // Returns whether a window showed the result (its progress sheet took
    // it, see markFinishShown): a failure it showed needs no alert of its own.
    static bool postFinish(const QString &code, const QString &error, const QVariant &controller,
                           const QString &reason = QString(), const QString &path = QString());
    // Called by a receiver of "PXImportFinish" that shows the result, while
    // the notification is delivered.
    static void markFinishShown();
    // Whether the window's progress sheet showed the last failed read.
    bool failureShownByWindow() const { return m_failureShown; }
    // The words for a failed import: the reason a limit gives when one was
    // passed, else the error text.
    static QString reasonFor(PXContentLimits::Limit limit, const QString &error);
    // The words for an archive that could not be unpacked: the data folder
    // that took no more bytes (`writeError`, an errno: a full or read-only
    // disk) when it was that, else the limit passed or the archive that
    // does not unpack.
    static QString unpackReason(PXContentLimits::Limit refusal, int writeError);
    // The words of a failed import for the user: the file's name, then why.
    static QString failureTextForFile(const QString &path, const QString &reason);
    // The words for one of the import's short error texts ("unzip fail",
    // "json is empty", "model is null", "save fail"); other texts unchanged.
    static QString userTextForError(const QString &error);

    // The analytics event recorded after the JSON was written.
    static const QString kExportEvent;

private:
    bool importUnpacked(const QVariant &project, const QVariant &controller);
    // `why`, when given, says why in place of the error's words.
    void fail(const QString &code, const QString &error, const QVariant &controller,
              PXContentLimits::Limit limit = PXContentLimits::Limit::None, const QString &why = QString());

    PXMapModelPtr m_mapModel;
    QVariant m_receivingProject;
    bool m_failureShown = false;
    bool m_logDebug = false;
};
