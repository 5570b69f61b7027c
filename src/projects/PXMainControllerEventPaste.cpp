// Copy and paste of maps and folders in the file tree.

#include "projects/PXMainControllerEvent.h"

#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXPasteboard.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QPointer>

namespace {

// Copies selected tree rows to the shared pasteboard and pastes them into a folder as new models.
// pasteFile finds the folder and insertion point, then compares names with the folder's children.
// Without a clash it pastes at once; otherwise an alert's answer decides, working on lists
// captured beforehand. Both ways go through pasteOne, which saves the copy and changes the folder
// model before it updates the tree nodes. The visible list is reloaded once, after the last paste.
const QString kPasteCategory = QStringLiteral("项目详情页");

QString trPaste(const QString &key, const QString &table)
{
    return PXWidgetResources::localizedString(key, table, QString());
}

// Compares by pointer, so two models with equal names or contents still count as different.
bool containsModel(const PXMapModelList &list, const PXMapBaseModel *model)
{
    for (const PXMapModelPtr &m : list)
        if (m.get() == model)
            return true;
    return false;
}

} // namespace

// Gives the slot just after withNode among the children, offset by withIndex. With children A, B,
// C, withNode B and withIndex 0 the result is 2, so an insert there lands between B and C. A null
// tree node or an absent child gives 0, which pasteOne uses as the top of the folder.
qint64 PXMainControllerEvent::getIndexInTreeNode(const std::shared_ptr<PXTreeNode> &treeNode,
                                                 const std::shared_ptr<PXTreeNode> &withNode, qint64 withIndex)
{
    if (!treeNode)
        return 0;
    qint64 count = withIndex;
    for (const PXTreeNodePtr &child : treeNode->childNodes()) {
        ++count;
        if (child == withNode)
            return count;
    }
    return 0;
}

// Copies the whole multiple selection if the right-clicked row belongs to it, otherwise just the
// clicked row.
void PXMainControllerEvent::copyFile()
{
    PXTrackerSink::logEventWithCategory(kPasteCategory, QStringLiteral("右键拷贝文件"));
    const int target = m_fileList->rightSelectedIndex();
    if (m_multiSelectedIndexSet && m_multiSelectedIndexSet->contains(target)) {
        QList<int> rows = *m_multiSelectedIndexSet;
        // Sorted so that the models reach the pasteboard in row order rather than in the order
        // they were selected.
        std::sort(rows.begin(), rows.end());
        PXMapModelList collected;
        for (int row : rows)
            if (const std::shared_ptr<PXTreeNode> item = m_fileList->treeNodeAtRow(row); item && item->nodeModel())
                collected.append(item->nodeModel());
        PXMapModelList kept;
        for (const PXMapModelPtr &model : collected) {
            bool carried = false;
            // Drops models that travel with a selected ancestor. The walk goes upward and stops at
            // the nearest ancestor in the selection, which alone decides. If folder F of type 0
            // and its child a are both selected, only F is kept, so a is not pasted a second time.
            // A model with no selected ancestor is always kept, hence kept is empty only when no
            // selected row had a model.
            for (PXMapModelPtr p = model->parentFileModel(); p; p = p->parentFileModel()) {
                if (!containsModel(collected, p.get()))
                    continue;
                carried = p->type() == 0 || model->sourceNodeModel() != nullptr;
                break;
            }
            if (!carried)
                kept.append(model);
        }
        if (!kept.isEmpty())
            PXPasteboard::shareBoard()->addMapModels(kept);
        return;
    }
    const std::shared_ptr<PXTreeNode> item = m_fileList->treeNodeAtRow(target);
    if (item && item->nodeModel())
        PXPasteboard::shareBoard()->addMapModels({item->nodeModel()});
}

