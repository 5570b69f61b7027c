// Layout of large operators and their limits, \left...\right groups, over-
// and underlines, accents and tables, on typeset formulas.
#include "MathTestSupport.h"

#include "math/MTFontManager.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Style numbers as the typesetter takes them. typeset() uses this one unless a test passes
// another.
constexpr quint32 kDisplay = 0;
constexpr quint32 kTextStyle = 1;

MTFontPtr defaultFont()
{
    return MTFontManager::fontManager()->defaultFont();
}

// A failed parse is recorded here but does not stop the test: the caller gets null and has to
// check it before use. The builder's working text is cleared so that nothing of it is left for the
// next formula.
MTMathListPtr parse(const QString& latex)
{
    qint64 location = 0;
    MTParseError error;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
    MTMathListBuilder::buildingStringClear();
    EXPECT_TRUE(list) << latex.toStdString() << ": " << error.message.toStdString();
    return list;
}

// Gives null if the parse failed. The parsed list is local to this call, so tests that compare
// spans or change atoms call parse() and the typesetter themselves.
MTMathListDisplayPtr typeset(const QString& latex, quint32 style = kDisplay)
{
    const MTMathListPtr list = parse(latex);
    return list ? MTTypesetter::createLineForMathList(list, defaultFont(), style) : nullptr;
}

// The font a typesetter of this style measures with.
MTFontPtr styleFont(quint32 style)
{
    // Constants read from this font's math table are at the size of the style, so they can be
    // compared directly with measurements of the display tree.
    return defaultFont()->copyFontWithSize(MTTypesetter::getStyleSize(style, defaultFont()));
}

// Depth-first search that tests a display before its children and returns the first match, or
// null. The cast is unchecked, so T must be the class that belongs to `kind`. The tree owns the
// result, so the root has to outlive it.
template <class T>
T* firstOfKind(MTDisplay* d, MTDisplayKind kind)
{
    if (!d)
        return nullptr;
    if (d->kind() == kind)
        return static_cast<T*>(d);
    // For a list display the sub-displays replace this set. The nucleus of a large operator and
    // the glyph of an accent are appended last, so a match elsewhere among the children is found
    // before them.
    QList<MTDisplay*> children = d->allChildren();
    if (d->isListDisplay())
        children = static_cast<MTMathListDisplay*>(d)->subDisplayList();
    if (d->kind() == MTDisplayKind::LargeOpLimits)
        children.append(static_cast<MTLargeOpLimitsDisplay*>(d)->nucleusDisplay());
    if (d->kind() == MTDisplayKind::Accent)
        children.append(static_cast<MTAccentDisplay*>(d)->accentDisplay());
    for (MTDisplay* c : children)
        if (T* found = firstOfKind<T>(c, kind))
            return found;
    return nullptr;
}

// Looks at the direct children of the root and does not descend, so a script inside a fraction or
// a group is not found. Gives the first list of that type, or null.
MTMathListDisplay* scriptList(const MTMathListDisplayPtr& root, quint32 type)
{
    for (MTDisplay* d : root->subDisplayList())
        if (d->isListDisplay() && static_cast<MTMathListDisplay*>(d)->type() == type)
            return static_cast<MTMathListDisplay*>(d);
    return nullptr;
}

// Descent counts as positive below the baseline, so the two are added: an ascent of 7 and a
// descent of 2 make 9.
double inkHeight(const MTDisplay* d)
{
    return d->ascent() + d->descent();
}

} // namespace

// ---------------------------------------------------------------------------
// Large operators

TEST(LargeOperatorTest, LimitsStackAboveAndBelowInEveryStyle)
{
    for (quint32 style : {kDisplay, kTextStyle}) {
        const MTMathListDisplayPtr root = typeset(QStringLiteral("\\sum_{i=1}^{n}"), style);
        auto* op = firstOfKind<MTLargeOpLimitsDisplay>(root.get(), MTDisplayKind::LargeOpLimits);
        ASSERT_TRUE(op) << "style " << style;
        ASSERT_TRUE(op->upperLimitDisplay());
        ASSERT_TRUE(op->lowerLimitDisplay());
        // Taken anew for each style, since the minimum gaps depend on the font size.
        const MTFontPtr font = styleFont(style);
        const MTFontMathTable* table = font->mathTable();
        EXPECT_GE(op->upperLimitGap(), table->upperLimitGapMin());
        EXPECT_GE(op->lowerLimitGap(), table->lowerLimitGapMin());
        // y grows upwards: a display's top is its y plus its ascent, its bottom its y minus its
        // descent. One unit of slack is allowed in both comparisons.
        const MTDisplay* nucleus = op->nucleusDisplay();
        // Upper limit's bottom is above the sign's top; lower limit's top below its bottom.
        EXPECT_GE(op->upperLimitDisplay()->position().y() - op->upperLimitDisplay()->descent(),
                  nucleus->position().y() + nucleus->ascent() - 1);
        EXPECT_LE(op->lowerLimitDisplay()->position().y() + op->lowerLimitDisplay()->ascent(),
                  nucleus->position().y() - nucleus->descent() + 1);
        // The limits belong to the operator's atom, so the display still covers index 0 alone.
        EXPECT_EQ(op->range(), MTRange(0, 1));
        // The limits are in the script style of the operator's style.
        EXPECT_LT(inkHeight(op->upperLimitDisplay()), inkHeight(nucleus));
    }
}

