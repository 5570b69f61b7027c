// The display tree on hand-made trees: positions, sizes, frames, tree
// queries, rectangle selection, colours, text runs, structure displays and
// tables.
#include "math/MTDisplay.h"
#include "math/MTDisplays.h"
#include "math/MTFont.h"
#include "math/MTFontManager.h"
#include "math/MathDebugRenderer.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// The text that the spans of these tests point into. It has 36 characters, enough for the longest
// span used, (0,30); the checks compare positions in it and not its letters.
const QString kText = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");

// Returned as an optional so that it fits the displays' source parameter, where std::nullopt
// stands for a display without a span.
std::optional<MTSource> span(quint64 location, quint64 length)
{
    return MTSource(kText, MTRange(location, length));
}

// A plain box of fixed size.
MTDisplayPtr box(const MTDisplayArenaPtr& arena, double width, double ascent = 10, double descent = 2,
                 QPointF position = {}, std::optional<MTSource> source = std::nullopt)
{
    // The position goes through setPosition, which rounds up to whole numbers, so a fractional
    // place given here is moved. The box paints nothing, which lets the drawing tests use it to
    // fix sizes without adding ink.
    MTDisplayPtr d = arena->make<MTDisplay>();
    d->setWidth(width);
    d->setAscent(ascent);
    d->setDescent(descent);
    d->setPosition(position);
    d->setSource(source);
    return d;
}

// Making the list also links the children to it as their parent and takes its size from their
// positions, so callers place the children first.
MTMathListDisplayPtr list(const MTDisplayArenaPtr& arena, const QList<MTDisplayPtr>& children,
                          std::optional<MTSource> source = std::nullopt, MTRange range = {})
{
    return arena->make<MTMathListDisplay>(children, range, source);
}

MTFontPtr font20()
{
    return MTFontManager::fontManager()->defaultFont();
}

MTMathAtomPtr atom(const QString& nucleus, quint64 spanStart, MTMathAtomType type = kMTMathAtomOrdinary)
{
    MTMathAtomPtr a = MTMathAtom::atomWithType(type, nucleus);
    // The span's length counts UTF-16 units of the nucleus: a character outside the basic plane
    // takes two, and an atom after it has to start two further on.
    a->source().copyFrom(MTSource(kText, MTRange(spanStart, quint64(nucleus.size()))));
    return a;
}

// A text run of the given atoms in the default font.
MTCTLineDisplayPtr run(const MTDisplayArenaPtr& arena, const QList<MTMathAtomPtr>& atoms, QPointF position = {})
{
    AttributedString text;
    TextAttributes attributes;
    attributes.font = font20()->ctFont();
    for (const MTMathAtomPtr& a : atoms) {
        TextAttributes own = attributes;
        // Placeholders get a grey of their own, which the colour test uses to see that a colour
        // pushed down from the root leaves them alone.
        if (a->type() == kMTMathAtomPlaceholder)
            own.foregroundColor = QColor(170, 170, 170);
        text.append(a->nucleus(), own);
    }
    // The range counts atoms, not characters. The run itself gets no source; its span information
    // sits in the atoms passed along with it.
    return arena->make<MTCTLineDisplay>(text, position, MTRange(0, quint64(atoms.size())), font20(), atoms,
                                        std::nullopt);
}

// Bare pointers let the tests compare identity and order in one EXPECT_EQ. They own nothing, so a
// handle to some display of the tree must stay alive meanwhile.
QList<MTDisplay*> raw(const QList<MTDisplayPtr>& displays)
{
    QList<MTDisplay*> out;
    for (const auto& d : displays)
        out << d.get();
    return out;
}

// Pixels that are clearly coloured (neither white nor grey).
int redPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Half-blended edge pixels don't count: red over white at half strength is about
            // (255,128,128), and its green is above the limit.
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                ++n;
        }
    return n;
}

// The limit of 200 counts the placeholder's grey of 170 as ink, which the placeholder drawing test
// needs.
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++n;
    return n;
}

} // namespace

TEST(DisplayBase, PositionRoundsUpInSinglePrecision)
{
    struct Case {
        QPointF given;
        QPointF stored;
    };
    // Both coordinates go up to the next whole number, so -2.5 becomes -2 and 0.1 becomes 1. The
    // second case shows why single precision matters: as a float, 1.00000001 is exactly 1 and
    // stays, while rounding up the double would give 2.
    const Case cases[] = {
        {{2.5, -0.5}, {3, 0}},
        {{1.00000001, 7}, {1, 7}},
        {{-2.5, 0.1}, {-2, 1}},
        {{4, 5}, {4, 5}},
    };
    auto arena = MTDisplayArena::create();
    for (const Case& c : cases) {
        auto d = arena->make<MTDisplay>();
        d->setPosition(c.given);
        EXPECT_EQ(d->position(), c.stored) << c.given.x() << "," << c.given.y();
    }
}

TEST(DisplayBase, NewDisplayHasNeutralValues)
{
    auto arena = MTDisplayArena::create();
    auto d = arena->make<MTDisplay>();
    EXPECT_EQ(d->fontScale(), 1.0);
    EXPECT_EQ(d->range(), MTRange(0, 0));
    // The selection is separate from the range; (0,0) means that nothing is selected, and
    // clearSelectRange brings a display back to it.
    EXPECT_EQ(d->selectRange(), MTRange(0, 0));
    EXPECT_FALSE(d->parent());
    EXPECT_EQ(d->indexInParent(), -1);
    EXPECT_FALSE(d->getTableDisplay());
    // A display without a parent is its own root, so code that asks for the root gets a display
    // and not null, unlike with parent().
    EXPECT_EQ(d->getRoot().get(), d.get());
    EXPECT_FALSE(d->getScriptDisplay());
    // -1 is the answer for a plain display that has no atoms and so no list range to report.
    EXPECT_EQ(d->rangeBegin(), -1);
    EXPECT_EQ(d->getMathListType(), -1);
    EXPECT_FALSE(d->equalAtomType(kMTMathAtomPlaceholder));
    EXPECT_TRUE(d->getAllChild().isEmpty());
}

TEST(DisplayBase, ListSizesFromChildren)
{
    auto arena = MTDisplayArena::create();
    // With no children there is nothing to take a maximum of, and the sizes stay 0.
    auto empty = list(arena, {});
    EXPECT_EQ(empty->ascent(), 0);
    EXPECT_EQ(empty->descent(), 0);
    EXPECT_EQ(empty->width(), 0);

    // A child's place counts in the list's size: ascent is 5 + 3 = 8 and width 4 + 10 = 14. The
    // descent would be 1 - 5 = -4, but it does not go below 0.
    auto one = list(arena, {box(arena, 10, 3, 1, {4, 5})});
    EXPECT_EQ(one->ascent(), 8);
    EXPECT_EQ(one->descent(), 0);
    EXPECT_EQ(one->width(), 14);
    EXPECT_EQ(one->subDisplays().first()->parent().get(), one.get());
    // The index is set on table rows and cells; another list keeps the not-found value.
    EXPECT_EQ(one->index(), kMTNotFoundU);
    EXPECT_TRUE(one->caretBeginAndEnd());

    // The second box sits 1 lower, so it gives the descent, 6 + 1 = 7, and the width, 12 + 5 = 17,
    // while the first gives the ascent of 3.
    auto two = list(arena, {box(arena, 10, 3, 1, {0, 0}), box(arena, 5, 2, 6, {12, -1})});
    EXPECT_EQ(two->ascent(), 3);
    EXPECT_EQ(two->descent(), 7);
    EXPECT_EQ(two->width(), 17);
}

