/*
 * Saves a map as a zip archive and imports such an archive into a project. Saving collects the
 * JSON and pictures in memory on the main thread, then checks the archive before it is written and
 * the file afterwards. Reading unpacks into a temporary folder in readFromURL() and goes on in
 * importUnpacked(), which parses the map, adds it to a project and stores it in a transaction,
 * undoing the addition if that fails. Once the start notification is out, both success and failure
 * end in postFinish(), failures by way of fail().
 */
#include "documents/PXWorkSpaceDocument.h"

#include "documents/Logging.h"
#include "common/PXAnalytics.h"
#include "model/PXDocumentProjects.h"
#include "model/PXImportProbe.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

const QString PXWorkSpaceDocument::kImportStart = QStringLiteral("PXImportStart");
// Both the name of the notification and the key in its info that holds the result code: "0" for
// success, a negative number for a failure.
const QString PXWorkSpaceDocument::kImportFinish = QStringLiteral("PXImportFinish");
const QString PXWorkSpaceDocument::kOpenMapModel = QStringLiteral("openMapModelNotice");
const QString PXWorkSpaceDocument::kControllerKey = QStringLiteral("MainViewController");
const QString PXWorkSpaceDocument::kErrorKey = QStringLiteral("Error");
const QString PXWorkSpaceDocument::kReasonKey = QStringLiteral("Reason");
const QString PXWorkSpaceDocument::kFileKey = QStringLiteral("File");
const QString PXWorkSpaceDocument::kExportEvent = QStringLiteral("节点导出成文件-成功状态");

PXWorkSpaceDocument::PXWorkSpaceDocument()
{
    m_logDebug = false;
}

void PXWorkSpaceDocument::setDisplayName(const QString &name)
{
    Document::setDisplayName(stringByDeletingPathExtension(name));
}

bool PXWorkSpaceDocument::writeSafelyToURL(const QString &path, const QString &typeName)
{
    const bool ok = Document::writeSafelyToURL(path, typeName);
    // The file is revealed only when the base class reports success.
    if (ok)
        reveal(path);
    return ok;
}

namespace {

// Whether the file holds exactly these bytes, read back from the disk.
bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The loop below compares no further than bytes.size(), so without the size test a file with
    // extra bytes at its end would pass.
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    qint64 at = 0;
    while (at < bytes.size()) {
        // Read 1 MiB at a time, so that a large archive is not held in memory twice. An empty
        // chunk means a read error or an early end, and has to stop the loop because it would not
        // advance.
        const QByteArray chunk = file.read(qint64(1) << 20);
        if (chunk.isEmpty() || chunk != QByteArrayView(bytes).sliced(at, chunk.size()))
            return false;
        at += chunk.size();
    }
    return true;
}

} // namespace

bool PXWorkSpaceDocument::writeToURL(const QString &path, const QString &)
{
    // The records are read, and pictures staged, on the main thread; only
    // zipping and writing may run on the caller's thread. Everything is
    // staged in memory: the data folder may be full, or another disk than
    // the document's.
    QByteArray json;
    QList<PXZipArchive::Entry> entries;
    // The block fills json and entries by reference, so the call must not return before the block
    // has run. With no map, json stays empty and the save fails just below.
    runOnMainSync([&]() {
        if (!m_mapModel)
            return;
        PXZipPath staging;
        staging.stageInMemory();
        // Makes this staging the current one while the mapper runs, so that the pictures it stages
        // turn up in stagedFiles().
        PXZipPath::Scope scope(&staging);
        json = PXJsonMapper::jsonDataForMap(m_mapModel);
        for (const auto &[name, bytes] : staging.stagedFiles())
            entries.append({name, bytes});
    });
    if (json.isEmpty())
        return false;
    // importUnpacked() looks for the map under exactly this name.
    entries.append({QStringLiteral("json"), json});
    // Sorting by name keeps the order of entries independent of the order in which pictures were
    // staged.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    PXAnalytics::RecordEvent(kExportEvent);
    // The archive must hold the map before it is written, and the file
    // must hold the archive after: only then is the document written.
    const QByteArray archive = PXZipArchive::archiveWithEntries(entries);
    QByteArray packed;
    if (archive.isEmpty() || !PXZipArchive::bytesReadWhole(archive, &packed) || packed != json) {
        PXStore::logError(lcDocuments(), QStringLiteral("The document for %1 could not be packed").arg(path));
        return false;
    }
    QString error;
    if (!writeFileChecked(path, archive, &error)) {
        PXStore::logError(lcDocuments(), error);
        return false;
    }
    if (!fileHolds(path, archive)) {
        PXStore::logError(lcDocuments(), QStringLiteral("%1 does not read back as written").arg(path));
        return false;
    }
    return true;
}