TEST(LargeOperatorTest, IntegralInDisplayStyleIsLargerAndSlanted)
{
    const MTMathListDisplayPtr text = typeset(QStringLiteral("\\int_{0}^{1}"), kTextStyle);
    const MTMathListDisplayPtr display = typeset(QStringLiteral("\\int_{0}^{1}"), kDisplay);
    // The integral keeps its scripts at its side, so its sign is looked up as a plain glyph and
    // not as an operator with limits.
    auto* small = firstOfKind<MTGlyphDisplay>(text.get(), MTDisplayKind::Glyph);
    auto* large = firstOfKind<MTGlyphDisplay>(display.get(), MTDisplayKind::Glyph);
    ASSERT_TRUE(small);
    ASSERT_TRUE(large);
    const MTFontPtr font = styleFont(kDisplay);
    // The glyph the font maps the character to, before a size is chosen. Display style must
    // replace it by the larger glyph of the math table, which the next two checks confirm from
    // both sides.
    const quint16 base = font->ctFont().glyphForComposedCharacterAt(QStringLiteral("\u222B"), 0);
    EXPECT_EQ(large->glyph(), font->mathTable()->getLargerGlyph(base));
    EXPECT_NE(large->glyph(), base);
    EXPECT_GT(inkHeight(large), inkHeight(small) * 1.3);

    // Width cut by the italic correction; the sign is centred on the axis.
    const double delta = font->mathTable()->getItalicCorrection(large->glyph());
    // Without a positive correction the width and script checks below would hold trivially, so the
    // test stops here.
    ASSERT_GT(delta, 0);
    EXPECT_DOUBLE_EQ(large->delta(), delta);
    // The sign takes less room than its advance: an advance of 10 with a correction of 3 gives a
    // width of 7.
    EXPECT_NEAR(large->width(), font->ctFont().advance(large->glyph()) - delta, 1e-9);
    // Half of ascent minus descent is the height of the glyph's middle above the baseline: 12 and
    // 4 give 4, which must be the axis height.
    EXPECT_NEAR((large->ascent() - large->descent()) / 2, font->mathTable()->axisHeight(), 1e-9);

    // The superscript starts delta further right than the subscript.
    const MTMathListDisplay* sup = scriptList(display, kMTLinePositionSuperscript);
    const MTMathListDisplay* sub = scriptList(display, kMTLinePositionSubscript);
    ASSERT_TRUE(sup);
    ASSERT_TRUE(sub);
    EXPECT_NEAR(sup->position().x() - sub->position().x(), delta, 1.0);
}

TEST(LargeOperatorTest, TextStyleSumWithSubscriptIsNarrowedToo)
{
    // Side is decided apart from where limits go: in text style a \sum with a
    // subscript has its glyph narrowed by its italic correction.
    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\sum_{i}"), kTextStyle);
    auto* op = firstOfKind<MTLargeOpLimitsDisplay>(root.get(), MTDisplayKind::LargeOpLimits);
    ASSERT_TRUE(op);
    // The cast relies on \sum having a glyph as its nucleus. Operator names such as \lim have a
    // text run there instead.
    auto* glyph = static_cast<MTGlyphDisplay*>(op->nucleusDisplay());
    const MTFontPtr font = styleFont(kTextStyle);
    const double delta = font->mathTable()->getItalicCorrection(glyph->glyph());
    EXPECT_DOUBLE_EQ(glyph->delta(), delta);
    EXPECT_NEAR(glyph->width(), font->ctFont().advance(glyph->glyph()) - delta, 1e-9);
    // The limits are shifted by half the correction, so a correction of 2 gives a shift of 1,
    // although the glyph's width is cut by the full 2.
    EXPECT_DOUBLE_EQ(op->limitShift(), delta / 2);
}