TEST(DisplayBase, HeldDisplayKeepsItsTreeAlive)
{
    // A weak pointer watches the arena without keeping it alive, so the test can tell when it is
    // destroyed.
    std::weak_ptr<MTDisplayArena> weakArena;
    MTDisplayPtr leaf;
    {
        // The arena handle and both list handles end with this block; leaf is the one handle left
        // outside it.
        auto arena = MTDisplayArena::create();
        weakArena = arena;
        auto inner = list(arena, {box(arena, 4)});
        auto root = list(arena, {inner});
        leaf = inner->subDisplays().first();
    }
    ASSERT_FALSE(weakArena.expired());
    // Walking up from the leaf works because its handle keeps the whole arena alive, including the
    // parents that no handle names any more.
    EXPECT_EQ(leaf->getRoot()->getAllChild().size(), 1);
    EXPECT_EQ(leaf->parent()->parent().get(), leaf->getRoot().get());
    // Dropping the last handle must free the arena. A display that owned its arena from the inside
    // would form a cycle and keep it forever.
    leaf.reset();
    EXPECT_TRUE(weakArena.expired());
}

TEST(DisplayBase, AllChildSortsByEndAndKeepsTies)
{
    auto arena = MTDisplayArena::create();
    auto late = box(arena, 5, 1, 1, {}, span(4, 3));      // ends at 7
    auto tieA = box(arena, 5, 1, 1, {}, span(2, 3));      // ends at 5
    auto tieB = box(arena, 5, 1, 1, {}, span(4, 1));      // ends at 5
    auto noSpan = box(arena, 5);                          // -1
    // The sort key is the end of the span, location plus length, with -1 for a display without a
    // span. tieA and tieB both end at 5 though they start at 2 and 4, so their given order must
    // decide between them.
    auto l = list(arena, {late, tieA, tieB, noSpan}, span(0, 8), MTRange(0, 4));
    EXPECT_EQ(raw(l->getAllChild()), (QList<MTDisplay*>{noSpan.get(), tieA.get(), tieB.get(), late.get()}));
    // Sorting works on a separate list: subDisplays keeps the order the children were given in.
    EXPECT_EQ(raw(l->subDisplays()), (QList<MTDisplay*>{late.get(), tieA.get(), tieB.get(), noSpan.get()}));
    EXPECT_EQ(tieB->indexInParent(), 2);
    EXPECT_TRUE(l->containChild(tieB.get()));
    // The relation runs one way, from child to list; swapping the two gives false.
    EXPECT_TRUE(tieB->isChildForDisplay(l.get()));
    EXPECT_FALSE(l->isChildForDisplay(tieB.get()));
}

TEST(DisplayBase, SelectionRuleOfOneBox)
{
    // The frame is 30 wide, so its thirds lie at 10 and 20, the limits that the cases below step
    // around.
    const QRectF frame(0, 0, 30, 10);
    struct Case {
        double from, to;
        bool selected;
    };
    // From 5 to 12 covers 7, less than a third, and is refused; from 5 to 15 covers exactly 10 and
    // is enough. A start at 19 still counts when the end is reached, a start at 21 no longer does.
    const Case cases[] = {
        {-5, 11, true},  // starts before, reaches past a third
        {5, 12, false},
        {5, 15, true},   // inside, a third wide
        {19, 35, true},  // starts before two thirds, reaches the end
        {21, 35, false},
        {31, 40, false}, // no intersection
    };
    for (const Case& c : cases)
        EXPECT_EQ(MTDisplay::needSelected(frame, QRectF(c.from, 2, c.to - c.from, 4)), c.selected)
            << c.from << ".." << c.to;
}

TEST(DisplayBase, FrameAndPointConversionThroughListsAndStructures)
{
    auto arena = MTDisplayArena::create();
    auto r = run(arena, {atom(QStringLiteral("a"), 0)}, {3, 0});
    auto numerator = list(arena, {r});
    auto denominator = list(arena, {box(arena, 10)});
    auto fraction = arena->make<MTFractionDisplay>(numerator, denominator, QPointF(0, 0), MTRange(0, 1), span(0, 1));
    // Setting the shifts and then the fraction's position moves the numerator as well: its
    // position is kept in the coordinates of the list around the fraction and already contains the
    // fraction's 5.
    fraction->setNumeratorUp(12);
    fraction->setDenominatorDown(8);
    fraction->setPosition({5, 0});
    auto inner = list(arena, {fraction});
    inner->setPosition({20, 0});
    auto root = list(arena, {inner});
    root->setPosition({100, 50});

    // The numerator sits in the fraction's coordinates (those of `inner`).
    const QPointF numeratorAt = numerator->position();
    // The frame adds up the run, the numerator, inner and root. The fraction's own 5 is left out,
    // since adding it would count it twice. The y of a frame is its lower edge, the baseline less
    // the descent.
    const QRectF runFrame = r->displayFrame();
    EXPECT_EQ(runFrame.x(), 3 + numeratorAt.x() + 20 + 100);
    EXPECT_EQ(runFrame.y(), 0 + numeratorAt.y() + 0 + 50 - r->descent());
    const QRectF fractionFrame = fraction->displayFrame();
    EXPECT_EQ(fractionFrame.x(), 5 + 20 + 100);
    EXPECT_EQ(fractionFrame.height(), fraction->ascent() + fraction->descent());

    // convertPoint subtracts lists and the run, not the fraction.
    const QPointF p = r->convertPoint({200, 100});
    // The reverse of the frame's sum, without the descent, because the point is measured from the
    // run's baseline origin.
    EXPECT_EQ(p, QPointF(200 - 3 - numeratorAt.x() - 20 - 100, 100 - numeratorAt.y() - 50));

    // The radical sign is relative to its radical.
    auto sign = box(arena, 7, 10, 2, {1, -1});
    auto radical = arena->make<MTRadicalDisplay>(list(arena, {box(arena, 10)}), sign, QPointF(4, 2), MTRange(0, 1),
                                                 span(0, 4));
    auto holder = list(arena, {radical});
    holder->setPosition({10, 10});
    // True means that the position is relative to the display around it, so the radical's own
    // (4,2) has to be added. That gives x = 1 + 4 + 10 = 15 and y = -1 + 2 + 10 - 2 = 9, the last
    // 2 being the sign's descent.
    EXPECT_TRUE(sign->isPositionInParent());
    EXPECT_EQ(sign->displayFrame().topLeft(), QPointF(1 + 4 + 10, -1 + 2 + 10 - 2));
}

