// The math table of a font: hand-written property lists for the exact
// arithmetic and the error cases, and both shipped fonts checked glyph by
// glyph against what HarfBuzz reads from the font files themselves.
#include "math/GlyphResources.h"
#include "math/MTFont.h"
#include "math/MTFontException.h"
#include "math/MTFontMathTable.h"

#include <gtest/gtest.h>

#include <hb-ot.h>
#include <hb.h>

#include <functional>
#include <memory>

namespace {

// Wraps the key/value pairs in a complete property list, parses it with the loader from
// GlyphResources and hands back the top dictionary as the map that MTFontMathTable takes. The body
// must be balanced XML of alternating keys and values. Text that fails to parse is reported as a
// test failure, but the function still returns whatever map the result converts to.
QVariantMap plist(const QString &dictBody)
{
    const QByteArray xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<plist version=\"1.0\"><dict>%1</dict></plist>")
                               .arg(dictBody)
                               .toUtf8();
    bool ok = false;
    const QVariant value = GlyphResources::propertyListFromData(xml, &ok);
    // This has to be EXPECT: a fatal ASSERT returns without a value, which a function returning a
    // map does not allow. The XML is printed because the mistake is then in the test's own text.
    EXPECT_TRUE(ok) << xml.constData();
    return value.toMap();
}

// Each table built here that is meant to load starts with this entry, as the constructor throws
// without it. The value must stay a string element; MathTableVersion shows that a real of 1.3 is
// refused.
const QString kVersion = QStringLiteral("<key>version</key><string>1.3</string>");

