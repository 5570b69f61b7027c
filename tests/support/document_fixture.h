/*
 * Points the document code's shared objects at ones a test can fill and inspect. A FakeProject
 * travels through the QVariant-based project interface as a shared pointer, so a change made
 * through one variant shows in the others and in FakeProjects::list. DocumentTest sets the home
 * folder, renews the storage manager and only then installs the fakes; its tear-down takes them
 * out again. The static helpers make the image bytes, files and archives that tests feed in.
 */
#pragma once

// A fresh home folder and storage manager per test, with the project
// operations, window probe and analytics sink that map documents rely on
// replaced by small recording fakes.

#include "FixedFontRegistry.h"

#include "common/PXAnalytics.h"
#include "model/PXDocumentProjects.h"
#include "model/PXImportProbe.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipPath.h"
#include "platform/FontRef.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>

// A project of the fake project store.
struct FakeProject
{
    QString name;
    // Parent of the project's maps. With a null root addMapModel returns false and removeMapModel
    // does nothing.
    PXMapModelPtr root;
    QString lastOpenFileID;
    int window = 0; // 0: no window
};
using FakeProjectPtr = std::shared_ptr<FakeProject>;
// Lets a QVariant carry the pointer; copies of the variant share one project.
Q_DECLARE_METATYPE(FakeProjectPtr)

inline FakeProjectPtr fakeProject(const QVariant &v)
{
    // Gives a null pointer for an empty variant or one of another type, which is why the add,
    // remove and lookup methods test the result.
    return v.value<FakeProjectPtr>();
}

class FakeProjects : public PXDocumentProjects
{
public:
    QVariantList list;
    QVariantList stored; // what initData loads
    int initDataCalls = 0;
    int setCalls = 0;
    // One entry per save call in call order, from both save methods alike, so it does not tell
    // which of them ran.
    QList<quint64> saveTypes;

    QVariantList spaceModels() const override { return list; }
    void initData() override
    {
        ++initDataCalls;
        // Replaces the list, so projects from addProject are lost unless stored holds them too.
        list = stored;
    }
    void setSpaceModels(const QVariantList &projects) override
    {
        // Counts replacements through this setter; initData and addProject change the list without
        // raising it.
        ++setCalls;
        list = projects;
    }
    // Keeps three records in step: the root's child models, its child identifiers and the map's
    // links to its parent. The new map goes last and becomes the last open file.
    bool addMapModel(const QVariant &project, const PXMapModelPtr &map) override
    {
        FakeProjectPtr p = fakeProject(project);
        if (!p || !p->root)
            return false;
        PXMapModelList children = p->root->childFileModels();
        children.append(map);
        p->root->setChildFileModels(children);
        // A root without identifiers yet starts from an empty list.
        QStringList ids = p->root->childsIdentifiers().value_or(QStringList());
        ids.append(map->identifier());
        p->root->setChildsIdentifiers(ids);
        map->setParentIdentifier(p->root->identifier());
        map->setParentFileModel(p->root);
        p->lastOpenFileID = map->identifier();
        return true;
    }
    QString lastOpenFileID(const QVariant &project) const override
    {
        const FakeProjectPtr p = fakeProject(project);
        return p ? p->lastOpenFileID : QString();
    }
    // Undoes the child model and identifier entries; the map keeps its own parent links. The
    // caller chooses which file counts as last open afterwards.
    void removeMapModel(const QVariant &project, const PXMapModelPtr &map, const QString &lastOpenFileID) override
    {
        FakeProjectPtr p = fakeProject(project);
        if (!p || !p->root)
            return;
        PXMapModelList children = p->root->childFileModels();
        children.removeAll(map);
        p->root->setChildFileModels(children);
        QStringList ids = p->root->childsIdentifiers().value_or(QStringList());
        ids.removeAll(map->identifier());
        p->root->setChildsIdentifiers(ids);
        p->lastOpenFileID = lastOpenFileID;
    }
    // A map of type 0 becomes the root itself; another type is put as the single child under a new
    // root of the same name. The project is returned but not added to list, and it has no window
    // and no last open file.
    QVariant spaceWithMapModel(const PXMapModelPtr &map) override
    {
        auto p = std::make_shared<FakeProject>();
        p->name = map->name();
        if (map->type() == 0) {
            p->root = map;
        } else {
            p->root = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            p->root->setName(map->name());
            p->root->setChildFileModels({map});
            p->root->setChildsIdentifiers(QStringList{map->identifier()});
            map->setParentIdentifier(p->root->identifier());
            map->setParentFileModel(p->root);
        }
        return QVariant::fromValue(p);
    }
    // Saves the root with save() and then just the named map; an unknown identifier leaves it at
    // the root. Expects a project that has a root.
    void saveDataToLocalWithID(const QVariant &project, const QString &mapIdentifier, quint64 saveType) override
    {
        saveTypes.append(saveType);
        FakeProjectPtr p = fakeProject(project);
        p->root->save(saveType);
        if (PXMapModelPtr map = p->root->searchMapModelWithMapIdentifier(mapIdentifier))
            map->saveDataToLocal(saveType);
    }
    void saveDataToLocal(const QVariant &project, quint64 saveType) override
    {
        saveTypes.append(saveType);
        fakeProject(project)->root->saveDataToLocal(saveType);
    }