TEST(LargeOperatorTest, OperatorNamesAreTextRunsWithLimitsOrShiftedScripts)
{
    // \lim with limits: a text run with the limit below it.
    const MTMathListDisplayPtr limits = typeset(QStringLiteral("\\lim_{x\\to0}"), kTextStyle);
    auto* op = firstOfKind<MTLargeOpLimitsDisplay>(limits.get(), MTDisplayKind::LargeOpLimits);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->nucleusDisplay()->kind(), MTDisplayKind::CTLine);
    // The formula has a subscript and no superscript, and the missing limit stays null instead of
    // becoming an empty display.
    EXPECT_FALSE(op->upperLimitDisplay());
    ASSERT_TRUE(op->lowerLimitDisplay());

    // \lim\nolimits: the subscript's span takes in one character more to its
    // left, and the operator's run ends exactly where it now begins.
    const QString latex = QStringLiteral("\\lim\\nolimits_{x\\to0}");
    const MTMathListPtr list = parse(latex);
    ASSERT_TRUE(list);
    // Kept from before typesetting, both to work out the widened span and to show afterwards that
    // the caller's list still has the old one.
    const MTRange before = list->atoms().first()->subScript()->source().range();
    // Typeset from the list held here, because the checks below compare the display with that same
    // list.
    const MTMathListDisplayPtr side = MTTypesetter::createLineForMathList(list, defaultFont(), kTextStyle);
    EXPECT_FALSE(firstOfKind<MTLargeOpLimitsDisplay>(side.get(), MTDisplayKind::LargeOpLimits));
    // The scripts come first in the list, the operator's run last.
    ASSERT_EQ(side->subDisplayList().last()->kind(), MTDisplayKind::CTLine);
    auto* run = static_cast<MTCTLineDisplay*>(side->subDisplayList().last());
    EXPECT_EQ(run->attributedString().string(), QStringLiteral("lim"));
    const MTMathListDisplay* sub = scriptList(side, kMTLinePositionSubscript);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->source());
    // The start moves back by one and the length grows by one, so the end stays put: a span at 10
    // of length 4 becomes one at 9 of length 5, and both end at 14.
    EXPECT_EQ(sub->source()->range(), MTRange(before.location - 1, before.length + 1));
    EXPECT_EQ(run->rangeEnd(), qint64(sub->source()->range().location));
    // The caller's list is not changed.
    EXPECT_EQ(list->atoms().first()->subScript()->source().range(), before);

    // "lim sup" is a text run too, even in display style.
    const MTMathListDisplayPtr limsup = typeset(QStringLiteral("\\limsup_{n}"), kDisplay);
    auto* limsupOp = firstOfKind<MTLargeOpLimitsDisplay>(limsup.get(), MTDisplayKind::LargeOpLimits);
    ASSERT_TRUE(limsupOp);
    EXPECT_EQ(limsupOp->nucleusDisplay()->kind(), MTDisplayKind::CTLine);
}

TEST(LargeOperatorTest, NoScriptsAdvancesByWidth)
{
    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\sum x"), kDisplay);
    ASSERT_EQ(root->subDisplayList().size(), 2);
    // Without scripts there is no limits display around the sign, so the glyph stands directly in
    // the root list.
    const MTDisplay* op = root->subDisplayList().at(0);
    EXPECT_EQ(op->kind(), MTDisplayKind::Glyph);
    // The comparison is not an equality because space may be set between the operator and the
    // variable.
    EXPECT_GE(root->subDisplayList().at(1)->position().x(), op->width());
}

// ---------------------------------------------------------------------------
// \left ... \right

TEST(DelimiterTest, BothGlyphsSizedForTheInnerListAndCentred)
{
    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\left(\\frac{a}{b}\\right)"), kDisplay);
    ASSERT_EQ(root->subDisplayList().size(), 1);
    auto* group = static_cast<MTMathListDisplay*>(root->subDisplayList().first());
    ASSERT_TRUE(group->isListDisplay());
    EXPECT_EQ(group->type(), kMTLinePositionInner);
    // The order of the three is part of the contract: left glyph, inner list, right glyph. The
    // casts and index checks below depend on it.
    ASSERT_EQ(group->subDisplayList().size(), 3);
    const MTDisplay* left = group->subDisplayList().at(0);
    auto* inner = static_cast<MTMathListDisplay*>(group->subDisplayList().at(1));
    const MTDisplay* right = group->subDisplayList().at(2);
    // Positions count within the group: the left delimiter is 0, the inner list 1 and the right
    // delimiter 2, so the group as a whole covers three.
    EXPECT_EQ(left->range(), MTRange(0, 1));
    EXPECT_EQ(left->subIndexType(), kMTSubIndexTypeLeftscript);
    EXPECT_EQ(right->range(), MTRange(2, 1));
    EXPECT_EQ(right->subIndexType(), kMTSubIndexTypeRightscript);
    EXPECT_EQ(inner->index(), 1u);
    EXPECT_EQ(group->range(), MTRange(0, 3));

    const double axis = styleFont(kDisplay)->mathTable()->axisHeight();
    // The farthest reach of the content from the axis, upwards or downwards. A delimiter centred
    // on the axis has to cover this distance on both sides.
    const double d = std::max(inner->descent() + axis, inner->ascent() - axis);
    // TeX's rule with a delimiter factor of 901 and a shortfall of 5. For d = 20 the first term
    // wins with 36.04 against 35; for d = 40 the second wins with 75 against 72.08.
    const double h = std::max(d / 500 * 901, 2 * d - 5);
    for (const MTDisplay* glyph : {left, right}) {
        EXPECT_GE(inkHeight(glyph), h - 0.5);
        EXPECT_NEAR((glyph->ascent() - glyph->descent()) / 2, axis, 1.0);
    }
    EXPECT_GE(right->position().x(), inner->position().x() + inner->width());
}

TEST(DelimiterTest, EmptyLeftGivesOnlyTheRightGlyph)
{
    // The dot stands for no delimiter, so no glyph is made and the positions close up: the inner
    // list moves to 0, the right glyph to 1, and the group covers two instead of three.
    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\left.x\\right)"), kTextStyle);
    auto* group = static_cast<MTMathListDisplay*>(root->subDisplayList().first());
    ASSERT_EQ(group->subDisplayList().size(), 2);
    auto* inner = static_cast<MTMathListDisplay*>(group->subDisplayList().at(0));
    EXPECT_EQ(inner->index(), 0u);
    EXPECT_EQ(inner->position().x(), 0);
    EXPECT_EQ(group->subDisplayList().at(1)->range(), MTRange(1, 1));
    EXPECT_EQ(group->range(), MTRange(0, 2));
}