// A hand-written table over Latin Modern Math at 20 pt (1000 units per em).
class HandWrittenTable : public ::testing::Test {
protected:
    // At 20 pt with 1000 units per em, one design unit is 0.02 pt, and the literals expected in
    // the tests below rest on that. The check on the em size makes a different font fail here and
    // not in every later number.
    void SetUp() override
    {
        font = MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 20);
        ASSERT_EQ(font->ctFont().unitsPerEm(), 1000u);
        // The entries are picked for their edge cases: negative and fractional numbers, a variant
        // list naming only its own glyph, one that leaves its glyph out, an accent of zero, and an
        // assembly without parts. Constants such as SubscriptShiftDown are left out on purpose,
        // since the tests also check what a missing entry gives.
        table = std::make_unique<MTFontMathTable>(font.get(), plist(kVersion + QStringLiteral(R"(
            <key>constants</key><dict>
              <key>AxisHeight</key><integer>500</integer>
              <key>FractionRuleThickness</key><integer>-556</integer>
              <key>StackGapMin</key><real>99.9</real>
              <key>StackDisplayStyleGapMin</key><real>-99.9</real>
              <key>ScriptPercentScaleDown</key><integer>70</integer>
              <key>ScriptScriptPercentScaleDown</key><integer>50</integer>
              <key>RadicalDegreeBottomRaisePercent</key><real>60</real>
              <key>FractionNumDisplayStyleGapMin</key><integer>100</integer>
              <key>MinConnectorOverlap</key><integer>20</integer>
            </dict>
            <key>v_variants</key><dict>
              <key>parenleft</key><array><string>parenleft</string><string>parenleft.v1</string><string>parenleft.v2</string></array>
              <key>parenright</key><array><string>parenright</string></array>
            </dict>
            <key>h_variants</key><dict>
              <key>parenleft</key><array><string>parenleft.v2</string></array>
            </dict>
            <key>italic</key><dict><key>f</key><integer>50</integer></dict>
            <key>accents</key><dict><key>a</key><integer>0</integer><key>b</key><integer>-30</integer></dict>
            <key>v_assembly</key><dict>
              <key>bracketleft</key><dict><key>other</key><string>x</string></dict>
              <key>parenleft</key><dict><key>parts</key><array>
                <dict><key>advance</key><integer>1000</integer><key>startConnector</key><integer>0</integer>
                      <key>endConnector</key><integer>150</integer><key>extender</key><false/>
                      <key>glyph</key><string>parenleft.bt</string></dict>
                <dict><key>advance</key><real>500.7</real><key>startConnector</key><integer>150</integer>
                      <key>endConnector</key><integer>150</integer><key>extender</key><true/>
                      <key>glyph</key><string>parenleft.ex</string></dict>
              </array></dict>
            </dict>)")));
    }

    // Looks names up in the font itself, so expected values are real glyph ids and not numbers
    // written into the tests.
    quint16 glyph(const char *name) const { return font->getGlyphWithName(QString::fromLatin1(name)); }

    // Declared before the table because the table is given a plain pointer to this font. Members
    // are destroyed in reverse order, so the table goes first and its pointer does not outlive the
    // font.
    std::shared_ptr<MTFont> font;
    std::unique_ptr<MTFontMathTable> table;
};

TEST_F(HandWrittenTable, ConstantsAndUnits)
{
    // EXPECT_EQ on doubles is an exact comparison, so the order of the arithmetic counts too: 500
    // * 20 / 1000 is 10.0, and -556 * 20 / 1000 gives the double nearest to -11.12. Multiplying by
    // a rounded 0.02 instead could differ in the last bit.
    EXPECT_EQ(table->fontUnitsToPt(500), 10.0);
    EXPECT_EQ(table->axisHeight(), 10.0);
    EXPECT_EQ(table->fractionRuleThickness(), -11.12);
    // Fractions are cut toward zero before scaling.
    EXPECT_EQ(table->stackGapMin(), 99 * 20.0 / 1000);
    // The negative case tells truncation from flooring: -99.9 becomes -99 and then -1.98, where
    // flooring would give -100 and -2.0.
    EXPECT_EQ(table->stackDisplayStyleGapMin(), -99 * 20.0 / 1000);
    // The accessor spells out "Numerator", but the key in the list is
    // FractionNumDisplayStyleGapMin. 100 units give 2.0.
    EXPECT_EQ(table->fractionNumeratorDisplayStyleGapMin(), 2.0);
    EXPECT_EQ(table->minConnectorOverlap(), 0.4);
    EXPECT_EQ(table->subscriptShiftDown(), 0.0); // missing entry
    // Percentages are divided in single precision and then widened: 70.0f / 100.0f is
    // 0.699999988079071 as a double. The next check makes sure that nobody turns this into a
    // double division, which would give 0.7.
    EXPECT_EQ(table->scriptScaleDown(), 0.699999988079071);
    EXPECT_NE(table->scriptScaleDown(), 0.7);
    EXPECT_EQ(table->scriptScriptScaleDown(), 0.5);
    EXPECT_EQ(table->radicalDegreeBottomRaisePercent(), double(60.0f / 100.0f));
    EXPECT_EQ(table->percentFromTable(QStringLiteral("Missing")), 0.0);
    // One mu is an eighteenth of an em, so 20 / 18 at this size.
    EXPECT_EQ(table->muUnit(), 1.1111111111111112);
    // The hand-written constants hold no entry for either delimiter size, and a missing constant
    // reads as 0.0, so these two results do not come from the property list.
    EXPECT_EQ(table->fractionDelimiterSize(), 20.2);
    EXPECT_EQ(table->fractionDelimiterDisplayStyleSize(), 47.800000000000004);
}

TEST_F(HandWrittenTable, Variants)
{
    const quint16 paren = glyph("parenleft");
    // The list comes back in the order of the property list, with names turned into glyph ids.
    EXPECT_EQ(table->getVerticalVariantsForGlyph(paren),
              (QList<quint16>{paren, glyph("parenleft.v1"), glyph("parenleft.v2")}));
    // The glyph asked for is not added when an entry exists without it: the horizontal list of
    // parenleft holds parenleft.v2 and nothing else.
    EXPECT_EQ(table->getHorizontalVariantsForGlyph(paren), QList<quint16>{glyph("parenleft.v2")});
    // No entry: the glyph alone.
    EXPECT_EQ(table->getVerticalVariantsForGlyph(glyph("x")), QList<quint16>{glyph("x")});
    EXPECT_EQ(table->getHorizontalVariantsForGlyph(glyph("parenright")), QList<quint16>{glyph("parenright")});
    // The generic form reads the dictionary it is given.
    EXPECT_EQ(table->getVariantsForGlyph(paren, table->mathTable().value("h_variants").toMap()),
              QList<quint16>{glyph("parenleft.v2")});

    // The answer is the next step up and not the largest: the vertical list is parenleft, v1, v2,
    // and the first name other than the glyph's own is v1.
    EXPECT_EQ(table->getLargerGlyph(paren), glyph("parenleft.v1"));
    EXPECT_EQ(table->getLargerGlyph(glyph("parenright")), glyph("parenright")); // only its own name
    EXPECT_EQ(table->getLargerGlyph(glyph("x")), glyph("x"));                   // no entry
}

TEST_F(HandWrittenTable, ItalicAndAccents)
{
    // 50 units are 1.0 pt. A glyph without an entry has no correction.
    EXPECT_EQ(table->getItalicCorrection(glyph("f")), 1.0);
    EXPECT_EQ(table->getItalicCorrection(glyph("g")), 0.0);
    // An entry of zero must be told apart from no entry. Here 0 is the stored answer; a lookup
    // that took zero for "missing" would return half the advance of "a", as it does for "c" below.
    EXPECT_EQ(table->getTopAccentAdjustment(glyph("a")), 0.0);
    EXPECT_EQ(table->getTopAccentAdjustment(glyph("b")), -0.6);
    const quint16 c = glyph("c");
    EXPECT_EQ(table->getTopAccentAdjustment(c), font->ctFont().advance(c) / 2);
    // Keeps the comparison before it from passing as zero against zero.
    EXPECT_GT(table->getTopAccentAdjustment(c), 0.0);
}

TEST_F(HandWrittenTable, Assemblies)
{
    // An entry without a parts array and a glyph without any entry give the same empty optional,
    // so callers have one case to handle.
    EXPECT_FALSE(table->getVerticalGlyphAssemblyForGlyph(glyph("bracketleft")).has_value()); // no "parts"
    EXPECT_FALSE(table->getVerticalGlyphAssemblyForGlyph(glyph("x")).has_value());           // no entry
    const auto parts = table->getVerticalGlyphAssemblyForGlyph(glyph("parenleft"));
    ASSERT_TRUE(parts.has_value());
    // Fatal, because the lines below index both parts.
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ(parts->at(0).glyph(), glyph("parenleft.bt"));
    // Part lengths are scaled like the constants: 1000 units are 20.0 pt and the connector of 150
    // is 3.0 pt.
    EXPECT_EQ(parts->at(0).fullAdvance(), 20.0);
    EXPECT_EQ(parts->at(0).startConnectorLength(), 0.0);
    EXPECT_EQ(parts->at(0).endConnectorLength(), 3.0);
    EXPECT_FALSE(parts->at(0).isExtender());
    EXPECT_EQ(parts->at(1).glyph(), glyph("parenleft.ex"));
    // The advance of 500.7 is cut to 500 before scaling, giving 10.0 and not 10.014.
    EXPECT_EQ(parts->at(1).fullAdvance(), 10.0);
    EXPECT_TRUE(parts->at(1).isExtender());
}

TEST_F(HandWrittenTable, BackReferenceAndSizeAreFixedAtCreation)
{
    // The table keeps the very pointer it was constructed with, here compared by address.
    EXPECT_EQ(table->font(), font.get());
    EXPECT_EQ(table->fontSize(), 20.0);
    EXPECT_EQ(table->unitsPerEm(), 1000u);
    // The font's own table still reads the shipped data.
    EXPECT_NE(font->mathTable()->axisHeight(), table->axisHeight());
}

TEST(MathTableVersion, AnythingButTheString13Raises)
{
    const auto font = MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 20);
    // The three cases show that the check is on type and text, not on numeric value: "1.30" is a
    // different string, a real 1.3 is not a string although the message prints it the same way,
    // and an absent key is reported as "(null)". The reason texts are compared whole, so rewording
    // the exception breaks this test.
    const struct {
        QString body;
        QString reason;
    } cases[] = {
        {QStringLiteral("<key>version</key><string>1.30</string>"),
         QStringLiteral("Invalid version of math table plist: 1.30")},
        {QStringLiteral("<key>version</key><real>1.3</real>"),
         QStringLiteral("Invalid version of math table plist: 1.3")},
        {QStringLiteral("<key>other</key><string>1.3</string>"),
         QStringLiteral("Invalid version of math table plist: (null)")},
    };
    for (const auto &c : cases) {
        try {
            MTFontMathTable table(font.get(), plist(c.body));
            // Reached only when the constructor returned normally. An exception of another type is
            // not caught here, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "no exception for " << c.body.toStdString();
        } catch (const MathException &error) {
            EXPECT_EQ(error.reason(), c.reason);
            EXPECT_EQ(error.name(), QStringLiteral("NSInternalInconsistencyException"));
        }
    }
    // The version is the only entry the constructor insists on; a list without constants, variants
    // or assemblies still loads.
    EXPECT_NO_THROW(MTFontMathTable(font.get(), plist(kVersion)));
}

