#include "app/StoreRecovery.h"

#include "app/PXMainViewController.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindow.h"
#include "documents/PXWorkSpaceDocument.h"
#include "mapview/PXMapView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UserDefaults.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNotedKey = QStringLiteral("recoveredDocuments");
const QString kNamedKey = QStringLiteral("namedRecoveredDocuments");

// Recovery documents, and the writing name of one.
const QString kDocumentPattern = QStringLiteral("Recovered - *.plexora");
const QString kSavingMark = Document::stagingMark();
const QString kWritingPattern = QLatin1Char('.') + kDocumentPattern + kSavingMark + QLatin1Char('*');

// The folders recovery documents are written to, the data folder first.
QStringList recoveryFolders()
{
    return {PXStore::homeDirectory(), QDir::tempPath()};
}

// The maps the windows show now: what the user sees is what is written.
QList<PXMapModelPtr> shownMaps()
{
    QList<PXMapModelPtr> maps;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<PXWindow *>(w);
        auto *controller = window ? qobject_cast<PXMainViewController *>(window->contentViewController()) : nullptr;
        auto *adapter = controller ? dynamic_cast<PXMapViewAdapter *>(controller->mapView()) : nullptr;
        if (adapter && adapter->canvas() && adapter->canvas()->mapModel())
            maps.append(adapter->canvas()->mapModel());
    }
    return maps;
}

// The map with its node tree: the one a window shows, else read from the
// store (its reads see the kept writes).
PXMapModelPtr mapWithNodes(const QString &identifier, const QList<PXMapModelPtr> &shown)
{
    for (const PXMapModelPtr &map : shown)
        if (map->identifier() == identifier)
            return map;
    PXMapModelPtr map = PXMapSqliteModel::readModelDataFromDBWithIdentifier(identifier);
    if (!map)
        return nullptr;
    if (!map->rootNodeModel()) {
        const PXNodeModelPtr root = map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db(), map);
        if (!root)
            return nullptr;
        map->setRootNodeModel(root);
        root->setMapModel(map);
    }
    return map;
}

// A file name of the map's name: no folder separators or other characters
// file systems refuse, not too long.
QString fileNameOf(const QString &mapName, const QString &stamp, int index)
{
    QString name = mapName.trimmed();
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(refused, QStringLiteral("_"));
    if (name.size() > 60)
        name.truncate(60);
    if (name.isEmpty())
        name = QStringLiteral("Map");
    const QString suffix = index > 0 ? QStringLiteral(" (%1)").arg(index + 1) : QString();
    return QStringLiteral("Recovered - %1 - %2%3.plexora").arg(name, stamp, suffix);
}

bool writeDocument(const PXMapModelPtr &map, const QString &path)
{
    PXWorkSpaceDocument document;
    document.setDisplayName(map->name());
    document.setMapModel(map);
    // The temporary folder is shared by every user of the machine.
    document.setOwnerOnly(true);
    // Written as Export Map writes it, without showing the folder.
    return document.Document::writeSafelyToURL(path, QStringLiteral("plexora"));
}

// A regular file of this user: the temporary folder holds other users'
// files too, and links are not followed.
bool isOwnFile(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::getuid();
}

// The path of `stem` + `extension` in the folder, or with " (2)", " (3)"…
// after the stem when that is taken.
QString freePath(const QString &folder, const QString &stem, const QString &extension)
{
    const QDir dir(folder);
    QString path = dir.filePath(stem + extension);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
    return path;
}

// A recovery document a process was writing under its writing name: left
// alone while that process runs; else given its own name when it reads
// whole, or moved aside.
void settleLeftWriting(const QString &folder, const QString &name, StoreRecovery::Found &found)
{
    const QString path = QDir(folder).filePath(name);
    const QString finalName = Document::targetOfEndedWrite(path);
    if (finalName.isEmpty())
        return;
    const QString stem = Document::stringByDeletingPathExtension(finalName);
    QString why;
    if (PXWorkSpaceDocument::readsAsDocument(path, &why)) {
        const QString target = freePath(folder, stem, finalName.mid(stem.size()));
        if (QFile::rename(path, target)) {
            PXStore::logInfo(QStringLiteral("The recovery document %1 left by a process that no longer runs was "
                                            "finished as %2")
                                 .arg(path, target));
            found.documents.append(target);
        }
        return;
    }
    const QString aside = freePath(folder, finalName, QStringLiteral(".unreadable"));
    if (QFile::rename(path, aside)) {
        PXStore::logError(QStringLiteral("The recovery document %1 left by a process that no longer runs does not "
                                         "read (%2); it was moved to %3")
                              .arg(path, why, aside));
        found.unreadable.append(aside);
    }
}

} // namespace

