// The typesetter on parsed formulas: entry points and placeholders, runs and
// spacing, scripts, fractions, radicals, vectors, glyph assembly, ranges and
// spans of the tree, placeholder walks, and a fuzz run through drawing.
#include "MathTestSupport.h"

#include "math/MTFontManager.h"
#include "math/MTMathAtomFactory.h"
#include "math/MTTypesetter.h"
#include "math/MathDebugRenderer.h"
#include "math/MathException.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

MTFontPtr typesetterFont()
{
    return MTFontManager::fontManager()->defaultFont();
}

// Uses EXPECT, not ASSERT, because an ASSERT macro can't return from a function that returns a
// value. A formula that fails to parse is reported here and comes back as a null list, which the
// caller has to handle. The build and the clear go together, as they do in the fuzz test.
MTMathListPtr typesetterParse(const QString& latex)
{
    qint64 location = 0;
    MTParseError error;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
    MTMathListBuilder::buildingStringClear();
    EXPECT_TRUE(list) << latex.toStdString() << ": " << error.message.toStdString();
    return list;
}

// Parses and typesets in one step. Style 0 is display style, 1 text style, and 2 and 3 the smaller
// script styles. The result is null when the parse fails, and callers that dereference it directly
// rely on their formula being well formed.
MTMathListDisplayPtr typesetLatex(const QString& latex, quint32 style = 1, const MTFontPtr& font = typesetterFont())
{
    const MTMathListPtr list = typesetterParse(latex);
    return list ? MTTypesetter::createLineForMathList(list, font, style) : nullptr;
}

// The style font a typesetter uses for `style` (kept for the whole run, so
// that pointers to its math table stay valid).
MTFontPtr typesetterStyleFont(quint32 style)
{
    // The static map holds a reference to each style font, so a raw math table pointer taken from
    // the returned font outlives the temporary MTFontPtr. Entries are made once and not refreshed,
    // so a test that alters a font must work on one of its own, not on the default.
    static QHash<quint32, MTFontPtr> fonts;
    // Indexing inserts a null pointer for a style not seen before. The reference lets the line
    // below fill that entry in place.
    MTFontPtr& font = fonts[style];
    if (!font)
        font = typesetterFont()->copyFontWithSize(MTTypesetter::getStyleSize(style, typesetterFont()));
    return font;
}

// The math unit of the font in the given style's size, so an expected space of 4 mu shrinks along
// with the style.
double mu(quint32 style)
{
    return typesetterStyleFont(style)->mathTable()->muUnit();
}

// Returns null for a null display as well as for one that isn't a list, so lookups can be chained
// without a check at every step.
const MTMathListDisplay* asList(const MTDisplay* d)
{
    return d && d->isListDisplay() ? static_cast<const MTMathListDisplay*>(d) : nullptr;
}

// Child i in drawing order, or null when d isn't a list or i is past the end. A negative i isn't
// caught. Fractions, radicals and vectors aren't lists, so their parts are reached through their
// own accessors. Where an atom has both scripts, the superscript comes before the subscript.
const MTDisplay* sub(const MTDisplay* d, int i)
{
    const MTMathListDisplay* l = asList(d);
    return l && i < l->subDisplayList().size() ? l->subDisplayList().at(i) : nullptr;
}

// Kinds, ranges, spans, list roles and script groups of a tree, one display
// per entry in drawing order; group ids numbered by first appearance.
QString shape(const MTDisplay* d, QHash<quint64, int>& groups)
{
    // Indexed by the numeric value of the display kind, so the names must stay in the order of
    // MTDisplayKind, and a new kind needs an entry here.
    static const char* const kinds[] = {"D", "L", "T", "Run", "Frac", "Rad", "Vec", "Glyph", "Build", "Op",
                                        "Line", "Acc", "Script"};
    QString s = QString::fromLatin1(kinds[int(d->kind())]);
    s += QStringLiteral("(%1,%2)").arg(d->range().location).arg(d->range().length);
    // A negative begin means the display has no span in the formula text, as with the delimiter
    // glyphs of a binomial. Otherwise start and length are printed: a span from 3 to 4 becomes
    // "@3+1".
    if (d->rangeBegin() >= 0)
        s += QStringLiteral("@%1+%2").arg(d->rangeBegin()).arg(d->rangeEnd() - d->rangeBegin());
    if (const MTMathListDisplay* l = asList(d)) {
        // Regular lists print no type. In the expected trees t1 is a subscript, t2 a superscript
        // and t3 the group around a delimited fraction.
        if (l->type() != kMTLinePositionRegular)
            s += QStringLiteral(" t%1").arg(l->type());
        if (l->index() != kMTNotFoundU)
            s += QStringLiteral(" i%1").arg(l->index());
        // Shows up on numerators, denominators, radicands, degrees and vector bodies, but not on
        // scripts or the root.
        if (!l->caretBeginAndEnd())
            s += QStringLiteral(" nocaret");
    }
    // Raw group ids come from a counter that goes on rising from one formula to the next, so they
    // depend on what was typeset earlier. Renumbering makes the string repeatable: a base and its
    // script that share a raw id of 57 both print g1.
    if (d->groupID() != 0) {
        if (!groups.contains(d->groupID()))
            groups.insert(d->groupID(), int(groups.size()) + 1);
        s += QStringLiteral(" g%1").arg(groups.value(d->groupID()));
    }
    if (d->subIndexType() != 0)
        s += QStringLiteral(" s%1").arg(d->subIndexType());
    // Lists are walked through subDisplayList, other displays through allChildren. The parent has
    // been printed by now, so group numbers are given out parent first, then children from left to
    // right.
    const QList<MTDisplay*> parts = asList(d) ? asList(d)->subDisplayList() : d->allChildren();
    if (!parts.isEmpty()) {
        QStringList inner;
        for (const MTDisplay* p : parts)
            inner << shape(p, groups);
        s += QStringLiteral("[") + inner.join(QStringLiteral(" ")) + QStringLiteral("]");
    }
    return s;
}

// Starts with an empty map, so group numbers begin at 1 for each tree.
QString shape(const MTDisplayPtr& root)
{
    QHash<quint64, int> groups;
    return shape(root.get(), groups);
}

// Text runs of a tree, in drawing order.
void collectRuns(const MTDisplay* d, QList<const MTCTLineDisplay*>& out)
{
    // The kind check is what makes the cast valid. A run is added before its children are visited,
    // and the children are chosen the same way as in shape.
    if (d->kind() == MTDisplayKind::CTLine)
        out << static_cast<const MTCTLineDisplay*>(d);
    const QList<MTDisplay*> parts = asList(d) ? asList(d)->subDisplayList() : d->allChildren();
    for (const MTDisplay* p : parts)
        collectRuns(p, out);
}

// The returned pointers are not owned: the root has to stay alive for as long as they are used.
QList<const MTCTLineDisplay*> runsOf(const MTDisplayPtr& root)
{
    QList<const MTCTLineDisplay*> out;
    collectRuns(root.get(), out);
    return out;
}

} // namespace

