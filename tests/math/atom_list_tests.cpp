/*
 * Checks the atom and list classes of the math model: what a type code builds, which calls are
 * refused, how copies and finalized trees relate to their receiver, and what list edits do. Trees
 * are built by hand, by listOf, which asks the atom factory, or by parseClean, which runs the
 * whole parser. The checks then read a tree through its getters or as text from dumpList and
 * stringValue. A repeated pattern is to keep the receiver, or its dump, and look at it again after
 * copy() or finalized(), because both must return new objects and leave the receiver alone.
 */
#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"
#include "math/MathException.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mathtest;

namespace {

// Runs f and returns "name|reason" of the math exception it throws, or "none".
QString thrown(const std::function<void()>& f)
{
    // MathException alone is caught, so an exception of another type leaves the helper and
    // GoogleTest reports the test as failed.
    try {
        f();
    } catch (const MathException& e) {
        return e.name() + QLatin1Char('|') + e.reason();
    }
    // This word also serves as the expected value of calls that must be accepted. It has no '|',
    // so it can't be confused with a caught exception.
    return QStringLiteral("none");
}

// Goes straight to the factory and skips the parser, which keeps parser behaviour out of tests
// that are about lists and atoms.
MTMathListPtr listOf(const QString& chars)
{
    return MTMathAtomFactory::mathListForCharacters(chars);
}

} // namespace