TEST(DelimiterTest, SelectionOverDelimiterTakesTheGroup)
{
    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\left(x\\right)"), kTextStyle);
    auto* group = static_cast<MTMathListDisplay*>(root->subDisplayList().first());
    const MTDisplay* left = group->subDisplayList().at(0);
    // Shrunk by one unit on each side so that the rectangle stays within the parenthesis and does
    // not touch the inner list.
    const QRectF overLeft = left->displayFrame().adjusted(1, 1, -1, -1);
    QList<MTDisplayPtr> picked = root->getChildrenInRect(overLeft);
    ASSERT_EQ(picked.size(), 1);
    // A delimiter is not selected by itself; touching it yields the group that holds it.
    EXPECT_EQ(picked.first().get(), group);

    auto* run = firstOfKind<MTCTLineDisplay>(group->subDisplayList().at(1), MTDisplayKind::CTLine);
    ASSERT_TRUE(run);
    // The counterpart: a rectangle within the inner run selects that run and leaves the group out.
    picked = root->getChildrenInRect(run->displayFrame().adjusted(0.5, 1, -0.5, -1));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().get(), run);
}

// ---------------------------------------------------------------------------
// Lines and accents

TEST(LineTest, BarSizesFromTheRuleConstants)
{
    const MTFontPtr font = styleFont(kTextStyle);
    const MTFontMathTable* t = font->mathTable();

    const MTMathListDisplayPtr over = typeset(QStringLiteral("\\overline{x}"), kTextStyle);
    auto* o = firstOfKind<MTLineDisplay>(over.get(), MTDisplayKind::Line);
    ASSERT_TRUE(o);
    const MTMathListDisplay* oi = o->innerDisplay();
    // The shift is measured from the baseline up to the rule, across the content and the gap. The
    // rule's thickness and the extra ascender come on top of that in the total ascent.
    EXPECT_DOUBLE_EQ(o->lineShiftUp(), oi->ascent() + t->overbarVerticalGap());
    EXPECT_DOUBLE_EQ(o->lineThickness(), t->overbarRuleThickness());
    EXPECT_DOUBLE_EQ(o->ascent(),
                     oi->ascent() + t->overbarVerticalGap() + t->overbarRuleThickness() + t->overbarExtraAscender());
    EXPECT_DOUBLE_EQ(o->descent(), oi->descent());
    // The overline's width includes its extension length; the underline further down is exactly as
    // wide as its content.
    EXPECT_DOUBLE_EQ(o->width(), oi->width() + double(o->extLength()));
    EXPECT_EQ(oi->index(), 0u);

    const MTMathListDisplayPtr under = typeset(QStringLiteral("\\underline{y}"), kTextStyle);
    auto* u = firstOfKind<MTLineDisplay>(under.get(), MTDisplayKind::Line);
    ASSERT_TRUE(u);
    const MTMathListDisplay* ui = u->innerDisplay();
    // Negative because the rule lies below the baseline: a gap of 1.5 under a descent of 2 gives
    // -3.5.
    EXPECT_DOUBLE_EQ(u->lineShiftUp(), -(t->underbarVerticalGap() + ui->descent()));
    EXPECT_DOUBLE_EQ(u->lineThickness(), t->underbarRuleThickness());
    EXPECT_DOUBLE_EQ(u->ascent(), ui->ascent());
    EXPECT_DOUBLE_EQ(u->descent(), ui->descent() + t->underbarVerticalGap() + t->underbarRuleThickness() +
                                       t->underbarExtraDescender());
    EXPECT_DOUBLE_EQ(u->width(), ui->width());
}

TEST(LineTest, OverlineInnerIsCrampedUnderlineKeepsTheFlag)
{
    // Cramped lists raise superscripts less.
    const MTMathListDisplayPtr over = typeset(QStringLiteral("\\overline{x^{2}}"), kTextStyle);
    const MTMathListDisplayPtr under = typeset(QStringLiteral("\\underline{x^{2}}"), kTextStyle);
    auto* o = firstOfKind<MTLineDisplay>(over.get(), MTDisplayKind::Line);
    auto* u = firstOfKind<MTLineDisplay>(under.get(), MTDisplayKind::Line);
    const MTMathListDisplay* oSup = nullptr;
    const MTMathListDisplay* uSup = nullptr;
    // Keeps the last list display it meets. The content has a single script, so that is the
    // superscript.
    for (MTDisplay* d : o->innerDisplay()->subDisplayList())
        if (d->isListDisplay())
            oSup = static_cast<MTMathListDisplay*>(d);
    for (MTDisplay* d : u->innerDisplay()->subDisplayList())
        if (d->isListDisplay())
            uSup = static_cast<MTMathListDisplay*>(d);
    ASSERT_TRUE(oSup);
    ASSERT_TRUE(uSup);
    // Both formulas have the same content and style, so the difference in height comes from the
    // cramped flag alone.
    EXPECT_LT(oSup->position().y(), uSup->position().y());
}