TEST(DisplayBase, GlyphFrameIncludesDelta)
{
    auto arena = MTDisplayArena::create();
    auto glyph = arena->make<MTGlyphDisplay>(quint16(5), MTRange(0, 1), font20(), std::nullopt, QStringLiteral("x"));
    glyph->setWidth(10);
    glyph->setDelta(2.5);
    // The delta widens the frame, 10 + 2.5, but not the bounds; the two are not interchangeable
    // for glyphs.
    EXPECT_EQ(glyph->displayFrame().width(), 12.5);
    EXPECT_EQ(glyph->displayBounds().width(), 10);
}

TEST(DisplayBase, ColourPushDownKeepsLocalColours)
{
    auto arena = MTDisplayArena::create();
    auto plain = box(arena, 5);
    auto local = box(arena, 5);
    // A local colour wins over a colour that comes from the parent, in whatever order the parent's
    // colours change later.
    local->setLocalTextColor(Color::rgb(0, 0, 1));
    auto l = list(arena, {plain, local});
    // Clearing the colour empties it on the list itself, but the children get black instead of no
    // colour.
    l->setTextColor(std::nullopt);
    EXPECT_FALSE(l->textColor());
    // Stops the test here if there is no colour, because the next line reads through the optional.
    ASSERT_TRUE(plain->textColor());
    EXPECT_EQ(*plain->textColor(), Color::grey(0));
    EXPECT_EQ(*local->textColor(), Color::rgb(0, 0, 1));
    l->setTextColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(*plain->textColor(), Color::rgb(1, 0, 0));
    EXPECT_EQ(*local->textColor(), Color::rgb(0, 0, 1));
}

TEST(DisplayBase, GroupsScriptViewsAndSpanChecks)
{
    auto arena = MTDisplayArena::create();
    // The spans fit a text such as x^{2}_{1}: the base at 0, the superscript's braces at 2 to 4
    // and the subscript's at 6 to 8, nine characters together.
    auto base = box(arena, 10, 10, 2, {}, span(0, 1));
    auto super = list(arena, {box(arena, 4)}, span(2, 3), MTRange(0, 1));
    super->setType(kMTLinePositionSuperscript);
    auto sub = list(arena, {box(arena, 6)}, span(6, 3), MTRange(0, 1));
    sub->setType(kMTLinePositionSubscript);
    auto lone = box(arena, 3);
    auto other = list(arena, {box(arena, 4)});
    other->setType(kMTLinePositionSuperscript);
    // A superscript in a group of its own, to show that a partner is looked for by group and not
    // by line position alone.
    other->setGroupID(77);
    for (const auto& d : {base, MTDisplayPtr(super), MTDisplayPtr(sub)})
        d->setGroupID(9);
    super->setPosition({10, 5});
    sub->setPosition({10, -3});
    auto parent = list(arena, {base, super, sub, lone, other}, span(0, 9), MTRange(0, 2));

    // A display without a group has no group members, not the other displays without a group.
    EXPECT_TRUE(parent->getGroupChild(lone.get()).isEmpty());
    // The display that is asked is left out of its own group's answer.
    EXPECT_EQ(raw(parent->getGroupChild(base.get())), (QList<MTDisplay*>{super.get(), sub.get()}));
    EXPECT_EQ(parent->getSubOrSupDisplay(super.get()).get(), sub.get());
    EXPECT_EQ(parent->getSubOrSupDisplay(sub.get()).get(), super.get());
    // The superscript with group 77 has no subscript beside it, and the subscript of group 9 must
    // not be offered.
    EXPECT_FALSE(parent->getSubOrSupDisplay(other.get()));

    const MTScriptDisplayPtr view = base->getScriptDisplay();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->baseDisplay().get(), base.get());
    EXPECT_EQ(view->superScript().get(), super.get());
    EXPECT_EQ(view->subScript().get(), sub.get());
    EXPECT_EQ(view->parentDisplay(), parent.get());
    // The view's span joins its parts, from the base's start at 0 to the subscript's end at 6 + 3
    // = 9.
    EXPECT_EQ(view->source()->range(), MTRange(0, 9));
    // The right edge is the farther of the two scripts: 10 + 4 = 14 for the superscript and 10 + 6
    // = 16 for the subscript.
    EXPECT_EQ(view->getRightPoint(), QPointF(16, 0));
    EXPECT_EQ(view->indexInParent(sub.get()), 2);
    // lone is a child of the list, at index 3, but not part of the view, so the view's index
    // counts its own members.
    EXPECT_EQ(view->indexInParent(lone.get()), -1);
    EXPECT_EQ(sub->parentDisplay(), parent.get()); // the view does not adopt them
    EXPECT_FALSE(lone->getScriptDisplay());
    const MTScriptDisplayPtr bare = MTScriptDisplay::initScript(base, nullptr, nullptr);
    // Without scripts the answer is not the base's right edge, 10, but a point far to the left;
    // code that uses it must expect that.
    EXPECT_EQ(bare->getRightPoint(), QPointF(-1000000, 0));

    // Spans: an empty list range is fine without a span; a non-empty one is not.
    EXPECT_TRUE(list(arena, {})->checkSource());
    EXPECT_FALSE(list(arena, {box(arena, 1)}, std::nullopt, MTRange(0, 1))->checkSource());
    // A span of length 0 counts like no span once the list's range is not empty.
    EXPECT_FALSE(list(arena, {box(arena, 1)}, span(3, 0), MTRange(0, 1))->checkSource());
    EXPECT_TRUE(list(arena, {box(arena, 1)}, span(3, 2), MTRange(0, 1))->checkSource());
    // A plain box needs a span even though its range is empty, unlike the empty list above.
    EXPECT_FALSE(box(arena, 1)->checkSource());
}

