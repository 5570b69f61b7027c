// Components: text pieces, padding, attachments and their metrics, change
// tracking, chain setters, modes and the pool's reset.
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "richtext/PXRichText.h"

#include "richtext_fixture.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>

namespace {

// Counts the build requests a component sends to its parent. Both state queries answer false, so
// the component is never told that a build or an initialisation is under way.
class CountingParent : public PXRTComponentUpdateDelegate {
public:
    void setNeedsBuild() override { ++requests; }
    void updateIfNeed() override {}
    bool checkIfBuildingState() override { return false; }
    bool checkIfInitingState() override { return false; }
    int requests = 0;
};

// An inline view reduced to its frame, which lets a test choose the origin and size that the
// component measures.
class TestView : public PXRTInlineView {
public:
    explicit TestView(QRectF frame) : m_frame(frame) {}
    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF &frame) override { m_frame = frame; }

private:
    QRectF m_frame;
};

Color red()
{
    return Color::rgb(1, 0, 0);
}

using ComponentsTest = RichTextFixture;

// Builds a piece from nothing but text to pin down the defaults. They are written into the piece,
// and the black text colour is also written back to the component.
TEST_F(ComponentsTest, TextPieceTakesBlackLineSpacingFiveAndAClearBackground)
{
    PXRTTextComponent text;
    // PXText() returns a callable that takes the value and gives back the component, so further
    // settings can be chained with an arrow.
    text.PXText()(QStringLiteral("ab"));
    // Has to be checked before the build, because building fills in the missing colour, as the
    // check near the end shows.
    ASSERT_FALSE(text.color().has_value());
    const auto piece = text.attributedString();
    ASSERT_TRUE(piece.has_value());
    EXPECT_EQ(piece->string(), QStringLiteral("ab"));
    ASSERT_EQ(piece->runs().size(), 1);
    const RTAttributes &a = piece->runs().first().attributes;
    EXPECT_EQ(a.font, FontRef::systemFont(14));
    EXPECT_EQ(a.font->name, QStringLiteral("DejaVu Sans"));
    ASSERT_TRUE(a.foregroundColor.has_value());
    EXPECT_EQ(a.foregroundColor->toQColor(), QColor(Qt::black));
    ASSERT_TRUE(a.paragraphStyle.has_value());
    EXPECT_EQ(a.paragraphStyle->lineSpacing, 5.0);
    EXPECT_EQ(a.paragraphStyle->lineBreakMode, 0u);
    // The background attribute is present with alpha 0, which is not the same as being absent like
    // the attributes in the loop below.
    ASSERT_TRUE(a.backgroundColor.has_value());
    EXPECT_EQ(a.backgroundColor->alphaComponent(), 0.0);
    for (RTAttributeName absent : {RTAttributeName::Shadow, RTAttributeName::StrokeColor, RTAttributeName::UnderlineStyle,
                                   RTAttributeName::Kern, RTAttributeName::Ligature, RTAttributeName::Link,
                                   RTAttributeName::BaselineOffset, RTAttributeName::StrikethroughStyle})
        EXPECT_FALSE(a.has(absent)) << rtAttributeNameText(absent).toStdString();
    ASSERT_TRUE(text.color().has_value());
    EXPECT_EQ(text.color()->toQColor(), QColor(Qt::black));
    EXPECT_EQ(text.showText(), QStringLiteral("ab"));
}