// Goes through the places where an empty list is given a placeholder: the root, a list with
// nothing but a style change, a script and a table cell. They differ in where the placeholder's
// empty span lies in the text.
TEST(Typesetter, EmptyListsGetPlaceholders)
{
    // The empty formula: one grey placeholder, its span empty and one in.
    const MTMathListDisplayPtr empty = typesetLatex(QString());
    ASSERT_EQ(empty->subDisplayList().size(), 1);
    const auto* holder = static_cast<const MTCTLineDisplay*>(sub(empty.get(), 0));
    // Checked before anything specific to a run is read, since the cast above doesn't verify the
    // kind.
    ASSERT_EQ(holder->kind(), MTDisplayKind::CTLine);
    ASSERT_EQ(holder->atoms().size(), 1);
    const MTMathAtomPtr atom = holder->atoms().first();
    EXPECT_EQ(atom->type(), kMTMathAtomPlaceholder);
    EXPECT_EQ(atom->source().range(), MTRange(empty->source()->range().location + 1, 0));
    EXPECT_EQ(holder->attributedString().attributesAt(0).foregroundColor, MTTypesetter::placeholderColor().toQColor());
    EXPECT_EQ(MTTypesetter::placeholderColor(), Color::grey(2.0 / 3.0));
    // The placeholder takes up width, yet the root's range stays empty because the formula has no
    // atoms of its own.
    EXPECT_EQ(empty->range(), MTRange(0, 0));
    EXPECT_GT(empty->width(), 0);
    EXPECT_FALSE(MathDebugRenderer::hasInk(MathDebugRenderer::render(empty))); // never drawn at the root

    // A style change alone also gets one, after it, set in that style.
    const MTMathListDisplayPtr styleOnly = typesetLatex(QStringLiteral("\\displaystyle"), 2);
    ASSERT_EQ(styleOnly->subDisplayList().size(), 1);
    EXPECT_TRUE(styleOnly->equalAtomType(kMTMathAtomPlaceholder));
    // The formula is set in style 2, whose font is smaller, so a scale of 1.0 shows that the
    // placeholder follows the \displaystyle before it and not the style passed in.
    EXPECT_EQ(sub(styleOnly.get(), 0)->fontScale(), 1.0);

    // An empty script: two characters into the script list's span.
    const MTMathListPtr list = typesetterParse(QStringLiteral("x_{}"));
    // Typeset from a list kept in a variable, not through typesetLatex, so that the list can be
    // inspected afterwards.
    const MTMathListDisplayPtr root = MTTypesetter::createLineForMathList(list, typesetterFont(), 1);
    const MTDisplay* script = sub(root.get(), 1);
    ASSERT_TRUE(asList(script));
    EXPECT_EQ(asList(script)->type(), kMTLinePositionSubscript);
    const auto* run = static_cast<const MTCTLineDisplay*>(sub(script, 0));
    EXPECT_EQ(run->atoms().first()->type(), kMTMathAtomPlaceholder);
    // In "x_{}" the script's span starts at the underscore, offset 1. Two further on is offset 3,
    // the point between the braces where typed text would go.
    EXPECT_EQ(run->atoms().first()->source().range(), MTRange(script->source()->range().location + 2, 0));
    // The view's list is untouched: the placeholder went into the copy.
    EXPECT_TRUE(list->atoms().first()->subScript()->atoms().isEmpty());

    // A table cell: at the cell span's own start.
    MTMathListPtr cell = MTMathList::init();
    // In "a&&b" offset 2 lies between the two ampersands, so this empty range stands for the empty
    // middle cell.
    cell->source().copyFrom(MTSource(QStringLiteral("a&&b"), MTRange(2, 0)));
    const MTMathListDisplayPtr column = MTTypesetter::createColumnForMathList(cell, typesetterFont(), 1, false);
    // Unlike createLineForMathList above, the column call puts the placeholder into the very list
    // it was given, which is why it can be read back from cell.
    EXPECT_EQ(cell->atoms().first()->source().range(), MTRange(2, 0));
    EXPECT_TRUE(column->equalAtomType(kMTMathAtomPlaceholder));
}

// Space between neighbouring atoms doesn't split a run. It is stored as a kern on the character
// before the gap, so "a+b" stays one run with kerns on "a" and "+".
TEST(Typesetter, RunsCarryInterAtomSpaceAsKerns)
{
    struct Case {
        QString latex;
        quint32 style;
        double kernMu; // after each of the first two characters
    };
    // Binary operators get 4 mu and relations 5 mu on both sides in styles 0 and 1, and nothing in
    // styles 2 and 3. These are codes 3 and 4 of the spacing table tested further down.
    const Case cases[] = {
        {QStringLiteral("a+b"), 0, 4}, {QStringLiteral("a+b"), 1, 4}, {QStringLiteral("a+b"), 2, 0},
        {QStringLiteral("a+b"), 3, 0}, {QStringLiteral("a=b"), 0, 5}, {QStringLiteral("a=b"), 1, 5},
        {QStringLiteral("a=b"), 2, 0}, {QStringLiteral("a=b"), 3, 0},
    };
    for (const Case& c : cases) {
        const MTMathListDisplayPtr root = typesetLatex(c.latex, c.style);
        ASSERT_EQ(root->subDisplayList().size(), 1) << c.latex.toStdString();
        const auto* run = static_cast<const MTCTLineDisplay*>(sub(root.get(), 0));
        EXPECT_EQ(run->attributedString().string(), c.latex);
        // The product is rounded to float first, to match the precision of the kern in the run.
        // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place of a double, far
        // less than float rounding can cause.
        const double expected = double(float(c.kernMu * mu(c.style)));
        EXPECT_DOUBLE_EQ(run->attributedString().attributesAt(0).kern, expected) << c.latex.toStdString() << c.style;
        EXPECT_DOUBLE_EQ(run->attributedString().attributesAt(1).kern, expected) << c.latex.toStdString() << c.style;
        // Nothing follows the last character, so it carries no space.
        EXPECT_EQ(run->attributedString().attributesAt(2).kern, 0);
        EXPECT_EQ(run->range(), MTRange(0, 3));
    }
}

// The space after an atom goes on every code unit of the character it ends
// with, however long the run: a surrogate pair (\partial) or a letter with a
// combining mark takes it whole.
TEST(Typesetter, KernsCoverWholeCharactersInLongRuns)
{
    // Each formula mixes characters of one code unit with characters of several: a pair for
    // \partial, and letters followed by one or two combining marks. Code that treated a code unit
    // as a character would put a kern on part of them.
    const QString cases[] = {
        QStringLiteral("\\partial+").repeated(300) + QStringLiteral("\\partial"),
        QStringLiteral("e\u0301+x\u0302\u0323=").repeated(200) + QStringLiteral("y"),
        QStringLiteral("a+\\partial+e\u0301+").repeated(150) + QStringLiteral("b"),
    };
    for (const QString& latex : cases) {
        SCOPED_TRACE(latex.left(30).toStdString());
        const MTMathListDisplayPtr root = typesetLatex(latex, 1);
        ASSERT_EQ(root->subDisplayList().size(), 1);
        const auto* run = static_cast<const MTCTLineDisplay*>(sub(root.get(), 0));
        const QString text = run->attributedString().string();
        // Grapheme boundaries keep a surrogate pair together and a letter together with its marks,
        // so start to end is one character as the reader sees it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype spaced = 0;
        for (qsizetype start = 0; start < text.size();) {
            const qsizetype end = finder.toNextBoundary();
            // toNextBoundary returns -1 when there is no further boundary. Stopping here keeps the
            // loop from running on without progress.
            ASSERT_GT(end, start);
            const double kern = run->attributedString().attributesAt(start).kern;
            spaced += kern > 0 ? 1 : 0;
            // Compares the remaining code units of the character with its first one.
            for (qsizetype i = start + 1; i < end; ++i)
                EXPECT_EQ(run->attributedString().attributesAt(i).kern, kern) << "unit " << i;
            start = end;
        }
        // Each operator and the character before it are spaced.
        EXPECT_GE(spaced, 600);
    }
}

// A radical has a row in the spacing table but no column, so it gets space towards what follows it
// and none towards what precedes it.
TEST(Typesetter, RadicalsSpaceLikeOrdinaryOnTheRightOnly)
{
    for (quint32 style : {1u, 2u}) {
        const MTMathListDisplayPtr after = typesetLatex(QStringLiteral("\\sqrt{x}y"), style);
        const MTDisplay* radical = sub(after.get(), 0);
        const MTDisplay* y = sub(after.get(), 1);
        ASSERT_EQ(radical->kind(), MTDisplayKind::Radical);
        // The Radical row has code 3 under Ordinary, which is 4 mu in styles 0 and 1 and nothing
        // in the script styles.
        const double space = style < 2 ? 4 * mu(style) : 0;
        // Positions are cast to float and then rounded up to a whole number, so the expectation
        // has to take the same two steps. A width and space of 13.2 together put y at 14.
        EXPECT_EQ(y->position().x(), std::ceil(float(radical->width() + space))) << style;

        const MTMathListDisplayPtr before = typesetLatex(QStringLiteral("x\\sqrt{y}"), style);
        EXPECT_EQ(sub(before.get(), 1)->position().x(), std::ceil(float(sub(before.get(), 0)->width()))) << style;
    }
}

