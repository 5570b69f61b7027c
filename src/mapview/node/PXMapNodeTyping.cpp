// Typing into a node around its edit: an edit that starts later, with the
// keys typed meanwhile waiting for it, and the text edit as one step of the
// map's undo.
#include "mapview/node/PXMapNodeView.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

bool PXMapNodeView::waitsForEdit() const
{
    if (!m_editPending || isRemoved)
        return false;
    if (PXMapNode *parent = supNode())
        return parent->subNodes.contains(const_cast<PXMapNodeView *>(this));
    // The root waits while its canvas shows it.
    const NodeCanvas *c = canvas();
    return c && c->node() == this;
}

namespace {
PXEditStartKeyQueue *keyQueue(PXMapNodeView &node)
{
    NodeCanvas *c = node.canvas();
    return c ? c->editStartKeys() : nullptr;
}

int g_newNodeEditDelayMs = 300;
} // namespace

int PXMapNodeView::newNodeEditDelayMs()
{
    return g_newNodeEditDelayMs;
}

void PXMapNodeView::setNewNodeEditDelayMs(int ms)
{
    g_newNodeEditDelayMs = std::max(0, ms);
}

void PXMapNodeView::editStartPending()
{
    if (m_previewMode || isPicture())
        return;
    // A pending start made now takes the place of any earlier one.
    ++m_editStartTicket;
    m_editStartTimed = false;
    m_editStartSoon = false;
    m_editPending = true;
    if (PXEditStartKeyQueue *keys = keyQueue(*this))
        keys->editStartPending(this);
}

void PXMapNodeView::startEditLater(int delayMs)
{
    editStartPending();
    if (!m_editPending)
        return;
    m_editStartTimed = true;
    const quint32 ticket = m_editStartTicket;
    QPointer<PXMapNodeView> weak(this);
    PXEditStartKeyQueue *keys = keyQueue(*this);
    QPointer<PXEditStartKeyQueue> weakKeys(keys);
    QTimer::singleShot(delayMs, [weak, weakKeys, ticket] {
        // The start came sooner (keys were typed for it), or another
        // pending start of the node took its place.
        if (weak && weak->m_editStartTicket != ticket)
            return;
        // A node undone or deleted meanwhile is off the map: editing it would
        // only end the editing the user has started since; the keys typed
        // for it go to the canvas.
        if (weak && weak->waitsForEdit())
            weak->startPendingEdit();
        else if (weak)
            weak->cancelPendingEdit();
        else if (weakKeys)
            weakKeys->settle();
    });
    // Keys typed ahead of the node (a Tab or Return kept with keys after
    // it) are waiting for it already.
    if (keys && keys->waitsFor(this) && keys->keptKeys() > 0)
        keysWaitForEdit();
}

void PXMapNodeView::keysWaitForEdit()
{
    if (!m_editPending || !m_editStartTimed || m_editStartSoon)
        return;
    m_editStartSoon = true;
    const quint32 ticket = m_editStartTicket;
    QTimer::singleShot(0, this, [this, ticket] {
        if (m_editStartTicket != ticket || !m_editPending)
            return;
        if (waitsForEdit())
            startPendingEdit();
        else
            cancelPendingEdit();
    });
}

void PXMapNodeView::startPendingEdit()
{
    if (!m_editPending)
        return;
    m_editPending = false;
    ++m_editStartTicket;
    NodeCanvas *c = canvas();
    PXEditStartKeyQueue *keys = keyQueue(*this);
    // The new node may still be sliding out of its parent: kept keys resize
    // it, which must start from its place, not from the slide's start.
    if (c && keys && keys->waitsFor(this) && keys->keptKeys() > 0)
        c->finishAnimation();
    becomeEditing();
    if (keys)
        keys->editStarted(this);
}

void PXMapNodeView::commitPendingEdit()
{
    if (!m_editPending)
        return;
    PXEditStartKeyQueue *keys = keyQueue(*this);
    if (!keys || !keys->waitsFor(this) || keys->keptKeys() == 0 || !waitsForEdit()) {
        // Nothing typed, or the node is off the map: no edit starts.
        cancelPendingEdit();
        return;
    }
    QPointer<PXMapNodeView> self(this);
    startPendingEdit();
    if (self && self->m_isEditing)
        self->endEditing();
}

void PXMapNodeView::cancelPendingEdit()
{
    m_editPending = false;
    ++m_editStartTicket;
    if (PXEditStartKeyQueue *keys = keyQueue(*this))
        keys->editStartCancelled(this);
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