TEST(AccentTest, SingleCharacterAccenteeCounting)
{
    MTTypesetter typesetter(defaultFont(), kTextStyle, false, false);
    struct Case {
        QString nucleus;
        bool withScript;
        bool expected;
    };
    // The count is in characters and not in UTF-16 units, and a script on the atom rules it out
    // even when the nucleus is a single character.
    const Case cases[] = {
        {QStringLiteral("x"), false, true},
        {QString::fromUcs4(U"\U0001D465"), false, true}, // two UTF-16 units, one character
        {QStringLiteral("xy"), false, false},
        {QStringLiteral("x"), true, false},
    };
    for (const Case& c : cases) {
        auto accent = MTAccent::initWithValue(QStringLiteral("\u0302"));
        MTMathAtomPtr atom = MTMathAtom::atomWithType(kMTMathAtomVariable, c.nucleus);
        if (c.withScript)
            atom->setSubScript(MTMathList::mathListWithAtoms({MTMathAtom::atomWithType(kMTMathAtomNumber, "2")}));
        accent->setInnerList(MTMathList::mathListWithAtoms({atom}));
        EXPECT_EQ(typesetter.isSingleCharAccentee(accent), c.expected) << c.nucleus;
    }
    // Two atoms of one character each: the number of atoms in the list matters too, not just the
    // length of a nucleus.
    auto twoAtoms = MTAccent::initWithValue(QStringLiteral("\u0302"));
    twoAtoms->setInnerList(MTMathList::mathListWithAtoms(
        {MTMathAtom::atomWithType(kMTMathAtomVariable, "x"), MTMathAtom::atomWithType(kMTMathAtomVariable, "y")}));
    EXPECT_FALSE(typesetter.isSingleCharAccentee(twoAtoms));
    // An empty accent has no skew.
    EXPECT_EQ(typesetter.getSkew(MTAccent::initWithValue(QString()), 10, 1), 0);
}

TEST(AccentTest, PlacedByAttachmentPointsOrHalfWidth)
{
    const MTFontPtr font = styleFont(kTextStyle);
    const MTFontMathTable* t = font->mathTable();
    {
        const MTMathListDisplayPtr root = typeset(QStringLiteral("\\hat{x}"), kTextStyle);
        auto* acc = firstOfKind<MTAccentDisplay>(root.get(), MTDisplayKind::Accent);
        ASSERT_TRUE(acc);
        const MTGlyphDisplay* glyph = acc->accentDisplay();
        const MTMathListDisplay* accentee = acc->accenteeDisplay();
        // The search takes a non-const pointer; the cast serves that signature, and the tree is
        // not changed.
        auto* run = firstOfKind<MTCTLineDisplay>(const_cast<MTMathListDisplay*>(accentee), MTDisplayKind::CTLine);
        ASSERT_TRUE(run);
        // Read from the run and not assumed to be "x", so that the attachment point is looked up
        // for the character that was really set.
        const QString x = run->attributedString().string();
        const quint16 xGlyph = font->ctFont().glyphForComposedCharacterAt(x, 0);
        // Brings the attachment points of the two glyphs together: 4.2 on the letter and 1.5 on
        // the accent shift the accent by 2.7, which is rounded up to 3.
        const double skew = t->getTopAccentAdjustment(xGlyph) - t->getTopAccentAdjustment(glyph->glyph());
        // The expectation narrows to float before rounding up. A double just above 3, such as
        // 3.0000000001, becomes 3 as a float and stays 3, where rounding up the double would give
        // 4.
        EXPECT_EQ(glyph->position().x(), std::ceil(float(skew)));
        // The part of the accentee's height that the accent glyph already allows for. With a base
        // height of 5, an accentee of ascent 8 raises the accent by 3, and one of ascent 4 leaves
        // it at 0.
        const double delta = std::min(accentee->ascent(), t->accentBaseHeight());
        EXPECT_EQ(glyph->position().y(), std::ceil(float(accentee->ascent() - delta)));
        EXPECT_DOUBLE_EQ(acc->width(), accentee->width());
        EXPECT_DOUBLE_EQ(acc->descent(), accentee->descent());
        const double glyphAscent = std::max(font->ctFont().bounds(glyph->glyph()).top(), 0.0);
        // The accent can add to the height but not reduce it: the result is at least the
        // accentee's own ascent.
        EXPECT_DOUBLE_EQ(acc->ascent(), std::max(accentee->ascent() - delta + glyphAscent, accentee->ascent()));
    }
    {
        const MTMathListDisplayPtr root = typeset(QStringLiteral("\\hat{xy}"), kTextStyle);
        auto* acc = firstOfKind<MTAccentDisplay>(root.get(), MTDisplayKind::Accent);
        ASSERT_TRUE(acc);
        // With more than one character there is no single attachment point to use, so half the
        // width takes its place: a width of 20 and an accent point of 1.5 give 8.5, rounded up to
        // 9.
        const double skew =
            acc->accenteeDisplay()->width() / 2 - t->getTopAccentAdjustment(acc->accentDisplay()->glyph());
        EXPECT_EQ(acc->accentDisplay()->position().x(), std::ceil(float(skew)));
    }
}