// Goes through unpacking and parsing as an import would, but adds the map to no project and posts
// no notification. The parsed map is dropped on return.
bool PXWorkSpaceDocument::readsAsDocument(const QString &path, QString *why)
{
    QByteArray json;
    if (!PXZipArchive::readsWhole(path, &json, why))
        return false;
    if (json.isEmpty()) {
        if (why)
            *why = QStringLiteral("it holds no map");
        return false;
    }
    PXMapModelPtr map;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { map = PXJsonMapper::mapFromJsonData(json); });
    if (!map && why)
        *why = QStringLiteral("its map cannot be read");
    return map != nullptr;
}

// Prefers the project of the main window, then the first in the list. An invalid result means
// there is no project, and importUnpacked() then makes one for the map.
QVariant PXWorkSpaceDocument::getWorkSpaceModel() const
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    if (!projects)
        return {};
    const QVariantList list = projects->spaceModels();
    const QVariant front = PXImportProbe::current().projectOfMainWindow(list);
    if (front.isValid())
        return front;
    if (!list.isEmpty())
        return list.first();
    return {};
}

QString PXWorkSpaceDocument::reasonFor(PXContentLimits::Limit limit, const QString &error)
{
    const QString message = PXContentLimits::limitMessage(limit);
    // A limit that has a message says more than the general text for the error, so it wins.
    return message.isEmpty() ? userTextForError(error) : message;
}

QString PXWorkSpaceDocument::unpackReason(PXContentLimits::Limit refusal, int writeError)
{
    // Zero means that no write failed, so the fault lies with the archive itself or with a limit
    // it passed. Otherwise writeError is an errno value from writing to the data folder.
    if (!writeError)
        return reasonFor(refusal, QStringLiteral("unzip fail"));
    // The document is unpacked in the data folder before it is read.
    const QString folder = QDir::toNativeSeparators(PXStore::homeDirectory());
    switch (writeError) {
    case ENOSPC:
    // A used-up quota stops the write as a full disk does, and freeing space helps in both cases.
    case EDQUOT:
        return QStringLiteral("The disk of the data folder “%1” is full: the document could not be unpacked. "
                              "Nothing was imported; free some space and import it again.")
            .arg(folder);
    case EROFS:
        return QStringLiteral("The disk of the data folder “%1” is read-only: the document could not be unpacked. "
                              "Nothing was imported.")
            .arg(folder);
    default:
        return QStringLiteral("The document could not be unpacked in the data folder “%1” (%2). Nothing was "
                              "imported.")
            .arg(folder, QString::fromLocal8Bit(std::strerror(writeError)));
    }
}

QString PXWorkSpaceDocument::failureTextForFile(const QString &path, const QString &reason)
{
    if (path.isEmpty())
        return reason;
    // Shows the file name without its folder: "/maps/plan.zip" with the reason "no map" gives
    // “plan.zip”: no map.
    return QStringLiteral("“%1”: %2").arg(QFileInfo(path).fileName(), reason);
}

QString PXWorkSpaceDocument::userTextForError(const QString &error)
{
    // The short error texts of the import (kept as they are in the finish
    // notification and the log) in words that say what the user can do.
    if (error == QLatin1String("unzip fail"))
        return QStringLiteral("The file could not be opened: it is not a document this application reads, or it "
                              "is damaged. Check that the file was copied whole and try again.");
    if (error == QLatin1String("json is empty") || error == QLatin1String("no content.xml"))
        return QStringLiteral("The file holds no map. Check that it is the document you meant to open.");
    if (error == QLatin1String("model is null"))
        return QStringLiteral("The map in the file could not be read: the file is damaged or was not made as "
                              "a map document. Nothing was imported.");
    if (error == QLatin1String("save fail"))
        return QStringLiteral("The map could not be stored: the disk may be full or the data folder may not be "
                              "writable. Nothing was imported; free some space and import the file again.");
    // An error without a text of its own comes back unchanged. postFinish() then finds reason and
    // error equal and leaves the reason out.
    return error;
}

