// The editor core: the edit cycle, typing, backspace, caret moves and the
// caret rectangle, sizing and font size, driven through a host item.
#include "EditorHost.h"

#include "math/MTMathListBuilder.h"
#include "matheditor/MTDisplayCaret.h"

#include <gtest/gtest.h>

namespace {
// Puts the caret at an offset of the current text through a commit.
void caretAt(EditorHost& host, qint64 offset)
{
    // Commits the text unchanged with a zero-length range at the offset, so just the caret moves.
    // The log is cleared afterwards, because the commit itself may report to the host and the
    // tests compare what follows.
    host.editor()->loadCaretInfoByCaretSource(MTSource(host.editor()->latex(), MTRange(quint64(offset), 0)));
    host.log().clear();
}

qint64 caretOffset(const EditorHost& host)
{
    // -1 stands for "no caret" and cannot be mistaken for offset 0, the start of the text.
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->getLocation() : -1;
}
} // namespace

TEST(EditorCore, RefusedTextsChangeNothing)
{
    EditorHost host;
    host.load("x+1");
    const QString before = host.editor()->latex();
    const qint64 caret = caretOffset(host);
    // The qualified call runs the base class's insertLatex even where the Mac class has its own.
    // Besides text and caret, the host log must stay empty: a refused text must not even trigger a
    // redraw report.
    for (const QString& text : {QStringLiteral("&"), QString(), QStringLiteral("\n")}) {
        host.editor()->MTEditableMathLabel::insertLatex(text, qint64(0));
        EXPECT_EQ(host.editor()->latex(), before);
        EXPECT_EQ(caretOffset(host), caret);
        EXPECT_TRUE(host.log().isEmpty()) << host.log().join(",").toStdString();
    }
    // A host that implements returnPressed hears about the newline.
    host.m_responds << MTEditableMathLabelDelegate::Method::ReturnPressed;
    // The whole log is compared, so the newline is handed to the host and nothing is committed or
    // redrawn for it.
    host.editor()->MTEditableMathLabel::insertLatex(QStringLiteral("\n"), qint64(0));
    EXPECT_EQ(host.log(), QStringList{"returnPressed"});
}

TEST(EditorCore, TypingCommitsAndReportsInOrder)
{
    EditorHost host;
    host.load("");
    // The order is part of the contract: the display is reported once before editLabel and once
    // after it, and textModified comes before the request for suggestions.
    const QStringList perKey{"MATH_DISPLAY_NEW", "MATH_SELECTED_NEW", "editLabel", "MATH_DISPLAY_NEW",
                             "textModified",     "sendAssociateInfo"};
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("*"), QStringLiteral("b")}) {
        // Cleared for each key, since the comparison takes the whole log and "a" would otherwise
        // leave its six entries in front of those of "*".
        host.log().clear();
        host.type(key);
        EXPECT_EQ(host.log(), perKey) << key.toStdString() << ": " << host.log().join(",").toStdString();
    }
    // The typed "*" is stored as the single character "·", so the text has three characters and
    // the caret ends at 3.
    EXPECT_EQ(host.editor()->latex(), QString::fromUtf8("a·b"));
    EXPECT_EQ(caretOffset(host), 3);
}

TEST(EditorCore, TypingResolvesTheCaretOnTheShownTree)
{
    EditorHost host;
    host.load("x");
    host.type("^");
    const MTCaretInfoPtr& caret = host.editor()->caretInfo();
    ASSERT_TRUE(caret && caret->display());
    // Compares the root by address: a caret resolved on a tree that has since been replaced would
    // point into a display that is no longer shown.
    EXPECT_EQ(caret->display()->rootDisplay(), host.editor()->label()->displayList().get());
    // The caret stands in the new script's placeholder, whose glyph is hidden.
    const MTDisplayPtr& holder = host.editor()->lastHolderDisplay();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->rootDisplay(), host.editor()->label()->displayList().get());
    EXPECT_TRUE(holder->bHolderSelected());
}

TEST(EditorCore, ChangeFontSizeSizesTheFrame)
{
    EditorHost host;
    // Loaded without starting to edit, so the size change is tested on an idle editor.
    host.load("x^{2}+1", false);
    MTEditableMathLabel_Mac* editor = host.editor();
    editor->setFrame(QRectF(7, 9, 40, 40));
    // Goes through 30 first so that the request for 20 is a real change; asking for the current
    // size is skipped, as the end of the test shows.
    editor->changeFontSize(30);
    editor->changeFontSize(20);
    // The stored size is one more than the requested one: 20 gives 21.
    EXPECT_EQ(editor->fontSize(), 21);
    const QRectF frame = editor->frame();
    const QSizeF inner = editor->label()->frame().size();
    EXPECT_EQ(frame.topLeft(), QPointF(7, 9));
    // The frame keeps its origin and takes the label's size plus 10 each way, which leaves a
    // margin of 5 on every side of a label placed at (5, 5).
    EXPECT_EQ(frame.size(), QSizeF(inner.width() + 10, inner.height() + 10));
    EXPECT_EQ(editor->label()->frame().topLeft(), QPointF(5, 5));
    // The same size again changes nothing.
    editor->setFrame(QRectF(7, 9, 40, 40));
    // The frame was set back to 40 by 40 by hand; if the repeated size were not skipped, the frame
    // would be fitted to the label again.
    editor->changeFontSize(20);
    EXPECT_EQ(editor->frame(), QRectF(7, 9, 40, 40));
}