// The rows pass the same value "v", so the nucleus column shows what a class does with it: plain
// atoms, large operators and accents keep it, the placeholder replaces it by its block character,
// and structures such as fractions, like the space and colour atoms, start with an empty nucleus.
TEST(MathAtom, AtomWithTypeBuildsTheClassOfEachCode)
{
    struct Row {
        MTMathAtomType type;
        const char* cls;
        const char* nucleus;
        const char* name;
    };
    // Codes 202 and 1001 give a plain MTMathAtom on this route; MTMathStyle and MTMathTable
    // objects come from the initializers of those classes. Codes 0 and 19 share the name
    // "Ordinary" with 1.
    const Row rows[] = {
        {0, "MTMathAtom", "v", "Ordinary"},
        {1, "MTMathAtom", "v", "Ordinary"},
        {2, "MTMathAtom", "v", "Number"},
        {3, "MTMathAtom", "v", "Variable"},
        {4, "MTLargeOperator", "v", "Large Operator"},
        {5, "MTMathAtom", "v", "Binary Operator"},
        {6, "MTMathAtom", "v", "Unary Operator"},
        {7, "MTMathAtom", "v", "Relation"},
        {8, "MTMathAtom", "v", "Open"},
        {9, "MTMathAtom", "v", "Close"},
        {10, "MTFraction", "", "Fraction"},
        {11, "MTRadical", "", "Radical"},
        {12, "MTVector", "", "vector"},
        {13, "MTMathAtom", "v", "Punctuation"},
        {14, "MTMathAtom", "\u258B", "Placeholder"},
        {15, "MTInner", "", "Inner"},
        {16, "MTUnderLine", "", "Underline"},
        {17, "MTOverLine", "", "Overline"},
        {18, "MTAccent", "v", "Accent"},
        {19, "MTMathAtom", "v", "Ordinary"},
        {101, "MTMathAtom", "v", "Boundary"},
        {201, "MTMathSpace", "", "Space"},
        {202, "MTMathAtom", "v", "Style"},
        {203, "MTMathColor", "", "Color"},
        {1001, "MTMathAtom", "v", "Table"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        MTMathAtomPtr a = MTMathAtom::atomWithType(r.type, QStringLiteral("v"));
        EXPECT_EQ(a->className(), QLatin1String(r.cls));
        EXPECT_EQ(a->type(), r.type);
        EXPECT_EQ(a->nucleus(), QString::fromUtf8(r.nucleus));
        // The name lookup takes a signed code because -1, checked after the loop, stands for a
        // list.
        EXPECT_EQ(mathAtomTypeName(qint64(r.type)), QLatin1String(r.name));
        // Scripts are allowed below code 101, so 19 still takes them while boundary, space, style,
        // colour and table refuse them.
        EXPECT_EQ(a->scriptsAllowed(), r.type < 101);
        EXPECT_EQ(a->source().type(), qint32(r.type));
        // (0,0) is the state before numbering; finalized() later stores the atom's place in its
        // list here.
        EXPECT_EQ(a->indexRange(), MTRange(0, 0));
    }
    EXPECT_EQ(mathAtomTypeName(-1), QStringLiteral("MathList"));
    // The two routes to a large operator differ: atomWithType turns limits on, the class's own
    // initWithType leaves them off.
    EXPECT_TRUE(std::dynamic_pointer_cast<MTLargeOperator>(MTMathAtom::atomWithType(4, QStringLiteral("x")))->limits());
    EXPECT_FALSE(MTLargeOperator::initWithType(4, QStringLiteral("x"))->limits());
    // The value is not read as a width: "9" still gives a space of 0.
    EXPECT_EQ(std::dynamic_pointer_cast<MTMathSpace>(MTMathAtom::atomWithType(201, QStringLiteral("9")))->space(), 0.0);
    EXPECT_TRUE(std::dynamic_pointer_cast<MTFraction>(MTMathAtom::atomWithType(10, {}))->hasRule());
}

// These class initializers accept just their own type code. Some rows pass a neighbouring code to
// show it: MTVector gets 11 though its code is 12, while MTOverLine gets 16 and MTUnderLine 17,
// which are each other's codes. Name and reason are compared as one exact string.
TEST(MathAtom, RefusedInitializersAndSettersRaiseNamedExceptions)
{
    const QString nonePlaced = QStringLiteral("none");
    struct Row {
        std::function<void()> call;
        QString expected;
    };
    // The lambdas capture these shared pointers by value, so they work on the same objects that
    // the checks after the loop look at.
    auto space = MTMathSpace::initWithSpace(3);
    auto inner = std::make_shared<MTInner>();
    auto ordinary = MTMathAtom::atomWithType(kMTMathAtomOrdinary, QStringLiteral("x"));
    // Among the script rows, null is accepted even on a space, so a script can be cleared without
    // asking for the type first. What is refused is a list, even an empty one.
    const QList<Row> rows = {
        {[] { MTMathAtom::init(); },
         "InvalidMethod|[MTMathAtom init] cannot be called. Use [MTMathAtom initWithType:value:] instead."},
        {[] { MTFraction::initWithType(1, {}); },
         "InvalidMethod|[MTFraction initWithType:value:] cannot be called. Use [MTFraction init] instead."},
        {[] { MTRadical::initWithType(1, {}); },
         "InvalidMethod|[MTRadical initWithType:value:] cannot be called. Use [MTRadical init] instead."},
        {[] { MTVector::initWithType(11, {}); },
         "InvalidMethod|[MTVector initWithType:value:] cannot be called. Use [MTVector init] instead."},
        {[] { MTLargeOperator::initWithType(1, {}); },
         "InvalidMethod|[MTLargeOperator initWithType:value:] cannot be called. Use [MTLargeOperator initWithValue:limits:] instead."},
        {[] { MTInner::initWithType(1, {}); },
         "InvalidMethod|[MTInner initWithType:value:] cannot be called. Use [MTInner init] instead."},
        {[] { MTOverLine::initWithType(16, {}); },
         "InvalidMethod|[MTOverline initWithType:value:] cannot be called. Use [MTOverline init] instead."},
        {[] { MTUnderLine::initWithType(17, {}); },
         "InvalidMethod|[MTUnderline initWithType:value:] cannot be called. Use [MTUnderline init] instead."},
        {[] { MTAccent::initWithType(1, {}); },
         "InvalidMethod|[MTAccent initWithType:value:] cannot be called. Use [MTAccent initWithValue:] instead."},
        {[] { MTMathSpace::initWithType(1, {}); },
         "InvalidMethod|[MTMathSpace initWithType:value:] cannot be called. Use [MTMathSpace initWithSpace:] instead."},
        {[] { MTMathStyle::initWithType(1, {}); },
         "InvalidMethod|[MTMathStyle initWithType:value:] cannot be called. Use [MTMathStyle initWithStyle:] instead."},
        {[] { MTMathColor::initWithType(1, {}); },
         "InvalidMethod|[MTMathColor initWithType:value:] cannot be called. Use [MTMathColor init] instead."},
        {[] { MTMathTable::initWithType(1, {}); },
         "InvalidMethod|[MTMathTable initWithType:value:] cannot be called. Use [MTMathTable init] instead."},
        {[space] { space->setSubScript(MTMathList::init()); }, "Error|Subscripts not allowed for atom of type Space"},
        {[space] { space->setSuperScript(MTMathList::init()); }, "Error|Superscripts not allowed for atom of type Space"},
        {[space] { space->setSubScript(nullptr); }, nonePlaced},
        {[inner, ordinary] { inner->setLeftBoundary(ordinary); }, "Error|Left boundary must be of type kMTMathAtomBoundary"},
        {[inner, ordinary] { inner->setRightBoundary(ordinary); }, "Error|Right boundary must be of type kMTMathAtomBoundary"},
        {[inner] { inner->setLeftBoundary(MTMathAtom::atomWithType(kMTMathAtomBoundary, QStringLiteral("("))); }, nonePlaced},
        {[] { MTMathList::init()->addAtom(MTMathAtom::atomWithType(kMTMathAtomBoundary, {})); },
         "Error|Cannot add atom of type Boundary in a mathlist"},
        {[] { MTMathList::init()->insertAtom(MTMathAtom::atomWithType(kMTMathAtomBoundary, {}), 0); },
         "Error|Cannot add atom of type Boundary in a mathlist"},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(thrown(rows[i].call), rows[i].expected);
    }
    // A refused setter leaves the atom as it was.
    EXPECT_EQ(space->subScript(), nullptr);
    // The one call for the right side was refused, so nothing was stored. The left side was
    // refused once and then accepted, which leaves "(".
    EXPECT_EQ(inner->rightBoundary(), nullptr);
    EXPECT_EQ(inner->leftBoundary()->nucleus(), QStringLiteral("("));
    // The generic initializers with the class's own code run the usual constructor.
    EXPECT_EQ(MTAccent::initWithType(18, QStringLiteral("^"))->nucleus(), QStringLiteral("^"));
    EXPECT_EQ(MTMathStyle::initWithType(202, {})->style(), 0u);
    EXPECT_FALSE(MTMathTable::initWithType(1001, {})->environment().has_value());
    // The unchecked constructor accepts a boundary.
    EXPECT_EQ(MTMathList::mathListWithAtomsArray({MTMathAtom::atomWithType(kMTMathAtomBoundary, {})})->atoms().size(), 1);
}

// Setting row 2, column 1 of an empty table grows it to three rows, but just the target row gets
// cells.
TEST(MathAtom, TableCellsAndAlignmentsGrow)
{
    MTMathTable table;
    auto cell = listOf(QStringLiteral("x"));
    table.setCell(cell, 2, 1);
    ASSERT_EQ(table.numRows(), 3);
    // Rows 0 and 1 are empty, so the count of 2 must come from the longest row and not from the
    // first.
    EXPECT_EQ(table.numColumns(), 2);
    EXPECT_TRUE(table.cells()[0].isEmpty());
    EXPECT_TRUE(table.cells()[1].isEmpty());
    ASSERT_EQ(table.cells()[2].size(), 2);
    // The gap before the new cell is filled with an empty list, not null, so code that walks the
    // row can use this cell like the others.
    EXPECT_TRUE(table.cells()[2][0]->atoms().isEmpty());
    // Pointers are compared: the table holds the given list itself, not a copy.
    EXPECT_EQ(table.cells()[2][1], cell);
    auto other = listOf(QStringLiteral("y"));
    table.setCell(other, 2, 1); // replaces
    EXPECT_EQ(table.cells()[2][1], other);
    EXPECT_EQ(table.cells()[2].size(), 2);

    // The alignment comes first, then the column. Storing 2 for column 3 fills columns 0 to 2 with
    // the default 1, and a column past the end, such as 7, reads as 1 too.
    table.setAlignment(2, 3);
    EXPECT_EQ(table.alignments(), (QList<qint64>{1, 1, 1, 2}));
    EXPECT_EQ(table.getAlignmentForColumn(3), 2);
    EXPECT_EQ(table.getAlignmentForColumn(7), 1);
    table.setAlignment(0, 1);
    EXPECT_EQ(table.alignments(), (QList<qint64>{1, 0, 1, 2}));
    EXPECT_EQ(MTMathTable().numColumns(), 0);
}

TEST(MathAtom, CopiesAreDeepAndLeaveTheReceiverUntouched)
{
    // The building string belongs to the builder class and not to one object, so it is cleared
    // again once the fraction is built; otherwise it would stay set for tests that run later.
    MTMathListBuilder::setBuildingString(QStringLiteral("\\frac{a}{b}"));
    auto frac = MTFraction::initWithRule(true);
    frac->setNumerator(listOf(QStringLiteral("a")));
    frac->setDenominator(listOf(QStringLiteral("b")));
    frac->setLeftDelimiter(QStringLiteral("("));
    frac->setSuperScript(listOf(QStringLiteral("2")));
    frac->source().setLocation(0);
    // 11 is the length of \frac{a}{b}: five characters for the command and three for each
    // argument.
    frac->source().setLenght(11);
    frac->setFontStyle(2);
    // Differs from a new atom's (0,0), so a copy that drops the range is noticed.
    frac->setIndexRange(MTRange(3, 1));
    MTMathListBuilder::buildingStringClear();

    auto copy = std::dynamic_pointer_cast<MTFraction>(frac->copy());
    ASSERT_TRUE(copy);
    // The copy is changed first and the receiver read afterwards: a shared child list would then
    // show two atoms in the numerator and none in the script.
    copy->numerator()->addAtom(MTMathAtom::atomWithType(kMTMathAtomVariable, QStringLiteral("z")));
    copy->superScript()->removeLastAtom();
    EXPECT_EQ(frac->numerator()->atoms().size(), 1);
    EXPECT_EQ(frac->superScript()->atoms().size(), 1);
    EXPECT_NE(copy->numerator(), frac->numerator());
    EXPECT_EQ(copy->source().source(), frac->source().source());
    EXPECT_EQ(copy->source().range(), MTRange(0, 11));
    EXPECT_EQ(copy->source().type(), qint32(kMTMathAtomFraction));
    // A source points back to the atom that owns it. Copying that pointer as it is would leave the
    // copy's source pointing at the receiver.
    EXPECT_EQ(copy->source().objString(), copy.get());
    EXPECT_EQ(copy->leftDelimiter(), std::optional<QString>(QStringLiteral("(")));
    // A delimiter that was not set stays without a value, which is different from an empty string.
    EXPECT_FALSE(copy->rightDelimiter().has_value());
    EXPECT_EQ(copy->fontStyle(), 2u);
    EXPECT_EQ(copy->indexRange(), MTRange(3, 1));

    // A list copy: giving its first atom a script leaves the receiver alone.
    auto list = listOf(QStringLiteral("xy"));
    auto listCopy = list->copy();
    listCopy->atoms().first()->setSuperScript(listOf(QStringLiteral("2")));
    EXPECT_EQ(list->atoms().first()->superScript(), nullptr);

    // Inner boundaries and table cells are copied too.
    auto parsed = parseClean(QStringLiteral("\\left(x\\right)\\begin{matrix}a&b\\end{matrix}"));
    ASSERT_TRUE(parsed.ok());
    auto treeCopy = parsed.list->copy();
    // Equal dumps show the same content and spans; the pointer test that follows shows that this
    // is not because both trees share one boundary.
    EXPECT_EQ(dumpList(treeCopy), dumpList(parsed.list));
    EXPECT_NE(std::dynamic_pointer_cast<MTInner>(treeCopy->atoms()[0])->leftBoundary(),
              std::dynamic_pointer_cast<MTInner>(parsed.list->atoms()[0])->leftBoundary());
}

// Cells are finalized as lists of their own: the minus that starts the first cell and the one that
// ends the second both become unary, whatever the neighbouring cell holds.
TEST(MathAtom, FinalizedTableHasFinalizedCellsAndReceiverKeepsItsOwn)
{
    auto parsed = parseClean(QStringLiteral("\\begin{matrix}-a&b-\\end{matrix}"));
    ASSERT_TRUE(parsed.ok());
    // Taken with spans and before finalizing, so a changed type or span in the receiver, also
    // inside a cell, would show in the second dump.
    const QString before = dumpList(parsed.list);
    auto fin = parsed.list->finalized();
    EXPECT_EQ(dumpList(parsed.list), before);
    auto table = std::dynamic_pointer_cast<MTMathTable>(fin->atoms()[0]);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->cells()[0][0]->atoms()[0]->type(), kMTMathAtomUnaryOperator);
    EXPECT_EQ(table->cells()[0][1]->atoms()[1]->type(), kMTMathAtomUnaryOperator);
    // Numbering restarts in a cell: the minus is the second atom of "b-", hence (1,1).
    EXPECT_EQ(table->cells()[0][1]->atoms()[1]->indexRange(), MTRange(1, 1));
    auto original = std::dynamic_pointer_cast<MTMathTable>(parsed.list->atoms()[0]);
    EXPECT_EQ(original->cells()[0][0]->atoms()[0]->type(), kMTMathAtomBinaryOperator);
}