// Pastes one copy of source into target. With append true the anchor is ignored; otherwise the
// copy goes to the top if the anchor is the target itself, or right after the anchor child. An
// empty newName keeps the name the copy came with. The caller must refresh the list afterwards.
void PXMainControllerEvent::pasteOne(const PXMapModelPtr &source, const std::shared_ptr<PXTreeNode> &target,
                                     bool append, const std::shared_ptr<PXTreeNode> &anchor, const QString &newName)
{
    if (!m_viewController || !target || !target->nodeModel())
        return;
    const PXWorkSpaceModelPtr project = m_viewController->spaceModel();
    PXMapModelPtr copy;
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        copy = PXMapSqliteModel::modelWithModel(source);
        if (!copy)
            return;
        // The copy is tied to the project of this window, which need not be the one it was copied
        // from.
        copy->setShouldUpdateData(true);
        copy->setWorkSpaceModel(project);
        copy->setWorkSpaceIdentifier(project ? project->identifier() : QString());
        if (!newName.isEmpty())
            copy->setName(newName);
    });
    if (!copy)
        return;
    const std::shared_ptr<PXTreeNode> item = PXTreeNode::initWithFileModel(copy);
    const PXMapModelPtr folder = target->nodeModel();
    // -1 stands for appending, and both the model insert and the node insert below test for it, so
    // the two lists get the same position.
    qint64 position = -1;
    if (!append)
        position = anchor == target ? 0 : getIndexInTreeNode(target, anchor, 0);
    // The copy and the changed folder are written in one transaction, so that the folder's new
    // entry and the model it refers to belong together.
    PXSqliteModelManager::dataSaveinTransaction([&] {
        copy->saveDataToLocal(5);
        folder->setShouldUpdateData(true);
        if (position >= 0)
            folder->insertSubModel(copy, position);
        else
            folder->addSubModel(copy);
    });
    // The position is at most the number of children: an anchor in last place among three gives 3,
    // a valid insert at the end.
    PXTreeNodeList children = target->childNodes();
    if (position >= 0 && position <= children.size())
        children.insert(position, item);
    else
        children.append(item);
    target->setChildNodes(children);
    // pasteFile asks a non-folder node for its parent to find the target, so the new node needs
    // this link before it can serve as an anchor.
    item->setSupNode(target);
}

