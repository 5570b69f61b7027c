// Node sizing: widths per layout and level, the width drag, the stored
// form of text with formulas.

#include "node_fixture.h"

#include "formulawidgets/label/PXFunctionLabel.h"

// Checks the width a node's label gets per layout and level, the preview and commit of a width
// drag, and the form in which text with formulas is written and read back. build() stores a map of
// three levels, loads its views and shows them on a recording canvas; the tests then call the view
// directly and compare sizes, stored columns or the undo stack. Tests that need other nodes skip
// build() and fill map and root themselves. The reading test needs no view, so it runs without the
// fixture.
class SizingTest : public NodeTest
{
protected:
    // Returns void because ASSERT_NE leaves the function with a plain return.
    void build(quint64 layoutType)
    {
        auto main = node("main", QStringLiteral("main"), 1);
        auto deep = node("deep", QStringLiteral("deep"), 2);
        // The last list becomes the children of the first main node, so "deep" is reached as
        // child(child(root, 0), 0).
        map = storedMap(layoutType, 0, {main}, {deep});
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.type = int(layoutType);
        canvas.show(root);
    }

    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
};

TEST_F(SizingTest, LabelsAreMeasuredAtTheLayoutsPreferredWidth)
{
    struct Case {
        quint64 layout;
        double rootWidth, mainWidth, deepWidth;
    };
    // Columns are layout, root, main and deep width. The level 2 node is the one whose width
    // depends on the layout: 150 in layout 0, 400 in layouts 1 and 2.
    const Case cases[] = {{0, 150, 150, 150}, {1, 150, 150, 400}, {2, 150, 150, 400}};
    build(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        canvas.type = int(c.layout);
        // The same views serve every case, so a refresh has to replace the width left by the case
        // before: "deep" goes from 150 to 400 when the layout changes from 0 to 1. Canvas and
        // argument are kept on the same layout.
        root->refreshWithLayoutType(int(c.layout));
        PXMapNodeView *main = child(root, 0);
        PXMapNodeView *deep = child(main, 0);
        EXPECT_EQ(root->contentWidth(), c.rootWidth);
        EXPECT_EQ(main->contentWidth(), c.mainWidth);
        EXPECT_EQ(deep->contentWidth(), c.deepWidth);
    }
}

TEST_F(SizingTest, AStoredWidthBelow25GivesWayToThePreferredOneButStays)
{
    build(1);
    PXMapNodeView *deep = child(child(root, 0), 0);
    // The key must be spelled exactly like this; it is the entry read back for layout 1 below.
    deep->nodeModel->setCustomContentWidth(
        std::make_shared<const QVariantMap>(QVariantMap{{"HorizentalCustomWidth", 10.0}}));
    root->refreshWithLayoutType(1);
    // 10 is under the limit of 25, so the label is laid out at 400, while the lookup by layout
    // still returns the raw 10. Falling back does not overwrite the record.
    EXPECT_EQ(deep->contentWidth(), 400);
    EXPECT_EQ(deep->contentWidthWithLayoutType(1), 10);
}

TEST_F(SizingTest, WidthDragsAreCappedAndKeepTheOppositeEdge)
{
    build(0);
    PXMapNodeView *main = child(root, 0);
    main->setFrame(QRectF(300, 200, 100, 50));

    main->adjustWidthWithMaxWidth(1000, true);
    EXPECT_EQ(main->currentLabelSize.width(), 800) << "a request of 1000 is taken as 800";
    EXPECT_TRUE(main->inAdjustWidth);
    EXPECT_TRUE(canvas.resizing);
    // Passing false ends the drag without storing the previewed 800: the flags on the view and on
    // the canvas both drop, and the undo stack stays empty.
    main->didFinishChangeWidthWithDisplayNeeds(false);
    EXPECT_FALSE(main->inAdjustWidth);
    EXPECT_FALSE(canvas.resizing);
    EXPECT_FALSE(canvas.undo.canUndo()) << "no change, no undo";

    struct Case {
        const char *name;
        bool isRight;
    };
    for (const Case c : {Case{"left", false}, Case{"right", true}}) {
        SCOPED_TRACE(c.name);
        main->setFrame(QRectF(300, 200, 100, 50));
        // Brings the node back to a content width of 150 before the start values are read, so
        // neither pass begins from the width the previous drag left behind.
        main->updateFrameWithContentWidth(150, false, true);
        const QRectF before = main->frame();
        const double storedBefore = main->contentWidthWithLayoutType(0);
        const double labelWidth = main->functionLabel()->width();
        // The request is a label width, not a frame width. Since the gaps around the label stay
        // the same, 40 more on the label must give 40 more on the frame.
        main->adjustWidthWithMaxWidth(labelWidth + 40, c.isRight);
        const QRectF after = main->newRect();
        EXPECT_EQ(after.width(), before.width() + 40);
        // The sum y + height is held, so a change of height has to show up in y as well.
        EXPECT_EQ(after.y() + after.height(), before.y() + before.height()) << "top edge kept";
        // For a left drag the right edge is fixed, so x must fall by the 40 the width gains; for a
        // right drag x stays put.
        if (c.isRight)
            EXPECT_EQ(after.x(), before.x()) << "left edge kept";
        else
            EXPECT_EQ(after.x() + after.width(), before.x() + before.width()) << "right edge kept";
        EXPECT_TRUE(canvas.overlay.mirrorShown);
        // Empties the stack so that whatever is on it after the next call comes from finishing the
        // drag.
        canvas.undo.removeAllActions();
        main->didFinishChangeWidthWithDisplayNeeds(true);
        EXPECT_FALSE(canvas.overlay.mirrorShown);
        ASSERT_TRUE(canvas.undo.canUndo()) << "a changed width is one undo step";
        EXPECT_EQ(main->contentWidthWithLayoutType(0), labelWidth + 40);
        canvas.undo.undo();
        EXPECT_EQ(main->contentWidthWithLayoutType(0), storedBefore);
        // One undo brought the old width back and emptied the stack, which proves the commit was a
        // single step.
        EXPECT_FALSE(canvas.undo.canUndo());
    }
}