// In the string [x], positions 0 and 2 are the separators and position 1 is the text. The
// separators differ in colour but share the text's font.
TEST_F(ComponentsTest, SeparatorsTakeTheirOwnColour)
{
    PXRTTextComponent both;
    both.PXText()(QStringLiteral("x"))->PXColor()(QVariant::fromValue(Color::rgb(0, 0, 1)));
    both.PXLeftSeperateString()(QStringLiteral("["))->PXRightSeperateString()(QStringLiteral("]"));
    both.PXSeperateStringColor()(QVariant::fromValue(red()));
    const auto piece = both.attributedString();
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->string(), QStringLiteral("[x]"));
    EXPECT_EQ(piece->attributesAt(0).foregroundColor, red());
    EXPECT_EQ(piece->attributesAt(1).foregroundColor, Color::rgb(0, 0, 1));
    EXPECT_EQ(piece->attributesAt(2).foregroundColor, red());
    EXPECT_EQ(piece->attributesAt(2).font, piece->attributesAt(1).font);

    PXRTTextComponent right;
    right.PXText()(QStringLiteral("x"))->PXRightSeperateString()(QStringLiteral("]"));
    const auto rightPiece = right.attributedString();
    ASSERT_TRUE(rightPiece);
    EXPECT_EQ(rightPiece->string(), QStringLiteral("x]"));
    // Equal attributes make one run, so a separator that takes the text's colour can't be told
    // apart from the text by its run.
    EXPECT_EQ(rightPiece->runs().size(), 1); // no separator colour: the text's
}

// A null string and an empty one are treated alike: no piece and one log line.
TEST_F(ComponentsTest, EmptyOrMissingTextBuildsNothingAndLogs)
{
    for (const QString &text : {QString(), QStringLiteral("")}) {
        // A new capture for each pass, so the exact comparison below sees one message and not
        // those of the pass before.
        RichTextLogCapture log;
        PXRTTextComponent component;
        component.setText(text);
        // Left padding would normally add two spaces, but it doesn't turn a component without text
        // into a piece.
        component.setPaddingLeft(2);
        EXPECT_FALSE(component.attributedString().has_value());
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral(" build failed for self.text is invalid ")});
    }
}

// Some settings reach the string only together with another one or above a threshold. Each case
// sets up a fresh component and asks for one attribute.
TEST_F(ComponentsTest, StylesNeedTheirCompanionSettings)
{
    struct Case {
        const char *name;
        std::function<void(PXRTTextComponent &)> set;
        RTAttributeName attribute;
        bool present;
    };
    // A shadow needs a blur above 0 and an underline needs a colour. Kern -1 and ligature 0 are
    // dropped, a stroke colour alone adds no stroke width, and a baseline offset needs no
    // companion.
    const Case cases[] = {
        {"shadow blur 0", [](PXRTTextComponent &c) { c.setShadowColor(red()); }, RTAttributeName::Shadow, false},
        {"shadow blur 2", [](PXRTTextComponent &c) { c.setShadowColor(red()); c.setShadowBlurRadius(2); },
         RTAttributeName::Shadow, true},
        {"kern -1", [](PXRTTextComponent &c) { c.setKern(-1); }, RTAttributeName::Kern, false},
        {"kern 2", [](PXRTTextComponent &c) { c.setKern(2); }, RTAttributeName::Kern, true},
        {"underline without colour", [](PXRTTextComponent &c) { c.setUnderlineStyle(1); },
         RTAttributeName::UnderlineStyle, false},
        {"underline with colour", [](PXRTTextComponent &c) { c.setUnderlineStyle(1); c.setUnderlineColor(red()); },
         RTAttributeName::UnderlineStyle, true},
        {"stroke width 0", [](PXRTTextComponent &c) { c.setStrokeColor(red()); }, RTAttributeName::StrokeWidth, false},
        {"strikethrough", [](PXRTTextComponent &c) { c.setStrikethroughStyle(1); c.setStrikethroughColor(red()); },
         RTAttributeName::StrikethroughStyle, true},
        {"baseline offset", [](PXRTTextComponent &c) { c.setBaselineOffset(3); }, RTAttributeName::BaselineOffset, true},
        {"ligature 0", [](PXRTTextComponent &c) { c.setLigature(0); }, RTAttributeName::Ligature, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PXRTTextComponent component;
        component.setText(QStringLiteral("a"));
        c.set(component);
        const auto piece = component.attributedString();
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->attributesAt(0).has(c.attribute), c.present);
    }
}