TEST(AccentTest, WideAccenteeGetsWidestVariantThatFits)
{
    const MTFontPtr font = styleFont(kTextStyle);
    MTTypesetter typesetter(defaultFont(), kTextStyle, false, false);
    const quint16 hat = font->ctFont().glyphForComposedCharacterAt(QStringLiteral("\u0302"), 0);
    const QList<quint16> variants = font->mathTable()->getHorizontalVariantsForGlyph(hat);
    // The cases below read the variants at 0, 1 and 2.
    ASSERT_GE(variants.size(), 3);
    // Whether a variant fits is judged by the right edge of its ink, not by its advance.
    auto right = [&](quint16 g) { return font->ctFont().bounds(g).right(); };

    struct Case {
        double maxWidth;
        quint16 expected;
    };
    // Widths are set just below or exactly at an ink edge to pin the comparison: equal still fits,
    // 0.01 less does not. The last width is far beyond the variants, so the last one is expected.
    const Case cases[] = {
        {right(variants.at(0)) - 0.01, variants.at(0)}, // none fits: the first
        {right(variants.at(1)), variants.at(1)},        // ink edge exactly at the width fits
        {right(variants.at(2)) - 0.01, variants.at(1)},
        {1e6, variants.last()},
    };
    for (const Case& c : cases) {
        // Start at -1, a value the ascent and descent checks cannot accept, so an output that was
        // not written is noticed.
        double ascent = -1, descent = -1, width = -1;
        EXPECT_EQ(typesetter.findVariantGlyph(hat, c.maxWidth, &ascent, &descent, &width), c.expected) << c.maxWidth;
        EXPECT_DOUBLE_EQ(width, font->ctFont().advance(c.expected));
        EXPECT_DOUBLE_EQ(ascent, std::max(font->ctFont().bounds(c.expected).top(), 0.0));
        // Ink that starts above the baseline gives a descent of 0 and not a negative one: a bottom
        // edge at 5 becomes -5 and is raised to 0, while one at -2 gives 2.
        EXPECT_DOUBLE_EQ(descent, std::max(-font->ctFont().bounds(c.expected).bottom(), 0.0));
    }

    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\widehat{xyzw}"), kTextStyle);
    auto* acc = firstOfKind<MTAccentDisplay>(root.get(), MTDisplayKind::Accent);
    ASSERT_TRUE(acc);
    const double w = acc->accenteeDisplay()->width();
    const quint16 chosen = acc->accentDisplay()->glyph();
    // The first variant is also the fallback when none fits, so getting it here would not show
    // that the search had worked.
    EXPECT_NE(chosen, variants.first());
    EXPECT_LE(right(chosen), w);
    const qsizetype i = variants.indexOf(chosen);
    ASSERT_GE(i, 0);
    // The last variant has no successor to compare with. Otherwise the next one must be too wide,
    // which proves that the chosen one is the widest that fits.
    if (i + 1 < variants.size()) {
        EXPECT_GT(right(variants.at(i + 1)), w);
    }
}

TEST(AccentTest, EmptyAccentIsTheAccenteeAlone)
{
    auto accent = MTAccent::initWithValue(QString());
    accent->setInnerList(MTMathList::mathListWithAtoms({MTMathAtom::atomWithType(kMTMathAtomVariable, "x")}));
    // The list is built by hand with an accent that has no value. The accentee's list then stands
    // in the root directly, with no accent display around it.
    const MTMathListDisplayPtr root =
        MTTypesetter::createLineForMathList(MTMathList::mathListWithAtoms({accent}), defaultFont(), kTextStyle);
    ASSERT_EQ(root->subDisplayList().size(), 1);
    EXPECT_EQ(root->subDisplayList().first()->kind(), MTDisplayKind::MathList);
}

// ---------------------------------------------------------------------------
// Tables

namespace {

// Null if the tree has no table. For nested tables it gives the outer one, since a parent is
// tested before its children.
MTMathTableDisplay* tableOf(const MTMathListDisplayPtr& root)
{
    return firstOfKind<MTMathTableDisplay>(root.get(), MTDisplayKind::Table);
}

// The two-argument getRow gives a cell, or null outside the table. The pointer is a plain one, so
// it is good only while the table is alive.
MTMathListDisplay* cell(MTMathTableDisplay* table, int row, int column)
{
    return table->getRow(quint64(row), quint64(column)).get();
}

} // namespace