// ---- Shipped fonts against HarfBuzz ----

class ShippedFont : public ::testing::TestWithParam<const char *> {
protected:
    // Opens the same font twice: through MTFont, with its shipped table, and through HarfBuzz,
    // straight from the .otf file. The parameter serves as both the font's name and the file's
    // base name.
    void SetUp() override
    {
        name = QString::fromLatin1(GetParam());
        font = MTFont::initFontWithName(name, 20);
        const QByteArray path = GlyphResources::pathForResource(name, QStringLiteral("otf")).toLocal8Bit();
        hb_blob_t *blob = hb_blob_create_from_file_or_fail(path.constData());
        // If this fails, the rest of SetUp is skipped but TearDown still runs. The handles are
        // then null, which HarfBuzz's destroy functions accept.
        ASSERT_NE(blob, nullptr);
        face = hb_face_create(blob, 0);
        // The face holds its own reference to the blob, so only the one taken here is dropped.
        hb_blob_destroy(blob);
        upem = hb_face_get_upem(face);
        hb = hb_font_create(face);
        // With the scale set to the em size, HarfBuzz reports plain design units with no scaling
        // or rounding of its own, and pt() can do the conversion.
        hb_font_set_scale(hb, int(upem), int(upem));
        glyphCount = hb_face_get_glyph_count(face);
    }
    void TearDown() override
    {
        hb_font_destroy(hb);
        hb_face_destroy(face);
    }