// Padding 2 turns "a" into two spaces and the letter, so positions 0 and 1 are padding and
// position 2 is the text. Right padding leaves the string as it is.
TEST_F(ComponentsTest, LeftPaddingAddsSpacesInTheFontRightPaddingAddsNothing)
{
    PXRTTextComponent left;
    left.PXText()(QStringLiteral("a"))->PXPaddingLeft()(2);
    const auto padded = left.attributedString();
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->string(), QStringLiteral("  a"));
    // The whole attribute sets are compared, so the spaces may carry the font and nothing else: no
    // colour, background or paragraph style.
    RTAttributes spaces;
    spaces.font = FontRef::systemFont(14);
    EXPECT_EQ(padded->attributesAt(0), spaces);
    EXPECT_EQ(padded->attributesAt(1), spaces);
    EXPECT_TRUE(padded->attributesAt(2).foregroundColor.has_value());

    PXRTTextComponent right;
    right.PXText()(QStringLiteral("a"))->PXPaddingRight()(3);
    ASSERT_TRUE(right.attributedString());
    EXPECT_EQ(right.attributedString()->string(), QStringLiteral("a"));
    // Zero and negative counts both give an empty string. Qt treats a null and an empty QString as
    // equal, so the comparison accepts either.
    EXPECT_EQ(PXRTComponent::paddingStringWithCount(0), QString());
    EXPECT_EQ(PXRTComponent::paddingStringWithCount(-2), QString());
}

// For a height of 20, a font ascent of 12 and a descent of 4, alignment 0 centres on the font: (12
// - 4) / 2 + 10 = 14 above the baseline and 6 below. Alignment 1 puts the bottom at the font's
// descent, 16 and 4. Alignment 2 puts the top at its ascent, 12 and 8. Alignment 3 stands on the
// baseline, 20 and 0, and the unlisted 7 does the same. Ascent and descent add up to the height
// each time.
TEST_F(ComponentsTest, AttachmentMetricsFollowTheAlignment)
{
    struct Case {
        quint64 alignment;
        double ascent;
        double descent;
    };
    for (const Case &c : {Case{0, 14, 6}, Case{1, 16, 4}, Case{2, 12, 8}, Case{3, 20, 0}, Case{7, 20, 0}}) {
        SCOPED_TRACE(c.alignment);
        PXRTAttachment attachment;
        attachment.bounds = QRectF(0, 0, 40, 20);
        attachment.fontAscent = 12;
        attachment.fontDescent = -4; // either sign: the absolute value counts
        attachment.alignment = c.alignment;
        attachment.calcAescentDesccent();
        EXPECT_DOUBLE_EQ(attachment.attachmentAscent, c.ascent);
        EXPECT_DOUBLE_EQ(attachment.attachmentDescent, c.descent);
    }
}

// Checks the same alignment rules through a complete build with real font metrics. The view
// becomes one object replacement character, U+FFFC, whose run delegate reports the width, ascent
// and descent that layout has to reserve.
TEST_F(ComponentsTest, ViewComponentBuildsOneObjectCharacterWithItsAttachment)
{
    TestView view(QRectF(5, 7, 40, 20));
    const FontRef font = FontRef::systemFont(14);
    const RTFontMetrics metrics = rtFontMetrics(font);
    for (quint64 alignment : {0, 1, 2, 3}) {
        SCOPED_TRACE(alignment);
        PXRTViewComponent component;
        component.PXView()(QVariant::fromValue<PXRTInlineView *>(&view))->PXFont()(QVariant::fromValue(font));
        // Bounds rule 0 takes the view's frame. A scale of 0 doesn't shrink it, as the full 40 by
        // 20 below shows, and the right padding adds no second character.
        component.PXBoundsDepend()(0)->PXContentSizeScale()(0)->PXAlignment()(alignment)->PXPaddingRight()(1);
        const auto piece = component.attributedString();
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->string(), QString(QChar(0xFFFC)));
        const RTAttributes &a = piece->attributesAt(0);
        ASSERT_TRUE(a.runDelegate);
        // The font set on the component feeds the metrics only. The run itself carries neither a
        // font nor a colour.
        EXPECT_FALSE(a.font.has_value());
        EXPECT_FALSE(a.foregroundColor.has_value());
        const auto attachment = component.attachment();
        ASSERT_TRUE(attachment);
        EXPECT_EQ(a.runDelegate->ref(), attachment);
        // The delegate refers to the attachment, while the attachment holds the delegate through a
        // weak pointer, so the two don't keep each other alive.
        EXPECT_EQ(attachment->ctRunDelegateRef.lock(), a.runDelegate);
        EXPECT_EQ(attachment->bounds, QRectF(5, 7, 40, 20)); // the frame, origin included
        EXPECT_EQ(a.runDelegate->width(), 40);
        EXPECT_EQ(std::get<PXRTInlineView *>(attachment->content), &view);
        const double asc = metrics.ascender, desc = std::abs(metrics.descender);
        // One row of ascent and descent per alignment, 0 to 3, where 10 is half the view's height
        // and 20 all of it.
        const double expected[4][2] = {{(asc - desc) / 2 + 10, 10 - (asc - desc) / 2}, {20 - desc, desc},
                                       {asc, 20 - asc}, {20, 0}};
        EXPECT_DOUBLE_EQ(a.runDelegate->ascent(), expected[alignment][0]);
        EXPECT_DOUBLE_EQ(a.runDelegate->descent(), expected[alignment][1]);
    }

    // A frame without size builds nothing, and does so without a log line.
    TestView empty(QRectF(3, 3, 0, 0));
    PXRTViewComponent nothing;
    nothing.setView(&empty);
    RichTextLogCapture log;
    EXPECT_FALSE(nothing.attributedString().has_value());
    EXPECT_TRUE(log.lines().isEmpty());
}