TEST_F(SizingTest, EndingAnEditStoresTextAndFormulasInCompactForm)
{
    build(0);
    PXMapNodeView *main = child(root, 0);
    PXFunctionLabel *label = main->functionLabel();
    // The formulas are keyed by their location as text; here one formula sits at location 1 of the
    // two-character text.
    label->setText(QStringLiteral("a "), {{"1", "x^2"}});
    main->functionLabelEndEditing(label);
    EXPECT_EQ(nodeColumn("nodeString", "main").toString(), "a ");
    ASSERT_EQ(label->getFormulaDatas().size(), 1);
    // The latex is read back from the label because the label may hold it in another form than the
    // "x^2" passed in. The test fixes just the prefix and builds the expected record from the
    // label's own form.
    const QString latex = label->getFormulaDatas().first().latex();
    EXPECT_TRUE(latex.startsWith("x^")) << latex.toStdString();
    EXPECT_EQ(nodeColumn("formulaString", "main").toString(),
              QStringLiteral(R"([{"formulaLatex":"%1","formulaLocation":"1"}])").arg(latex));
    EXPECT_EQ(canvas.associateTexts, QStringList{QString()}) << "the suggestions are hidden";

    // A text without formulas is stored as an empty array, not as an empty string, so the earlier
    // record is overwritten.
    label->setText(QStringLiteral("plain"), {});
    main->functionLabelEndEditing(label);
    EXPECT_EQ(nodeColumn("formulaString", "main").toString(), "[]");
}

TEST(NodeStoredForm, ReadingTakesTheLastOfEachLocationAndSkipsWhatItCannotPlace)
{
    struct Case {
        const char *name;
        QString stored;
        QMap<QString, QString> expected;
    };
    // Input that is not a JSON array gives an empty result, but a bad record inside an array drops
    // just that record. A location of 4 becomes the key "4"; "x" and true are no numbers and are
    // skipped. With two records for location 2, "a" is replaced by the later "b".
    const Case cases[] = {
        {"empty list", "[]", {}},
        {"absent", QString(), {}},
        {"object instead of array", R"({"formulaLatex":"x","formulaLocation":"0"})", {}},
        {"not JSON", "[{", {}},
        {"duplicate location", R"([{"formulaLatex":"a","formulaLocation":"2"},{"formulaLocation":"2","formulaLatex":"b"}])",
         {{"2", "b"}}},
        {"record without location, non-object element", R"([{"formulaLatex":"a"},3,{"formulaLatex":"c","formulaLocation":"0"}])",
         {{"0", "c"}}},
        {"locations as numbers and as text", R"([{"formulaLatex":"a","formulaLocation":4},{"formulaLatex":"b","formulaLocation":"9"}])",
         {{"4", "a"}, {"9", "b"}}},
        {"location that is no number", R"([{"formulaLatex":"a","formulaLocation":"x"},{"formulaLatex":"b","formulaLocation":true}])",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PXMapNodeView::formulaDataFromString(c.stored), c.expected);
    }
}

TEST_F(SizingTest, AFormulaPastTheEndIsShownAfterTheTextBehindAnAppendedSpace)
{
    auto n = node("n", QStringLiteral("abc"), 1);
    // The qualified call runs the base class's setter directly, bypassing an override in the
    // derived class.
    n->PXNodeBaseModel::setFormulaString(R"([{"formulaLatex":"y","formulaLocation":"7"}])");
    map = storedMap(0, 0, {n});
    root = loadViews(map);
    PXMapNodeView *v = child(root, 0);
    ASSERT_NE(v, nullptr);
    PXFunctionLabel *label = v->functionLabel();
    // Must run before the checks. "abc" has length 3, so location 7 lies past its end: a space is
    // appended, giving "abc ", and the formula moves to location 3.
    label->generateDrawComponents();
    EXPECT_EQ(label->text(), "abc ");
    ASSERT_EQ(label->getFormulaDatas().size(), 1);
    EXPECT_EQ(label->getFormulaDatas().first().location(), 3);
}

TEST_F(SizingTest, ReturnBreaksTheLineOnlyInAnnotations)
{
    auto note = node("note", QStringLiteral("n"), 3);
    auto main = node("main", QStringLiteral("m"), 1);
    map = storedMap(0, 0, {note, main});
    root = loadViews(map);
    // The label argument is null in both calls: the answer comes from the node's type, 3 for the
    // annotation and 1 for the main node.
    EXPECT_TRUE(child(root, 0)->functionLabelShouldBreakLineWithEnterAction(nullptr));
    EXPECT_FALSE(child(root, 1)->functionLabelShouldBreakLineWithEnterAction(nullptr));
}