namespace StoreRecovery {

Found documentsToName()
{
    Found found;
    // Each folder listed once: documents left under their writing name are
    // settled, the others named after those of the note.
    QStringList listed;
    for (const QString &folder : recoveryFolders()) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({kWritingPattern, kDocumentPattern},
                                                 QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (name.startsWith(QLatin1Char('.')))
                settleLeftWriting(folder, name, found);
            else if (const QString path = dir.filePath(name); isOwnFile(path))
                listed.append(path);
        }
    }
    // The note of the run that wrote them, and the documents themselves
    // where a full disk kept the note from being written.
    const QStringList candidates = takeNotedDocuments() + listed;
    const QStringList named = UserDefaults::standard().objectForKey(kNamedKey).toStringList();
    for (const QString &path : std::as_const(candidates))
        if (QFileInfo::exists(path) && !named.contains(path) && !found.documents.contains(path))
            found.documents.append(path);
    return found;
}

void markNamed(const QStringList &documents)
{
    UserDefaults &defaults = UserDefaults::standard();
    QStringList named;
    // Documents the user has removed since need no mark.
    for (const QString &path : defaults.objectForKey(kNamedKey).toStringList() + documents)
        if (QFileInfo::exists(path) && !named.contains(path))
            named.append(path);
    defaults.setObject(kNamedKey, named);
    defaults.synchronize();
}

QStringList writeKeptWrites(int keptCount)
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    const QList<PXMapModelPtr> shown = shownMaps();
    QStringList ids = manager->mapsOfPendingWrites();
    // Kept writes that name no map (a project's own row): the shown maps
    // carry the user's last work.
    if (ids.isEmpty())
        for (const PXMapModelPtr &map : shown)
            ids.append(map->identifier());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QStringList written;
    int index = 0;
    for (const QString &id : std::as_const(ids)) {
        const PXMapModelPtr map = mapWithNodes(id, shown);
        if (!map)
            continue;
        const QString name = fileNameOf(map->name(), stamp, index++);
        bool ok = false;
        for (const QString &folder : recoveryFolders()) {
            const QString path = QDir(folder).filePath(name);
            if (writeDocument(map, path)) {
                written.append(path);
                ok = true;
                break;
            }
        }
        if (!ok)
            PXStore::logError(QStringLiteral("The map %1 could not be written to a recovery document").arg(map->name()));
    }
    if (!written.isEmpty()) {
        PXStore::logError(QStringLiteral("%1 changes could not be saved; they were written to %2")
                              .arg(keptCount)
                              .arg(written.join(QStringLiteral(", "))));
        QStringList noted = UserDefaults::standard().objectForKey(kNotedKey).toStringList();
        noted += written;
        UserDefaults::standard().setObject(kNotedKey, noted);
        UserDefaults::standard().synchronize();
    }
    // Said where it is seen too when no window is left to say it.
    for (const QString &path : std::as_const(written))
        std::fprintf(stderr, "plexora: unsaved changes were written to %s\n", qPrintable(QDir::toNativeSeparators(path)));
    if (written.isEmpty())
        std::fprintf(stderr, "plexora: %d changes could not be saved and no recovery document could be written\n",
                     keptCount);
    return written;
}

QStringList takeNotedDocuments()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QStringList noted = defaults.objectForKey(kNotedKey).toStringList();
    if (!noted.isEmpty()) {
        defaults.removeObjectForKey(kNotedKey);
        defaults.synchronize();
    }
    return noted;
}

} // namespace StoreRecovery
