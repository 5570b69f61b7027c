// Typing into a node around its edit: the keys typed while a new node waits
// for its deferred edit, and the text edit as one step of the map's undo.
#include "mapview/node/PXMapNodeView.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/NodeCanvas.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QKeyEvent>

bool PXMapNodeView::waitsForEdit() const
{
    return m_editPending && !isRemoved && supNode() && supNode()->subNodes.contains(const_cast<PXMapNodeView *>(this));
}

void PXMapNodeView::keepKeyBeforeEdit(const QKeyEvent &event)
{
    if (!m_editPending)
        return;
    interaction().keysBeforeEdit.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
}

namespace {
void leavePending(PXMapNodeView &node, NodeCanvas *canvas)
{
    if (canvas && canvas->pendingEditNode() == &node)
        canvas->setPendingEditNode(nullptr);
}
} // namespace

void PXMapNodeView::startPendingEdit()
{
    if (!m_editPending)
        return;
    m_editPending = false;
    NodeCanvas *c = canvas();
    leavePending(*this, c);
    // The new node may still be sliding out of its parent: kept keys resize
    // it, which must start from its place, not from the slide's start.
    if (c && m_interaction && !m_interaction->keysBeforeEdit.empty())
        c->finishAnimation();
    becomeEditing();
    std::vector<std::unique_ptr<QKeyEvent>> keys;
    if (m_interaction)
        keys = std::exchange(m_interaction->keysBeforeEdit, {});
    if (!m_functionLabel || !m_isEditing)
        return;
    for (const std::unique_ptr<QKeyEvent> &key : keys)
        m_functionLabel->keyDown(*key);
}

void PXMapNodeView::commitPendingEdit()
{
    if (!m_editPending)
        return;
    if (!m_interaction || m_interaction->keysBeforeEdit.empty() || !waitsForEdit()) {
        // Nothing typed, or the node is off the map: no edit starts.
        m_editPending = false;
        if (m_interaction)
            m_interaction->keysBeforeEdit.clear();
        leavePending(*this, canvas());
        return;
    }
    startPendingEdit();
    if (m_isEditing)
        endEditing();
}

void PXMapNodeView::setTextAndFormulas(const QString &newText, const QString &formulaList)
{
    if (isPicture() || !m_functionLabel)
        return;
    const QString oldText = m_functionLabel->text();
    const QString oldFormulas = formulaStringForLabel(*m_functionLabel);
    registerUndo([oldText, oldFormulas](PXMapNodeView &node) { node.setTextAndFormulas(oldText, oldFormulas); });
    text = newText;
    m_formulaStr = formulaList;
    m_functionLabel->setText(newText, formulaDataFromString(formulaList));
    displayRefresh(true, false);
    renameAfterRootText();
    if (nodeModel) {
        nodeModel->setShouldUpdateData(false);
        nodeModel->setNodeString(text);
        nodeModel->setFormulaString(formulaList);
        nodeModel->setShouldUpdateData(true);
        nodeModel->saveSelf(1);
        if (const PXMapModelPtr map = nodeModel->mapModel())
            map->refreshModifyTimeAndSave(true);
    }
    if (NodeCanvas *c = canvas())
        if (PXMapNode *root = c->node())
            updateNodeLayoutWithAnimate(*root, true);
}