TEST(Typesetter, SpaceAtomsSplitRuns)
{
    const MTMathListDisplayPtr thin = typesetLatex(QStringLiteral("a\\,b"));
    ASSERT_EQ(thin->subDisplayList().size(), 2);
    const MTDisplay* a = sub(thin.get(), 0);
    // An explicit space ends the run and moves the next one along, here by 3 mu, so it isn't part
    // of the width of "a".
    EXPECT_EQ(sub(thin.get(), 1)->position().x(), std::ceil(float(a->width() + 3 * mu(1))));

    const MTMathListDisplayPtr quad = typesetLatex(QStringLiteral("ab\\quad c"));
    ASSERT_EQ(quad->subDisplayList().size(), 2);
    EXPECT_EQ(static_cast<const MTCTLineDisplay*>(sub(quad.get(), 0))->attributedString().string(), QStringLiteral("ab"));
    EXPECT_EQ(static_cast<const MTCTLineDisplay*>(sub(quad.get(), 1))->attributedString().string(), QStringLiteral("c"));
    // The space is an atom with an index of its own: a is 0, b is 1, \quad is 2 and c is 3.
    EXPECT_EQ(sub(quad.get(), 1)->range(), MTRange(3, 1));
}

TEST(Typesetter, ItalicCorrectionMovesOnlyTheSuperscript)
{
    const MTFontPtr style = typesetterStyleFont(1);
    const double delta =
        style->mathTable()->getItalicCorrection(style->ctFont().glyphForComposedCharacterAt(QStringLiteral("f"), 0));
    // With a correction of zero the superscript and the subscript would line up, and the checks
    // below would prove nothing.
    ASSERT_GT(delta, 0);

    const MTMathListDisplayPtr sup = typesetLatex(QStringLiteral("f^2"));
    const MTDisplay* f = sub(sup.get(), 0);
    const MTDisplay* two = sub(sup.get(), 1);
    // The correction isn't part of the width of "f". It is added to the superscript's position
    // only, before rounding up.
    EXPECT_EQ(two->position().x(), std::ceil(float(f->width() + delta)));

    const MTMathListDisplayPtr both = typesetLatex(QStringLiteral("f_1^2"));
    const MTDisplay* base = sub(both.get(), 0);
    EXPECT_EQ(sub(both.get(), 1)->position().x(), std::ceil(float(base->width() + delta))); // superscript
    EXPECT_EQ(sub(both.get(), 2)->position().x(), std::ceil(float(base->width())));         // subscript
}

// The last argument of the five-argument call asks for the list to end with the space it would
// have before a closing delimiter. That depends on the last atom: a comma gives 3 mu, from code 2
// in the Punctuation row under Close, while a letter, a closing bracket and a fraction give none.
TEST(Typesetter, SpacedListEndsAsBeforeAClose)
{
    struct Case {
        QString latex;
        double endMu; // in display or text style
    };
    const Case cases[] = {
        {QStringLiteral("a,"), 3},
        {QStringLiteral("a"), 0},
        {QStringLiteral("(a)"), 0},
        {QStringLiteral("\\frac{a}{b}"), 0},
    };
    for (const Case& c : cases) {
        for (quint32 style : {1u, 2u}) {
            // The formula is parsed twice so that the two settings share no atoms and can't affect
            // each other.
            const MTMathListPtr finalized = typesetterParse(c.latex)->finalized();
            const MTMathListPtr copy = typesetterParse(c.latex)->finalized();
            const MTMathListDisplayPtr spaced =
                MTTypesetter::createLineForMathList(finalized, typesetterFont(), style, false, true);
            const MTMathListDisplayPtr plain =
                MTTypesetter::createLineForMathList(copy, typesetterFont(), style, false, false);
            const double extra = style < 2 ? c.endMu * mu(style) : 0;
            // The space is found in the width of the last display, so the two results are compared
            // there and not by position. In style 2 the space is dropped.
            EXPECT_NEAR(spaced->subDisplayList().last()->width(), plain->subDisplayList().last()->width() + extra, 1e-9)
                << c.latex.toStdString() << " style " << style;
        }
    }
}

