// The formulas of a node text label rest while the label is not edited:
// they paint as they did awake and keep no typeset tree; editing the label
// wakes them, an edit goes into a formula as before, and the end of the
// edit rests them again with what was typed.
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFormulaRecords.h"

#include "label_fixture.h"

namespace {

class LabelRestingTest : public RichTextFixture {
};

const QString kTwoFormulas = QStringLiteral(
    R"([{"formulaLatex":"x^{2}+\\frac{a}{b}","formulaLocation":"0"},)"
    R"({"formulaLatex":"\\sqrt[3]{y}+\\vec{v}","formulaLocation":"2"}])");

QList<MTEditableMathLabel_Mac*> editorsOf(const PXFunctionLabel& label)
{
    QList<MTEditableMathLabel_Mac*> editors;
    for (const PXFormulaInfoPtr& info : label.formulas())
        editors.append(info->formulaEditor().get());
    return editors;
}

} // namespace

TEST_F(LabelRestingTest, FormulasRestUnlessTheLabelIsEditedAndPaintAsAwake)
{
    LabelHost host(QStringLiteral(" = "), kTwoFormulas);
    const QList<MTEditableMathLabel_Mac*> editors = editorsOf(*host.label);
    ASSERT_EQ(editors.size(), 2);
    for (MTEditableMathLabel_Mac* editor : editors)
        EXPECT_TRUE(editor->isResting());
    const QImage resting = renderLabel(*host.label);

    // The same content with its formulas awake paints the same.
    LabelHost awake(QStringLiteral(" = "), kTwoFormulas);
    for (MTEditableMathLabel_Mac* editor : editorsOf(*awake.label))
        editor->wake();
    EXPECT_EQ(renderLabel(*awake.label), resting);

    // A press on a formula that begins no edit leaves it at rest.
    const QPointF onFirst = editors[0]->mapToItem(host.label, editors[0]->boundingRect().center());
    host.mouse(QEvent::GraphicsSceneMousePress, onFirst);
    host.mouse(QEvent::GraphicsSceneMouseRelease, onFirst);
    EXPECT_FALSE(host.label->isEditing());
    EXPECT_TRUE(editors[0]->isResting());

    // Editing wakes every formula; one is edited, the other only shown.
    host.startEditing();
    for (MTEditableMathLabel_Mac* editor : editors)
        EXPECT_FALSE(editor->isResting());
    const std::weak_ptr<MTMathListDisplay> shownTree = editors[1]->label()->displayList();
    ASSERT_TRUE(host.label->shouldBeginEditing(editors[0]));
    host.type(QStringLiteral("c"));
    const QString typed = editors[0]->latex();
    EXPECT_TRUE(typed.contains(u'c')) << typed.toStdString();

    host.label->endEditing();
    host.spin();
    for (MTEditableMathLabel_Mac* editor : editors)
        EXPECT_TRUE(editor->isResting());
    // Nothing keeps the tree of the formula that was only shown.
    EXPECT_TRUE(shownTree.expired());
    const QList<PXFormulaData> datas = host.label->getFormulaDatas();
    ASSERT_EQ(datas.size(), 2);
    EXPECT_EQ(datas[0].latex(), typed);
    EXPECT_EQ(datas[1].latex(), QStringLiteral("\\sqrt[3]{y}+\\vec{v}"));

    // At rest after the edit, the label paints as the stored content does.
    QList<PXFormulaModel> list;
    for (const PXFormulaData& data : datas)
        list.append(data.formulaModel());
    LabelHost stored(host.label->text(), PXFormulaModel::listToJsonText(list));
    EXPECT_EQ(renderLabel(*stored.label), renderLabel(*host.label));
}