TEST(DisplayBase, InnerGroupSelectsWholeOverADelimiter)
{
    auto arena = MTDisplayArena::create();
    // The spans fit a 16-character text such as "\left( x \right)": six characters for the left
    // part, x at 7 and seven for the right part from 9.
    auto left = box(arena, 6, 12, 4, {0, 0}, span(0, 6));
    auto content = list(arena, {run(arena, {atom(QStringLiteral("x"), 7)})}, span(7, 1), MTRange(0, 1));
    content->setPosition({6, 0});
    auto right = box(arena, 6, 12, 4, {6 + content->width(), 0}, span(9, 7));
    auto group = list(arena, {left, content, right}, span(0, 16), MTRange(0, 3));
    // The type turns on the group rule: touching a delimiter enough takes the whole group instead
    // of the delimiter box.
    group->setType(kMTLinePositionInner);
    auto root = list(arena, {group}, span(0, 16), MTRange(0, 1));

    // The rectangle runs from -1 to 5 and covers most of the left delimiter, which spans 0 to 6.
    const QList<MTDisplayPtr> overLeft = root->getChildrenInRect(QRectF(-1, 0, 6, 4));
    ASSERT_EQ(overLeft.size(), 1);
    EXPECT_EQ(overLeft.first().get(), group.get());

    const double xLeft = content->displayFrame().x();
    // Half a point sticks out on both sides. It touches the delimiters too little to take them, so
    // the search goes down to the run holding x.
    const QList<MTDisplayPtr> overX = root->getChildrenInRect(QRectF(xLeft - 0.5, 0, content->width() + 1, 4));
    ASSERT_EQ(overX.size(), 1);
    EXPECT_EQ(overX.first()->kind(), MTDisplayKind::CTLine);
    EXPECT_EQ(overX.first()->selectRange(), MTRange(0, 1));

    // A group with fewer than two children never descends.
    auto lonely = list(arena, {box(arena, 10, 10, 0, {20, 0})}, std::nullopt);
    lonely->setType(kMTLinePositionInner);
    EXPECT_TRUE(lonely->getChildrenInRect(QRectF(0, 0, 5, 5)).isEmpty());

    // Clearing starts at the root and must reach the run two lists further down.
    root->clearSelectRange();
    EXPECT_EQ(overX.first()->selectRange(), MTRange(0, 0));
}

TEST(TextRun, IndexMapping)
{
    auto arena = MTDisplayArena::create();
    auto ab = run(arena, {atom(QStringLiteral("a"), 0), atom(QStringLiteral("b"), 1)});
    EXPECT_EQ(ab->mathListIndexToStringIndex(0), 0);
    EXPECT_EQ(ab->mathListIndexToStringIndex(1), 1);
    EXPECT_EQ(ab->convertToMathListIndex(1), 1);
    // A string index past the end stops at the number of atoms, 2.
    EXPECT_EQ(ab->convertToMathListIndex(5), 2);
    EXPECT_EQ(ab->rangeBegin(), 0);
    EXPECT_EQ(ab->rangeEnd(), 2);
    EXPECT_TRUE(ab->isPositionInParent());
    // The run has no span of its own, yet the check passes, because it looks at the spans of the
    // atoms.
    EXPECT_FALSE(ab->source());
    EXPECT_TRUE(ab->checkSource());

    // This letter lies outside the basic plane and takes two UTF-16 units, so string and atom
    // indices drift apart: c is atom 1 but starts at string index 2.
    const QString wide = QString::fromUcs4(U"\U0001D465");
    auto two = run(arena, {atom(wide, 0), atom(QStringLiteral("c"), 2)});
    // String index 1 falls between the two halves of the first letter and goes to the boundary
    // after it, the same answer as for index 2.
    EXPECT_EQ(two->convertToMathListIndex(1), 1);
    EXPECT_EQ(two->convertToMathListIndex(2), 1);
    EXPECT_EQ(two->convertToMathListIndex(3), 2);
    EXPECT_EQ(two->mathListIndexToStringIndex(1), 2);

    // The second atom keeps the empty span it was made with; one such atom is enough to fail the
    // run.
    auto emptySpan = run(arena, {atom(QStringLiteral("a"), 0), MTMathAtom::atomWithType(kMTMathAtomOrdinary, QStringLiteral("b"))});
    EXPECT_FALSE(emptySpan->checkSource());
}

TEST(TextRun, InkDecidesHeight)
{
    auto arena = MTDisplayArena::create();
    auto a = run(arena, {atom(QStringLiteral("a"), 0)});
    auto b = run(arena, {atom(QStringLiteral("b"), 0)});
    // Both letters use the same font, so a height taken from the font's metrics would be equal for
    // them. The taller b, and an a below the font's ascent, show that the drawn shapes are
    // measured.
    EXPECT_GT(b->ascent(), a->ascent());
    EXPECT_LT(a->ascent(), font20()->ctFont().ascent());
    EXPECT_GT(a->width(), 0);
}

TEST(TextRun, SelectionByOffsets)
{
    auto arena = MTDisplayArena::create();
    auto abc = run(arena, {atom(QStringLiteral("a"), 0), atom(QStringLiteral("b"), 1), atom(QStringLiteral("c"), 2)},
                   {10, 0});
    auto root = list(arena, {abc});
    // The rectangle sticks out by 10 on both sides of the run, which starts at 10.
    const QList<MTDisplayPtr> all = root->getChildrenInRect(QRectF(0, -2, abc->width() + 20, 4));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(abc->selectRange(), MTRange(0, 3));
    const QList<QRectF> rects = abc->getSelectRect();
    ASSERT_EQ(rects.size(), 1);
    EXPECT_NEAR(rects.first().x(), 10, 1e-9);
    EXPECT_NEAR(rects.first().width(), abc->width(), 1e-9);
    EXPECT_EQ(rects.first().height(), abc->ascent() + abc->descent());

    // Only the middle letter.
    const double b0 = abc->line().offsetForStringIndex(1);
    const double b1 = abc->line().offsetForStringIndex(2);
    // The edges lie 0.3 outside the letter b. The nearest caret boundaries are 1 and 2, so the
    // selection starts at 1 and has length 1.
    abc->getChildrenInRect(QRectF(10 + b0 - 0.3, -2, b1 - b0 + 0.6, 4));
    EXPECT_EQ(abc->selectRange(), MTRange(1, 1));

    // Both edges nearest the same caret boundary: nothing, the old selection stays.
    const QList<MTDisplayPtr> none = abc->getChildrenInRect(QRectF(10 + b0 - 0.5, -2, 1, 4));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(abc->selectRange(), MTRange(1, 1));

    abc->setSelectRange(MTRange(0, 0));
    const QList<QRectF> empty = abc->getSelectRect();
    // An empty selection still gives one rectangle, a null one, so callers have to test the
    // rectangle and not the size of the list.
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty.first().isNull());
}