TEST(MathAtom, DebugTexts)
{
    auto frac = MTMathAtomFactory::fractionWithNumeratorStr(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(frac->stringValue(), QStringLiteral("\\frac{a}{b}"));
    auto rad = std::make_shared<MTRadical>();
    rad->setDegree(listOf(QStringLiteral("3")));
    rad->setRadicand(listOf(QStringLiteral("x")));
    EXPECT_EQ(rad->stringValue(), QStringLiteral("\\sqrt[3]{x}"));

    auto binom = parseClean(QStringLiteral("\\binom{n}{k}^2"));
    ASSERT_TRUE(binom.ok());
    // \binom comes back as \atop with its two delimiters in brackets, and the script gets braces
    // though the input had none.
    EXPECT_EQ(binom.list->stringValue(), QStringLiteral("\\atop[(][)]{n}{k}^{2}"));
    auto inner = parseClean(QStringLiteral("\\left(x\\right._1\\overrightarrow{AB}"));
    ASSERT_TRUE(inner.ok());
    // \right. means no delimiter on that side, so the second bracket pair is empty.
    EXPECT_EQ(inner.list->stringValue(), QStringLiteral("\\inner[(]{x}[]_{1}\\overrightarrow{AB}"));
    auto color = std::make_shared<MTMathColor>();
    color->setColorString(QStringLiteral("#ff0000"));
    color->setInnerList(listOf(QStringLiteral("x")));
    EXPECT_EQ(color->stringValue(), QStringLiteral("\\color{#ff0000}{x}"));
    EXPECT_EQ(MTMathAtom::atomWithType(kMTMathAtomVariable, QStringLiteral("x"))->description(), QStringLiteral("Variable: x"));
    EXPECT_EQ(MTMathList::init()->stringValue(), QString());

    // Dumps name the parts they walk through.
    const QStringList lines = frac->dumpData(QStringLiteral("P"));
    // Two lines for the two parts of the fraction. The address after 0x changes between runs, so
    // just the text before and after it is compared.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P  MTFraction.numerator    -MTMathList(0x")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(".0-  MTMathAtom.nucleus:a")));
    const QStringList level0 = listOf(QStringLiteral("ab"))->dumpDataLevel0(QStringLiteral(">"));
    EXPECT_EQ(level0, (QStringList{QStringLiteral(">  -00-:Variable: a"), QStringLiteral(">  -01-:Variable: b")}));
    auto parsed = parseClean(QStringLiteral("x^2"));
    const QStringList src = parsed.list->dumpMTSource(QString(), 0);
    ASSERT_GE(src.size(), 2);
    // The clean-up turns the three characters of x^2 into the five of x^{2}, and spans count in
    // the cleaned text. The atom's own span [0,1] covers the x alone; its script is listed apart.
    EXPECT_EQ(src[0], QStringLiteral("  MTMathList([0,5],\"x^{2}\")"));
    EXPECT_EQ(src[1], QStringLiteral("  -00-  MTMathAtom:(\"x^{2}\",[ 0, 1],Variable,\"x\"),superScript:\"^{2}\""));
}

// A binary operator needs something to join on both sides. It turns unary at the start or end of a
// list, after an opening bracket, comma, relation or large operator, after another binary
// operator, and before a relation.
TEST(MathList, FinalizingMakesBinaryOperatorsUnaryWhereTheyCannotBeBinary)
{
    struct Row {
        const char* latex;
        const char* types; // one letter per atom after finalizing: B binary, U unary, other atoms '.'
    };
    // Rows with two signs show that a decision builds on the one before it: in "x+-y" the plus
    // stays binary and makes the minus unary, while in "--x" the first minus is unary, so the
    // second may stay binary.
    const Row rows[] = {
        {"-x", "U."},       {"x-", ".U"},     {"x=-y", "..U."}, {"(-x)", ".U.."}, {"a,-b", "..U."},
        {"\\sum-x", ".U."}, {"x+=y", ".U.."}, {"x+-y", ".BU."}, {"--x", "UB."},   {"a+b", ".B."},
        {"x^{-}", "."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.latex);
        auto parsed = parseClean(QString::fromUtf8(r.latex));
        ASSERT_TRUE(parsed.ok());
        auto fin = parsed.list->finalized();
        QString types;
        for (const auto& a : fin->atoms())
            types += a->type() == kMTMathAtomBinaryOperator ? QLatin1Char('B')
                     : a->type() == kMTMathAtomUnaryOperator ? QLatin1Char('U')
                                                               : QLatin1Char('.');
        EXPECT_EQ(types, QLatin1String(r.types));
        // The receiver keeps its types; spans keep the type they were made with.
        for (qsizetype i = 0; i < fin->atoms().size(); ++i) {
            // The loop relies on finalizing neither dropping nor joining atoms here, so that index
            // i means the same atom in both lists. The parser gives a minus the binary type; unary
            // appears in the finalized list.
            EXPECT_NE(parsed.list->atoms()[i]->type(), kMTMathAtomUnaryOperator);
            EXPECT_EQ(fin->atoms()[i]->source().type(), qint32(parsed.list->atoms()[i]->type()));
        }
    }
    // Scripts are finalized on their own: a lone minus in a script is unary.
    auto scripted = parseClean(QStringLiteral("x^{-}")).list->finalized();
    EXPECT_EQ(scripted->atoms()[0]->superScript()->atoms()[0]->type(), kMTMathAtomUnaryOperator);
}

TEST(MathList, FinalizingNumbersAtomsAndKeepsExistingIndexRanges)
{
    auto digits = parseClean(QStringLiteral("12")).list;
    auto fin = digits->finalized();
    // Digits are not joined into one number: "12" stays two atoms, and fusedAtoms stays empty.
    ASSERT_EQ(fin->atoms().size(), 2);
    EXPECT_EQ(fin->atoms()[0]->indexRange(), MTRange(0, 1));
    EXPECT_EQ(fin->atoms()[1]->indexRange(), MTRange(1, 1));
    EXPECT_EQ(fin->atoms()[0]->type(), kMTMathAtomNumber);
    EXPECT_TRUE(fin->atoms()[0]->fusedAtoms().isEmpty());
    // The new list takes over the receiver's span; -1 is the type code a list's span carries.
    EXPECT_EQ(fin->source().range(), digits->source().range());
    EXPECT_EQ(fin->source().type(), -1);

    // Re-finalizing keeps every index range.
    auto again = fin->finalized();
    EXPECT_EQ(again->atoms()[1]->indexRange(), MTRange(1, 1));
    // (5,2) does not fit the atom's place in the list, so finding it again shows that an atom
    // which already has a range is not renumbered.
    fin->atoms()[1]->setIndexRange(MTRange(5, 2));
    auto kept = fin->finalized();
    EXPECT_EQ(kept->atoms()[1]->indexRange(), MTRange(5, 2));

    // Empty text parses to an empty list and not to null, since ParseResult::ok() reads a null
    // list as a failed parse.
    auto empty = parseClean(QString()).list;
    ASSERT_TRUE(empty);
    auto emptyFin = empty->finalized();
    EXPECT_TRUE(emptyFin->atoms().isEmpty());
    EXPECT_EQ(emptyFin->source().source(), empty->source().source());
    EXPECT_EQ(emptyFin->source().range(), empty->source().range());
}

TEST(MathList, ChangesInsertAppendAndRemove)
{
    auto list = listOf(QStringLiteral("abc"));
    auto other = listOf(QStringLiteral("xy"));
    list->append(other);
    EXPECT_EQ(list->stringValue(), QStringLiteral("abcxy"));
    EXPECT_EQ(list->atoms()[3], other->atoms()[0]); // shared, not copied
    EXPECT_EQ(other->atoms().size(), 2);
    list->insertAtom(MTMathAtomFactory::atomForCharacter(QLatin1Char('1')), 0);
    // An index equal to the size is valid and adds at the end.
    list->insertAtom(MTMathAtomFactory::atomForCharacter(QLatin1Char('2')), list->atoms().size());
    EXPECT_EQ(list->stringValue(), QStringLiteral("1abcxy2"));
    // Removing index 1 gives 1bcxy2; the range (1,2), a start and a length, then takes b and c.
    list->removeAtomAtIndex(1);
    list->removeAtomsInRange(MTRange(1, 2));
    EXPECT_EQ(list->stringValue(), QStringLiteral("1xy2"));
    list->removeLastAtom();
    EXPECT_EQ(list->stringValue(), QStringLiteral("1xy"));
    auto empty = MTMathList::init();
    // Removing from an empty list does nothing, so callers need no size test.
    empty->removeLastAtom();
    EXPECT_TRUE(empty->atoms().isEmpty());
    // A null ends the argument list: if it were merely skipped, the times sign would make the size
    // 2.
    auto made = MTMathList::mathListWithAtoms({MTMathAtomFactory::placeholder(), nullptr, MTMathAtomFactory::times()});
    EXPECT_EQ(made->atoms().size(), 1);
}