// Goes through the sources of an image's bounds: the font's line height, the image's own size, and
// bounds given by the caller. It then covers the inputs for which there is nothing to build.
TEST_F(ComponentsTest, BoundsRules)
{
    QImage image(30, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const FontRef font = FontRef::systemFont(14);
    const RTFontMetrics metrics = rtFontMetrics(font);
    // The descender is negative, so subtracting it adds its depth: 12 and -4 would give a line
    // height of 16.
    const double lineHeight = metrics.ascender - metrics.descender;

    PXRTImageComponent byFont;
    byFont.PXImage()(image)->PXBoundsDepend()(1)->PXContentSizeScale()(2)->PXFont()(QVariant::fromValue(font));
    ASSERT_TRUE(byFont.attributedString());
    EXPECT_DOUBLE_EQ(byFont.bounds().height(), 2 * lineHeight);
    // The image is 30 by 10, so the width is three times the height, and the height is the line
    // height times the scale of 2.
    EXPECT_DOUBLE_EQ(byFont.bounds().width(), 3 * 2 * lineHeight);
    EXPECT_DOUBLE_EQ(byFont.bounds().x(), 0);
    EXPECT_DOUBLE_EQ(byFont.bounds().y(), metrics.ascender - lineHeight / 2);

    PXRTImageComponent natural;
    // With no bounds rule set, the image's own size is used. Scale 2 makes 60 by 20. Only the
    // vertical position is centred: (10 - 20) / 2 = -5, while x stays 0. The offset then gives 3
    // and -7.
    natural.PXImage()(image)->PXContentSizeScale()(2)->PXOffsets()(QPointF(3, -2));
    ASSERT_TRUE(natural.attributedString());
    EXPECT_EQ(natural.bounds(), QRectF(3, -5 - 2, 60, 20)); // scaled about its middle, then moved

    {
        RichTextLogCapture log;
        PXRTImageComponent explicitZero;
        // Rule 2 expects bounds from the caller. Without them the build gives nothing and stays
        // quiet, whereas the unlisted rule 5 below fails with a log line.
        explicitZero.PXImage()(image)->PXBoundsDepend()(2);
        EXPECT_FALSE(explicitZero.attributedString());
        EXPECT_TRUE(log.lines().isEmpty());
    }
    {
        RichTextLogCapture log;
        PXRTImageComponent otherZero;
        otherZero.PXImage()(image)->PXBoundsDepend()(5);
        EXPECT_FALSE(otherZero.attributedString());
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral(" _bounds cant be Zero when calculateBounds")});
    }
    PXRTImageComponent explicitBounds;
    explicitBounds.PXImage()(image)->PXBoundsDepend()(2)->PXBounds()(QRectF(1, 2, 8, 9))->PXOffsets()(QPointF(3, -2));
    ASSERT_TRUE(explicitBounds.attributedString());
    // The offset is added to the given origin, 1 + 3 = 4 and 2 - 2 = 0. The size stays 8 by 9 and
    // ignores that of the image.
    EXPECT_EQ(explicitBounds.bounds(), QRectF(4, 0, 8, 9));

    // Valid bounds are not enough without an image to put in them.
    PXRTImageComponent withoutImage;
    withoutImage.PXBoundsDepend()(2)->PXBounds()(QRectF(0, 0, 8, 9));
    EXPECT_FALSE(withoutImage.attributedString());
    PXRTImageComponent fontless;
    // Rule 1 derives the height from the font, so without a font there is no size to build with.
    fontless.PXImage()(image)->PXBoundsDepend()(1);
    EXPECT_FALSE(fontless.attributedString());
}

