// Formulas in node text: the palette, the suggestion popup, wrapped lines.

#include "e2e_fixture.h"

#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "media/PXNewTextPrintView.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

class FormulaStories;

// One story: its name and its steps, played on a new project's window.
struct FormulaStory
{
    const char *name;
    void (*play)(FormulaStories &story, PXMainViewController *c);
};

std::ostream &operator<<(std::ostream &out, const FormulaStory &story)
{
    return out << story.name;
}

class FormulaStories : public AppStory, public ::testing::WithParamInterface<FormulaStory>
{
public:
    static PXMatchFormulaView *popupOf(PXMainViewController *c)
    {
        PXCoverView *cover = canvasOf(c)->coverView();
        return dynamic_cast<PXMatchFormulaView *>(cover->matchView()->view());
    }

    static bool popupShown(PXMainViewController *c) { return canvasOf(c)->coverView()->suggestionViewShown(); }

    // Two quick clicks on the node start its edit (the node counts the
    // presses within the double-click interval); its text is selected.
    static bool edit(PXMainViewController *c, PXMapNodeView *node)
    {
        doubleClickNode(c, node);
        return waitFor([node] { return node->isEditing(); });
    }

    // Return ends the edit of a node that is no annotation (a first Return
    // in an active formula ends the formula).
    static bool endEdit(PXMainViewController *c, PXMapNodeView *node)
    {
        for (int i = 0; i < 2 && node->isEditing(); ++i) {
            key(c, Qt::Key_Return);
            waitFor([node] { return !node->isEditing() || !node->functionLabel()->activeEditor(); }, 1000);
        }
        return waitFor([node] { return !node->isEditing(); });
    }


    // A click at the end of the text clears the select-all that starting an
    // edit makes, so typing appends.
    static void toTextEnd(PXMainViewController *c) { key(c, Qt::Key_Right); }

    // The formulas a label holds, as (location, LaTeX without spaces).
    static QList<std::pair<qint64, QString>> formulasOf(const PXFunctionLabel *label)
    {
        QList<std::pair<qint64, QString>> out;
        for (const PXFormulaData &f : label->getFormulaDatas())
            out.append({f.location(), QString(f.latex()).remove(u' ')});
        return out;
    }

    // Until the label's queued draw passes have run.
    static bool settled(PXFunctionLabel *label)
    {
        return waitFor([label] { return !label->drawPassPending(); });
    }

    // The stored formula list of a node row, as (location, LaTeX) pairs.
    QList<std::pair<QString, QString>> storedFormulas(PXMainViewController *c, int row) const
    {
        const QStringList column = storedColumn(c->selectedMapModel()->identifier(), QStringLiteral("formulaString"));
        QList<std::pair<QString, QString>> out;
        if (row >= column.size())
            return out;
        for (const QJsonValue &v : QJsonDocument::fromJson(column[row].toUtf8()).array())
            out.append({v.toObject().value(QStringLiteral("formulaLocation")).toString(),
                        v.toObject().value(QStringLiteral("formulaLatex")).toString()});
        return out;
    }

    // The window as the user sees it, saved when PLEXORA_SCREENSHOT_DIR is
    // set.
    static void screenshot(PXMainViewController *c, const QString &name)
    {
        const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QTest::qWait(50);
        windowOf(c)->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // Every formula of the label sits on the line that holds its
    // placeholder: inside that line's band, over its own placeholder (not
    // over the letters around it) and inside the label.
    static void expectFormulasOnTheirLines(PXFunctionLabel *label)
    {
        ASSERT_TRUE(label->currentCTFrame().has_value());
        const RTFrame &frame = *label->currentCTFrame();
        const QRectF bounds = label->bounds();
        for (const PXFormulaInfoPtr &formula : label->formulas()) {
            const qint64 index = formula->indexOfString();
            SCOPED_TRACE(QStringLiteral("formula at %1").arg(index).toStdString());
            const QRectF view = formula->formulaEditor()->frame();
            EXPECT_TRUE(formula->formulaEditor()->isVisible());
            EXPECT_TRUE(bounds.contains(view)) << "view " << view.x() << "," << view.y() << " " << view.width()
                                               << "x" << view.height() << " label " << bounds.width() << "x"
                                               << bounds.height();
            bool found = false;
            for (qsizetype i = 0; i < frame.lines().size(); ++i) {
                const RTLine &line = frame.lines()[i];
                const RTRange range = line.stringRange();
                if (index < range.location || index >= range.end())
                    continue;
                found = true;
                PXCTLineInfo info = label->getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i);
                info.point = label->GetLinePosWithRelativePos(info.point, label->getTotalWidth(line), i);
                const QRectF text = label->calculateLineRectForLineInfo(info);
                // The line's band in label space (y down).
                const double top = label->height() - (text.y() + text.height());
                const double bottom = label->height() - text.y();
                EXPECT_GT(view.center().y(), top) << "line " << i;
                EXPECT_LT(view.center().y(), bottom) << "line " << i;
                // Over its placeholder's run, between the letters around it.
                const double left = info.point.x() + line.offsetForStringIndex(index);
                const double right = info.point.x() + line.offsetForStringIndex(index + 1);
                EXPECT_GE(view.left(), left - 1) << "line " << i;
                if (index + 1 < range.end()) {
                    EXPECT_LE(view.right(), right + 2) << "line " << i;
                }
            }
            EXPECT_TRUE(found) << "no line holds the placeholder";
        }
    }

