/*
 * Fills the application's clipboard with detached copies of node and map records. Views are first
 * reduced to their records in canvas order, then records that a copied ancestor already brings
 * along are dropped, and the rest are copied one by one. Each add call replaces its own list and
 * leaves the others as they are, so nodes, maps and a formula record can be held at once.
 */
#include "model/PXPasteboard.h"

#include "model/Logging.h"
#include "model/PXNodeViewInterface.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXStoreSupport.h"

#include <QSet>

#include <algorithm>

PXPasteboard *PXPasteboard::shareBoard()
{
    // Created on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static PXPasteboard *board = new PXPasteboard;
    return board;
}

void PXPasteboard::addMapNode(const QList<PXNodeViewInterface *> &nodes, quint64 layoutType)
{
    // Null views must go before sorting, because the comparators call frame() on both sides.
    QList<PXNodeViewInterface *> sorted;
    for (PXNodeViewInterface *node : nodes)
        if (node)
            sorted.append(node);
    // Frames at x 30, 10, 20 come out as 10, 20, 30 for layout 0; for other layouts y 5, 40 comes
    // out as 40, 5, since y grows upward.
    if (layoutType == 0)
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](PXNodeViewInterface *a, PXNodeViewInterface *b) { return a->frame().x() < b->frame().x(); });
    else
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](PXNodeViewInterface *a, PXNodeViewInterface *b) { return a->frame().y() > b->frame().y(); });
    PXNodeModelList models;
    for (PXNodeViewInterface *node : sorted)
        if (const PXNodeModelPtr model = node->record())
            models.append(model);
    addNodeModels(models);
}

void PXPasteboard::addNodeModels(const PXNodeModelList &models)
{
    // The old nodes go first, so a call with an empty list leaves the node clipboard empty.
    m_pasteNodeModels.clear();
    // A record whose ancestor is stored too comes along with that ancestor's
    // copy (the detached copies keep no link to each other).
    auto carried = [&models](const PXNodeModelPtr &model) {
        // Remembers the ancestors visited, so parent links that form a loop end the climb instead
        // of running forever.
        QSet<const PXNodeBaseModel *> seen;
        // With A above B above C and only A and C listed, C climbs past B, finds A and is left
        // out; it comes inside A's copy.
        for (PXNodeModelPtr up = model->parentNodeModel(); up && !seen.contains(up.get()); up = up->parentNodeModel()) {
            seen.insert(up.get());
            if (models.contains(up))
                return true;
        }
        return false;
    };
    for (const PXNodeModelPtr &model : models) {
        // The null test has to come first, as carried() dereferences the record.
        if (!model || carried(model))
            continue;
        // A record that cannot be copied is logged and left out, while the others are still
        // stored.
        if (PXNodeModelPtr copied = PXNodeSqliteModel::modelWithDataCopyFromModel(model))
            m_pasteNodeModels.append(copied);
        else
            PXStore::logError(lcModel(), QStringLiteral("PXPasteboard.addNodeModels: no copy of %1").arg(model->identifier()));
    }
}

void PXPasteboard::addMapModels(const PXMapModelList &models)
{
    // Unlike nodes, maps get no ancestor check: a folder and a map inside it, both listed, are
    // each copied.
    m_pasteMapModels.clear();
    for (const PXMapModelPtr &model : models) {
        if (!model)
            continue;
        if (PXMapModelPtr copied = PXMapSqliteModel::modelWithDataCopyFromModel(model))
            m_pasteMapModels.append(copied);
        else
            PXStore::logError(lcModel(), QStringLiteral("PXPasteboard.addMapModels: no copy of %1").arg(model->identifier()));
    }
}

void PXPasteboard::addFormulaText(const std::shared_ptr<PXFormulaTextInfo> &info)
{
    // Shared, not copied: a later change to the record through another holder shows here too.
    m_formulaTextInfo = info;
}

void PXPasteboard::dumpMap(const QList<PXNodeViewInterface *> &nodes) const
{
    // Counts printed views only, so null entries leave no gap in the numbers.
    qint64 position = 0;
    for (PXNodeViewInterface *node : nodes) {
        if (!node)
            continue;
        const QPointF origin = node->frame().topLeft();
        const QString text = node->record() ? node->record()->nodeString() : QString();
        PXStore::console(lcModel(), QStringLiteral("%1-%2.dumpMap(%3,{%4, %5})")
                             .arg(position++)
                             .arg(QStringLiteral("PXPasteboard"), text)
                             .arg(origin.x())
                             .arg(origin.y()));
    }
}