TEST(Typesetter, ColourText)
{
    struct Case {
        std::optional<QString> text;
        std::optional<Color> colour;
    };
    // A leading "#" is required, and without it there is no colour. The digits count as one
    // hexadecimal number whose lowest 24 bits give red, green and blue. So "#FFF" is 0x000FFF,
    // with red 0, green 15 and blue 255, "#12345678" keeps 345678, and "#00ff00zz" ends at the
    // first character that isn't a digit. A "#" alone counts as zero, which is black.
    const Case cases[] = {
        {QStringLiteral("#FF0000"), Color::rgb(1, 0, 0)},
        {QStringLiteral("FF0000"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("#"), Color::rgb(0, 0, 0)},
        {QStringLiteral("#ff8000"), Color::rgb(1, 128 / 255.0, 0)},
        {QStringLiteral("#FF8000"), Color::rgb(1, 128 / 255.0, 0)},
        {QStringLiteral("#FFF"), Color::rgb(0, 15 / 255.0, 1)},
        {QStringLiteral("#12345678"), Color::rgb(0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0)},
        {QStringLiteral("#00ff00zz"), Color::rgb(0, 1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorFromHexString(c.text), c.colour) << c.text.value_or(QStringLiteral("(none)")).toStdString();
    // Counts characters, not code units: the middle one takes two units in a QString, so its size
    // is 4 but the length 3.
    EXPECT_EQ(unicodeLength(QString::fromUcs4(U"a\U0001D465b")), 3);
}

TEST(Typesetter, SpacingTableThroughEveryStyle)
{
    // Left rows: Ordinary, Large Operator, Binary, Relation, Open, Close,
    // Punctuation, Fraction, Radical; right columns the same without Radical.
    const MTMathAtomType rows[] = {kMTMathAtomOrdinary, kMTMathAtomLargeOperator, kMTMathAtomBinaryOperator,
                                   kMTMathAtomRelation, kMTMathAtomOpen,          kMTMathAtomClose,
                                   kMTMathAtomPunctuation, kMTMathAtomFraction,   kMTMathAtomRadical};
    // Code 0 is no space and code 1 is 3 mu in every style. Codes 2, 3 and 4 are 3, 4 and 5 mu in
    // styles 0 and 1 and nothing in 2 and 3. A code of -1 marks a pair that has no entry, such as
    // two binary operators in a row, and comes out as zero width. For example, Ordinary before
    // Relation is code 4, the 5 mu seen in "a=b".
    const int codes[9][8] = {
        {0, 1, 3, 4, 0, 0, 0, 2},   {1, 1, -1, 4, 0, 0, 0, 2}, {3, 3, -1, -1, 3, -1, -1, 3},
        {4, 4, -1, 0, 4, 0, 0, 4},  {0, 0, -1, 0, 0, 0, 0, 0}, {0, 1, 3, 4, 0, 0, 0, 2},
        {2, 2, -1, 2, 2, 2, 2, 2},  {2, 1, 3, 4, 2, 0, 2, 2},  {3, 2, 3, 4, 0, 0, 0, 2},
    };
    for (quint32 style : {0u, 1u, 2u, 3u}) {
        MTTypesetter ts(typesetterFont(), style, false, false);
        // Read from the typesetter's own style font, so the expected width scales with the style
        // being tested.
        const double unit = ts.styleTable()->muUnit();
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < 8; ++c) {
                const int code = codes[r][c];
                double muWidth = 0;
                if (code == 1)
                    muWidth = 3;
                else if (code >= 2 && style < 2)
                    muWidth = code + 1;
                // rows also serves for the columns, as its first eight entries are in column
                // order. For code -1 muWidth is still 0 here.
                EXPECT_DOUBLE_EQ(ts.getInterElementSpace(rows[r], rows[c]), muWidth * unit)
                    << "style " << style << " row " << r << " column " << c;
            }
        }
        // Placeholders and colours count as Ordinary; Inner as Fraction.
        EXPECT_EQ(ts.getInterElementSpace(kMTMathAtomPlaceholder, kMTMathAtomRelation),
                  ts.getInterElementSpace(kMTMathAtomOrdinary, kMTMathAtomRelation));
        EXPECT_EQ(ts.getInterElementSpace(kMTMathAtomColor, kMTMathAtomLargeOperator),
                  ts.getInterElementSpace(kMTMathAtomOrdinary, kMTMathAtomLargeOperator));
        EXPECT_EQ(ts.getInterElementSpace(kMTMathAtomInner, kMTMathAtomBinaryOperator),
                  ts.getInterElementSpace(kMTMathAtomFraction, kMTMathAtomBinaryOperator));
        // 7 is not one of the codes in the table, and an unknown code gives -1 instead of a width.
        EXPECT_EQ(ts.getSpacingInMu(7), -1);
    }
    // A vector behaves like a radical: looked up as the right neighbour it has no column, and as
    // the left neighbour it uses row 8, the Radical row.
    EXPECT_EQ(MTTypesetter::interElementSpaceIndexForType(kMTMathAtomVector, false), -1);
    EXPECT_EQ(MTTypesetter::interElementSpaceIndexForType(kMTMathAtomVector, true), 8);
}

TEST(Typesetter, SuperscriptPlacement)
{
    // The bare pointer stays valid because typesetterStyleFont keeps the font in its static map.
    const MTFontMathTable* t = typesetterStyleFont(1)->mathTable();
    // A letter base: no baseline drop.
    const MTMathListDisplayPtr plain = typesetLatex(QStringLiteral("x^2"));
    const MTDisplay* sup = sub(plain.get(), 1);
    // The script is raised by the font's shift, or by more if its bottom would otherwise come
    // below superscriptBottomMin. With a shift of 7, a descent of 1 and a minimum of 2, max(7, 3)
    // leaves it at 7; a descent of 6 would raise it to 8.
    EXPECT_EQ(sup->position().y(),
              std::ceil(float(std::max(t->superscriptShiftUp(), sup->descent() + t->superscriptBottomMin()))));

    // Cramped (as in a radicand): the cramped shift.
    const MTMathListPtr list = typesetterParse(QStringLiteral("x^2"))->finalized();
    // The fourth argument sets the list cramped. This form of the call is given a list that has
    // already been finalized.
    const MTMathListDisplayPtr cramped = MTTypesetter::createLineForMathList(list, typesetterFont(), 1, true);
    const MTDisplay* crampedSup = sub(cramped.get(), 1);
    EXPECT_EQ(crampedSup->position().y(),
              std::ceil(float(std::max(t->superscriptShiftUpCramped(), crampedSup->descent() + t->superscriptBottomMin()))));
    EXPECT_LT(crampedSup->position().y(), sup->position().y());

    // A fraction base: the drop comes from the script-size font.
    const MTMathListDisplayPtr onFraction = typesetLatex(QStringLiteral("\\frac{a}{b}^2"));
    const MTDisplay* fraction = sub(onFraction.get(), 0);
    const MTDisplay* fractionSup = sub(onFraction.get(), 1);
    // The formula is set in style 1 and its scripts in style 2, so the drop is read from the table
    // of the style 2 font.
    const double drop = typesetterStyleFont(2)->mathTable()->superscriptBaselineDropMax();
    // The lower bound alone is checked, since the shift and the minimum for the script's bottom
    // can raise it further.
    EXPECT_GE(fractionSup->position().y(), fraction->ascent() - drop);
}

TEST(Typesetter, SubscriptAndBothScripts)
{
    const MTFontMathTable* t = typesetterStyleFont(1)->mathTable();
    // A subscript alone: at least the shift down, its top at most subscriptTopMax.
    for (const QString& latex : {QStringLiteral("x_i"), QStringLiteral("x_{\\frac{a}{b}}")}) {
        const MTMathListDisplayPtr root = typesetLatex(latex);
        const MTDisplay* s = sub(root.get(), 1);
        // Positions are rounded up to whole numbers, so the script can end up by less than 1 above
        // the exact place. The slack of 1 covers that.
        EXPECT_LE(s->position().y(), -t->subscriptShiftDown() + 1) << latex.toStdString();
        EXPECT_LE(s->position().y() + s->ascent(), t->subscriptTopMax() + 1) << latex.toStdString();
    }
    // Both: superscript first, at least its shift up, and the gap between
    // them kept (both may then move up together).
    for (const QString& latex : {QStringLiteral("x_i^2"), QStringLiteral("x_{\\frac{a}{b}}^{\\frac{c}{d}}"),
                                QStringLiteral("x_{y}^{(}")}) {
        const MTMathListDisplayPtr root = typesetLatex(latex);
        const MTDisplay* up = sub(root.get(), 1);
        const MTDisplay* down = sub(root.get(), 2);
        ASSERT_EQ(asList(up)->type(), kMTLinePositionSuperscript);
        ASSERT_EQ(asList(down)->type(), kMTLinePositionSubscript);
        const double supBottom = up->position().y() - up->descent();
        const double subTop = down->position().y() + down->ascent();
        // Rounding the superscript up widens the gap, but rounding the subscript up narrows it by
        // less than 1, which is what the slack allows for.
        EXPECT_GE(supBottom - subTop, t->subSuperscriptGapMin() - 1) << latex.toStdString();
        // No slack is needed here, because rounding up can only raise the superscript.
        EXPECT_GE(up->position().y(), t->superscriptShiftUp()) << latex.toStdString();
    }
    const MTMathListDisplayPtr simple = typesetLatex(QStringLiteral("x_i^2"));
    // With small scripts the gap is wide enough already, so the subscript stays at its normal
    // shift. For the taller ones above this isn't checked, since the pair may have moved up.
    EXPECT_LE(sub(simple.get(), 2)->position().y(), -t->subscriptShiftDown() + 1);
}

TEST(Typesetter, ScriptGroupsAreUnique)
{
    // The counter is shared by all typesetters, so it is read just before the call, and the checks
    // below compare with this value instead of fixed ids.
    const quint64 before = MTTypesetter::lastScriptGroupID();
    const MTMathListDisplayPtr root = typesetLatex(QStringLiteral("x^2+y_1+z_a^b"));
    QList<quint64> ids;
    for (const MTDisplay* d : root->subDisplayList())
        if (d->groupID() != 0 && !ids.contains(d->groupID()))
            ids << d->groupID();
    ASSERT_EQ(ids.size(), 3);
    for (quint64 id : ids)
        EXPECT_GT(id, before);
    // There are three scripted atoms, and the two scripts of z share one id. The counter moves on
    // by exactly three.
    EXPECT_EQ(MTTypesetter::lastScriptGroupID(), before + 3);
    // Starting from the last child, one member of z's group, the view finds the base and both
    // scripts through the shared group id.
    const MTScriptDisplayPtr view = root->subDisplays().last()->getScriptDisplay();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->baseDisplay()->hasScript());
    EXPECT_TRUE(view->superScript());
    EXPECT_TRUE(view->subScript());
}

