// The storage manager's save of node views' rows, with its undo: the work of
// the node-view base, which knows the views.

#include "store/PXSqliteModelManager.h"

#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"

void PXSqliteModelManager::saveData(bool flag, const QList<QPointer<PXMapNode>> &nodes,
                                    UndoManager *undoManager)
{
    if (undoManager) {
        undoManager->registerUndo(this, [this, flag, nodes, undo = QPointer<UndoManager>(undoManager)]() {
            saveData(!flag, nodes, undo.data());
        });
    }
    if (!flag)
        return;
    dataSaveinTransaction([&]() {
        for (const QPointer<PXMapNode> &view : nodes) {
            if (!view || !view->nodeModel)
                continue;
            view->nodeModel->saveToDataBase(db(), 0);
        }
    });
}
