// Templates with rows (cases, matrices) in the editor: where the caret
// starts, Up and Down between rows, Tab to the next slot, and Backspace at
// the start of a cell, which deletes nothing across the cell's edge; also a
// suggestion's slot mark, which becomes the editor's placeholder.
#include "EditorHost.h"

#include "math/MTDisplays.h"
#include "matheditor/MTDisplayCaret.h"

#include <gtest/gtest.h>

namespace {

qint64 rowsCaretOffset(const EditorHost& host)
{
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->getLocation() : -1;
}

MTDisplay* rowsCaretDisplay(const EditorHost& host)
{
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->display() : nullptr;
}

// The (row, column) of the table cell that holds the caret, (-1, -1) when it
// is in none.
std::pair<qint64, qint64> caretCell(const EditorHost& host)
{
    for (const MTDisplay* d = rowsCaretDisplay(host); d; d = d->parentDisplay()) {
        const MTDisplay* parent = d->parentDisplay();
        if (d->getMathListType() == qint32(kMTLinePositionTableColumn) && parent &&
            parent->getMathListType() == qint32(kMTLinePositionTableRow))
            return {qint64(static_cast<const MTMathListDisplay*>(parent)->index()),
                    qint64(static_cast<const MTMathListDisplay*>(d)->index())};
    }
    return {-1, -1};
}

// A template as the palette inserts it into an empty formula.
void insertTemplate(EditorHost& host, const QString& latex)
{
    host.load("");
    host.editor()->insertLatex(latex, 0, QString());
    host.log().clear();
}

void typeText(EditorHost& host, const QString& text)
{
    for (const QChar ch : text)
        host.type(QString(ch));
}

struct Template {
    const char* name;
    const char* latex;
    qint64 rows;
    qint64 columns;
};

const Template kTemplates[] = {
    {"cases", "\\begin{cases}{ }\\\\{ }\\end{cases}", 2, 1},
    {"pmatrix", "\\begin{pmatrix}{ }&{ }\\\\{ }&{ }\\end{pmatrix}", 2, 2},
    {"bmatrix", "\\begin{bmatrix}{ }&{ }\\\\{ }&{ }\\end{bmatrix}", 2, 2},
    {"vmatrix", "\\begin{vmatrix}{ }&{ }\\\\{ }&{ }\\end{vmatrix}", 2, 2},
};

} // namespace

TEST(EditorTemplateRows, CaretStartsInTheFirstSlot)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        EditorHost host;
        insertTemplate(host, QString::fromLatin1(t.latex));
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(0), qint64(0))) << host.editor()->latex().toStdString();
        ASSERT_TRUE(rowsCaretDisplay(host));
        EXPECT_TRUE(rowsCaretDisplay(host)->equalAtomType(14));
        // What is typed lands in that slot.
        typeText(host, "a");
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(0), qint64(0))) << host.editor()->latex().toStdString();
    }
}

TEST(EditorTemplateRows, UpAndDownMoveBetweenRows)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        EditorHost host;
        insertTemplate(host, QString::fromLatin1(t.latex));
        typeText(host, "x");
        host.key(Qt::Key_Down);
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(1), qint64(0))) << host.editor()->latex().toStdString();
        typeText(host, "y");
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(1), qint64(0)));
        // No row below the last: the caret stays.
        const qint64 at = rowsCaretOffset(host);
        host.key(Qt::Key_Down);
        EXPECT_EQ(rowsCaretOffset(host), at);
        host.key(Qt::Key_Up);
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(0), qint64(0)));
        typeText(host, "z");
        const QString latex = host.editor()->latex();
        EXPECT_LT(latex.indexOf(u'z'), latex.indexOf(QStringLiteral("\\\\"))) << latex.toStdString();
        EXPECT_GT(latex.indexOf(u'y'), latex.indexOf(QStringLiteral("\\\\"))) << latex.toStdString();
    }
}

TEST(EditorTemplateRows, TabGoesToTheRowEndThenTheNextRowThenOut)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        EditorHost host;
        insertTemplate(host, QString::fromLatin1(t.latex));
        typeText(host, "a");
        // To the end of the row (its last cell) unless the caret is there,
        // then the next row's first cell, then its end, then after the
        // table; then the formula ends.
        const std::vector<std::pair<qint64, qint64>> expected =
            t.columns == 1 ? std::vector<std::pair<qint64, qint64>>{{1, 0}}
                           : std::vector<std::pair<qint64, qint64>>{{0, t.columns - 1}, {1, 0}, {1, t.columns - 1}};
        std::vector<std::pair<qint64, qint64>> cells;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            host.key(Qt::Key_Tab);
            cells.push_back(caretCell(host));
        }
        EXPECT_EQ(cells, expected) << host.editor()->latex().toStdString();
        EXPECT_FALSE(host.log().contains("didEndEditing"));
        host.key(Qt::Key_Tab);
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(-1), qint64(-1)));
        int more = 0;
        while (!host.log().contains("didEndEditing") && more < 4) {
            host.key(Qt::Key_Tab);
            ++more;
        }
        EXPECT_TRUE(host.log().contains("didEndEditing"));
    }
}