TEST(TextRun, AtomStringAndContentParent)
{
    auto arena = MTDisplayArena::create();
    auto abc = run(arena, {atom(QStringLiteral("a"), 0), atom(QStringLiteral("b"), 1), atom(QStringLiteral("c"), 2)});
    // The not-found location asks for the whole run, whatever the length says.
    EXPECT_EQ(abc->atomString(MTRange(kMTNotFoundU, 0)), QStringLiteral("abc"));
    // A length of 5 from atom 1 goes past the end and is cut to the two atoms left.
    EXPECT_EQ(abc->atomString(MTRange(1, 5)), QStringLiteral("bc"));
    EXPECT_EQ(abc->atomString(MTRange(0, 1)), QStringLiteral("a"));
    auto holder = run(arena, {atom(QString(QChar(0x258B)), 0, kMTMathAtomPlaceholder)});
    // Placeholders stand for missing input and add no text.
    EXPECT_EQ(holder->atomString(MTRange(kMTNotFoundU, 0)), QString());
    EXPECT_TRUE(holder->equalAtomType(kMTMathAtomPlaceholder));

    // A one-child plain list is skipped; a one-child script list is not.
    auto wrapper = list(arena, {abc});
    // The second child makes numerator more than a wrapper, so the walk up from abc skips wrapper
    // and stops here.
    auto numerator = list(arena, {wrapper, box(arena, 2)});
    EXPECT_EQ(abc->getContentParent().get(), numerator.get());
    auto scriptRun = run(arena, {atom(QStringLiteral("x"), 0)});
    auto script = list(arena, {scriptRun});
    script->setType(kMTLinePositionSuperscript);
    EXPECT_EQ(scriptRun->getContentParent().get(), script.get());
    auto deepRun = run(arena, {atom(QStringLiteral("y"), 0)});
    auto only = list(arena, {deepRun});
    auto fraction = arena->make<MTFractionDisplay>(only, list(arena, {}), QPointF(), MTRange(0, 1), span(0, 1));
    // The one-child list around the run is skipped as well, and the next display up is the
    // fraction, so a content parent need not be a list.
    EXPECT_EQ(deepRun->getContentParent().get(), fraction.get());
    auto orphanRun = run(arena, {atom(QStringLiteral("z"), 0)});
    // The handle is dropped, but the list lives on as the run's parent, since the run keeps the
    // arena alive. It is a one-child list with nothing above it, so no content parent is left.
    list(arena, {orphanRun});
    EXPECT_FALSE(orphanRun->getContentParent());
}

TEST(TextRun, ColourAndPlaceholderDrawing)
{
    auto arena = MTDisplayArena::create();
    auto x = run(arena, {atom(QStringLiteral("x"), 0)}, {0, 0});
    auto holder = run(arena, {atom(QString(QChar(0x258B)), 1, kMTMathAtomPlaceholder)}, {x->width() + 2, 0});
    auto numerator = list(arena, {x, holder});
    auto fraction =
        arena->make<MTFractionDisplay>(numerator, list(arena, {box(arena, 1)}), QPointF(), MTRange(0, 1), span(0, 2));
    fraction->setNumeratorUp(10);
    auto root = list(arena, {fraction});

    root->setTextColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(*x->textColor(), Color::rgb(1, 0, 0));
    // The colour must also reach the attributes of the text itself, not just the display's own
    // field.
    EXPECT_EQ(x->attributedString().attributesAt(0).foregroundColor, QColor(Qt::red));
    // The placeholder takes no part in the push-down: its colour stays unset and its text stays
    // grey.
    EXPECT_FALSE(holder->textColor());
    EXPECT_EQ(holder->attributedString().attributesAt(0).foregroundColor, QColor(170, 170, 170));
    EXPECT_GT(redPixels(MathDebugRenderer::render(root)), 0);

    // The numerator's placeholder draws unless hidden by the root or itself.
    auto inkOf = [&] { return darkPixels(MathDebugRenderer::render(root)); };
    const int shown = inkOf();
    holder->setBHolderSelected(true);
    const int ownHidden = inkOf();
    // Reset before the root's flag is tried, so that the third count depends on the root's flag
    // alone. The counts must agree, as both ways hide the same ink.
    holder->setBHolderSelected(false);
    root->setBHolderSelected(true);
    const int rootHidden = inkOf();
    EXPECT_LT(ownHidden, shown);
    EXPECT_EQ(rootHidden, ownHidden);

    // A placeholder standing directly in the root list is never drawn.
    auto lone = run(arena, {atom(QString(QChar(0x258B)), 0, kMTMathAtomPlaceholder)});
    // Unlike the placeholder above, this one has no structure between itself and the root.
    auto emptyRoot = list(arena, {lone});
    EXPECT_FALSE(MathDebugRenderer::hasInk(MathDebugRenderer::render(emptyRoot)));
}

TEST(StructureDisplays, FractionPlacement)
{
    auto arena = MTDisplayArena::create();
    auto numerator = list(arena, {box(arena, 10, 5, 1)});
    auto denominator = list(arena, {box(arena, 30, 5, 1)});
    auto f = arena->make<MTFractionDisplay>(numerator, denominator, QPointF(0, 0), MTRange(0, 1), span(0, 5));
    f->setNumeratorUp(12);
    f->setDenominatorDown(8);
    // The wider part decides the width, and the other is centred: the numerator starts at (30 -
    // 10) / 2 = 10. Ascent is 12 + 5 = 17 and descent 8 + 1 = 9.
    EXPECT_EQ(f->width(), 30);
    EXPECT_EQ(f->ascent(), 17);
    EXPECT_EQ(f->descent(), 9);
    EXPECT_EQ(numerator->position(), QPointF(10, 12));
    EXPECT_EQ(denominator->position(), QPointF(0, -8));
    EXPECT_FALSE(numerator->caretBeginAndEnd());
    // 5.2 is rounded up to 6, and both parts move by that rounded value, the numerator from 10 to
    // 16.
    f->setPosition({5.2, 0});
    EXPECT_EQ(f->position(), QPointF(6, 0));
    EXPECT_EQ(numerator->position(), QPointF(16, 12));
    EXPECT_EQ(denominator->position(), QPointF(6, -8));
    // The numerator's place is rounded up like other positions, so a shift of 12.3 puts it at 13.
    f->setNumeratorUp(12.3);
    EXPECT_EQ(numerator->position().y(), 13);
    EXPECT_EQ(raw(f->getAllChild()), (QList<MTDisplay*>{numerator.get(), denominator.get()}));
}

TEST(StructureDisplays, FractionWithoutRuleDrawsNoRule)
{
    auto arena = MTDisplayArena::create();
    auto f = arena->make<MTFractionDisplay>(list(arena, {box(arena, 20, 2, 0)}), list(arena, {}), QPointF(0, 0),
                                            MTRange(0, 1), span(0, 1));
    f->setNumeratorUp(10);
    f->setDenominatorDown(10);
    f->setLinePosition(5);
    // The extra box gives the image its size without painting, so ink can come from nothing but
    // the rule.
    auto root = list(arena, {f, box(arena, 40, 12, 12)});
    root->setTextColor(Color::grey(0));
    // A new fraction has thickness 0. Setting it is what makes the rule visible, without a
    // separate switch.
    EXPECT_EQ(f->getLineFrame().height(), 0);
    EXPECT_FALSE(MathDebugRenderer::hasInk(MathDebugRenderer::render(root)));
    f->setLineThickness(1);
    EXPECT_TRUE(MathDebugRenderer::hasInk(MathDebugRenderer::render(root)));
    EXPECT_EQ(f->getLineFrame(), QRectF(0, 5, 20, 1));
}