// Changes made before tracking starts are not reported one by one. The start itself sends one
// request, and after that each real change sends one.
TEST_F(ComponentsTest, TrackingStartsOnTheNextTurnAndRequestsOncePerChange)
{
    // Declared before the component, so the parent outlives the component that points to it.
    CountingParent parent;
    PXRTTextComponent text;
    text.setParent(&parent);
    text.setColor(red()); // before tracking: no request
    EXPECT_EQ(parent.requests, 0);
    turn();
    EXPECT_TRUE(text.isTracking());
    EXPECT_EQ(parent.requests, 1); // the start of tracking itself

    const Color blue = Color::rgb(0, 0, 1);
    text.PXColor()(QVariant::fromValue(blue));
    // The second call sets the colour already held, so the two calls together raise the count by
    // one, from 1 to 2.
    text.PXColor()(QVariant::fromValue(blue));
    EXPECT_EQ(parent.requests, 2);
    // Fonts are compared by value. A new object equal to the font already set is no change.
    text.setFont(FontRef::systemFont(14)); // same name and size
    EXPECT_EQ(parent.requests, 2);
    text.setIgnoreKvoObserve(true);
    text.setKern(3);
    EXPECT_EQ(parent.requests, 2);
    // Turning reports on again doesn't make up for the kern change that was ignored: the count
    // reaches 3 only through the padding that follows.
    text.setIgnoreKvoObserve(false);
    text.setPaddingRight(1);
    EXPECT_EQ(parent.requests, 3);

    // A component destroyed before its first turn never starts tracking.
    auto shortLived = std::make_unique<PXRTTextComponent>();
    shortLived->setParent(&parent);
    // Destroyed before the event loop has turned, so the queued start of tracking must not reach
    // the dead object or its parent.
    shortLived.reset();
    turn();
    EXPECT_EQ(parent.requests, 3);
}

// A value of the wrong kind leaves the setting alone, and the setter still returns the component
// so that a chain can go on.
TEST_F(ComponentsTest, ChainSettersIgnoreOtherKinds)
{
    PXRTTextComponent text;
    text.setText(QStringLiteral("keep"));
    // A QVariant holding 42 could be converted to a string, yet the text stays. The setter goes by
    // the kind of value, not by whether it converts.
    EXPECT_EQ(text.PXText()(42), &text);
    EXPECT_EQ(text.text(), QStringLiteral("keep"));
    EXPECT_EQ(text.PXColor()(QStringLiteral("red")), &text);
    EXPECT_FALSE(text.color().has_value());
    EXPECT_EQ(text.PXFont()(QStringLiteral("DejaVu Sans")), &text);
    // The font's name as a string is ignored as well, so the font the component was created with
    // remains.
    EXPECT_EQ(text.font(), FontRef::systemFont(14));

    text.PXKern()(1.5);
    EXPECT_EQ(text.kern(), 1.5);
    text.PXKern()(0.1);
    // The number passes through a float. 1.5 has an exact float form and comes back unchanged, but
    // 0.1 comes back as the nearest float widened to double, which is no longer equal to 0.1.
    EXPECT_EQ(text.kern(), double(0.1f));
    EXPECT_NE(text.kern(), 0.1);
    // Number settings are less strict than text, colour and font: a string of digits is parsed.
    text.PXUnderlineStyle()(QStringLiteral("9"));
    EXPECT_EQ(text.underlineStyle(), 9);
    // An empty QVariant counts as 0 for a number setting.
    text.PXPaddingLeft()(QVariant());
    EXPECT_EQ(text.paddingLeft(), 0);

    PXRTViewComponent view;
    EXPECT_EQ(view.PXView()(QStringLiteral("no view")), &view);
    EXPECT_EQ(view.view(), nullptr);
}