TEST(EditorCore, BackspaceAtTheStartDoesNothing)
{
    EditorHost host;
    host.load("ab");
    caretAt(host, 0);
    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.editor()->latex(), "ab");
    EXPECT_EQ(caretOffset(host), 0);
    // Other reports are allowed here; what must not appear is a claim that the text changed.
    EXPECT_FALSE(host.log().contains("textModified"));
}

TEST(EditorCore, BackspaceRemovesAnEmptyMatrixRow)
{
    EditorHost host;
    host.load("\\begin{matrix}a&b\\\\&\\end{matrix}");
    const QString text = host.editor()->latex();
    // Offsets are taken from the editor's own text, not from the loaded string. The 2 steps over
    // the two backslashes of the row break, to just before the "&" of the empty second row.
    const qint64 rowStart = text.indexOf("\\\\") + 2;
    caretAt(host, rowStart);
    host.key(Qt::Key_Backspace);
    EXPECT_FALSE(host.editor()->latex().contains("\\\\")) << host.editor()->latex().toStdString();
    EXPECT_TRUE(host.editor()->latex().contains("a&b")) << host.editor()->latex().toStdString();
    EXPECT_TRUE(host.log().contains("textModified"));

    // A matrix of one empty row goes whole.
    host.load("x\\begin{matrix}&\\end{matrix}");
    // The caret stands in the first cell of the only row, so there is no row above to merge into
    // and the whole matrix is removed.
    caretAt(host, host.editor()->latex().indexOf('&'));
    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.editor()->latex(), "x");
}

TEST(EditorCore, ACommitThatDoesNotParseChangesNothing)
{
    EditorHost host;
    host.load("\\frac{1}{2}");
    // Both pointers are kept from before the commit, so the comparisons below check for the same
    // objects: an equal tree built anew would still fail.
    const MTMathListPtr list = host.editor()->mathList();
    const MTCaretInfoPtr caret = host.editor()->caretInfo();
    const QString before = host.editor()->latex();
    // The second brace never closes, so the parse fails. Offset 8 lies between "}" and the last
    // "{", within the rejected text.
    host.editor()->loadCaretInfoByCaretSource(MTSource(QStringLiteral("\\frac{1}{"), MTRange(8, 0)));
    EXPECT_EQ(host.editor()->latex(), before);
    EXPECT_EQ(host.editor()->mathList(), list);
    EXPECT_EQ(host.editor()->caretInfo(), caret);
    EXPECT_TRUE(host.log().isEmpty()) << host.log().join(",").toStdString();
    // The builder's static building string must be empty after a failed parse too, or the rejected
    // text would outlive the call.
    EXPECT_FALSE(MTMathListBuilder::buildingString().has_value());
}

TEST(EditorCore, CaretRectangleFollowsTheFlippedPoint)
{
    // "ab" covers a caret at full size, "x^{2}" one in a script, where the rectangle must shrink
    // with the font scale.
    for (const char* latex : {"ab", "x^{2}"}) {
        EditorHost host;
        host.load(latex);
        MTEditableMathLabel_Mac* editor = host.editor();
        if (QString(latex) == "x^{2}")
            caretAt(host, QString(editor->latex()).indexOf('2') + 1);
        editor->insertionPointChanged();
        const QPointF p = editor->caretPosition();
        const double h = editor->fontSize() * editor->caretInfo()->display()->fontScale();
        // The caret position counts upwards from the bottom, the host's rectangle downwards from
        // the top. With p = (10, 12), height 40 and h = 20, q is (10, 28) and the rectangle is
        // (15, 5, 1, 20).
        const QPointF q(p.x(), editor->height() - p.y());
        EXPECT_EQ(host.m_caretRect, QRectF(q.x() + 5, q.y() - h - 3, 1, h)) << latex;
        if (QString(latex) == "x^{2}") {
            // Makes sure the caret really is in the script; at scale 1 this case would test
            // nothing beyond "ab".
            EXPECT_LT(editor->caretInfo()->display()->fontScale(), 1.0);
        }
    }
}

TEST(EditorCore, LeftSkipsStopsWithTheSamePoint)
{
    // Between "a" and the fraction the caret has two stops with one point
    // (after a, before the fraction).
    EditorHost host;
    host.load("a\\frac{b}{c}");
    MTEditableMathLabel_Mac* editor = host.editor();
    QList<QPointF> points;
    QList<qint64> offsets;
    int requests = 0;
    caretAt(host, editor->latex().size());
    // The limit of 20 steps keeps a caret that gets stuck from looping forever; the final check
    // then reports that offset 0 was not reached.
    for (int i = 0; i < 20 && caretOffset(host) != 0; ++i) {
        host.log().clear();
        const QPointF before = editor->caretPosition();
        const qint64 result = editor->moveLeft();
        requests = int(host.log().count("sendAssociateInfo"));
        // One request per step: a step that lands on the same point adds one.
        EXPECT_GE(requests, 1);
        // The step that arrives at offset 0 is exempt from the comparison of points.
        if (result != 0) {
            EXPECT_FALSE(pointsNearlyEqual(before, editor->caretPosition())) << "offset " << result;
        }
        offsets << result;
    }
    EXPECT_EQ(caretOffset(host), 0);
}
