/*
 * Keeps a shared list of nodes whose text changed during an edit, and one single-shot timer that
 * flushes it. A change lists its node and starts the timer if idle; the timeout empties the list
 * and writes each node that still exists and is still being edited. The calls around the end of an
 * edit take the node off the list, so a pending timeout does not write it again.
 */
#include "mapview/node/EditWriteThrough.h"

#include "mapview/node/PXMapNodeView.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "store/PXSqliteModelManager.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace {

// Well inside the second: a change is written this long after the first
// change not yet written, whether or not the typing goes on (a timer that
// began again at every key would never run under a steady typist).
constexpr int kWriteDelayMs = 500;

QList<QPointer<PXMapNodeView>> &changedNodes()
{
    static QList<QPointer<PXMapNodeView>> nodes;
    return nodes;
}

QTimer *writeTimer()
{
    static QPointer<QTimer> timer;
    // Without an application object there is no timer, and a change is then only listed. The
    // QPointer turns null when the application deletes its child.
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kWriteDelayMs);
        QObject::connect(timer, &QTimer::timeout, timer, []() { EditWriteThrough::writeNow(); });
    }
    return timer;
}

void writeText(PXMapNodeView *node)
{
    PXFunctionLabel *label = node->functionLabel();
    const std::shared_ptr<PXNodeSqliteModel> model = node->nodeModel;
    if (!label || !model || !node->isEditing() || !model->shouldUpdateData())
        return;
    const QString id = model->identifier();
    const QString text = label->text();
    const QString formulas = PXMapNodeView::formulaStringForLabel(*label);
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        PXSqliteModelManager::updateTable(QStringLiteral("t1_node"), QStringLiteral("nodeString"), text, id);
        PXSqliteModelManager::updateTable(QStringLiteral("t1_node"), QStringLiteral("formulaString"), formulas, id);
    });
}

} // namespace

namespace EditWriteThrough {

void textChanged(PXMapNodeView *node)
{
    if (!node || !node->isEditing())
        return;
    QList<QPointer<PXMapNodeView>> &nodes = changedNodes();
    if (!nodes.contains(node))
        nodes.append(node);
    // A running timer is left alone: changes at 0, 200 and 400 ms all go out at 500 ms.
    if (QTimer *timer = writeTimer(); timer && !timer->isActive())
        timer->start();
}

// Must be called while the node still counts as editing, or writeText skips it.
void writeEnding(PXMapNodeView *node)
{
    if (!node)
        return;
    changedNodes().removeAll(node);
    writeText(node);
}

void editEnded(PXMapNodeView *node)
{
    changedNodes().removeAll(node);
}

void writeNow()
{
    QList<QPointer<PXMapNodeView>> nodes;
    // Emptied before the writes, so a change reported meanwhile joins a fresh list.
    nodes.swap(changedNodes());
    for (const QPointer<PXMapNodeView> &node : nodes)
        if (node)
            writeText(node);
}

} // namespace EditWriteThrough