// Releasing a component clears its settings, the font included. Taking it out again puts back the
// creation font, so a recycled component starts out like a new one.
TEST_F(ComponentsTest, PoolResetEmptiesAttributesAndARecycledTextGetsTheCreationFont)
{
    PXRichText document;
    PXRTComponentPool &pool = document.pool();
    auto taken = pool.retainTextComponent();
    auto *text = static_cast<PXRTTextComponent *>(taken.get());
    text->PXText()(QStringLiteral("abc"))->PXColor()(QVariant::fromValue(red()))->PXKern()(2);
    text->setShadowOffset(QSizeF(3, 4));
    // The test's own pointer, taken, keeps the object alive, so the raw pointer can still look at
    // it after the release.
    pool.releaseComponent(taken);
    EXPECT_TRUE(text->text().isNull());
    EXPECT_FALSE(text->color().has_value());
    EXPECT_EQ(text->kern(), 0);
    EXPECT_EQ(text->shadowOffset(), QSizeF(0, 0));
    EXPECT_FALSE(text->font().has_value());

    auto again = pool.retainTextComponent();
    // The pool hands out the released object itself, not a new one, which is why leftover settings
    // would show up in later text.
    EXPECT_EQ(again, taken);
    EXPECT_EQ(again->font(), FontRef::systemFont(14));
    // Setting text alone is enough for a build again, so the reset leaves the component usable.
    text->setText(QStringLiteral("x"));
    EXPECT_TRUE(text->attributedString().has_value());
}

// A view component back from the pool, given the same view again (the label
// rebuilds its formulas this way on every edit), holds that view again.
TEST_F(ComponentsTest, ARecycledViewComponentTakesTheSameViewAgain)
{
    PXRichText document;
    PXRTComponentPool &pool = document.pool();
    TestView view(QRectF(0, 0, 30, 20));
    auto taken = pool.retainViewComponent();
    auto *component = static_cast<PXRTViewComponent *>(taken.get());
    component->setView(&view);
    component->setFont(FontRef::systemFont(14));
    ASSERT_TRUE(component->attributedString());
    pool.releaseComponent(taken);
    // The release drops the content. Setting the same view later must therefore fill it again,
    // even though the pointer equals the one held before.
    EXPECT_TRUE(pxrtContentIsNone(component->content()));

    auto again = pool.retainViewComponent();
    // An ASSERT, because the checks below go through the old raw pointer and mean something only
    // if it is the recycled object.
    ASSERT_EQ(again, taken);
    component->setView(&view);
    component->setFont(FontRef::systemFont(14));
    ASSERT_TRUE(component->attributedString());
    ASSERT_TRUE(component->attachment());
    EXPECT_EQ(std::get<PXRTInlineView *>(component->attachment()->content), &view);
}