    // The returned variant and the list entry share one project, so a test can still change it
    // after adding.
    QVariant addProject(const QString &name, int window)
    {
        auto p = std::make_shared<FakeProject>();
        p->name = name;
        p->window = window;
        p->root = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        p->root->setName(name);
        const QVariant v = QVariant::fromValue(p);
        list.append(v);
        return v;
    }
};

// Window 1 is the main window when mainWindow is 1; a project's controller
// is the text "controller-<window>".
class FakeProbe : public PXImportProbe
{
public:
    int mainWindow = 0;
    QVariant projectOfMainWindow(const QVariantList &projects) const override
    {
        // Needed because projects without a window also carry 0 and would match in the loop.
        if (mainWindow == 0)
            return {};
        for (const QVariant &p : projects)
            if (fakeProject(p)->window == mainWindow)
                return p;
        return {};
    }
    // A project with window 2 gives "controller-2"; one with window 0 gives an empty variant.
    QVariant controllerOfProject(const QVariant &project) const override
    {
        const FakeProjectPtr p = fakeProject(project);
        if (!p || p->window == 0)
            return {};
        return QStringLiteral("controller-%1").arg(p->window);
    }
};

class RecordingAnalytics : public PXAnalytics
{
public:
    QStringList events;
    void recordEvent(const QString &name) override { events.append(name); }
};

// Records the import notifications in the order they arrive.
struct NotificationLog
{
    // The callbacks capture this, so the log must stay where it was built; the QObject member
    // rules out copies and moves.
    QObject context;
    QList<Notification> seen;
    // Hears just what is posted from now on, so create the log before starting the import.
    NotificationLog()
    {
        for (const char *name : {"PXImportStart", "PXImportFinish", "openMapModelNotice"})
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), QVariant(), &context,
                                                            [this](const Notification &n) { seen.append(n); });
    }
    QStringList names() const
    {
        QStringList out;
        for (const Notification &n : seen)
            out.append(n.name);
        return out;
    }
    // Returns the object of the first finish notification as a map. The map is also empty when
    // none arrived; names() tells the two apart.
    QVariantMap finish() const
    {
        for (const Notification &n : seen)
            if (n.name == QLatin1String("PXImportFinish"))
                return n.object.toMap();
        return {};
    }
};

class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        // Set before the storage manager is reset, so that a manager made from here on finds the
        // new folder and not that of the test before.
        qputenv("PLEXORA_HOME", m_home->path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
        PXZipPath::sharePath()->cleanTempPath();
        // Two fixed family names keep font lookups independent of the fonts installed on the
        // machine.
        FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(
            QStringList{QStringLiteral("System Sans"), QStringLiteral("Serif Two")}, QStringLiteral("System Sans")));
        projects = std::make_shared<FakeProjects>();
        probe = std::make_shared<FakeProbe>();
        analytics = std::make_shared<RecordingAnalytics>();
        PXDocumentProjects::setCurrent(projects);
        PXImportProbe::setCurrent(probe);
        PXAnalytics::setCurrent(analytics);
    }

    void TearDown() override
    {
        // Runs while the temporary home still exists: m_home is removed with the fixture object,
        // after TearDown.
        PXZipPath::sharePath()->cleanTempPath();
        PXDocumentProjects::setCurrent(nullptr);
        PXImportProbe::setCurrent(nullptr);
        PXAnalytics::setCurrent(nullptr);
        PXSqliteModelManager::resetSharedManagerForTesting();
        FontRegistry::setCurrent(nullptr);
    }

    QString home() const { return m_home->path(); }
    QString path(const QString &name) const { return m_home->path() + QLatin1Char('/') + name; }

    // JPEG is lossy, so decoded pixels can differ slightly from the given colour.
    static QByteArray jpeg(int w, int h, QRgb color)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    }

    // Creates the parent folders first and replaces an existing file. True means that the write
    // accepted the full length.
    static bool writeFile(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // An unreadable file and an empty one both give an empty array.
    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes an archive with the given entries (name → contents) with
    // libzip directly; a name ending in "/" becomes a directory entry.
    static bool makeZip(const QString &file, const QList<QPair<QString, QByteArray>> &entries)
    {
        int error = 0;
        // ZIP_TRUNCATE empties an archive already at this path instead of adding to it.
        zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!z)
            return false;
        for (const auto &[name, contents] : entries) {
            const QByteArray n = name.toUtf8();
            if (name.endsWith(QLatin1Char('/'))) {
                zip_dir_add(z, n.constData(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            // libzip reads the buffer as late as zip_close, so the entry needs a copy that lasts.
            // The final 1 below lets libzip release it with free(), hence malloc. The extra byte
            // avoids a request for zero bytes when the contents are empty.
            void *copy = malloc(size_t(contents.size()) + 1);
            memcpy(copy, contents.constData(), size_t(contents.size()));
            zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(contents.size()), 1);
            // A repeated name replaces the earlier entry. On success the archive owns the source;
            // on failure it still belongs to this function, which frees it before dropping the
            // archive unwritten.
            if (zip_file_add(z, n.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(src);
                zip_discard(z);
                return false;
            }
        }
        // The file is written here, so disk errors show up in this result.
        return zip_close(z) == 0;
    }

    // Typed pointers to the installed fakes, through which tests read counters and set state.
    std::shared_ptr<FakeProjects> projects;
    std::shared_ptr<FakeProbe> probe;
    std::shared_ptr<RecordingAnalytics> analytics;

private:
    std::unique_ptr<QTemporaryDir> m_home;
};