void PXMainControllerEvent::pasteFile()
{
    PXTrackerSink::logEventWithCategory(kPasteCategory, QStringLiteral("右键粘贴文件"));
    if (!m_viewController || PXStore::refuseEdit())
        return;
    const int row = m_fileList->rightSelectedIndex();
    std::shared_ptr<PXTreeNode> anchor = row >= 0 ? m_fileList->treeNodeAtRow(row) : nullptr;
    const bool rowHadItem = anchor != nullptr;
    const int rows = m_fileList->numberOfRows();
    // With no item under the pointer the last row stands in, but only to find the folder. If that
    // row is itself a folder, the copies go inside it.
    if (!anchor)
        anchor = m_fileList->treeNodeAtRow(rows - 1);
    const PXMapModelList clipboard = PXPasteboard::shareBoard()->pasteMapModels();
    if (!anchor || clipboard.isEmpty())
        return;
    const std::shared_ptr<PXTreeNode> target = anchor->type() == PXTreeNode::Folder ? anchor : anchor->supNode();
    if (!target || !target->nodeModel())
        return;
    // With no row under the pointer the copies go to the end, or to the top
    // when the tree has a single row.
    const bool append = !rowHadItem && rows != 1;
    // Clicking a folder makes the anchor equal to the target, so pasteOne inserts at the top.
    // Clicking the second child of a folder inserts at position 2, right below it.
    const std::shared_ptr<PXTreeNode> insertAnchor = rowHadItem ? anchor : target;

    PXMapModelList clashing;
    QList<std::shared_ptr<PXTreeNode>> clashingChildren;
    QString names;
    // Names are compared exactly, including case, and only against the folder's direct children. A
    // clipboard model enters clashing once per child of the same name, which does no harm as that
    // list is only searched.
    for (const PXMapModelPtr &child : target->nodeModel()->childFileModels()) {
        for (const PXMapModelPtr &model : clipboard) {
            if (child->name() != model->name())
                continue;
            clashing.append(model);
            if (const std::shared_ptr<PXTreeNode> childItem = child->node())
                clashingChildren.append(childItem);
            if (!names.isEmpty())
                names += QStringLiteral(", ");
            names += QStringLiteral("\"%1\"").arg(model->name());
        }
    }
    if (clashing.isEmpty()) {
        for (const PXMapModelPtr &model : clipboard)
            pasteOne(model, target, append, insertAnchor, QString());
        m_viewController->endFileSearch();
        reloadFileListView();
        return;
    }
    auto *alert = new Alert();
    // The order of the buttons fixes the answer codes tested below: Cancel is kFirstButtonReturn,
    // then skip is +1, replace +2 and keep both +3. Reordering them requires changing those tests.
    alert->addButtonWithTitle(trPaste(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(trPaste(QStringLiteral("Skip_same"), QStringLiteral("PXLocalize")));
    alert->addButtonWithTitle(trPaste(QStringLiteral("Replace_same"), QStringLiteral("PXLocalize")));
    alert->addButtonWithTitle(trPaste(QStringLiteral("Keep_both"), QStringLiteral("PXLocalize")));
    alert->setMessageText(trPaste(QStringLiteral("same_name"), QStringLiteral("PXLocalize")));
    QString informative = trPaste(QStringLiteral("same_name_file"), QStringLiteral("PXLocalize"));
    // A translation containing %@ gets the names in that place; one without it gets them at the
    // end.
    informative = informative.contains(QStringLiteral("%@")) ? QString(informative).replace(QStringLiteral("%@"), names)
                                                             : informative + names;
    alert->setInformativeText(informative);
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Warning);
    // The answer works on the lists taken now; the target row is not read again.
    QPointer<PXMainControllerEvent> self(this);
    // The lambda captures its lists and nodes by value, as pasteFile may have returned before the
    // answer comes. The controller is held weakly for the same reason.
    showAlertAtRow(alert, rowHadItem ? row : -1, [self, clipboard, clashing, clashingChildren, target, append,
                                                  insertAnchor](qint64 answer) {
        if (!self || !self->m_viewController || answer == Alert::kFirstButtonReturn)
            return;
        // Skip pastes only the models whose names are free, at the end of the folder.
        if (answer == Alert::kFirstButtonReturn + 1) {
            for (const PXMapModelPtr &model : clipboard)
                if (!clashing.contains(model))
                    self->pasteOne(model, target, true, insertAnchor, QString());
        } else if (answer == Alert::kFirstButtonReturn + 2) {
            // Replace deletes the old children first and pastes afterwards. The copies are
            // appended, so no position is looked up from the anchor, which may be one of the
            // children just removed.
            QList<PXMapModelPtr> skipped;
            for (qsizetype i = 0; i < clashingChildren.size(); ++i) {
                const std::shared_ptr<PXTreeNode> child = clashingChildren[i];
                const PXMapModelPtr childModel = child->nodeModel();
                // A child that cannot be recycled stays, and its copy is skipped.
                if (!childModel || !childModel->deleteModel()) {
                    for (const PXMapModelPtr &model : clashing)
                        if (childModel && model->name() == childModel->name())
                            skipped.append(model);
                    continue;
                }
                // Reached only after the model was deleted, so a failed deletion leaves the row in
                // the tree.
                child->removeFromSupnodeWithLabelBar(self->m_viewController->tabBar());
            }
            for (const PXMapModelPtr &model : clipboard)
                if (!skipped.contains(model))
                    self->pasteOne(model, target, true, insertAnchor, QString());
        } else if (answer == Alert::kFirstButtonReturn + 3) {
            // Keep both renames just the clashing models and leaves the rest with an empty name,
            // meaning unchanged. The counter rises until the target finds no node of that name:
            // with "Plan" and "Plan(1)" present, the copy becomes "Plan(2)".
            for (const PXMapModelPtr &model : clipboard) {
                QString name;
                if (clashing.contains(model)) {
                    qint64 n = 1;
                    do
                        name = QStringLiteral("%1(%2)").arg(model->name()).arg(n++);
                    while (target->searchNodeWithName(name));
                }
                self->pasteOne(model, target, append, insertAnchor, name);
            }
        } else {
            return;
        }
        // Reached by the three pasting answers only; cancel and unknown answers have returned with
        // the tree untouched.
        self->m_viewController->endFileSearch();
        self->reloadFileListView();
    });
}
