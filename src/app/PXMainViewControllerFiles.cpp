// The file side of the project window: what the file-command controller
// reaches through PXProjectWindow, the file tree's selection dispatch and
// reloading, and the window's file-command actions (rename, move to the
// local trash) from the menus.

#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "mapview/node/PXMapNodeView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Dispatch.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXLabelBar.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace MainWindowUi;

// ---- PXProjectWindow ---------------------------------------------------------------

void PXMainViewController::setWindowTitleText(const QString &text)
{
    if (titleLabel)
        titleLabel->setText(text);
}

PXLabelBarInterface *PXMainViewController::tabBar() const
{
    return qobject_cast<PXLabelBar *>(labelBar);
}

void PXMainViewController::selectCanvasNode(const PXNodeModelPtr &node)
{
    if (auto *view = node ? dynamic_cast<PXMapNode *>(node->node()) : nullptr)
        m_mapView->setSelectedNodes({view});
}

quint64 PXMainViewController::holdKeysForNewMapRoot()
{
    return m_mapView->holdKeysForComingEdit();
}

void PXMainViewController::editCanvasRootNodeOnceShown(const PXMapModelPtr &map, int delayMs, quint64 hold)
{
    QPointer<PXMainViewController> self(this);
    m_mapView->whenMapShows(
        map,
        [self, delayMs, hold] {
            if (!self)
                return;
            // The root's pending edit takes the held keys; a root that cannot
            // edit (a read-only map) leaves them to the canvas.
            if (PXMapNode *root = self->m_mapView->rootNode())
                self->m_mapView->becomeEditingLater(root, delayMs);
            self->m_mapView->giveUpComingEdit(hold);
        },
        [self, hold] {
            if (self)
                self->m_mapView->giveUpComingEdit(hold);
        });
}

QImage PXMainViewController::canvasPicture()
{
    return m_mapView->getLayerShotIsPrint(false);
}

void PXMainViewController::setCanvasContentMapRoot(const PXNodeModelPtr &rootNode, bool isContentMapRoot)
{
    if (auto *view = rootNode ? dynamic_cast<PXMapNodeView *>(rootNode->node()) : nullptr)
        view->setIsContentMapNode(isContentMapRoot);
}

void PXMainViewController::saveCanvasPicture(const QImage &image)
{
    const PXMapModelPtr map = m_mapView->mapModel();
    saveWithImage(image, map ? map->name() : QString());
}

// The project name is edited in a field laid over its label while a rename
// of the project is open.
QLineEdit *PXMainViewController::projectNameField() const
{
    if (!projectNameLabel)
        return nullptr;
    auto *field = projectNameLabel->parentWidget()->findChild<QLineEdit *>(QStringLiteral("projectNameField"),
                                                                           Qt::FindDirectChildrenOnly);
    if (!field) {
        field = new QLineEdit(projectNameLabel->parentWidget());
        field->setObjectName(QStringLiteral("projectNameField"));
        field->setReadOnly(true);
        field->hide();
        QObject::connect(field, &QLineEdit::editingFinished, field, [field] {
            if (field->isReadOnly())
                field->hide();
        });
    }
    field->setText(projectNameLabel->text());
    field->setGeometry(projectNameLabel->geometry());
    field->show();
    field->raise();
    return field;
}

void PXMainViewController::projectWasRenamed(const QString &name)
{
    projectNameLabel->setText(name);
    if (QWidget *top = window(); top && top != this)
        top->setWindowTitle(name);
    if (refreshNameBlock)
        refreshNameBlock();
}

// ---- a shown map leaving the store ----------------------------------------------------------

void PXMainViewController::mapsWillLeaveStore(const QStringList &identifiers)
{
    const PXMapModelPtr shown = m_mapView->mapModel();
    const PXMapModelPtr coming = m_mapView->comingMapModel();
    // The views may outlive their map's record: their own map names it.
    QString shownId = shown ? shown->identifier() : QString();
    if (shownId.isEmpty())
        if (PXMapNode *root = m_mapView->rootNode(); root && root->nodeModel)
            shownId = root->nodeModel->mapIdentifier();
    const bool shownLeaves = !shownId.isEmpty() && identifiers.contains(shownId);
    const bool comingLeaves = coming && identifiers.contains(coming->identifier());
    if (!shownLeaves && !comingLeaves)
        return;
    // Now, while the map's rows are still there: an edit under way is
    // stored with it, and no view is left to take keys for a map that is
    // gone.
    m_mapView->showNoMap();
    const std::weak_ptr<PXMapSqliteModel> left = shownLeaves ? shown : coming;
    QPointer<PXMainViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, left] {
            if (self)
                self->m_mainEvent->showAnotherMapForOneThatLeft(left.lock());
        },
        Qt::QueuedConnection);
}

// ---- selection and reloading -------------------------------------------------------------

void PXMainViewController::reloadFileListView()
{
    m_mainEvent->reloadFileListView();
}

// ---- actions from the menus ----------------------------------------------------------------

void PXMainViewController::renameAction(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    const bool header = action && action->parent() == projectViewMenu;
    m_mainEvent->rename(header);
}

void PXMainViewController::deleteMapAction(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (action && action->parent() == projectViewMenu) {
        // The header menu deletes the project.
        if (deleteSpaceBlock)
            deleteSpaceBlock(m_spaceModel);
        return;
    }
    deleteMap();
}

void PXMainViewController::deleteMap()
{
    m_mainEvent->deleteMap();
}