TEST(Typesetter, FractionsByStyle)
{
    struct Case {
        quint32 style;
        quint32 partStyle;
    };
    // The parts are set one style further down, until style 3, which stays as it is.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}};
    for (const Case& c : cases) {
        const MTFontMathTable* t = typesetterStyleFont(c.style)->mathTable();
        const MTMathListDisplayPtr root = typesetLatex(QStringLiteral("\\frac{a}{b}"), c.style);
        const auto* f = static_cast<const MTFractionDisplay*>(sub(root.get(), 0));
        ASSERT_EQ(f->kind(), MTDisplayKind::Fraction);
        // Style 0 has its own set of shifts and gaps in the font. The other styles share the
        // second set.
        const bool display = c.style == 0;
        const double shiftUp = display ? t->fractionNumeratorDisplayStyleShiftUp() : t->fractionNumeratorShiftUp();
        const double shiftDown =
            display ? t->fractionDenominatorDisplayStyleShiftDown() : t->fractionDenominatorShiftDown();
        const double gapUp = display ? t->fractionNumeratorDisplayStyleGapMin() : t->fractionNumeratorGapMin();
        const double gapDown = display ? t->fractionDenominatorDisplayStyleGapMin() : t->fractionDenominatorGapMin();
        const double thickness = t->fractionRuleThickness();
        const double axis = t->axisHeight();
        const MTMathListDisplay* num = f->numeratorDisplay();
        const MTMathListDisplay* den = f->denominatorDisplay();
        // The numerator's bottom must clear the top of the rule, which is half a thickness above
        // the axis, by the minimum gap. With a gap of 2, an axis at 5, a thickness of 1 and a
        // descent of 3, that needs 2 + 5 + 0.5 + 3 = 10.5, which wins over a shift of 8 but not
        // over one of 12.
        EXPECT_DOUBLE_EQ(f->numeratorUp(), std::max(shiftUp, gapUp + axis + thickness / 2 + num->descent()));
        // The same rule downwards. The axis is subtracted because the rule lies above the baseline
        // from which the denominator is lowered: a gap of 2, an axis at 5, a thickness of 1 and an
        // ascent of 7 need 2 - 5 + 0.5 + 7 = 4.5.
        EXPECT_DOUBLE_EQ(f->denominatorDown(), std::max(shiftDown, gapDown - axis + thickness / 2 + den->ascent()));
        EXPECT_EQ(f->lineThickness(), thickness);
        EXPECT_EQ(f->linePosition(), axis);
        // The font scale of a part is its style's size divided by the size of the base font.
        const double partScale = MTTypesetter::getStyleSize(c.partStyle, typesetterFont()) / typesetterFont()->fontSize();
        EXPECT_DOUBLE_EQ(sub(num, 0)->fontScale(), partScale) << c.style;
        EXPECT_DOUBLE_EQ(sub(den, 0)->fontScale(), partScale) << c.style;
    }

    // The numerator is never cramped, the denominator always: their scripts
    // sit as in "x^2" set plain and cramped in the parts' style.
    const MTMathListDisplayPtr scripts = typesetLatex(QStringLiteral("\\frac{x^2}{x^2}"), 0);
    const auto* f = static_cast<const MTFractionDisplay*>(sub(scripts.get(), 0));
    // Style 1, because the parts of a fraction in style 0 are set in style 1.
    const MTMathListDisplayPtr plain = typesetLatex(QStringLiteral("x^2"), 1);
    const MTMathListDisplayPtr cramped =
        MTTypesetter::createLineForMathList(typesetterParse(QStringLiteral("x^2"))->finalized(), typesetterFont(), 1, true);
    EXPECT_EQ(sub(f->numeratorDisplay(), 1)->position().y(), sub(plain.get(), 1)->position().y());
    EXPECT_EQ(sub(f->denominatorDisplay(), 1)->position().y(), sub(cramped.get(), 1)->position().y());
    // Makes sure that the two reference positions differ. If they were equal, the checks above
    // couldn't tell a cramped part from a plain one.
    EXPECT_LT(sub(cramped.get(), 1)->position().y(), sub(plain.get(), 1)->position().y());
}

TEST(Typesetter, BinomialsStackAndTakeDelimiters)
{
    const MTFontMathTable* t = typesetterStyleFont(1)->mathTable();
    const MTMathListDisplayPtr root = typesetLatex(QStringLiteral("\\binom{n}{k}"), 1);
    // With delimiters the fraction is wrapped in a group list: left glyph at 0, fraction at 1,
    // right glyph at 2.
    const MTDisplay* group = sub(root.get(), 0);
    ASSERT_TRUE(asList(group));
    EXPECT_EQ(asList(group)->type(), kMTLinePositionGroup);
    const auto* f = static_cast<const MTFractionDisplay*>(sub(group, 1));
    ASSERT_EQ(f->kind(), MTDisplayKind::Fraction);
    EXPECT_EQ(f->lineThickness(), 0);
    // The numerator's bottom minus the denominator's top, both measured from the baseline. With
    // the numerator up 8 and a descent of 1, and the denominator down 5 with an ascent of 6, that
    // is 7 - 1 = 6.
    const double clearance = (f->numeratorUp() - f->numeratorDisplay()->descent()) -
                             (f->denominatorDisplay()->ascent() - f->denominatorDown());
    EXPECT_GE(clearance, t->stackGapMin() - 1e-9);
    // Both parts move apart by the same amount.
    EXPECT_NEAR(f->numeratorUp() - t->stackTopShiftUp(), f->denominatorDown() - t->stackBottomShiftDown(), 1e-9);

    // Delimiters are made for the delimiter size and centred on the axis.
    for (int i : {0, 2}) {
        const MTDisplay* glyph = sub(group, i);
        EXPECT_GE(glyph->ascent() + glyph->descent(), t->fractionDelimiterSize()) << i;
        // Half of ascent minus descent is the height of the glyph's middle above the baseline: 15
        // and 5 give a middle at 5.
        EXPECT_NEAR((glyph->ascent() - glyph->descent()) / 2, t->axisHeight(), 1e-9) << i;
    }

    // Only a right delimiter: ranges (0, 1) and (1, 1).
    auto fraction = MTMathAtomFactory::fractionWithNumeratorStr(QStringLiteral("a"), QStringLiteral("b"));
    fraction->setRightDelimiter(QStringLiteral(")"));
    const MTMathListPtr only = MTMathList::mathListWithAtoms({MTMathAtomPtr(fraction)});
    const MTMathListDisplayPtr rightOnly = MTTypesetter::createLineForMathList(only, typesetterFont(), 1);
    const MTDisplay* g = sub(rightOnly.get(), 0);
    ASSERT_EQ(asList(g)->subDisplayList().size(), 2);
    // Ranges inside the group count the displays that are there. Without a left delimiter the
    // fraction moves to 0, the right one to 1, and the group spans two, not the three of a full
    // binomial.
    EXPECT_EQ(sub(g, 0)->range(), MTRange(0, 1));
    EXPECT_EQ(sub(g, 1)->range(), MTRange(1, 1));
    EXPECT_EQ(sub(g, 1)->subIndexType(), kMTSubIndexTypeRightDimiter);
    EXPECT_EQ(g->range(), MTRange(0, 2));
}

