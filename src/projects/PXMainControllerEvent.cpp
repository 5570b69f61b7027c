#include "projects/PXMainControllerEvent.h"

#include "common/widgets/Alert.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QListWidget>

PXMainControllerEvent::PXMainControllerEvent(QObject *parent) : QObject(parent)
{
    m_mapList = new QListWidget();
    m_mapList->setObjectName(QStringLiteral("mapList"));
    m_mapList->setFrameShape(QFrame::NoFrame);
    connect(m_mapList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const PXMapModelList list = maps();
        const int row = m_mapList->row(item);
        if (row >= 0 && row < list.size())
            initialSelectedWithModel(list[row]);
    });
}

PXMainControllerEvent::~PXMainControllerEvent()
{
    // The window owns the list once it placed it.
    if (m_mapList && !m_mapList->parent())
        delete m_mapList;
}

PXMapModelList PXMainControllerEvent::maps() const
{
    PXMapModelList out;
    const PXWorkSpaceModelPtr project = m_viewController ? m_viewController->spaceModel() : nullptr;
    if (!project || !project->rootFileModel())
        return out;
    PXMapModelList stack{project->rootFileModel()};
    while (!stack.isEmpty()) {
        const PXMapModelPtr m = stack.takeLast();
        const PXMapModelList &children = m->childFileModels();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.append(*it);
        if (m != project->rootFileModel() && m->type() != 0)
            out.append(m);
    }
    return out;
}

PXMapModelPtr PXMainControllerEvent::findDefaultMapWithModel(const PXMapModelPtr &model)
{
    PXMapModelPtr current = model;
    while (current) {
        if (current->type() != 0)
            return current;
        if (!current->childFileModels().isEmpty()) {
            current = current->childFileModels().first();
            continue;
        }
        // Next sibling, climbing until an ancestor has one.
        PXMapModelPtr next;
        PXMapModelPtr node = current;
        while (!next && node) {
            const PXMapModelPtr parent = node->parentFileModel();
            if (!parent)
                break;
            const PXMapModelList &siblings = parent->childFileModels();
            const qsizetype i = siblings.indexOf(node);
            if (i >= 0 && i + 1 < siblings.size())
                next = siblings[i + 1];
            else
                node = parent;
        }
        current = next;
    }
    if (m_viewController)
        m_viewController->setSelectedMapModel(nullptr);
    return nullptr;
}

void PXMainControllerEvent::initialSelectedWithModel(const PXMapModelPtr &model)
{
    if (!model || !m_viewController)
        return;
    const PXMapModelList list = maps();
    const qsizetype row = list.indexOf(model);
    if (row < 0)
        return;
    m_mapList->setCurrentRow(int(row));
    m_viewController->setSelectedMapModel(model);
    if (m_viewController->canvasMapModel() != model)
        m_viewController->loadMapOnCanvas(model, 0);
}

void PXMainControllerEvent::reloadList()
{
    m_mapList->clear();
    for (const PXMapModelPtr &m : maps())
        m_mapList->addItem(m->name());
    const PXMapModelPtr selected = m_viewController ? m_viewController->selectedMapModel() : nullptr;
    const qsizetype row = maps().indexOf(selected);
    if (row >= 0)
        m_mapList->setCurrentRow(int(row));
}

void PXMainControllerEvent::createNewFile()
{
    const PXWorkSpaceModelPtr project = m_viewController ? m_viewController->spaceModel() : nullptr;
    if (!project)
        return;
    const PXTreeNodePtr projectItem = PXTreeNode::initWithSpaceModel(project);
    if (projectItem->childNodes().isEmpty())
        return;
    const PXTreeNodePtr rootItem = projectItem->childNodes().first();
    const PXTreeNodePtr item = rootItem->createNewChildNodeWithType(1, QStringLiteral("New File"), 0, 0, 0, -1);
    if (!item || !item->nodeModel())
        return;
    reloadList();
    initialSelectedWithModel(item->nodeModel());
}