TEST(EditorTemplateRows, BackspaceAtTheStartOfACellDeletesNothingBeyondIt)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        EditorHost host;
        insertTemplate(host, QString::fromLatin1(t.latex));
        typeText(host, "ab");
        host.key(Qt::Key_Down);
        typeText(host, "c");
        // Before c: the start of the second row's first cell.
        host.key(Qt::Key_Left);
        ASSERT_EQ(caretCell(host), std::make_pair(qint64(1), qint64(0)));
        const QString before = host.editor()->latex();
        host.key(Qt::Key_Backspace);
        EXPECT_EQ(host.editor()->latex(), before) << "deleted across the row's edge";
        EXPECT_TRUE(host.editor()->latex().contains(QStringLiteral("ab")));
        // Backspace in an empty cell of a row that still holds text deletes
        // nothing either (only a row of empty cells goes, whole).
        if (t.columns > 1) {
            insertTemplate(host, QString::fromLatin1(t.latex));
            typeText(host, "ab");
            host.key(Qt::Key_Down);
            typeText(host, "c");
            host.key(Qt::Key_Tab);
            ASSERT_EQ(caretCell(host), std::make_pair(qint64(1), qint64(1)));
            const QString filled = host.editor()->latex();
            host.key(Qt::Key_Backspace);
            EXPECT_EQ(host.editor()->latex(), filled) << "deleted across the cell's edge";
        }
    }
    // Inside a cell Backspace still deletes the atom before the caret.
    EditorHost host;
    insertTemplate(host, QString::fromLatin1(kTemplates[0].latex));
    typeText(host, "ab");
    host.key(Qt::Key_Backspace);
    EXPECT_TRUE(host.editor()->latex().contains(QStringLiteral("}a{}\\\\"))) << host.editor()->latex().toStdString();
}

// A suggestion's slot mark ("⬚") outside braces, as in e^⬚: the editor puts
// its placeholder there with the caret in it, and the formula keeps no mark.
TEST(EditorTemplateRows, SuggestionSlotMarkBecomesThePlaceholder)
{
    struct Row {
        const char* suggestion;
        const char* typed;
        const char* contains;
    };
    const Row rows[] = {
        {"{e}^\u2B1A", "i", "^{i}"},
        {"{ab}^\u2B1A", "2", "^{2}"},
        {"l_{og}^{\u2B1A}", "n", "^{n}"},
    };
    for (const Row& row : rows) {
        const QString suggestion = QString::fromUtf8(row.suggestion);
        SCOPED_TRACE(suggestion.toStdString());
        EditorHost host;
        host.load("");
        host.editor()->insertLatex(suggestion, 0, QString());
        EXPECT_FALSE(host.editor()->latex().contains(QChar(0x2B1A))) << host.editor()->latex().toStdString();
        ASSERT_TRUE(rowsCaretDisplay(host));
        EXPECT_TRUE(rowsCaretDisplay(host)->equalAtomType(14)) << host.editor()->latex().toStdString();
        typeText(host, QString::fromUtf8(row.typed));
        EXPECT_TRUE(host.editor()->latex().remove(u' ').contains(QString::fromUtf8(row.contains)))
            << host.editor()->latex().toStdString();
    }
}


// Shift+Tab, as the X keyboard sends it (Backtab with Shift), goes back one
// cell at a time to the end of the cell before (the last cell of the row
// above from a row's first cell), then before the table.
TEST(EditorTemplateRows, ShiftTabGoesBackOneCellAtATime)
{
    for (const Template& t : kTemplates) {
        SCOPED_TRACE(t.name);
        EditorHost host;
        insertTemplate(host, QString::fromLatin1(t.latex));
        // To the last cell (with at most two columns Tab visits each cell).
        typeText(host, "a");
        for (qint64 cell = 1; cell < t.rows * t.columns; ++cell)
            host.key(Qt::Key_Tab);
        ASSERT_EQ(caretCell(host), std::make_pair(t.rows - 1, t.columns - 1)) << host.editor()->latex().toStdString();
        std::vector<std::pair<qint64, qint64>> back;
        for (qint64 cell = 1; cell < t.rows * t.columns; ++cell) {
            host.key(Qt::Key_Backtab, Qt::ShiftModifier);
            back.push_back(caretCell(host));
        }
        std::vector<std::pair<qint64, qint64>> expected;
        for (qint64 cell = t.rows * t.columns - 2; cell >= 0; --cell)
            expected.push_back({cell / t.columns, cell % t.columns});
        EXPECT_EQ(back, expected);
        // The caret stands at the end of the cell: what is typed follows its
        // text ("a" was typed into the first cell).
        typeText(host, "b");
        EXPECT_TRUE(host.editor()->latex().contains(QStringLiteral("ab"))) << host.editor()->latex().toStdString();
        // From the first cell: before the table, out of it.
        host.key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(caretCell(host), std::make_pair(qint64(-1), qint64(-1)));
        EXPECT_EQ(rowsCaretOffset(host), 0);
        EXPECT_FALSE(host.log().contains("didEndEditing"));
    }
}