TEST(Typesetter, RadicalSignAndClearance)
{
    for (quint32 style : {0u, 1u}) {
        const MTFontPtr sf = typesetterStyleFont(style);
        const MTFontMathTable* t = sf->mathTable();
        const MTMathListDisplayPtr root = typesetLatex(QStringLiteral("\\sqrt{x}"), style);
        const auto* r = static_cast<const MTRadicalDisplay*>(sub(root.get(), 0));
        ASSERT_EQ(r->kind(), MTDisplayKind::Radical);
        const MTMathListDisplay* body = r->radicandDisplay();
        const double gap = style == 0 ? t->radicalDisplayStyleVerticalGap() : t->radicalVerticalGap();
        const double thickness = t->radicalRuleThickness();
        // The height the sign has to cover: the whole body, the gap above it and the rule.
        const double needed = body->ascent() + body->descent() + gap + thickness;

        // The first vertical variant tall enough.
        const auto* sign = static_cast<const MTGlyphDisplay*>(r->radicalGlyphDisplay());
        ASSERT_EQ(sign->kind(), MTDisplayKind::Glyph);
        // U+221A is the square root character. Its glyph is the one whose taller variants are
        // looked through below.
        const quint16 base = sf->ctFont().glyphForComposedCharacterAt(QString(QChar(0x221A)), 0);
        quint16 expected = 0;
        // expected is set before the test, so if no variant is tall enough it ends as the last one
        // in the list.
        for (quint16 v : t->getVerticalVariantsForGlyph(base)) {
            expected = v;
            const GlyphBounds b = sf->ctFont().bounds(v);
            // Height counts from the baseline outwards, and neither side can be negative. A glyph
            // from -3 to 12 has height 15, while one from 2 to 12 counts as 12, not 10.
            if (std::max(b.top(), 0.0) + std::max(-b.bottom(), 0.0) >= needed)
                break;
        }
        EXPECT_EQ(sign->glyph(), expected);
        // The sign stands for no atom in the list, so its location is the not-found value and its
        // length 0.
        EXPECT_EQ(sign->range(), MTRange(kMTNotFoundU, 0));

        // A taller sign shares its extra height above and below the body.
        const double signHeight = sign->ascent() + sign->descent();
        // If 20 is needed and the chosen sign is 24 high, extra is 4: the rule goes up by 2 and
        // the other 2 are left below the body. A sign that is too short gives 0, not a negative
        // share.
        const double extra = std::max(0.0, signHeight - needed);
        const double rule = body->ascent() + gap + extra / 2 + thickness;
        EXPECT_NEAR(r->ascent(), rule + t->radicalExtraAscender(), 1e-9);
        EXPECT_NEAR(r->topKern(), t->radicalExtraAscender(), 1e-9);
        EXPECT_NEAR(sign->ascent(), rule, 1e-9); // the sign's top meets the rule
        // The sign hangs down by whatever part of its height isn't above the baseline, unless the
        // body itself reaches lower.
        EXPECT_NEAR(r->descent(), std::max(signHeight - rule, body->descent()), 1e-9);
        // The display is 2 units wider than the sign and the body together. A vector has the same
        // margin.
        EXPECT_NEAR(r->width(), sign->width() + body->width() + 2, 1e-9);
    }
}

TEST(Typesetter, VectorIsAsHighAsARadical)
{
    const MTMathListDisplayPtr vectorRoot = typesetLatex(QStringLiteral("\\overrightarrow{AB}"));
    const MTMathListDisplayPtr radicalRoot = typesetLatex(QStringLiteral("\\sqrt{AB}"));
    const auto* v = static_cast<const MTVectorDisplay*>(sub(vectorRoot.get(), 0));
    const auto* r = static_cast<const MTRadicalDisplay*>(sub(radicalRoot.get(), 0));
    ASSERT_EQ(v->kind(), MTDisplayKind::Vector);
    const MTMathListDisplay* body = v->radicandDisplay();
    const MTFontMathTable* t = typesetterStyleFont(1)->mathTable();
    // The radical's formula without the share of a taller sign, since a vector has no sign to fit.
    const double rule = body->ascent() + t->radicalVerticalGap() + t->radicalRuleThickness();
    EXPECT_NEAR(v->ascent(), rule + t->radicalExtraAscender(), 1e-9);
    // The radical may be higher by half the extra height of its sign, so this is an upper limit
    // and not an equality.
    EXPECT_LE(v->ascent(), r->ascent() + 1e-9);
    EXPECT_EQ(v->width(), body->width() + 2);
    EXPECT_EQ(v->descent(), body->descent());
    EXPECT_EQ(body->position().x(), 0);
    EXPECT_TRUE(v->getAllChild().size() == 1);
}

TEST(Typesetter, RangesSpansAndIndexes)
{
    struct Case {
        QString latex;
        QString tree;
    };
    // Spans refer to the formula with its braces written out: "x^2" is measured as "x^{2}", 5
    // characters, so the script covers "^{2}" from 1 to 5 and its run the "2" at 3. For x_i^2 the
    // superscript is listed first although its text comes later, at 5. In \frac{a}{b} the first
    // argument with its braces starts after the five characters of \frac, and its run one further
    // on.
    const Case cases[] = {
        {QStringLiteral("x^2"), QStringLiteral("L(0,1)@0+5[Run(0,1)@0+1 g1 L(0,1)@1+4 t2 i0 g1[Run(0,1)@3+1]]")},
        {QStringLiteral("x_i^2"),
         QStringLiteral("L(0,1)@0+9[Run(0,1)@0+1 g1 L(0,1)@5+4 t2 i0 g1[Run(0,1)@7+1] L(0,1)@1+4 t1 i0 g1[Run(0,1)@3+1]]")},
        {QStringLiteral("\\frac{a}{b}"),
         QStringLiteral("L(0,1)@0+11[Frac(0,1)@0+11[L(0,1)@5+3 nocaret[Run(0,1)@6+1] L(0,1)@8+3 nocaret[Run(0,1)@9+1]]]")},
        {QStringLiteral("\\binom{n}{k}"),
         QStringLiteral("L(0,1)@0+12[L(0,3)@0+12 t3 i0[Glyph(0,1) s3 Frac(1,1)@0+12[L(0,1)@6+3 nocaret[Run(0,1)@7+1] "
                        "L(0,1)@9+3 nocaret[Run(0,1)@10+1]] Glyph(2,1) s4]]")},
        {QStringLiteral("\\sqrt[3]{x}"),
         QStringLiteral("L(0,1)@0+11[Rad(0,1)@0+11[L(0,1)@5+3 nocaret[Run(0,1)@6+1] L(0,1)@8+3 nocaret[Run(0,1)@9+1]]]")},
        {QStringLiteral("\\overrightarrow{AB}"),
         QStringLiteral("L(0,1)@0+19[Vec(0,1)@0+19[L(0,2)@15+4 nocaret[Run(0,2)@16+2]]]")},
        {QString(), QStringLiteral("L(0,0)@0+0[Run(0,0)@1+0]")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(typesetLatex(c.latex)), c.tree) << c.latex.toStdString();

    // Runs take their span ends from their atoms.
    const MTMathListDisplayPtr fraction = typesetLatex(QStringLiteral("\\frac{a}{b}"));
    // The numerator's run comes before the denominator's. The pointers depend on fraction, which
    // stays in scope.
    const QList<const MTCTLineDisplay*> runs = runsOf(fraction);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0]->rangeBegin(), 6);
    EXPECT_EQ(runs[0]->rangeEnd(), 7);
    EXPECT_EQ(runs[1]->rangeBegin(), 9);

    // getAllChild orders by the end of the text: subscript before superscript.
    const MTMathListDisplayPtr both = typesetLatex(QStringLiteral("x_1^2"));
    const QList<MTDisplayPtr> children = both->getAllChild();
    ASSERT_EQ(children.size(), 3);
    // The text is measured as "x_{1}^{2}": the subscript ends at 5 and the superscript at 9.
    // subDisplayList has these two the other way round.
    EXPECT_EQ(children[1]->getMathListType(), int(kMTLinePositionSubscript));
    EXPECT_EQ(children[2]->getMathListType(), int(kMTLinePositionSuperscript));
}

