/*
 * Checks that the undo step registered by saveData flips between writing the node rows and leaving
 * the store alone. Two views with models are passed in, and t1_node is read back after the steps
 * to see what was written.
 */
#include "store_fixture.h"

#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"

namespace {
class SaveDataNodeView : public PXMapNode
{
public:
    QSizeF contentViewSize() const override { return {}; }
    void configContentRect(const QRectF &) override {}
    void showSubNodes() override {}
    void hideAllSubNodes() override {}
    void configShareBtn() override {}
    void refreshWithLayoutType(int) override {}
    void displayRefresh(bool, bool) override {}
    void setContainedMap(bool) override {}
    void beImagePath(const QString &) override {}
};

} // namespace

TEST_F(StoreTest, SaveDataAlternatesBetweenSavingAndNotSaving)
{
    PXSqliteModelManager *m = manager();
    UndoManager undo;
    SaveDataNodeView a, b;
    a.nodeModel = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NODE-A"));
    b.nodeModel = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NODE-B"));
    const QList<QPointer<PXMapNode>> views = {&a, &b};

    undo.beginUndoGrouping();
    m->saveData(false, views, &undo);
    undo.endUndoGrouping();
    // Called with false, it writes no rows but still registers something to undo.
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    ASSERT_TRUE(undo.canUndo());

    // Changed between the call and the undo: the row ends up with this text, so the undo writes
    // the model's current state, not a snapshot.
    a.nodeModel->setNodeString(QStringLiteral("changed"));
    undo.undo(); // saves the rows and leaves a redo that saves nothing
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 2);
    EXPECT_EQ(scalar(db(), QStringLiteral("select nodeString as v from t1_node where identifier = 'NODE-A'")),
              QVariant(QStringLiteral("changed")));
    ASSERT_TRUE(undo.canRedo());
    // The row must keep the earlier text, which tells a redo that skips saving from one that
    // saves.
    a.nodeModel->setNodeString(QStringLiteral("again"));
    undo.redo();
    EXPECT_EQ(scalar(db(), QStringLiteral("select nodeString as v from t1_node where identifier = 'NODE-A'")),
              QVariant(QStringLiteral("changed")));
    EXPECT_TRUE(undo.canUndo());
}