    // Uses the same order of operations as the table, multiply and then divide, because results
    // are compared exactly. The 20 must match the size given in SetUp.
    double pt(hb_position_t units) const { return double(units) * 20 / double(upem); }

    // Gives HarfBuzz's variants in the form the table uses, including the rule that a glyph
    // without any is returned alone, so the two lists can be compared directly.
    QList<quint16> hbVariants(hb_codepoint_t glyph, hb_direction_t direction) const
    {
        hb_ot_math_glyph_variant_t variants[64];
        // The count goes in as the room in the array and comes back as the number of entries
        // written. A glyph with more than 64 variants would be cut short here and show up as a
        // mismatch.
        unsigned count = 64;
        hb_ot_math_get_glyph_variants(hb, glyph, direction, 0, &count, variants);
        QList<quint16> list;
        for (unsigned i = 0; i < count; ++i)
            list.append(quint16(variants[i].glyph));
        if (list.isEmpty())
            list.append(quint16(glyph));
        return list;
    }

    QString name;
    std::shared_ptr<MTFont> font;
    // Null until SetUp succeeds; TearDown relies on that.
    hb_face_t *face = nullptr;
    hb_font_t *hb = nullptr;
    unsigned upem = 0;
    unsigned glyphCount = 0;
};

TEST_P(ShippedFont, ConstantsMatchTheFont)
{
    const MTFontMathTable &t = *font->mathTable();
    EXPECT_EQ(t.unitsPerEm(), upem);
    // Each row pairs a HarfBuzz constant with the accessor that must agree with it. The key only
    // labels a failure and is not looked up, so a wrong key misleads the reader without failing
    // the test.
    const struct {
        const char *key;
        hb_ot_math_constant_t constant;
        // Every lambda has a type of its own, and std::function lets them share one array.
        std::function<double()> read;
    } cases[] = {
        {"AxisHeight", HB_OT_MATH_CONSTANT_AXIS_HEIGHT, [&] { return t.axisHeight(); }},
        {"FractionNumeratorDisplayStyleShiftUp", HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP, [&] { return t.fractionNumeratorDisplayStyleShiftUp(); }},
        {"FractionNumeratorShiftUp", HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP, [&] { return t.fractionNumeratorShiftUp(); }},
        {"FractionDenominatorDisplayStyleShiftDown", HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN, [&] { return t.fractionDenominatorDisplayStyleShiftDown(); }},
        {"FractionDenominatorShiftDown", HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN, [&] { return t.fractionDenominatorShiftDown(); }},
        {"FractionNumDisplayStyleGapMin", HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN, [&] { return t.fractionNumeratorDisplayStyleGapMin(); }},
        {"FractionNumeratorGapMin", HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN, [&] { return t.fractionNumeratorGapMin(); }},
        {"FractionDenomDisplayStyleGapMin", HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN, [&] { return t.fractionDenominatorDisplayStyleGapMin(); }},
        {"FractionDenominatorGapMin", HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN, [&] { return t.fractionDenominatorGapMin(); }},
        {"FractionRuleThickness", HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, [&] { return t.fractionRuleThickness(); }},
        {"StackTopDisplayStyleShiftUp", HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP, [&] { return t.stackTopDisplayStyleShiftUp(); }},
        {"StackTopShiftUp", HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP, [&] { return t.stackTopShiftUp(); }},
        {"StackBottomDisplayStyleShiftDown", HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN, [&] { return t.stackBottomDisplayStyleShiftDown(); }},
        {"StackBottomShiftDown", HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN, [&] { return t.stackBottomShiftDown(); }},
        {"StackDisplayStyleGapMin", HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN, [&] { return t.stackDisplayStyleGapMin(); }},
        {"StackGapMin", HB_OT_MATH_CONSTANT_STACK_GAP_MIN, [&] { return t.stackGapMin(); }},
        {"SuperscriptShiftUp", HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP, [&] { return t.superscriptShiftUp(); }},
        {"SuperscriptShiftUpCramped", HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED, [&] { return t.superscriptShiftUpCramped(); }},
        {"SubscriptShiftDown", HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, [&] { return t.subscriptShiftDown(); }},
        {"SuperscriptBaselineDropMax", HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX, [&] { return t.superscriptBaselineDropMax(); }},
        {"SubscriptBaselineDropMin", HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN, [&] { return t.subscriptBaselineDropMin(); }},
        {"SuperscriptBottomMin", HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, [&] { return t.superscriptBottomMin(); }},
        {"SubscriptTopMax", HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, [&] { return t.subscriptTopMax(); }},
        {"SubSuperscriptGapMin", HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, [&] { return t.subSuperscriptGapMin(); }},
        {"SuperscriptBottomMaxWithSubscript", HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT, [&] { return t.superscriptBottomMaxWithSubscript(); }},
        {"SpaceAfterScript", HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, [&] { return t.spaceAfterScript(); }},
        {"RadicalVerticalGap", HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP, [&] { return t.radicalVerticalGap(); }},
        {"RadicalDisplayStyleVerticalGap", HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP, [&] { return t.radicalDisplayStyleVerticalGap(); }},
        {"RadicalRuleThickness", HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, [&] { return t.radicalRuleThickness(); }},
        {"RadicalExtraAscender", HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, [&] { return t.radicalExtraAscender(); }},
        {"RadicalKernBeforeDegree", HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, [&] { return t.radicalKernBeforeDegree(); }},
        {"RadicalKernAfterDegree", HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, [&] { return t.radicalKernAfterDegree(); }},
        {"UpperLimitGapMin", HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, [&] { return t.upperLimitGapMin(); }},
        {"UpperLimitBaselineRiseMin", HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, [&] { return t.upperLimitBaselineRiseMin(); }},
        {"LowerLimitGapMin", HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, [&] { return t.lowerLimitGapMin(); }},
        {"LowerLimitBaselineDropMin", HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, [&] { return t.lowerLimitBaselineDropMin(); }},
        {"AccentBaseHeight", HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, [&] { return t.accentBaseHeight(); }},
        {"OverbarExtraAscender", HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER, [&] { return t.overbarExtraAscender(); }},
        {"OverbarRuleThickness", HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS, [&] { return t.overbarRuleThickness(); }},
        {"OverbarVerticalGap", HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP, [&] { return t.overbarVerticalGap(); }},
        {"UnderbarExtraDescender", HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER, [&] { return t.underbarExtraDescender(); }},
        {"UnderbarRuleThickness", HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS, [&] { return t.underbarRuleThickness(); }},
        {"UnderbarVerticalGap", HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP, [&] { return t.underbarVerticalGap(); }},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.read(), pt(hb_ot_math_get_constant(hb, c.constant))) << c.key;
    // The minimum connector overlap is not one of the MATH constants and has its own HarfBuzz
    // call. The direction only selects which scale applies, and both are the em size.
    EXPECT_EQ(t.minConnectorOverlap(), pt(hb_ot_math_get_min_connector_overlap(hb, HB_DIRECTION_TTB)));

    // Percentages are ratios, so they are kept apart from the lengths above and do not pass
    // through pt().
    const struct {
        hb_ot_math_constant_t constant;
        double value;
    } percents[] = {
        {HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN, t.scriptScaleDown()},
        {HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN, t.scriptScriptScaleDown()},
        {HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT, t.radicalDegreeBottomRaisePercent()},
    };
    for (const auto &p : percents) {
        // Repeats the table's single-precision division; doing it in double would break the exact
        // comparison for a value such as 70.
        const float percent = float(hb_ot_math_get_constant(hb, p.constant));
        // A missing percentage reads as 0 from the table, and 0 on both sides would match, so a
        // real value is required first.
        EXPECT_GT(percent, 0.0f);
        EXPECT_EQ(p.value, double(percent / 100.0f));
    }
}