TEST(TableTest, MatrixColumnsCentredRowsAtBaselineSkipOnTheAxis)
{
    const MTMathListDisplayPtr root = typeset(QStringLiteral("\\begin{matrix}a&bb\\\\ccc&d\\end{matrix}"), kTextStyle);
    MTMathTableDisplay* table = tableOf(root);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->type(), kMTLinePositionTable);
    EXPECT_FALSE(table->caretBeginAndEnd());
    ASSERT_EQ(table->rows(), 2u);
    ASSERT_EQ(table->columns(), 2u);

    // A column is as wide as its widest cell, and the expected positions of the narrower cells are
    // worked out from that.
    const double w0 = std::max(cell(table, 0, 0)->width(), cell(table, 1, 0)->width());
    const double w1 = std::max(cell(table, 0, 1)->width(), cell(table, 1, 1)->width());
    EXPECT_DOUBLE_EQ(w0, cell(table, 1, 0)->width()); // "ccc"
    for (int r = 0; r < 2; ++r) {
        MTMathListDisplay* a = cell(table, r, 0);
        MTMathListDisplay* b = cell(table, r, 1);
        EXPECT_EQ(a->type(), kMTLinePositionTableColumn);
        EXPECT_EQ(a->index(), 0u);
        EXPECT_EQ(b->index(), 1u);
        EXPECT_FALSE(a->caretBeginAndEnd());
        // Half of the spare width lies to the left: a cell of width 10 in a column of 30 starts at
        // 10.
        EXPECT_NEAR(a->position().x(), (w0 - a->width()) / 2, 1.0);
        const MTMathListDisplayPtr row = table->getRow(quint64(r));
        EXPECT_EQ(row->type(), kMTLinePositionTableRow);
        EXPECT_EQ(row->index(), quint64(r));
        EXPECT_FALSE(row->caretBeginAndEnd());
    }
    // Second column centred within its width after the first column and the spacing.
    const double start1 = cell(table, 0, 1)->position().x() - (w1 - cell(table, 0, 1)->width()) / 2;
    EXPECT_NEAR(cell(table, 1, 1)->position().x() - (w1 - cell(table, 1, 1)->width()) / 2, start1, 1.0);
    EXPECT_GE(start1, w0 - 1);

    const double f = styleFont(kTextStyle)->fontSize();
    // The baselines are 1.2 font sizes apart, so 24 at size 20. The first row has the larger y,
    // which makes the difference positive.
    EXPECT_NEAR(table->getRow(0)->position().y() - table->getRow(1)->position().y(), 1.2 * f, 1.0);
    const double axis = styleFont(kTextStyle)->mathTable()->axisHeight();
    EXPECT_NEAR((table->ascent() - table->descent()) / 2, axis, 1.0);
}

TEST(TableTest, TallRowsKeepALineSkipApart)
{
    const MTMathListDisplayPtr root = typeset(
        QStringLiteral("\\begin{matrix}\\frac{\\frac{a}{b}}{c}\\\\\\frac{d}{\\frac{e}{f}}\\end{matrix}"), kDisplay);
    MTMathTableDisplay* table = tableOf(root);
    ASSERT_TRUE(table);
    const MTMathListDisplayPtr top = table->getRow(0);
    const MTMathListDisplayPtr bottom = table->getRow(1);
    const double f = styleFont(kDisplay)->fontSize();
    // Makes sure the rows are too tall for the ordinary baseline distance. Otherwise that distance
    // would set the gap and the check below would test something else.
    ASSERT_GT(top->descent() + bottom->ascent(), 1.2 * f);
    // From the bottom edge of the upper row to the top edge of the lower one. At font size 20 it
    // should be 2, a tenth of the size.
    const double gap = (top->position().y() - top->descent()) - (bottom->position().y() + bottom->ascent());
    EXPECT_NEAR(gap, 0.1 * f, 1.0);
}

TEST(TableTest, EnvironmentAlignments)
{
    struct Case {
        QString latex;
        QList<char> alignments; // per column: l, c, r
    };
    // The outer columns pair a short text with a longer one, such as "xxx" over "x", so a wrong
    // alignment would pull the compared edges apart.
    const Case cases[] = {
        {QStringLiteral("\\begin{aligned}xxx&=y\\\\x&=yyyy\\end{aligned}"), {'r', 'l'}},
        {QStringLiteral("\\begin{eqnarray}xxx&=&yy\\\\x&<&y\\end{eqnarray}"), {'r', 'c', 'l'}},
        {QStringLiteral("\\begin{cases}xxx&y\\\\x&yyyy\\end{cases}"), {'l', 'l'}},
    };
    for (const Case& c : cases) {
        const MTMathListDisplayPtr root = typeset(c.latex, kTextStyle);
        MTMathTableDisplay* table = tableOf(root);
        ASSERT_TRUE(table) << c.latex;
        for (int column = 0; column < c.alignments.size(); ++column) {
            MTMathListDisplay* a = cell(table, 0, column);
            MTMathListDisplay* b = cell(table, 1, column);
            ASSERT_TRUE(a && b) << c.latex;
            // The coordinate that the alignment should make equal in both rows: the left edge, the
            // right edge or the centre of the cell.
            double da = 0, db = 0;
            switch (c.alignments.at(column)) {
            case 'l': da = a->position().x(), db = b->position().x(); break;
            case 'r': da = a->position().x() + a->width(), db = b->position().x() + b->width(); break;
            default: da = a->position().x() + a->width() / 2, db = b->position().x() + b->width() / 2; break;
            }
            EXPECT_NEAR(da, db, 1.0) << c.latex.toStdString() << " column " << column;
        }
    }
}

TEST(TableTest, EmptyCellPlaceholderAtCellStart)
{
    const QString latex = QStringLiteral("\\begin{matrix}a&\\\\c&d\\end{matrix}");
    const MTMathListPtr list = parse(latex);
    ASSERT_TRUE(list);
    auto table = std::dynamic_pointer_cast<MTMathTable>(list->atoms().first());
    ASSERT_TRUE(table);
    // The empty cell still has a source position, and the placeholder run has to begin there so
    // that it maps back to the right place in the text.
    const quint64 cellStart = table->cells().at(0).at(1)->source().range().location;
    const MTMathListDisplayPtr root = MTTypesetter::createLineForMathList(list, defaultFont(), kTextStyle);
    MTMathListDisplay* empty = cell(tableOf(root), 0, 1);
    ASSERT_TRUE(empty);
    auto* run = firstOfKind<MTCTLineDisplay>(empty, MTDisplayKind::CTLine);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->isPlaceholderRun());
    EXPECT_EQ(run->rangeBegin(), qint64(cellStart));
}