void PXWorkSpaceDocument::fail(const QString &code, const QString &error, const QVariant &controller,
                               PXContentLimits::Limit limit, const QString &why)
{
    // An explicit reason from the caller wins over one worked out from the limit and the error.
    const QString reason = why.isEmpty() ? reasonFor(limit, error) : why;
    // Set before the notification goes out, so that a receiver asking the document already finds
    // it.
    setFailureReason(reason);
    m_failureShown = postFinish(code, error, controller, reason, fileURL());
}

namespace {
// Set while "PXImportFinish" is delivered by a receiver that showed it.
bool t_finishShown = false;
} // namespace

// Meant to be called by a receiver while the finish notification is being delivered. At other
// times it changes no result, since postFinish() clears the flag before it posts.
void PXWorkSpaceDocument::markFinishShown()
{
    t_finishShown = true;
}

bool PXWorkSpaceDocument::postFinish(const QString &code, const QString &error, const QVariant &controller,
                                     const QString &reason, const QString &path)
{
    QVariantMap info;
    info.insert(kImportFinish, code);
    if (!error.isEmpty())
        info.insert(kErrorKey, error);
    // The reason and the file go only with a failure, and a reason that merely repeats the error
    // is left out. For "unzip fail", Error holds that short text and Reason the sentence for the
    // user.
    if (code != QLatin1String("0") && !reason.isEmpty() && reason != error)
        info.insert(kReasonKey, reason);
    if (code != QLatin1String("0") && !path.isEmpty())
        info.insert(kFileKey, path);
    if (controller.isValid())
        info.insert(kControllerKey, controller);
    // A receiver may start another import, whose own finish is posted inside this one. Saving and
    // restoring the flag keeps the inner result from overwriting a mark already made for the
    // outer.
    const bool outer = t_finishShown;
    t_finishShown = false;
    NotificationCenter::defaultCenter().postNotification(kImportFinish, info);
    // Read straight after posting, so only a receiver that ran during the call can have set it.
    const bool shown = t_finishShown;
    t_finishShown = outer;
    return shown;
}

bool PXWorkSpaceDocument::readFromURL(const QString &path, const QString &)
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    setFailureReason(QString());
    m_failureShown = false;
    // This document has been imported already, so its map is only announced again with the project
    // that received it. A failed import leaves m_mapModel empty and a new attempt runs in full.
    if (m_mapModel) {
        NotificationCenter::defaultCenter().postNotification(kOpenMapModel, m_receivingProject);
        return true;
    }
    if (!projects) {
        PXStore::logError(lcDocuments(), QStringLiteral("no project store for the document"));
        setFailureReason(QStringLiteral("no project store"));
        return false;
    }
    // Must come before the import, as fail() takes the path for its notification from fileURL().
    setFileURL(path);
    // Loads the projects before getWorkSpaceModel() chooses one; with an empty list the map would
    // get a new project.
    if (projects->spaceModels().isEmpty())
        projects->initData();
    const QVariant project = getWorkSpaceModel();

    // The import stages in a folder of its own, removed when it ends
    // whichever way; records saved below find its pictures through it.
    PXZipPath zipPath;
    // importUnpacked() reaches this folder through PXZipPath::sharePath(), so the scope has to
    // stay open until that call returns.
    PXZipPath::Scope scope(&zipPath);
    PXStore::logInfo(QStringLiteral("start unzip"));
    const QVariant controller =
        project.isValid() ? PXImportProbe::current().controllerOfProject(project) : QVariant();
    QVariantMap start;
    if (controller.isValid())
        start.insert(kControllerKey, controller);
    NotificationCenter::defaultCenter().postNotification(kImportStart, start);

    // A path that leads to no readable file fails as an archive that cannot
    // be unpacked, saying what stands there.
    const QString unreadable = whyNotReadable(path);
    PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
    int notWritten = 0;
    // A path that cannot be read is not unpacked at all, so refusal and notWritten keep their
    // initial values and the text in unreadable becomes the reason.
    if (!unreadable.isEmpty() || !zipPath.unpack(path, &refusal, &notWritten)) {
        PXStore::logError(QStringLiteral("unzip fail"));
        if (refusal != PXContentLimits::Limit::None)
            PXStore::logError(lcDocuments(), PXContentLimits::limitMessage(refusal));
        zipPath.cleanTempPath();
        fail(QStringLiteral("-2"), QStringLiteral("unzip fail"), controller, refusal,
             unreadable.isEmpty() ? unpackReason(refusal, notWritten) : unreadable);
        return false;
    }
    return importUnpacked(project, controller);
}