    // Story 6: a formula in a text that wraps to a second line.
    static void wrappedFormula(FormulaStories &s, PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        PXFunctionLabel *label = root->functionLabel();
        ASSERT_TRUE(edit(c, root));
        type(c, QStringLiteral("Newton: F=ma"));
        ASSERT_TRUE(waitFor([c] { return popupShown(c); }));
        PXMatchFormulaView *popup = popupOf(c);
        qsizetype pick = -1;
        for (qsizetype i = 0; i < popup->matchViewArr().size(); ++i)
            if (popup->matchViewArr()[i]->originalLatex().remove(QRegularExpression(QStringLiteral("[ {}]")))
                == QStringLiteral("F=ma"))
                pick = i;
        ASSERT_GE(pick, 0) << popup->latextArr().join(u'|').toStdString();
        screenshot(c, QStringLiteral("story6_popup"));
        // A click on the row, where the user sees it.
        PXMatchRowView *row = popup->matchViewArr()[pick];
        QTest::mouseClick(viewportOf(c), Qt::LeftButton, Qt::NoModifier,
                          canvasOf(c)->clipView()->mapFromScene(row->sceneBoundingRect().center()));
        ASSERT_TRUE(waitFor([label] { return label->formulas().size() == 1; }));
        EXPECT_FALSE(popupShown(c));
        EXPECT_TRUE(root->isEditing());
        // Return ends the formula, then more text after it.
        if (label->activeEditor()) {
            key(c, Qt::Key_Return);
            ASSERT_TRUE(waitFor([label] { return !label->activeEditor(); }));
        }
        ASSERT_TRUE(root->isEditing());
        type(c, QStringLiteral(" ok"));
        ASSERT_TRUE(endEdit(c, root));
        ASSERT_TRUE(settled(label));
        EXPECT_EQ(root->text, QStringLiteral("Newton:   ok"));
        ASSERT_GE(label->currentCTFrame()->lines().size(), 2) << "the text wraps";
        expectFormulasOnTheirLines(label);
        // Inside the node's frame, as the scene shows them.
        const QRectF nodeRect = root->sceneBoundingRect();
        for (const PXFormulaInfoPtr &f : label->formulas())
            EXPECT_TRUE(nodeRect.contains(f->formulaEditor()->sceneBoundingRect()));
        screenshot(c, QStringLiteral("story6_wrapped"));
        const auto stored = s.storedFormulas(c, 0);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].first, QStringLiteral("8"));

        // A reload lays the node out as the edit did.
        const QList<QRectF> edited = viewFrames(label);
        const QSizeF editedSize = label->size();
        c = s.restartToLastProject();
        ASSERT_NE(c, nullptr);
        root = rootOf(c);
        label = root->functionLabel();
        ASSERT_TRUE(settled(label));
        EXPECT_EQ(label->size(), editedSize);
        ASSERT_EQ(viewFrames(label).size(), edited.size());
        EXPECT_NEAR(viewFrames(label).first().x(), edited.first().x(), 1);
        EXPECT_EQ(viewFrames(label).first().y(), edited.first().y());
        EXPECT_NEAR(viewFrames(label).first().width(), edited.first().width(), 1);
        expectFormulasOnTheirLines(label);

        // A second formula in the same node: visible, on its line.
        ASSERT_TRUE(edit(c, root));
        toTextEnd(c);
        type(c, QStringLiteral(" sqrt"));
        ASSERT_TRUE(waitFor([c] { return popupShown(c); }));
        key(c, Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([label] { return label->formulas().size() == 2; }));
        ASSERT_TRUE(endEdit(c, root));
        ASSERT_TRUE(settled(label));
        ASSERT_EQ(label->formulas().size(), 2);
        expectFormulasOnTheirLines(label);
        screenshot(c, QStringLiteral("story6_second_formula"));
        EXPECT_EQ(s.storedFormulas(c, 0).size(), 2);
    }

    static QList<QRectF> viewFrames(const PXFunctionLabel *label)
    {
        QList<QRectF> out;
        for (const PXFormulaInfoPtr &f : label->formulas())
            out.append(f->formulaEditor()->frame());
        return out;
    }

    // A stored formula list whose locations are numbers loads into the
    // canvas and the print pages as the same list with text locations does;
    // an edit of the node keeps its formulas.
    static void storedLocations(FormulaStories &s, PXMainViewController *c)
    {
        const QString text = QStringLiteral("a  b ");
        const QStringList lists{
            QStringLiteral(R"([{"formulaLatex":"x^{2}","formulaLocation":"1"},{"formulaLatex":"\\alpha","formulaLocation":"4"}])"),
            QStringLiteral(R"([{"formulaLatex":"x^{2}","formulaLocation":1},{"formulaLatex":"\\alpha","formulaLocation":4}])"),
        };
        QList<QList<std::pair<qint64, QString>>> loaded;
        for (const QString &list : lists) {
            SCOPED_TRACE(list.toStdString());
            const PXNodeModelPtr model = rootOf(c)->nodeModel;
            model->setShouldUpdateData(true);
            model->setNodeString(text);
            model->setFormulaString(list);
            c = s.restartToLastProject();
            ASSERT_NE(c, nullptr);
            PXMapNodeView *root = rootOf(c);
            ASSERT_TRUE(settled(root->functionLabel()));
            loaded.append(formulasOf(root->functionLabel()));
            EXPECT_EQ(loaded.last().size(), 2);
            // The print pages read the same formulas at the same places.
            QList<std::pair<qint64, QString>> printed;
            qint64 at = 0;
            for (const PXTextPrintRun &run : PXNewTextPrintView::textRuns(root->nodeModel->nodeString(),
                                                                         root->nodeModel->formulaString())) {
                if (run.isFormula)
                    printed.append({at, QString(run.text).remove(u' ')});
                at += run.isFormula ? 1 : run.text.size();
            }
            EXPECT_EQ(printed, loaded.last());
        }
        EXPECT_EQ(loaded[0], loaded[1]);

        // An edit rewrites the list with every formula in it.
        PXMapNodeView *root = rootOf(c);
        ASSERT_TRUE(edit(c, root));
        toTextEnd(c);
        type(c, QStringLiteral("c"));
        ASSERT_TRUE(endEdit(c, root));
        const auto stored = s.storedFormulas(c, 0);
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[0].first, QStringLiteral("1"));
        EXPECT_EQ(stored[1].first, QStringLiteral("4"));
    }

    // Story 8: the popup shows for "sqrt"; Escape hides it and ends the
    // edit, keeping the text, as it does without the popup; in a new edit
    // Ctrl+1 picks the first suggestion.
    static void escapeAndPick(FormulaStories &s, PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        PXFunctionLabel *label = root->functionLabel();
        ASSERT_TRUE(edit(c, root));
        type(c, QStringLiteral("sqrt"));
        ASSERT_TRUE(waitFor([c] { return popupShown(c); }));
        PXMatchFormulaView *popup = popupOf(c);
        EXPECT_EQ(popup->titleField()->text(), PXMatchFormulaView::titleText());
        EXPECT_FALSE(popup->titleField()->text().contains(QStringLiteral("command")));
        // Each suggestion once, as the user reads them.
        QStringList shown;
        for (PXMatchRowView *row : popup->matchViewArr())
            shown.append(row->latex().section(u'.', 1));
        EXPECT_EQ(QStringList(shown).size(), qsizetype(QSet<QString>(shown.begin(), shown.end()).size()))
            << shown.join(u'|').toStdString();
        screenshot(c, QStringLiteral("story8_popup"));

        key(c, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([c] { return !popupShown(c); }));
        EXPECT_FALSE(root->isEditing());
        EXPECT_EQ(label->text(), QStringLiteral("sqrt"));
        EXPECT_TRUE(label->formulas().isEmpty());
        EXPECT_EQ(s.storedColumn(c->selectedMapModel()->identifier()).value(0), QStringLiteral("sqrt"));
        screenshot(c, QStringLiteral("story8_escaped"));

        // Space edits the node again, still selected; typing brings the
        // popup back; Ctrl+1 takes the first row.
        key(c, Qt::Key_Space);
        ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
        toTextEnd(c);
        key(c, Qt::Key_Backspace);
        type(c, QStringLiteral("t"));
        ASSERT_TRUE(waitFor([c] { return popupShown(c); }));
        const QString first = popup->matchViewArr().first()->originalLatex();
        key(c, Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([label] { return label->formulas().size() == 1; }));
        EXPECT_FALSE(popupShown(c));
        EXPECT_FALSE(label->text().contains(QStringLiteral("sqrt")));
        screenshot(c, QStringLiteral("story8_picked"));
        ASSERT_TRUE(endEdit(c, root));
        const auto stored = s.storedFormulas(c, 0);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(QString(stored[0].second).remove(u' '), QString(first).remove(u' '));
    }
};

TEST_P(FormulaStories, Plays)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    GetParam().play(*this, c);
}

INSTANTIATE_TEST_SUITE_P(Road, FormulaStories,
                         ::testing::Values(FormulaStory{"WrappedTextKeepsItsFormulaOnItsLine",
                                                        &FormulaStories::wrappedFormula},
                                           FormulaStory{"SqrtPopupEscapeThenCtrl1", &FormulaStories::escapeAndPick},
                                           FormulaStory{"StoredLocationsAsNumbersOrText",
                                                        &FormulaStories::storedLocations}),
                         [](const ::testing::TestParamInfo<FormulaStory> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
