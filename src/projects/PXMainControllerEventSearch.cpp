// The node search's result list: a result row opens its map on the canvas,
// a node row opens its map with the node selected, or selects the node
// when its map is shown. The file tree does not change.
#include "projects/PXMainControllerEvent.h"

#include "model/PXSearchResult.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXProjectWindow.h"

#include <QItemSelectionModel>

void PXMainControllerEvent::searchResultListSelectedChange()
{
    if (!m_viewController || !m_searchList)
        return;
    const QModelIndexList rows = m_searchList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const QModelIndex index = rows.first();
    if (PXSearchResult *result = m_searchModel->resultOf(index)) {
        const PXMapModelPtr map = result->mapModel();
        if (map && m_viewController->canvasMapModel() != map)
            m_viewController->loadMapOnCanvas(map, 0);
        return;
    }
    const PXNodeModelPtr node = m_searchModel->nodeModelOf(index);
    PXSearchResult *owner = m_searchModel->resultOf(index.parent());
    const PXMapModelPtr map = owner ? owner->mapModel() : nullptr;
    if (!node || !map)
        return;
    if (m_viewController->canvasMapModel() == map)
        m_viewController->revealCanvasNode(node);
    else
        m_viewController->loadMapOnCanvasSelectingNode(map, node);
}