TEST(GlyphAssembly, TallDelimitersAreBuiltFromParts)
{
    for (const QString& name : {QStringLiteral("latinmodern-math"), QStringLiteral("texgyretermes-math")}) {
        const MTFontPtr font = MTFont::initFontWithName(name, 20);
        MTTypesetter ts(font, 1, false, false);
        const double height = 300;
        MTDisplay* built = ts.findGlyphForBoundary(QStringLiteral("("), height, std::nullopt);
        // Checked before the cast below is used, as the same call returns a plain glyph when one
        // variant is tall enough.
        ASSERT_EQ(built->kind(), MTDisplayKind::GlyphConstruction) << name.toStdString();
        const auto* c = static_cast<const MTGlyphConstructionDisplay*>(built);
        EXPECT_GE(c->ascent() + c->descent(), height - 1e-3);
        EXPECT_GT(c->numGlyphs(), 3);
        // However tall the assembly is, its middle must lie on the axis, as with the single glyphs
        // around a binomial.
        EXPECT_NEAR((c->ascent() - c->descent()) / 2, ts.styleTable()->axisHeight(), 1e-9);
        // Lowest part first, offsets rising.
        for (qsizetype i = 1; i < c->numGlyphs(); ++i)
            EXPECT_GT(c->positions()[size_t(i)].y(), c->positions()[size_t(i - 1)].y());

        // A small delimiter is a single variant.
        MTDisplay* small = ts.findGlyphForBoundary(QStringLiteral("("), 10, std::nullopt);
        EXPECT_EQ(small->kind(), MTDisplayKind::Glyph);
    }
}

TEST(GlyphAssembly, StretchesEvenlyToTheHeight)
{
    MTTypesetter ts(typesetterFont(), 1, false, false);
    const double overlap = ts.styleTable()->minConnectorOverlap();
    // Builds a part from an advance and the connector lengths at its two ends. Connectors are the
    // stretches on which neighbouring parts may overlap.
    auto part = [](quint16 glyph, double advance, double start, double end, bool extender) {
        MTGlyphPart p;
        p.setGlyph(glyph);
        p.setFullAdvance(advance);
        p.setStartConnectorLength(start);
        p.setEndConnectorLength(end);
        p.setIsExtender(extender);
        return p;
    };
    // Three parts of 10 with connectors of 4 at both joints. At full overlap they reach 30 - 2 x 4
    // = 22, and at the smallest overlap the font allows 30 - 2 x overlap, which is the value of
    // greatest below.
    const QList<MTGlyphPart> parts{part(1, 10, 0, 4, false), part(2, 10, 4, 4, true), part(3, 10, 4, 0, false)};
    // One extender: least 22, greatest 22 + 2 x (4 - overlap).
    const double least = 22;
    const double greatest = least + 2 * (4 - overlap);
    // Halfway between the limits, so one extender is enough but neither limit is the answer.
    const double target = (least + greatest) / 2;
    QList<quint16> glyphs;
    QList<double> offsets;
    double reached = 0;
    ts.constructGlyphWithParts(parts, target, &glyphs, &offsets, &reached);
    EXPECT_EQ(glyphs, (QList<quint16>{1, 2, 3}));
    ASSERT_EQ(offsets.size(), 3);
    EXPECT_NEAR(reached, target, 1e-5);
    // The height missing from 22 is spread over the two joints. The second part starts at 10 - 4 =
    // 6 plus one step, the third at 12 plus two.
    const double step = (target - least) / 2;
    EXPECT_NEAR(offsets[1], 6 + step, 1e-5);
    EXPECT_NEAR(offsets[2], 12 + 2 * step, 1e-5);

    // Reached without stretching.
    ts.constructGlyphWithParts(parts, 15, &glyphs, &offsets, &reached);
    // The extender is left out when the fixed parts are tall enough without it: 10 + 10 - 4 = 16
    // covers 15. The same output lists are passed again, so the call must replace their contents,
    // not add to them.
    EXPECT_EQ(glyphs, (QList<quint16>{1, 3}));
    EXPECT_EQ(reached, 16);

    // Taller: more extenders.
    ts.constructGlyphWithParts(parts, 60, &glyphs, &offsets, &reached);
    // With one extender the parts can't exceed 30, so a height of 60 forces it to be repeated.
    EXPECT_GE(reached, 60 - 1e-5);
    EXPECT_GT(glyphs.size(), 3);
}

// None of these part lists can reach 500. The calls must still return, reporting the height they
// did get, so looking for more height has to end.
TEST(GlyphAssembly, PartsThatCannotGrowEnd)
{
    MTTypesetter ts(typesetterFont(), 1, false, false);
    const double overlap = ts.styleTable()->minConnectorOverlap();
    auto part = [](quint16 glyph, double advance, double start, double end, bool extender) {
        MTGlyphPart p;
        p.setGlyph(glyph);
        p.setFullAdvance(advance);
        p.setStartConnectorLength(start);
        p.setEndConnectorLength(end);
        p.setIsExtender(extender);
        return p;
    };
    QList<quint16> glyphs;
    QList<double> offsets;
    double reached = 0;
    // No extender: the tallest it gets, fully stretched, below the height.
    const QList<MTGlyphPart> fixed{part(1, 10, 0, 4, false), part(2, 10, 4, 0, false)};
    ts.constructGlyphWithParts(fixed, 500, &glyphs, &offsets, &reached);
    EXPECT_EQ(glyphs, (QList<quint16>{1, 2}));
    // Two parts of 10 and one joint at the smallest overlap.
    EXPECT_NEAR(reached, 20 - overlap, 1e-5);

    // An extender that adds no height at all.
    const QList<MTGlyphPart> flat{part(1, 10, 0, overlap, false), part(2, overlap, overlap, overlap, true),
                                  part(3, 10, overlap, 0, false)};
    // The extender is exactly as long as the smallest overlap, so every copy adds overlap -
    // overlap = 0. Adding copies until the height is reached would never finish.
    ts.constructGlyphWithParts(flat, 500, &glyphs, &offsets, &reached);
    EXPECT_FALSE(glyphs.isEmpty());
    EXPECT_LT(reached, 500);

    // Only extenders that add nothing.
    const QList<MTGlyphPart> onlyFlat{part(4, overlap, overlap, overlap, true)};
    ts.constructGlyphWithParts(onlyFlat, 500, &glyphs, &offsets, &reached);
    EXPECT_LT(reached, 500);
    // Without parts the glyph list must come back empty, whatever the calls before left in it.
    ts.constructGlyphWithParts({}, 500, &glyphs, &offsets, &reached);
    EXPECT_TRUE(glyphs.isEmpty());
}

TEST(Placeholders, WalkInLatexOrder)
{
    const MTMathListDisplayPtr root = typesetLatex(QStringLiteral("x^{}+\\frac{}{\\sqrt{}}"));
    QList<MTDisplay*> found;
    root->getPlaceholder(found);
    // The denominator isn't among them: it holds the radical, so it isn't empty itself. Its
    // radicand is.
    ASSERT_EQ(found.size(), 3);
    // The superscript list, the numerator list, then the radicand list.
    EXPECT_EQ(found[0]->getMathListType(), int(kMTLinePositionSuperscript));
    EXPECT_EQ(found[1]->parentDisplay()->kind(), MTDisplayKind::Fraction);
    EXPECT_EQ(found[2]->parentDisplay()->kind(), MTDisplayKind::Radical);
    EXPECT_LT(found[0]->rangeBegin(), found[1]->rangeBegin());
    EXPECT_LT(found[1]->rangeBegin(), found[2]->rangeBegin());

    // Hiding sets bHolderSelected on the displays that getPlaceholder found, and showing clears
    // it. The root holds real atoms, so it isn't marked.
    root->hidePlaceholder();
    for (MTDisplay* d : found)
        EXPECT_TRUE(d->bHolderSelected());
    EXPECT_FALSE(root->bHolderSelected());
    root->showPlaceholder();
    for (MTDisplay* d : found)
        EXPECT_FALSE(d->bHolderSelected());

    // The empty formula's placeholder is the root's child and is never drawn.
    const MTMathListDisplayPtr empty = typesetLatex(QString());
    QList<MTDisplay*> lone;
    empty->getPlaceholder(lone);
    ASSERT_EQ(lone.size(), 1);
    // For the empty formula the entry is the run itself, unlike the list displays collected above.
    EXPECT_EQ(lone.first()->kind(), MTDisplayKind::CTLine);
    empty->showPlaceholder();
    EXPECT_FALSE(MathDebugRenderer::hasInk(MathDebugRenderer::render(empty)));
    // A numerator's placeholder is drawn.
    EXPECT_TRUE(MathDebugRenderer::hasInk(MathDebugRenderer::render(typesetLatex(QStringLiteral("\\frac{}{1}")))));
}

