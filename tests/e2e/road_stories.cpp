// The student's road through a map: new nodes, typing, editing keys, undo.

#include "e2e_fixture.h"

// The first minute: an empty home shows the home window; New Project opens
// the project window on its map; a double click on the root edits it; the
// typed text shows and reaches the database file once the edit ends.
TEST_F(AppStory, FirstProjectRootTypedAndStored)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    doubleClickNode(c, root);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    type(c, QStringLiteral("Newton 2"));
    clickEmptyCanvas(c);
    ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    EXPECT_EQ(root->text, QStringLiteral("Newton 2"));
    EXPECT_TRUE(storedColumn(c->selectedMapModel()->identifier()).contains(QStringLiteral("Newton 2")));
}

// ---- the road's stories ------------------------------------------------------------
//
// Each row plays one story on a new project whose map shows its root, the
// root selected, and checks what the user sees (label text, node tree,
// keyboard focus) and what the database file holds.

#include "mapview/nodebase/PXMapNode.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QApplication>
#include <QScrollBar>

class RoadStory;

namespace {

struct RoadRow
{
    const char *name;
    std::function<void(RoadStory &, PXMainViewController *)> play;
};

// "text(child,child)" over the node views, depth first.
QString treeOf(const PXMapNode *node)
{
    QString out = node->text;
    if (!node->subNodes.isEmpty()) {
        QStringList children;
        for (const PXMapNode *child : node->subNodes)
            children.append(treeOf(child));
        out += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}

// The label's laid-out lines as drawn, in the node's scene rectangle (x of
// the line's start, its width, and its band's y and height).
QList<QRectF> drawnLines(PXMapNodeView *node)
{
    PXFunctionLabel *label = node->functionLabel();
    QList<QRectF> out;
    const std::optional<RTFrame> &frame = label->currentCTFrame();
    if (!frame)
        return out;
    for (qsizetype i = 0; i < frame->lines().size(); ++i) {
        PXCTLineInfo info = label->getLineInfoWithLineArray(frame->lines(), frame->lineOrigins(), i);
        info.point = label->GetLinePosWithRelativePos(info.point, label->getTotalWidth(frame->lines()[i]), i);
        const QRectF line = label->calculateLineRectForLineInfo(info);
        // Label space is y up from its bottom edge.
        const QPointF topLeft(line.x(), label->height() - (line.y() + line.height()));
        out.append(QRectF(label->mapToScene(topLeft) - node->sceneBoundingRect().topLeft(), line.size()));
    }
    // Then the formulas' views, where they are drawn.
    for (const PXFormulaInfoPtr &f : label->formulas())
        out.append(f->formulaEditor()->sceneBoundingRect().translated(-node->sceneBoundingRect().topLeft()));
    return out;
}

} // namespace

class RoadStory : public AppStory, public ::testing::WithParamInterface<RoadRow>
{
public:
    using AppStory::key;
    using AppStory::restartToLastProject;
    using AppStory::type;
    using AppStory::typeAtOnce;
    using AppStory::waitFor;
    using AppStory::delegate;
    using AppStory::viewportOf;
    using AppStory::clickInWindow;
    using AppStory::canvasOf;
    using AppStory::editedNode;
    using AppStory::addChild;

    PXMapNodeView *root(PXMainViewController *c) const { return rootOf(c); }
    static QString label(PXMapNodeView *node) { return node->functionLabel()->text(); }
    QStringList stored(PXMainViewController *c, const char *column = "nodeString") const
    {
        return storedColumn(c->selectedMapModel()->identifier(), QString::fromLatin1(column));
    }
    // The keyboard focus is on the canvas's view.
    bool canvasHasFocus(PXMainViewController *c) const
    {
        return QApplication::focusWidget() == canvasOf(c)->clipView();
    }
    bool waitForEdit(PXMainViewController *c) const
    {
        return waitFor([&] { return editedNode(c) != nullptr; });
    }
    bool waitForNoEdit(PXMainViewController *c) const
    {
        return waitFor([&] { return editedNode(c) == nullptr; });
    }
};

TEST_P(RoadStory, Plays)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->mapView()->selectedNodes(), QList<PXMapNode *>{rootOf(c)});
    GetParam().play(*this, c);
}