TEST(StructureDisplays, RadicalDegree)
{
    struct Case {
        double degreeWidth;
        double shift;
        double degreeX;
    };
    // kb 5.55, ka -11.12: a wide degree makes room, a narrow one does not.
    const Case cases[] = {{6, 0.43, std::ceil(5.55)}, {4, 0, std::ceil(7.12)}};
    for (const Case& c : cases) {
        auto arena = MTDisplayArena::create();
        auto radicand = list(arena, {box(arena, 10)});
        auto sign = box(arena, 8, 12, 2);
        auto r = arena->make<MTRadicalDisplay>(radicand, sign, QPointF(0, 0), MTRange(0, 1), span(0, 8));
        // Set before the degree, because the degree's height is worked out from them: 0.6 of 14 -
        // 4 = 10 gives 6.
        r->setAscent(14);
        r->setDescent(4);
        auto degree = list(arena, {box(arena, c.degreeWidth, 3, 0)}, span(6, 1), MTRange(0, 1));
        r->setDegree(degree.get(), 5.55, -11.12, 0.6);
        EXPECT_NEAR(r->radicalShiftValue(), c.shift, 1e-9) << c.degreeWidth;
        EXPECT_EQ(degree->position(), QPointF(c.degreeX, std::ceil(0.6 * 10))) << c.degreeWidth;
        EXPECT_NEAR(r->width(), 8 + c.shift + 10 + 2, 1e-9);
        // The float cast follows setPosition, which rounds up in single precision: 8.43 becomes 9.
        EXPECT_EQ(radicand->position().x(), std::ceil(float(c.shift + 8)));
        EXPECT_EQ(r->ascent(), 14); // a degree changes no height
        // The radical sign is not listed among the children, just the degree and the radicand.
        EXPECT_EQ(raw(r->getAllChild()), (QList<MTDisplay*>{degree.get(), radicand.get()}));
        EXPECT_FALSE(degree->caretBeginAndEnd());

        const QPointF degreeAt = degree->position();
        r->setPosition({20, 0});
        // The degree's place is relative to the radical, so moving the radical does not change it.
        // The radicand's place is in the coordinates of the list around it and moves by the full
        // 20.
        EXPECT_EQ(degree->position(), degreeAt);
        EXPECT_EQ(radicand->position().x(), std::ceil(float(20 + c.shift + 8)));
    }
}

TEST(StructureDisplays, VectorArrowPoints)
{
    auto arena = MTDisplayArena::create();
    auto body = list(arena, {box(arena, 20)});
    auto v = arena->make<MTVectorDisplay>(body, MTDisplayPtr(), QPointF(0, 0), MTRange(0, 1), span(0, 5));
    v->setTopKern(2);
    v->setLineThickness(1);
    v->setAscent(14);
    v->setWidth(22);
    // The shaft's middle lies below the ascent by the kern and half the line: 14 - 2 - 0.5 = 11.5.
    EXPECT_EQ(v->shaftPoints(), (QList<QPointF>{{0, 11.5}, {22, 11.5}}));
    // The arrowhead goes back 4 from the tip at 22 and 2 up and down from the shaft.
    EXPECT_EQ(v->arrowheadPoints(), (QList<QPointF>{{18, 13.5}, {22, 11.5}, {18, 9.5}}));
    EXPECT_EQ(v->strLevelSep(), QStringLiteral("->"));

    // Drawn 3 points higher than a radical bar: the shaft's ink is at 14.5.
    auto root = list(arena, {v});
    root->setTextColor(Color::grey(0));
    MathRenderOptions options;
    // At scale 1 a pixel row is one unit high, so row numbers can be worked out by hand.
    options.scale = 1;
    options.padding = 4;
    const QImage image = MathDebugRenderer::render(root, options);
    // The image's top is 4 above the ascent (14): the shaft, 14 to 15 high,
    // fills row 3; a radical's bar (11 to 12) would fill row 6.
    int inkRow = -1;
    // Stops at the first dark row from the top. The column is 10 units into the shaft, after the
    // padding of 4, and well left of the arrowhead, which starts at 18.
    for (int y = 0; y < image.height() && inkRow < 0; ++y)
        if (qGray(image.pixel(4 + 10, y)) < 128)
            inkRow = y;
    EXPECT_EQ(inkRow, 3);
}

TEST(StructureDisplays, LargeOperatorGlyphAndLines)
{
    auto arena = MTDisplayArena::create();
    auto nucleus = box(arena, 12, 9, 3);
    // Without limits the display takes the nucleus's sizes as they are and reports no children.
    auto op = arena->make<MTLargeOpLimitsDisplay>(nucleus, MTMathListDisplayPtr(), MTMathListDisplayPtr(), 1.0, 0.0,
                                                  span(0, 4));
    EXPECT_EQ(op->ascent(), 9);
    EXPECT_EQ(op->descent(), 3);
    EXPECT_EQ(op->width(), 12);
    EXPECT_TRUE(op->getAllChild().isEmpty());
    EXPECT_EQ(op->getSelectRect().size(), 1);

    auto upper = list(arena, {box(arena, 20, 4, 1)});
    auto lower = list(arena, {box(arena, 6, 4, 1)});
    // Here the upper limit is shifted right by 2 and the lower one left by 2; the last number, 1,
    // is extra space beyond the limits.
    auto withLimits = arena->make<MTLargeOpLimitsDisplay>(box(arena, 12, 9, 3), upper, lower, 2.0, 1.0, span(0, 9));
    withLimits->setUpperLimitGap(3);
    withLimits->setLowerLimitGap(2);
    withLimits->setPosition({0, 0});
    EXPECT_EQ(withLimits->width(), 20);
    // From the baseline up: the nucleus's 9, the gap of 3, the upper limit's descent 1 and ascent
    // 4, and the extra 1, together 18. The descent adds up in the same way to 11.
    EXPECT_EQ(withLimits->ascent(), 9 + 1 + 4 + 3 + 1);
    EXPECT_EQ(withLimits->descent(), 3 + 1 + 2 + 1 + 4);
    EXPECT_EQ(upper->position(), QPointF(2, 9 + 3 + 1));
    // The lower limit is 6 wide in a display of 20, so centring gives 7 and the shift takes it to
    // 5. The upper one fills the width and is moved by the shift alone.
    EXPECT_EQ(lower->position(), QPointF(std::ceil(-2 + 7.0), -3 - 2 - 4));
    EXPECT_EQ(raw(withLimits->getAllChild()), (QList<MTDisplay*>{lower.get(), upper.get()}));
    EXPECT_EQ(withLimits->getSelectRect().size(), 2); // the shifted upper limit sticks out

    struct Glyph {
        QString text;
        QString latex;
    };
    // Braces group text in LaTeX, so they come out as commands. The space at the end keeps a
    // letter that follows from being read as part of the command's name.
    const Glyph glyphs[] = {
        {QString(QChar(0x2211)), QString(QChar(0x2211))},
        {QStringLiteral("{"), QStringLiteral("\\lbrace ")},
        {QStringLiteral("}"), QStringLiteral("\\rbrace ")},
        {QStringLiteral("|"), QStringLiteral("|")},
        {QStringLiteral("("), QStringLiteral("(")},
    };
    for (const Glyph& g : glyphs)
        EXPECT_EQ(arena->make<MTGlyphDisplay>(quint16(1), MTRange(), font20(), std::nullopt, g.text)->getGlyphString(),
                  g.latex);

    auto inner = list(arena, {box(arena, 10, 6, 2)});
    auto line = arena->make<MTLineDisplay>(inner, QPointF(3, 4), MTRange(0, 1), span(0, 9));
    EXPECT_EQ(inner->position(), QPointF(3, 4));
    EXPECT_EQ(line->extLength(), 2u);
    auto accentGlyph = arena->make<MTGlyphDisplay>(quint16(1), MTRange(), font20(), std::nullopt, QStringLiteral("^"));
    auto accentee = list(arena, {box(arena, 10)});
    auto accent = arena->make<MTAccentDisplay>(accentGlyph, accentee, MTRange(0, 1), span(0, 7));
    EXPECT_TRUE(accentGlyph->isPositionInParent());
    // The accentee follows the accent's position, while the glyph keeps a place relative to the
    // accent.
    accent->setPosition({7, 1});
    EXPECT_EQ(accentee->position(), QPointF(7, 1));
    EXPECT_EQ(raw(accent->getAllChild()), (QList<MTDisplay*>{accentee.get()}));
    // The accent glyph is missing from getAllChild, so a push-down that used just that list would
    // leave it in the old colour.
    accent->setTextColor(Color::rgb(0, 1, 0));
    EXPECT_EQ(*accentGlyph->textColor(), Color::rgb(0, 1, 0));
}