TEST(TableTest, RowWithoutCellsIsAnEmptyRow)
{
    const MTMathListPtr list = parse(QStringLiteral("\\begin{matrix}a\\\\b\\\\c\\end{matrix}"));
    ASSERT_TRUE(list);
    auto table = std::dynamic_pointer_cast<MTMathTable>(list->atoms().first());
    ASSERT_TRUE(table);
    const MTMathListDisplayPtr full = MTTypesetter::createLineForMathList(list, defaultFont(), kTextStyle);
    // Measured while the middle row still has its cell; it is the reference for the same distance
    // after the row is emptied.
    const double fullStep = tableOf(full)->getRow(0)->position().y() - tableOf(full)->getRow(2)->position().y();

    // Empties the row in the parsed list itself, so the second typesetting of the same list sees a
    // row without cells, and not one with an empty cell.
    table->cells()[1].clear();
    const MTMathListDisplayPtr root = MTTypesetter::createLineForMathList(list, defaultFont(), kTextStyle);
    MTMathTableDisplay* t = tableOf(root);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows(), 3u);
    const MTMathListDisplayPtr emptyRow = t->getRow(1);
    EXPECT_TRUE(emptyRow->subDisplayList().isEmpty());
    EXPECT_EQ(emptyRow->width(), 0);
    EXPECT_EQ(emptyRow->ascent(), 0);
    EXPECT_EQ(emptyRow->descent(), 0);
    ASSERT_TRUE(emptyRow->source());
    ASSERT_TRUE(t->getRow(0)->source());
    // An empty row has no cell to take a span from and gets a zero-length one where the row before
    // it ends: if that row ends at 16, the span is (16, 0).
    EXPECT_EQ(emptyRow->source()->range(), MTRange(t->getRow(0)->source()->range().end(), 0));
    // Rows around it keep their distance.
    EXPECT_NEAR(t->getRow(0)->position().y() - t->getRow(2)->position().y(), fullStep, 1.0);
}

TEST(TableTest, TableWithoutCellsIsAnEmptyList)
{
    auto table = MTMathTable::initWithEnvironment(QStringLiteral("matrix"));
    const MTMathListDisplayPtr root =
        MTTypesetter::createLineForMathList(MTMathList::mathListWithAtoms({table}), defaultFont(), kTextStyle);
    ASSERT_EQ(root->subDisplayList().size(), 1);
    // With no cells there is no table display at all, so a search for the table kind would find
    // nothing here.
    EXPECT_EQ(root->subDisplayList().first()->kind(), MTDisplayKind::MathList);
    EXPECT_EQ(root->width(), 0);
}

TEST(TableTest, RowsCellsAndSelectionOnTypesetTables)
{
    // The last row is made of two separators alone, which still gives three cells, each shown by a
    // placeholder.
    const MTMathListDisplayPtr root =
        typeset(QStringLiteral("\\begin{matrix}a&b&c\\\\d&e&\\frac{x}{y}\\\\&&\\end{matrix}"), kTextStyle);
    MTMathTableDisplay* table = tableOf(root);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3u);
    EXPECT_EQ(table->columns(), 3u);
    EXPECT_TRUE(table->getRow(1, 2));
    // Rows and columns run from 0 to 2; an index of 3 in either place gives null.
    EXPECT_FALSE(table->getRow(1, 3));
    EXPECT_FALSE(table->getRow(3, 0));
    // Only placeholders: removable; letters or a fraction: not.
    EXPECT_TRUE(MTMathTableDisplay::canRomveRow(table->getRow(2).get()));
    EXPECT_FALSE(MTMathTableDisplay::canRomveRow(table->getRow(0).get()));
    EXPECT_FALSE(MTMathTableDisplay::canRomveRow(table->getRow(1).get()));

    auto* run = firstOfKind<MTCTLineDisplay>(cell(table, 0, 1), MTDisplayKind::CTLine);
    ASSERT_TRUE(run);
    // Leads from a display to the cell that holds it. A row is not inside a cell, so the next
    // check expects null for it.
    EXPECT_EQ(MTMathTableDisplay::childColum(run).get(), cell(table, 0, 1));
    EXPECT_FALSE(MTMathTableDisplay::childColum(table->getRow(0).get()));

    // A rectangle inside one cell selects what it covers; one reaching into
    // the next cell selects the whole table.
    const QRectF inside = run->displayFrame().adjusted(0.5, 1, -0.5, -1);
    QList<MTDisplayPtr> picked = root->getChildrenInRect(inside);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().get(), run);
    // The union covers parts of two cells and the space between them. Such a selection is widened
    // to the table and does not return the two runs.
    const QRectF across = inside.united(cell(table, 0, 2)->displayFrame().adjusted(0.5, 1, -0.5, -1));
    picked = root->getChildrenInRect(across);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().get(), table);
}