static const RoadRow kRoadRows[] = {
    // 1. Tab on the root adds nothing (it has no parent) and keeps the
    //    focus; Return adds a child, whose text comes together with it,
    //    before its edit has started; Return ends the edit.
    {"TypedAtOnceIntoNewNode",
     [](RoadStory &s, PXMainViewController *c) {
         s.key(c, Qt::Key_Tab);
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic"));
         EXPECT_TRUE(s.canvasHasFocus(c));
         s.typeAtOnce(c, QStringLiteral("\ralpha"));
         ASSERT_EQ(s.root(c)->subNodes.size(), 1);
         EXPECT_EQ(s.editedNode(c), nullptr) << "the keys came before the edit started";
         ASSERT_TRUE(s.waitForEdit(c));
         EXPECT_EQ(RoadStory::label(s.editedNode(c)), QStringLiteral("alpha"));
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(alpha)"));
         EXPECT_TRUE(s.stored(c).contains(QStringLiteral("alpha")));
         EXPECT_TRUE(s.canvasHasFocus(c));
     }},
    // 1b. A slower student: the new node's edit has started before the
    //     first letter; every letter lands, the first included.
    {"TypedAfterTheEditStarted",
     [](RoadStory &s, PXMainViewController *c) {
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForEdit(c));
         QTest::qWait(100);
         s.type(c, QStringLiteral("Kbeta"));
         ASSERT_NE(s.editedNode(c), nullptr);
         EXPECT_EQ(RoadStory::label(s.editedNode(c)), QStringLiteral("Kbeta"));
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(Kbeta)"));
         EXPECT_TRUE(s.stored(c).contains(QStringLiteral("Kbeta")));
     }},
    // 2. Return and Tab ten times, two letters after each, all before any
    //    edit starts: the map a slow typist gets. Tab in a node's text ends
    //    its edit and adds a sibling; Return ends the edit, and the letters
    //    after it fall on the canvas, where letters do nothing.
    {"QuickReturnTabTenTimes",
     [](RoadStory &s, PXMainViewController *c) {
         QStringList typed;
         for (int i = 0; i < 10; ++i) {
             s.key(c, i % 2 == 0 ? Qt::Key_Return : Qt::Key_Tab);
             const QString letters = QString(QChar(u'a' + 2 * i)) + QChar(u'b' + 2 * i);
             s.type(c, letters);
             typed.append(letters);
         }
         ASSERT_TRUE(s.waitForEdit(c));
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(ab,cd,gh,kl,op,st)"));
         const QStringList stored = s.stored(c);
         for (const QString &letters : std::as_const(typed))
             EXPECT_EQ(stored.contains(letters), treeOf(s.root(c)).contains(letters)) << letters.toStdString();
         EXPECT_TRUE(s.canvasHasFocus(c));
     }},
    // 3. Space edits the selected node with all its text selected and types
    //    nothing; End then "2" appends; Home then "x" prepends.
    {"SpaceHomeEnd",
     [](RoadStory &s, PXMainViewController *c) {
         PXMapNodeView *node = s.addChild(c, QStringLiteral("mid"));
         ASSERT_NE(node, nullptr);
         s.key(c, Qt::Key_Space);
         ASSERT_TRUE(s.waitForEdit(c));
         EXPECT_EQ(s.editedNode(c), node);
         EXPECT_EQ(RoadStory::label(node), QStringLiteral("mid"));
         EXPECT_GT(node->functionLabel()->selectRange().length, 0u);
         s.key(c, Qt::Key_End);
         s.type(c, QStringLiteral("2"));
         EXPECT_EQ(RoadStory::label(node), QStringLiteral("mid2"));
         s.key(c, Qt::Key_Home);
         s.type(c, QStringLiteral("x"));
         EXPECT_EQ(RoadStory::label(node), QStringLiteral("xmid2"));
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         EXPECT_EQ(node->text, QStringLiteral("xmid2"));
         EXPECT_TRUE(s.stored(c).contains(QStringLiteral("xmid2")));
         EXPECT_TRUE(s.canvasHasFocus(c));
     }},
    // 4. Escape while editing ends the edit and keeps the text, also in a
    //    new node whose edit had not started yet. (An open suggestion popup
    //    takes Escape first: suggestions are switched off here through the
    //    Edit menu's item.)
    {"EscapeKeepsText",
     [](RoadStory &s, PXMainViewController *c) {
         s.delegate().item(QStringLiteral("closeMatchItem"))->trigger();
         PXMapNodeView *node = s.addChild(c, QStringLiteral("one"));
         ASSERT_NE(node, nullptr);
         s.key(c, Qt::Key_Space);
         ASSERT_TRUE(s.waitForEdit(c));
         s.type(c, QStringLiteral("two"));
         ASSERT_FALSE(c->mapView()->matchViewVisible());
         s.key(c, Qt::Key_Escape);
         ASSERT_TRUE(s.waitForNoEdit(c));
         EXPECT_EQ(node->text, QStringLiteral("two"));
         s.key(c, Qt::Key_Tab);
         s.type(c, QStringLiteral("three"));
         s.key(c, Qt::Key_Escape);
         EXPECT_EQ(s.editedNode(c), nullptr);
         QTest::qWait(400);   // past the deferred start: it does not start
         EXPECT_EQ(s.editedNode(c), nullptr);
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(two,three)"));
         const QStringList stored = s.stored(c);
         EXPECT_TRUE(stored.contains(QStringLiteral("two")));
         EXPECT_TRUE(stored.contains(QStringLiteral("three")));
         EXPECT_TRUE(s.canvasHasFocus(c));
     }},
    // 7. A rename is one step of the map's undo: Ctrl+Z puts the old text
    //    back (in the store too) and removes no node; Ctrl+Shift+Z renames
    //    again; the step before it is the first edit, then the creation.
    {"UndoRename",
     [](RoadStory &s, PXMainViewController *c) {
         PXMapNodeView *node = s.addChild(c, QStringLiteral("alpha"));
         ASSERT_NE(node, nullptr);
         s.key(c, Qt::Key_Space);
         ASSERT_TRUE(s.waitForEdit(c));
         s.type(c, QStringLiteral("beta"));
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         ASSERT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(beta)"));
         s.key(c, Qt::Key_Z, Qt::ControlModifier);
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(alpha)"));
         EXPECT_EQ(RoadStory::label(node), QStringLiteral("alpha"));
         EXPECT_TRUE(s.stored(c).contains(QStringLiteral("alpha")));
         EXPECT_FALSE(s.stored(c).contains(QStringLiteral("beta")));
         s.key(c, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic(beta)"));
         EXPECT_TRUE(s.stored(c).contains(QStringLiteral("beta")));
         s.key(c, Qt::Key_Z, Qt::ControlModifier);
         s.key(c, Qt::Key_Z, Qt::ControlModifier);
         EXPECT_EQ(RoadStory::label(node), QString());
         EXPECT_EQ(s.root(c)->subNodes.size(), 1);
         s.key(c, Qt::Key_Z, Qt::ControlModifier);
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic"));
         EXPECT_TRUE(s.canvasHasFocus(c));
     }},
    // A new node undone (the Edit menu's item) before its edit starts is
    //    not edited later, and the letters typed for it (together with the
    //    Return that made it) go to the canvas, where they do nothing; with
    //    nothing selected, Tab and Return leave the keyboard focus on the
    //    canvas.
    {"UndoneBeforeEditStarts",
     [](RoadStory &s, PXMainViewController *c) {
         s.typeAtOnce(c, QStringLiteral("\rlost"));
         s.delegate().item(QStringLiteral("undoItem"))->trigger();
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic"));
         QTest::qWait(400);
         EXPECT_EQ(s.editedNode(c), nullptr);
         EXPECT_FALSE(s.stored(c).contains(QStringLiteral("lost")));
         QWidget *viewport = RoadStory::viewportOf(c);
         RoadStory::clickInWindow(c, QPoint(12, viewport->height() - 12));
         ASSERT_TRUE(c->mapView()->selectedNodes().isEmpty());
         const QString shown = c->selectedMapModel()->identifier();
         s.key(c, Qt::Key_Tab);
         s.key(c, Qt::Key_Return);
         EXPECT_TRUE(s.canvasHasFocus(c));
         EXPECT_EQ(c->selectedMapModel()->identifier(), shown);
         EXPECT_EQ(treeOf(s.root(c)), QStringLiteral("Central Topic"));
     }},
    // The suggestion popup of a node near the canvas's right edge lies in
    //    the part of the canvas the window shows and covers neither the
    //    node nor its formula button's row of text.
    {"PopupInsideVisibleCanvas",
     [](RoadStory &s, PXMainViewController *c) {
         PXMapView *canvas = RoadStory::canvasOf(c);
         QGraphicsView *view = canvas->clipView();
         // Push the root towards the right edge of what the window shows.
         view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
         PXMapNodeView *node = s.addChild(c, QStringLiteral("n"));
         ASSERT_NE(node, nullptr);
         s.key(c, Qt::Key_Space);
         ASSERT_TRUE(s.waitForEdit(c));
         s.key(c, Qt::Key_End);
         s.type(c, QStringLiteral("sqrt"));
         ASSERT_TRUE(s.waitFor([c] { return c->mapView()->matchViewVisible(); }));
         const QRect popup = view->mapFromScene(canvas->coverView()->matchView()->view()->sceneBoundingRect()).boundingRect();
         const QRect nodeRect = view->mapFromScene(node->sceneBoundingRect()).boundingRect();
         // (mapped bounding rectangles round outward by a pixel)
         EXPECT_TRUE(view->viewport()->rect().adjusted(-1, -1, 1, 1).contains(popup))
             << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height() << " in "
             << view->viewport()->width() << "x" << view->viewport()->height() << " node " << nodeRect.x() << ","
             << nodeRect.y();
         EXPECT_FALSE(popup.intersects(nodeRect.adjusted(1, 1, -1, -1)));
     }},
    // A wrapped text with a formula is laid out alike while it is edited,
    //    once the edit ended and after a restart reads it from the store:
    //    the same lines and the formula at the same places in the node
    //    (typing after a formula moves the formula with its line).
    {"SameLinesEditingAndAfter",
     [](RoadStory &s, PXMainViewController *c) {
         s.delegate().item(QStringLiteral("closeMatchItem"))->trigger();
         PXMapNodeView *node = s.addChild(c, QStringLiteral("Forces and motion of bodies under gravity, friction"));
         ASSERT_NE(node, nullptr);
         s.key(c, Qt::Key_Space);
         ASSERT_TRUE(s.waitForEdit(c));
         s.key(c, Qt::Key_End);
         s.type(c, QStringLiteral(" and "));
         s.key(c, Qt::Key_1, Qt::ControlModifier);
         ASSERT_TRUE(s.waitFor([node] { return node->functionLabel()->activeEditor() != nullptr; }));
         s.type(c, QStringLiteral("x"));
         s.key(c, Qt::Key_Right);
         s.type(c, QStringLiteral(" ok"));
         QTest::qWait(50);
         const QList<QRectF> editing = drawnLines(node);
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         QTest::qWait(50);
         const QList<QRectF> after = drawnLines(node);
         c = s.restartToLastProject();
         ASSERT_NE(c, nullptr);
         ASSERT_EQ(s.root(c)->subNodes.size(), 1);
         node = dynamic_cast<PXMapNodeView *>(s.root(c)->subNodes.first());
         QTest::qWait(100);
         const QList<QRectF> redrawn = drawnLines(node);
         ASSERT_GE(editing.size(), 2) << "the text wraps";
         ASSERT_EQ(editing.size(), after.size());
         ASSERT_EQ(after.size(), redrawn.size());
         for (qsizetype i = 0; i < editing.size(); ++i) {
             const auto text = [](const QRectF &r) {
                 return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
             };
             EXPECT_NEAR(editing[i].x(), after[i].x(), 0.01) << text(editing[i]) << " / " << text(after[i]);
             EXPECT_NEAR(editing[i].y(), after[i].y(), 0.01) << text(editing[i]) << " / " << text(after[i]);
             EXPECT_NEAR(editing[i].width(), after[i].width(), 0.01);
             EXPECT_NEAR(after[i].x(), redrawn[i].x(), 0.01) << text(after[i]) << " / " << text(redrawn[i]);
             EXPECT_NEAR(after[i].y(), redrawn[i].y(), 0.01) << text(after[i]) << " / " << text(redrawn[i]);
         }
     }},
    // 9. Right at the end of a formula leaves it: the letters after it are
    //    text behind the formula's placeholder.
    {"RightLeavesFormula",
     [](RoadStory &s, PXMainViewController *c) {
         PXMapNodeView *node = s.addChild(c, QStringLiteral("v"));
         ASSERT_NE(node, nullptr);
         s.key(c, Qt::Key_Space);
         ASSERT_TRUE(s.waitForEdit(c));
         s.key(c, Qt::Key_End);
         s.key(c, Qt::Key_1, Qt::ControlModifier);
         PXFunctionLabel *label = node->functionLabel();
         ASSERT_TRUE(s.waitFor([label] { return label->activeEditor() != nullptr; }));
         s.type(c, QStringLiteral("x"));
         s.key(c, Qt::Key_Right);
         EXPECT_EQ(label->activeEditor(), nullptr);
         s.type(c, QStringLiteral("yz"));
         ASSERT_EQ(label->formulas().size(), 1);
         EXPECT_EQ(label->getFormulaDatas().first().latex(), QStringLiteral("x"));
         EXPECT_EQ(label->getFormulaDatas().first().location(), 1);
         EXPECT_EQ(RoadStory::label(node), QStringLiteral("v yz"));
         s.key(c, Qt::Key_Return);
         ASSERT_TRUE(s.waitForNoEdit(c));
         EXPECT_TRUE(s.stored(c).contains(QStringLiteral("v yz")));
         EXPECT_TRUE(s.stored(c, "formulaString")
                         .contains(QStringLiteral("[{\"formulaLatex\":\"x\",\"formulaLocation\":\"1\"}]")));
     }},
};

INSTANTIATE_TEST_SUITE_P(Road, RoadStory, ::testing::ValuesIn(kRoadRows),
                         [](const ::testing::TestParamInfo<RoadRow> &info) { return std::string(info.param.name); });