// A mode is a named set of attributes. The default set is stored first, so there is something to
// go back to once the block for the other mode has changed the component.
TEST_F(ComponentsTest, ModesStoreAndRestoreAttributeSets)
{
    PXRTTextComponent text;
    text.setText(QStringLiteral("plain"));
    text.storeAllAttributesToMode(pxrtDefaultModeName(), true);
    // The block runs before the call returns, its result is stored under the name highlight, and
    // the component then returns to its current mode.
    text.beginUpdateMode(QStringLiteral("highlight"), [&] {
        text.setText(QStringLiteral("bright"));
        text.setColor(red());
    });
    EXPECT_EQ(text.text(), QStringLiteral("plain")); // the current mode's set is applied again
    // The colour was unset when the default set was stored, and applying that set removes the red
    // again instead of leaving it behind.
    EXPECT_FALSE(text.color().has_value());
    EXPECT_TRUE(text.allModes().contains(QStringLiteral("highlight")));
    text.setCurrentMode(QStringLiteral("highlight"));
    EXPECT_EQ(text.currentMode(), QStringLiteral("highlight"));
    EXPECT_EQ(text.text(), QStringLiteral("bright"));
    EXPECT_EQ(text.color(), red());
    // Switching to a mode that was never stored changes nothing: the mode before stays current.
    text.setCurrentMode(QStringLiteral("unknown"));
    EXPECT_EQ(text.currentMode(), QStringLiteral("highlight"));

    const QVariantMap all = text.allAttributesDict();
    EXPECT_EQ(all.value(QStringLiteral("text")).toString(), QStringLiteral("bright"));
    // The red and the text are in the set, but a setting that was never given has no key at all,
    // not an empty value.
    EXPECT_FALSE(all.contains(QStringLiteral("linkUrl")));
}

// Two separate checks: an archive callback is called while it is being set, and stripping removes
// the original font from a string without touching its other attributes.
TEST_F(ComponentsTest, ArchiveCallbackRunsAtOnceAndStrippingRemovesOriginalFonts)
{
    PXRTTextComponent text;
    int calls = 0;
    // The lambda is wrapped in ArchiveBlock because a QVariant keeps the exact type, and a bare
    // lambda would be stored as another one.
    text.PXAsyncArchiveBlock()(QVariant::fromValue(PXRTComponent::ArchiveBlock([&](PXRTComponent *c) {
        EXPECT_EQ(c, &text);
        ++calls;
    })));
    EXPECT_EQ(calls, 1);

    RTAttributes withOriginal;
    withOriginal.originalFont = FontRef::systemFont(12);
    withOriginal.kern = 1;
    RTAttributedString string(QStringLiteral("ab"), withOriginal);
    // The last letter has no original font, so the stripping also passes over a run with nothing
    // to remove.
    string.append(QStringLiteral("c"), RTAttributes{});
    string.stripOriginalFont();
    EXPECT_FALSE(string.attributesAt(0).has(RTAttributeName::OriginalFont));
    EXPECT_TRUE(string.attributesAt(0).has(RTAttributeName::Kern));
}

// The file is read on a pool thread and the image is set later on the main thread, so both have to
// get their turn before the result can be seen.
TEST_F(ComponentsTest, ImagePathLoadsInTheBackgroundAndSetsOnTheMainQueue)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dot.png"));
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    auto component = std::make_shared<PXRTImageComponent>();
    component->PXImagePath()(path);
    // Neither the missing file nor the number after it cancels the first load, whose image still
    // arrives.
    component->PXImagePath()(folder.filePath(QStringLiteral("missing.png")));
    component->PXImagePath()(42);
    QDeadlineTimer deadline(5000);
    while (component->image().isNull() && !deadline.hasExpired()) {
        // Waiting for the pool lets the read finish, and turning the event loop delivers its
        // result here. Waiting alone would leave the image null until the deadline.
        QThreadPool::globalInstance()->waitForDone(50);
        turn();
    }
    ASSERT_FALSE(component->image().isNull());
    EXPECT_EQ(component->image().size(), QSize(6, 4));
    // The image set from the path also becomes the component's content, and its size of 6 by 4
    // becomes the preset bounds at the origin.
    EXPECT_TRUE(std::holds_alternative<QImage>(component->content()));
    EXPECT_EQ(component->contentPresetBounds(), QRectF(0, 0, 6, 4));
    // The missing file changes nothing afterwards either.
    QThreadPool::globalInstance()->waitForDone(1000);
    // With the pool given time to finish, this delivers what is still queued, so a late result for
    // the missing file would show in the size check below.
    spin();
    EXPECT_EQ(component->image().size(), QSize(6, 4));
}

} // namespace