TEST_P(ShippedFont, GlyphDataMatchesTheFont)
{
    const MTFontMathTable &t = *font->mathTable();
    // Counted so that the loop cannot pass merely because the fonts yielded no assemblies or no
    // negative accents; both are checked after it.
    int assemblies = 0, negativeAccents = 0;
    for (hb_codepoint_t g = 0; g < glyphCount; ++g) {
        const quint16 glyph = quint16(g);
        // Adds the glyph's name to any failure in this round. The checks are mostly fatal, so the
        // test stops at the first bad glyph and does not repeat one fault for thousands.
        SCOPED_TRACE(font->getGlyphName(glyph).toStdString());
        ASSERT_EQ(t.getVerticalVariantsForGlyph(glyph), hbVariants(g, HB_DIRECTION_TTB));
        ASSERT_EQ(t.getHorizontalVariantsForGlyph(glyph), hbVariants(g, HB_DIRECTION_LTR));
        ASSERT_EQ(t.getItalicCorrection(glyph), pt(hb_ot_math_get_glyph_italics_correction(hb, g)));
        // Outside the coverage HarfBuzz answers half the advance in whole
        // design units; the table halves the advance at the font's size.
        const double accent = t.getTopAccentAdjustment(glyph);
        const hb_position_t attachment = hb_ot_math_get_glyph_top_accent_attachment(hb, g);
        const hb_position_t advance = hb_font_get_glyph_h_advance(hb, g);
        // The two may differ only for the rounding of a fallback. With 1000 units per em and an
        // advance of 555, HarfBuzz gives 277 units, or 5.54 pt, while the table gives 11.1 / 2 =
        // 5.55 pt. An even advance agrees on both sides and skips this block, as does a matching
        // entry.
        if (accent != pt(attachment)) {
            ASSERT_EQ(attachment, advance / 2);
            ASSERT_EQ(accent, pt(advance) / 2);
        }
        negativeAccents += accent < 0;

        hb_ot_math_glyph_part_t parts[64];
        unsigned count = 64;
        // As with the variants, count is the capacity on the way in and the number of parts on the
        // way out; zero means the glyph has no assembly. The final null declines the assembly's
        // italics correction.
        hb_ot_math_get_glyph_assembly(hb, g, HB_DIRECTION_TTB, 0, &count, parts, nullptr);
        const auto assembly = t.getVerticalGlyphAssemblyForGlyph(glyph);
        ASSERT_EQ(assembly.has_value(), count > 0);
        if (!assembly)
            continue;
        ++assemblies;
        // Fatal, since the loop below indexes both lists up to count.
        ASSERT_EQ(assembly->size(), qsizetype(count));
        for (unsigned i = 0; i < count; ++i) {
            const MTGlyphPart &part = assembly->at(i);
            EXPECT_EQ(part.glyph(), parts[i].glyph);
            EXPECT_EQ(part.fullAdvance(), pt(parts[i].full_advance));
            EXPECT_EQ(part.startConnectorLength(), pt(parts[i].start_connector_length));
            EXPECT_EQ(part.endConnectorLength(), pt(parts[i].end_connector_length));
            // The flags are a bit mask, so the extender bit is isolated before it is compared as a
            // bool.
            EXPECT_EQ(part.isExtender(), bool(parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER));
        }
    }
    EXPECT_GT(assemblies, 10);
    // Combining accents attach left of their zero-width origin: their entries count.
    EXPECT_GT(negativeAccents, 10);
    // The combining grave has no advance, so the fallback of half the advance would be 0. A
    // negative value can therefore only come from the glyph's own entry.
    const quint16 grave = font->getGlyphWithName(QStringLiteral("uni0300"));
    EXPECT_EQ(font->ctFont().advance(grave), 0.0);
    EXPECT_LT(t.getTopAccentAdjustment(grave), 0.0);

    // The larger glyph of a display operator is its first other vertical variant.
    const quint16 sum = font->ctFont().glyphForComposedCharacterAt(QStringLiteral("∑"), 0);
    const QList<quint16> sums = hbVariants(sum, HB_DIRECTION_TTB);
    // Needed before sums[1] is read, and it also rules out the list that hbVariants makes up for a
    // glyph without variants.
    ASSERT_GE(sums.size(), 2);
    // Works whether or not the list begins with the sum itself: if it does, the second entry is
    // expected, otherwise the first.
    EXPECT_EQ(t.getLargerGlyph(sum), sums[0] == sum ? sums[1] : sums[0]);
}

// Test names may not contain the hyphens of the font names, so the first letter picks a plain one.
// A further font needs a branch of its own here, as any name not starting with "l" becomes
// TermesMath and test names must be unique.
INSTANTIATE_TEST_SUITE_P(BothFonts, ShippedFont, ::testing::Values("latinmodern-math", "texgyretermes-math"),
                         [](const auto &info) { return std::string(info.param[0] == 'l' ? "LatinModern" : "TermesMath"); });

} // namespace
