// New projects: from the home window's templates and from the New Project
// command of the application menu.
#include "app/AppDelegate.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "model/PXMapSqliteModel.h"
#include "platform/Uuid.h"
#include "projects/PXHomeViewController.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

namespace {
// Layout and line types of templates 2 to 7.
constexpr quint64 kTemplateLayoutTypes[] = {0, 0, 2, 2, 1, 1};
constexpr quint64 kTemplateLineTypes[] = {1, 1, 0, 0, 2, 2};
} // namespace

PXHomeViewController *AppDelegate::homeVC() const
{
    return m_homeVC;
}

// The table starts at template 2, so the index is shifted by 2: index 4 reads entry 2 and gives
// layout 2. Indexes outside 2 to 7 give 0 instead of reading past the array.
quint64 AppDelegate::templateLayoutType(qint64 index)
{
    return index >= 2 && index <= 7 ? kTemplateLayoutTypes[index - 2] : 0;
}

quint64 AppDelegate::templateLineType(qint64 index)
{
    return index >= 2 && index <= 7 ? kTemplateLineTypes[index - 2] : 0;
}

// Returns the base name when it is free, otherwise the first free numbered form, counting from 1.
// With "Map" and "Map(1)" taken, the result is "Map(2)".
QString AppDelegate::uniqueProjectName(const QString &baseName)
{
    const PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    if (!manager->existName(baseName))
        return baseName;
    for (qint64 n = 1;; ++n) {
        const QString name = QStringLiteral("%1(%2)").arg(baseName).arg(n);
        if (!manager->existName(name))
            return name;
    }
}

void AppDelegate::createNewProjectWithIndex(qint64 index)
{
    newProjectWithSkinIndex(index, templateLayoutType(index), templateLineType(index));
}

void AppDelegate::newProjectWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType)
{
    PXAnalytics::RecordEvent(QStringLiteral("创建一个新项目-按钮"));
    createProjectDataWithSkinIndex(skinIndex, layoutType, lineType);
}

void AppDelegate::addNewProject()
{
    PXTrackerSink::current().logEvent(QStringLiteral("顶部菜单栏或使用快捷键"), QStringLiteral("新建项目"), QString(), 0,
                                      QVariantMap());
    newProjectWithSkinIndex(0, 0, 0);
}

void AppDelegate::createProjectDataWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType)
{
    // Checked before anything is built, so a refused edit leaves neither a project nor a list
    // entry behind.
    if (PXStore::refuseEdit())
        return;
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    PXWorkSpaceModelPtr project;
    // The lambda fills the outer project through its reference, and the save below depends on it.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        project = PXWorkSpaceModel::modelWithIdentifier(newUuidString());
        project->initialDataWithSkinIndex(skinIndex, layoutType, lineType);
        const QString baseName = PXStore::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize"));
        const QString name = uniqueProjectName(baseName);
        project->setName(name);
        // The root carries the unique name, its first child the plain one: a project "Map(1)" has
        // the root "Map(1)" and the child "Map".
        if (const PXMapModelPtr root = project->rootFileModel()) {
            root->setName(name);
            if (!root->childFileModels().isEmpty())
                root->childFileModels().first()->setName(baseName);
        }
    });
    PXSqliteModelManager::dataSaveinTransaction([&]() { project->saveDataToLocal(ST_CREATE); });
    std::vector<PXWorkSpaceModelPtr> list = manager->spaceModels();
    // The new project goes to the front before its window opens. openNewWindowWithNodeModel then
    // finds it in place and skips its own menu refresh, which is why refreshProjectItem is called
    // here at the end.
    list.insert(list.begin(), project);
    manager->setSpaceModels(list);
    m_workSpaceModels = manager->spaceModels();
    openNewWindowWithNodeModel(project);
    refreshProjectItem();
}