TEST(StructureDisplays, RectangleSelectionTakesTheWholeStructureAtItsEdges)
{
    auto arena = MTDisplayArena::create();
    // Fraction: numerator box 0..10 over a 20-wide denominator, rule at 5.
    auto numBox = box(arena, 10, 4, 0);
    auto denBox = box(arena, 20, 4, 0);
    auto f = arena->make<MTFractionDisplay>(list(arena, {numBox}), list(arena, {denBox}), QPointF(0, 0),
                                            MTRange(0, 1), span(0, 9));
    // With the numerator centred, its box covers x 5 to 15 and y 8 to 12; the denominator's box
    // covers x 0 to 20 and y -8 to -4. The rectangles below are chosen against these edges.
    f->setNumeratorUp(8);
    f->setDenominatorDown(8);
    f->setLinePosition(5);
    f->setLineThickness(1);
    auto root = list(arena, {f});
    struct Case {
        QRectF rect;
        MTDisplay* expected; // null: nothing
    };
    // A rectangle that stays inside one part selects within that part. One that leaves it, such as
    // x 6 to 16 past the numerator's edge at 15, selects the fraction as a whole.
    const Case fractionCases[] = {
        {QRectF(1, 4.5, 18, 1), f.get()},       // over the rule
        {QRectF(6, 9, 10, 2), f.get()},         // crosses the numerator's right edge
        {QRectF(5.5, 9, 4, 2), numBox.get()},   // inside the numerator
        {QRectF(2, -7, 10, 2), denBox.get()},   // inside the denominator
        {QRectF(40, 0, 5, 5), nullptr},
    };
    for (const Case& c : fractionCases) {
        const QList<MTDisplayPtr> got = root->getChildrenInRect(c.rect);
        if (!c.expected) {
            EXPECT_TRUE(got.isEmpty());
            // Goes on before first() is called, which must not happen on an empty list.
            continue;
        }
        ASSERT_EQ(got.size(), 1) << c.rect.x() << "," << c.rect.y();
        EXPECT_EQ(got.first().get(), c.expected) << c.rect.x() << "," << c.rect.y();
    }

    // Radical: crossing the radicand's top edge takes the radical.
    auto radicandBox = box(arena, 20, 10, 0);
    auto radical = arena->make<MTRadicalDisplay>(list(arena, {radicandBox}), box(arena, 8, 12, 2), QPointF(0, 0),
                                                 MTRange(0, 1), span(0, 8));
    auto radicalRoot = list(arena, {radical});
    // The radicand's box is 10 high and this rectangle reaches up to 15. The next one, y 2 to 6,
    // stays inside and takes the box.
    EXPECT_EQ(radicalRoot->getChildrenInRect(QRectF(12, 5, 10, 10)).first().get(), radical.get());
    EXPECT_EQ(radicalRoot->getChildrenInRect(QRectF(10, 2, 14, 4)).first().get(), radicandBox.get());

    // Line: same rule; accent: touching the accent glyph takes the accent.
    auto innerBox = box(arena, 20, 10, 0);
    auto line = arena->make<MTLineDisplay>(list(arena, {innerBox}), QPointF(0, 0), MTRange(0, 1), span(0, 9));
    auto lineRoot = list(arena, {line});
    // From -5 to 5 crosses the left edge of the content at 0, so the whole line display is taken.
    EXPECT_EQ(lineRoot->getChildrenInRect(QRectF(-5, 2, 10, 4)).first().get(), line.get());
    EXPECT_EQ(lineRoot->getChildrenInRect(QRectF(2, 2, 14, 4)).first().get(), innerBox.get());
    auto accentGlyph = arena->make<MTGlyphDisplay>(quint16(1), MTRange(0, 1), font20(), std::nullopt, QStringLiteral("^"));
    accentGlyph->setWidth(8);
    accentGlyph->setAscent(4);
    // The glyph covers x 6 to 14 and y 12 to 16, above the accentee's box, which ends at 10, so a
    // rectangle can touch one without the other.
    accentGlyph->setPosition({6, 12});
    auto accenteeBox = box(arena, 20, 10, 0);
    auto accent = arena->make<MTAccentDisplay>(accentGlyph, list(arena, {accenteeBox}), MTRange(0, 1), span(0, 7));
    auto accentRoot = list(arena, {accent});
    EXPECT_EQ(accentRoot->getChildrenInRect(QRectF(7, 13, 2, 2)).first().get(), accent.get());
    EXPECT_EQ(accentRoot->getChildrenInRect(QRectF(2, 2, 14, 4)).first().get(), accenteeBox.get());
}

