// A minus at the start of a cases cell is unary: finalizing looks past the
// text-style atom the environment puts first in every cell, as past any
// style change, when it decides whether a binary operator can be binary.
#include "MathTestSupport.h"

#include "math/MTFontManager.h"
#include "math/MTMathAtomFactory.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

using namespace mathtest;

namespace {

MTMathTable* casesTable(const MTMathListPtr& list)
{
    for (const MTMathAtomPtr& atom : list->atoms())
        if (auto inner = std::dynamic_pointer_cast<MTInner>(atom))
            for (const MTMathAtomPtr& in : inner->innerList()->atoms())
                if (auto table = std::dynamic_pointer_cast<MTMathTable>(in))
                    return table.get();
    return nullptr;
}

const MTMathTableDisplay* findTable(const MTDisplay* d)
{
    if (d->kind() == MTDisplayKind::Table)
        return static_cast<const MTMathTableDisplay*>(d);
    for (const MTDisplay* child : d->allChildren())
        if (const MTMathTableDisplay* t = findTable(child))
            return t;
    return nullptr;
}

} // namespace

TEST(MathFinalize, MinusAfterAStyleAtomIsJudgedByTheAtomBeforeTheStyle)
{
    struct Row {
        const char* latex;
        const char* finalized; // types of the finalized atoms
    };
    const Row rows[] = {
        {"\\textstyle -x", "[Style=1 Un:- Var:x]"},
        {"\\displaystyle\\scriptstyle -x", "[Style=0 Style=2 Un:- Var:x]"},
        {"a\\textstyle -x", "[Var:a Style=1 Bin:- Var:x]"},
        {"a=\\textstyle -x", "[Var:a Rel:= Style=1 Un:- Var:x]"},
        {"a-\\textstyle =x", "[Var:a Un:- Style=1 Rel:= Var:x]"},
        {"a-\\textstyle", "[Var:a Un:- Style=1]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.latex);
        const ParseResult p = parseClean(QString::fromUtf8(row.latex));
        ASSERT_TRUE(p.ok()) << p.error.message;
        const QString dump = dumpList(p.list->finalized(), false);
        EXPECT_EQ(dump, QString::fromUtf8(row.finalized));
    }
}

TEST(MathFinalize, MinusStartingACasesRowIsSetWithoutBinarySpace)
{
    const ParseResult p = parseClean(QStringLiteral("f(x)=\\begin{cases}x & x\\ge 0\\\\-x & x<0\\end{cases}"));
    ASSERT_TRUE(p.ok()) << p.error.message;
    const MTMathListPtr finalized = p.list->finalized();
    const MTMathTable* table = casesTable(finalized);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->cells().size(), 2);
    EXPECT_EQ(dumpList(table->cells()[1][0], false), QStringLiteral("[Style=1 Un:- Var:x]"));

    // Typeset, the cell "−x" is exactly as wide as "−x" at the start of a formula.
    const MTFontPtr font = MTFontManager::fontManager()->defaultFont();
    const MTMathListDisplayPtr root = MTTypesetter::createLineForMathList(p.list, font, 0);
    ASSERT_TRUE(root);
    const MTMathTableDisplay* tableDisplay = findTable(root.get());
    ASSERT_NE(tableDisplay, nullptr);
    const MTMathListDisplayPtr cell = tableDisplay->getRow(1, 0);
    ASSERT_TRUE(cell);
    const ParseResult alone = parseClean(QStringLiteral("-x"));
    const MTMathListDisplayPtr minusX = MTTypesetter::createLineForMathList(alone.list, font, 1);
    EXPECT_NEAR(cell->width(), minusX->width(), 0.01);
    // A binary minus would add its spaces on both sides.
    const MTMathListDisplayPtr binary = MTTypesetter::createLineForMathList(parseClean(QStringLiteral("a-x")).list, font, 1);
    const MTMathListDisplayPtr a = MTTypesetter::createLineForMathList(parseClean(QStringLiteral("a")).list, font, 1);
    EXPECT_GT(binary->width() - a->width(), minusX->width() + 1.0);
}