namespace {

// The picture files an import wrote for the nodes of its map (under their
// new identifiers), removed when the map could not be stored.
void removePictureFiles(const PXMapModelPtr &map)
{
    // The paths come from the nodes themselves, so this has to run while the map is still held.
    // Records without a root node have no pictures to look up and are skipped.
    for (const PXMapModelPtr &record : map->getAllSubModel()) {
        if (!record || !record->rootNodeModel())
            continue;
        for (const PXNodeModelPtr &node : record->rootNodeModel()->allSubNode())
            if (node && !node->imagePath().isEmpty())
                QFile::remove(node->imagePath());
    }
}

} // namespace

// Runs inside the PXZipPath scope opened by readFromURL(). The members m_mapModel and
// m_receivingProject are set only after the save has succeeded.
bool PXWorkSpaceDocument::importUnpacked(const QVariant &project, const QVariant &controller)
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    PXZipPath *zipPath = PXZipPath::sharePath();
    PXStore::logInfo(lcDocuments(), QStringLiteral("unzip success"));
    QByteArray json;
    {
        // The block closes the file before cleanTempPath() runs, as some platforms refuse to
        // remove an open file. A missing file leaves json empty and fails with the same code, -3,
        // as an empty one.
        QFile file(zipPath->getTempPath() + QStringLiteral("/json"));
        if (file.open(QIODevice::ReadOnly))
            json = file.readAll();
    }
    if (json.isEmpty()) {
        PXStore::logError(lcDocuments(), QStringLiteral("json is empty"));
        zipPath->cleanTempPath();
        fail(QStringLiteral("-3"), QStringLiteral("json is empty"), controller);
        return false;
    }
    PXStore::logInfo(lcDocuments(), QStringLiteral("deserialization start..."));
    PXMapModelPtr map;
    PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
    // If the reader refuses the map because of a limit, refusal says which one, and fail() prefers
    // its message to the general text for "model is null".
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { map = readMapModelFromJson(json, &refusal); });
    PXStore::logInfo(lcDocuments(), QStringLiteral("deserialization end"));
    if (!map) {
        zipPath->cleanTempPath();
        PXStore::logError(lcDocuments(), QStringLiteral("model is null"));
        fail(QStringLiteral("-1"), QStringLiteral("model is null"), controller, refusal);
        return false;
    }

    QVariant receiving;
    bool created = false;
    QString previousLastOpen;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        // Read before the map is added, so that removeMapModel() can be given the earlier value if
        // the save fails.
        if (project.isValid())
            previousLastOpen = projects->lastOpenFileID(project);
        // Without a project, or when the project does not take the map, a new one is built around
        // it.
        if (project.isValid() && projects->addMapModel(project, map)) {
            receiving = project;
        } else {
            receiving = projects->spaceWithMapModel(map);
            created = true;
        }
    });
    // The map counts as imported only when every row of it was stored; a
    // failed save is rolled back and nothing of the map is kept.
    const bool saved = PXSqliteModelManager::dataSaveinTransactionChecked(
        [&]() { projects->saveDataToLocalWithID(receiving, map->identifier(), ST_IMPORT); });
    if (!saved) {
        // A project created here reaches putFirst() only after a good save, so only one that
        // existed before needs the map taken out again.
        if (!created)
            projects->removeMapModel(receiving, map, previousLastOpen);
        // The rollback covers the stored rows but not files on disk, so the pictures are removed
        // separately.
        removePictureFiles(map);
        PXStore::logError(QStringLiteral("save fail"));
        zipPath->cleanTempPath();
        fail(QStringLiteral("-1"), QStringLiteral("save fail"), controller);
        return false;
    }
    m_mapModel = map;
    m_receivingProject = receiving;
    if (created)
        projects->putFirst(receiving);
    // Receivers get the opened map before the finish notification, while the unpacked folder still
    // exists.
    runOnMainSync([&]() { NotificationCenter::defaultCenter().postNotification(kOpenMapModel, receiving); });
    zipPath->cleanTempPath();
    // The return value is not needed: m_failureShown records failures only and stays false, as
    // readFromURL() set it.
    postFinish(QStringLiteral("0"), QString(), controller);
    return true;
}