namespace {

// A table of hand-made cells; `content(row, column)` gives each cell's displays.
MTMathTableDisplayPtr table(const MTDisplayArenaPtr& arena, int rows, int columns,
                            const std::function<QList<MTDisplayPtr>(int, int)>& content)
{
    QList<MTDisplayPtr> rowDisplays;
    for (int r = 0; r < rows; ++r) {
        QList<MTDisplayPtr> cells;
        for (int c = 0; c < columns; ++c) {
            // Spans start 8 apart for rows and 2 apart for cells, so with up to three columns they
            // don't overlap: the last cell of row 1 starts at 8 + 4 = 12, inside the row's span
            // from 8 to 14.
            auto cell = list(arena, content(r, c), span(quint64(r * 8 + c * 2), 1), MTRange(0, 1));
            cell->setType(kMTLinePositionTableColumn);
            cell->setIndex(quint64(c));
            cell->setCaretBeginAndEnd(false);
            // Placed before the row is made from the cells, because a list takes its size from
            // where its children are.
            cell->setPosition({c * 30.0, 0});
            cells << cell;
        }
        auto row = list(arena, cells, span(quint64(r * 8), 6), MTRange(0, 1));
        row->setType(kMTLinePositionTableRow);
        row->setIndex(quint64(r));
        // Later rows lie lower, and y grows upwards, so the offset is negative.
        row->setPosition({0, -r * 30.0});
        rowDisplays << row;
    }
    auto t = arena->make<MTMathTableDisplay>(rowDisplays, MTRange(0, 1), span(0, 30));
    t->setType(kMTLinePositionTable);
    return t;
}

MTDisplayPtr placeholderRun(const MTDisplayArenaPtr& arena)
{
    return run(arena, {atom(QString(QChar(0x258B)), 0, kMTMathAtomPlaceholder)});
}

} // namespace

TEST(TableDisplay, LookupsAndRemovability)
{
    auto arena = MTDisplayArena::create();
    // The content function is empty and calling it would throw; with no rows it is not called.
    auto none = table(arena, 0, 0, {});
    EXPECT_EQ(none->rows(), 0u);
    EXPECT_EQ(none->columns(), 0u);
    EXPECT_FALSE(none->getRow(0));

    auto t = table(arena, 2, 3, [&](int, int) { return QList<MTDisplayPtr>{box(arena, 10)}; });
    EXPECT_EQ(t->rows(), 2u);
    EXPECT_EQ(t->columns(), 3u);
    EXPECT_EQ(t->getRow(1, 2).get(), t->getRow(1)->subDisplayList().last());
    // An index just past the end gives null, for a column as well as for a row, so callers have to
    // test the result.
    EXPECT_FALSE(t->getRow(1, 3));
    EXPECT_FALSE(t->getRow(2, 0));
    EXPECT_FALSE(t->getRow(2));

    const MTDisplayPtr deep = t->getRow(1, 1)->subDisplays().first();
    // Both lookups walk up from a display inside a cell, one to the cell and the other to the row
    // around it.
    EXPECT_EQ(MTMathTableDisplay::childColum(deep.get()).get(), t->getRow(1, 1).get());
    EXPECT_EQ(MTMathTableDisplay::childRow(deep.get()).get(), t->getRow(1).get());
    // A row lies above the cells, so there is no cell to find on the way up from it; a box without
    // a parent gives null too.
    EXPECT_FALSE(MTMathTableDisplay::childColum(t->getRow(1).get()));
    EXPECT_FALSE(MTMathTableDisplay::childColum(box(arena, 1).get()));
    EXPECT_EQ(t->getRowChildColum(1, deep.get()).get(), t->getRow(1, 1).get());
    // The display sits in row 1, so asking row 0 for it finds nothing.
    EXPECT_FALSE(t->getRowChildColum(0, deep.get()));
    EXPECT_EQ(deep->getTableDisplay().get(), t.get());

    // Rows of placeholders may go; "x" or a fraction in a cell keeps the row.
    auto holders = table(arena, 1, 2, [&](int, int) { return QList<MTDisplayPtr>{placeholderRun(arena)}; });
    EXPECT_TRUE(MTMathTableDisplay::canRomveRow(holders->getRow(0).get()));
    EXPECT_TRUE(MTMathTableDisplay::canRomveColum(holders->getRow(0, 1).get()));
    // One cell with real content is enough to keep the row, even though the other holds just a
    // placeholder.
    auto withX = table(arena, 1, 2, [&](int, int c) {
        return c == 0 ? QList<MTDisplayPtr>{placeholderRun(arena)}
                      : QList<MTDisplayPtr>{run(arena, {atom(QStringLiteral("x"), 0)})};
    });
    EXPECT_FALSE(MTMathTableDisplay::canRomveRow(withX->getRow(0).get()));
    // The fraction's parts hold nothing but placeholders, yet the fraction itself counts as
    // content: the placeholder has to stand in the cell directly.
    auto withFraction = table(arena, 1, 1, [&](int, int) {
        auto f = arena->make<MTFractionDisplay>(list(arena, {placeholderRun(arena)}), list(arena, {placeholderRun(arena)}),
                                                QPointF(), MTRange(0, 1), span(0, 1));
        return QList<MTDisplayPtr>{f};
    });
    EXPECT_FALSE(MTMathTableDisplay::canRomveColum(withFraction->getRow(0, 0).get()));
    auto emptyCell = table(arena, 1, 1, [&](int, int) { return QList<MTDisplayPtr>{}; });
    // A cell with no displays at all is refused as well; it takes a placeholder to say yes.
    EXPECT_FALSE(MTMathTableDisplay::canRomveColum(emptyCell->getRow(0, 0).get()));
    // A row passed to the column question, and a null passed to the row question, give false and
    // not a crash.
    EXPECT_FALSE(MTMathTableDisplay::canRomveColum(t->getRow(0).get()));
    EXPECT_FALSE(MTMathTableDisplay::canRomveRow(nullptr));
}

TEST(TableDisplay, SelectionStaysInOneCell)
{
    auto arena = MTDisplayArena::create();
    // With cells 30 apart and boxes 20 wide, the first box covers x 0 to 20, the second 30 to 50,
    // and the table ends at 50.
    auto t = table(arena, 1, 2, [&](int, int) { return QList<MTDisplayPtr>{box(arena, 20, 10, 2)}; });
    auto root = list(arena, {t});
    // Inside the first cell's box only.
    const QList<MTDisplayPtr> inCell = root->getChildrenInRect(QRectF(2, 2, 15, 4));
    ASSERT_EQ(inCell.size(), 1);
    EXPECT_EQ(inCell.first().get(), t->getRow(0, 0)->subDisplayList().first());
    // Reaching into the second cell.
    const QList<MTDisplayPtr> twoCells = root->getChildrenInRect(QRectF(2, 2, 45, 4));
    ASSERT_EQ(twoCells.size(), 1);
    EXPECT_EQ(twoCells.first().get(), t.get());
    // Crossing the table's right edge.
    const QList<MTDisplayPtr> edge = root->getChildrenInRect(QRectF(35, 2, 30, 4));
    ASSERT_EQ(edge.size(), 1);
    EXPECT_EQ(edge.first().get(), t.get());
    EXPECT_TRUE(root->getChildrenInRect(QRectF(100, 2, 5, 4)).isEmpty());
}