namespace {

// Structure tokens of well-formed and half-formed formulas.
const QStringList kTypesetTokens = {
    QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("+"), QStringLiteral("-"),
    QStringLiteral("="), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("{"),
    QStringLiteral("}"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("&"),
    QStringLiteral("\\\\"), QStringLiteral("^"), QStringLiteral("_"), QStringLiteral("^"),
    QStringLiteral("_"), QStringLiteral(" "), QStringLiteral("\u4E2D"),
    QString::fromUcs4(U"\U0001D715"), QStringLiteral("\\frac"), QStringLiteral("\\sqrt"),
    QStringLiteral("\\sqrt["), QStringLiteral("]"), QStringLiteral("\\overrightarrow"),
    QStringLiteral("\\left("), QStringLiteral("\\right)"), QStringLiteral("\\left."),
    QStringLiteral("\\right."), QStringLiteral("\\over"), QStringLiteral("\\choose"),
    QStringLiteral("\\binom"), QStringLiteral("\\begin{matrix}"), QStringLiteral("\\end{matrix}"),
    QStringLiteral("\\begin{cases}"), QStringLiteral("\\end{cases}"), QStringLiteral("\\limits"),
    QStringLiteral("\\nolimits"), QStringLiteral("\\sum"), QStringLiteral("\\int"),
    QStringLiteral("\\lim"), QStringLiteral("\\hat"), QStringLiteral("\\overline"),
    QStringLiteral("\\underline"), QStringLiteral("\\,"), QStringLiteral("\\quad"),
    QStringLiteral("\\displaystyle"), QStringLiteral("\\scriptstyle"), QStringLiteral("\\{"),
    QStringLiteral("\\|")};

} // namespace

// The typesetter sets a finalized copy: placeholders and type changes never
// reach the caller's atoms or any of its nested lists.
TEST(Typesetter, CallersListAndItsNestedListsStayAsTheyWere)
{
    // Covers empty lists in scripts, fractions, radicals, delimiters, accents, large operators,
    // table cells and vectors, along with minus signs whose atom type may depend on their
    // neighbours.
    const char* formulas[] = {"x^{}",           "a_{}^{}",       "\\frac{}{}",       "\\sqrt[]{}",
                              "\\left( \\right)", "\\overline{}", "\\hat{}",           "\\sum_{}^{}",
                              "\\begin{matrix} & \\\\ & \\end{matrix}", "1-\\overrightarrow{}", "-x^{-}"};
    for (const char* latex : formulas) {
        const MTMathListPtr list = typesetterParse(QString::fromUtf8(latex));
        ASSERT_TRUE(list) << latex;
        QStringList before;
        // The dump is taken before any typesetting. The list is then set in all four styles
        // without being parsed again, so a change made by one of them would show in the second
        // dump.
        list->appendDumpData(QString(), before);
        for (quint32 style = 0; style < 4; ++style)
            ASSERT_TRUE(MTTypesetter::createLineForMathList(list, typesetterFont(), style)) << latex;
        QStringList after;
        list->appendDumpData(QString(), after);
        EXPECT_EQ(after, before) << latex;
    }
}

// A font changed after a formula was set in it sets the next formula anew.
TEST(Typesetter, FontChangesAfterUseReachTheNextTree)
{
    const MTFontPtr font = MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 20);
    // Read before the font is changed, so that the later checks have a fixed value to compare
    // with.
    const double scriptScale = font->mathTable()->scriptScaleDown();
    const MTMathListDisplayPtr before = typesetLatex(QStringLiteral("x^2"), 1, font);
    const MTDisplay* beforeBase = sub(before.get(), 0);
    const MTDisplay* beforeScript = sub(sub(before.get(), 1), 0);
    ASSERT_TRUE(beforeBase && beforeScript);
    EXPECT_DOUBLE_EQ(beforeBase->fontScale(), 1.0);
    EXPECT_DOUBLE_EQ(beforeScript->fontScale(), scriptScale);

    // The same font object is changed after it has been used. Style fonts remembered from the
    // first formula must not be used for the next one.
    font->setFontScale(2);
    const MTMathListDisplayPtr scaled = typesetLatex(QStringLiteral("x^2"), 1, font);
    EXPECT_DOUBLE_EQ(sub(scaled.get(), 0)->fontScale(), 2.0);
    // The script's scale is the product of the font's scale and the script reduction.
    EXPECT_DOUBLE_EQ(sub(sub(scaled.get(), 1), 0)->fontScale(), 2 * scriptScale);
    EXPECT_DOUBLE_EQ(beforeScript->fontScale(), scriptScale); // the earlier tree keeps its fonts

    font->setCtFont(GlyphFont(font->defaultCGFont(), 40));
    const MTMathListDisplayPtr larger = typesetLatex(QStringLiteral("x^2"), 1, font);
    // Compared with the first tree, set at size 20, and not with the scaled one. The tolerance is
    // there because positions are rounded up to whole numbers, so widths don't double exactly.
    EXPECT_NEAR(larger->width(), 2 * before->width(), 2.0);
}

TEST(TypesetterFuzz, ParsedFormulasTypesetAndDrawInEveryFontAndStyle)
{
    // An unset or non-numeric variable reads as 0, and zero or less falls back to the default
    // count.
    int runs = qEnvironmentVariableIntValue("PLEXORA_MATH_FUZZ_COUNT");
    if (runs <= 0)
        runs = 3000;
    const MTFontPtr fonts[] = {MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 20),
                               MTFont::initFontWithName(QStringLiteral("texgyretermes-math"), 20)};
    QImage canvas(96, 64, QImage::Format_ARGB32_Premultiplied);
    mathtest::LatexGenerator gen(12122026, kTypesetTokens, 30);
    int typeset = 0;
    for (int i = 0; i < runs; ++i) {
        const QString latex = gen.next();
        // Both parsing and typesetting are inside the try block, so a MathException from either
        // fails the test and names the formula that caused it.
        try {
            qint64 location = 0;
            MTParseError error;
            const MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
            MTMathListBuilder::buildingStringClear();
            // Many token sequences don't form a formula. They are skipped here, and the count at
            // the end makes sure that enough others were typeset.
            if (!list)
                continue;
            // Taken once, before the list is set in two fonts and four styles, so the comparison
            // below covers all eight settings together.
            const QString before = MTMathListBuilder::mathListToString(list);
            for (const MTFontPtr& font : fonts) {
                for (quint32 style = 0; style < 4; ++style) {
                    const MTMathListDisplayPtr root = MTTypesetter::createLineForMathList(list, font, style);
                    ASSERT_TRUE(root) << latex.toStdString();
                    ASSERT_TRUE(std::isfinite(root->width()) && std::isfinite(root->ascent())) << latex.toStdString();
                    root->setTextColor(Color::grey(0));
                    // Runs both placeholder walks over trees of arbitrary shape, and leaves the
                    // placeholders shown for drawing.
                    root->hidePlaceholder();
                    root->showPlaceholder();
                    canvas.fill(Qt::white);
                    QPainter painter(&canvas);
                    painter.translate(2, 40);
                    // QPainter's y axis points down while display positions grow upwards, so y is
                    // flipped about a baseline at 40.
                    painter.scale(1, -1);
                    root->draw(painter);
                    painter.end();
                    ++typeset;
                }
            }
            // The caller's list is never changed by typesetting.
            ASSERT_EQ(MTMathListBuilder::mathListToString(list), before) << latex.toStdString();
        } catch (const MathException& e) {
            FAIL() << latex.toStdString() << ": " << e.what();
        }
    }
    // Keeps the test from passing without doing anything. A formula that parses counts eight
    // times, so with 3000 runs the limit of 300 is passed by 38 parsed formulas, which count 304.
    EXPECT_GT(typeset, runs / 10);
}
