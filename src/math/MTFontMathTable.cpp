/*
 * Turns a font's math property list into lengths in points and glyph lists for the layout.
 * MTFontMathData::build resolves glyph names to glyph numbers and keeps lengths in design units,
 * with no size involved, so fonts of different sizes can share one result. The MTFontMathTable
 * constructor checks the version, then takes this data from its font or builds it and may leave it
 * there for the next table. The accessors look values up in the data and convert lengths at the
 * table's own size. Lookups by a free name or a given dictionary still go to the property list.
 */
#include "math/MTFontMathTable.h"

#include "math/MTFont.h"
#include "math/MTFontException.h"

#include <QHash>

#include <array>

#include <cmath>
#include <limits>

namespace {

// A property-list number read as a signed 32-bit integer: fractions are cut
// toward zero, wider integers keep their low 32 bits.
qint32 readInt32(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = std::trunc(value.toDouble());
        // NaN fails both range tests below, and converting it to an integer would be undefined, so
        // it is caught first.
        if (std::isnan(d))
            return 0;
        // Out-of-range fractions stop at the limits instead of wrapping: 1e12 gives 2147483647,
        // while -3.7 was already cut to -3.
        if (d >= double(std::numeric_limits<qint32>::max()))
            return std::numeric_limits<qint32>::max();
        if (d <= double(std::numeric_limits<qint32>::min()))
            return std::numeric_limits<qint32>::min();
        return qint32(d);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    // Text goes through the double case, so " 12.9 " gives 12 and text that is no number gives 0.
    // The call recurses only once, since it passes on a double.
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? readInt32(QVariant(d)) : 0;
    }
    default:
        // A missing key arrives here as an invalid variant and gives 0. An integer of 4294967297
        // gives 1, as only its low half is kept.
        return value.canConvert<qint64>() ? qint32(value.toLongLong()) : 0;
    }
}

} // namespace

// The integer constants the layout reads, by accessor and key.
#define MT_CONSTANTS(X) \
    X(axisHeight, "AxisHeight") \
    X(fractionNumeratorDisplayStyleShiftUp, "FractionNumeratorDisplayStyleShiftUp") \
    X(fractionNumeratorShiftUp, "FractionNumeratorShiftUp") \
    X(fractionDenominatorDisplayStyleShiftDown, "FractionDenominatorDisplayStyleShiftDown") \
    X(fractionDenominatorShiftDown, "FractionDenominatorShiftDown") \
    X(fractionNumeratorDisplayStyleGapMin, "FractionNumDisplayStyleGapMin") \
    X(fractionNumeratorGapMin, "FractionNumeratorGapMin") \
    X(fractionDenominatorDisplayStyleGapMin, "FractionDenomDisplayStyleGapMin") \
    X(fractionDenominatorGapMin, "FractionDenominatorGapMin") \
    X(fractionRuleThickness, "FractionRuleThickness") \
    X(stackTopDisplayStyleShiftUp, "StackTopDisplayStyleShiftUp") \
    X(stackTopShiftUp, "StackTopShiftUp") \
    X(stackBottomDisplayStyleShiftDown, "StackBottomDisplayStyleShiftDown") \
    X(stackBottomShiftDown, "StackBottomShiftDown") \
    X(stackDisplayStyleGapMin, "StackDisplayStyleGapMin") \
    X(stackGapMin, "StackGapMin") \
    X(superscriptShiftUp, "SuperscriptShiftUp") \
    X(superscriptShiftUpCramped, "SuperscriptShiftUpCramped") \
    X(subscriptShiftDown, "SubscriptShiftDown") \
    X(superscriptBaselineDropMax, "SuperscriptBaselineDropMax") \
    X(subscriptBaselineDropMin, "SubscriptBaselineDropMin") \
    X(superscriptBottomMin, "SuperscriptBottomMin") \
    X(subscriptTopMax, "SubscriptTopMax") \
    X(subSuperscriptGapMin, "SubSuperscriptGapMin") \
    X(superscriptBottomMaxWithSubscript, "SuperscriptBottomMaxWithSubscript") \
    X(spaceAfterScript, "SpaceAfterScript") \
    X(radicalVerticalGap, "RadicalVerticalGap") \
    X(radicalDisplayStyleVerticalGap, "RadicalDisplayStyleVerticalGap") \
    X(radicalRuleThickness, "RadicalRuleThickness") \
    X(radicalExtraAscender, "RadicalExtraAscender") \
    X(radicalKernBeforeDegree, "RadicalKernBeforeDegree") \
    X(radicalKernAfterDegree, "RadicalKernAfterDegree") \
    X(displayOperatorMinHeight, "DisplayOperatorMinHeight") \
    X(upperLimitGapMin, "UpperLimitGapMin") \
    X(upperLimitBaselineRiseMin, "UpperLimitBaselineRiseMin") \
    X(lowerLimitGapMin, "LowerLimitGapMin") \
    X(lowerLimitBaselineDropMin, "LowerLimitBaselineDropMin") \
    X(accentBaseHeight, "AccentBaseHeight") \
    X(overbarExtraAscender, "OverbarExtraAscender") \
    X(overbarRuleThickness, "OverbarRuleThickness") \
    X(overbarVerticalGap, "OverbarVerticalGap") \
    X(underbarExtraDescender, "UnderbarExtraDescender") \
    X(underbarRuleThickness, "UnderbarRuleThickness") \
    X(underbarVerticalGap, "UnderbarVerticalGap") \
    X(minConnectorOverlap, "MinConnectorOverlap")

// Expanding the list gives each constant its slot in the array, and the last enumerator is the
// array's size. The same list drives the reading in build and the accessors, so a new entry needs
// only a declaration in the header besides.
enum MTConstantIndex {
#define MT_CONSTANT_INDEX(accessor, key) kConstant_##accessor,
    MT_CONSTANTS(MT_CONSTANT_INDEX)
#undef MT_CONSTANT_INDEX
    kConstantCount
};

// The property list's glyph data keyed by glyph instead of name, built once
// per face and property list. Lookups give what reading the dictionary by
// the glyph's name gives.
struct MTFontMathData {
    // Lengths are in design units. The order of the fields matters, because build fills a part by
    // position.
    struct Part {
        qint32 advance = 0;
        qint32 startConnector = 0;
        qint32 endConnector = 0;
        bool extender = false;
        quint16 glyph = 0;
    };

    // Kept to recognise the list this data came from: isSharedWith compares the shared storage,
    // not the contents. Holding a reference also keeps that storage alive, so another map cannot
    // turn up at the same address and pass for it.
    QVariantMap source;
    // The "constants" entries above in design units, read as
    // constantFromTable reads them, and the three percentages as
    // percentFromTable reads them (before the division by 100).
    std::array<qint32, kConstantCount> constants{};
    // Held as float because the division by 100 is done in float too. Dividing in double would
    // change the last digits: 70 gives about 0.69999999, not 0.7.
    float scriptPercent = 0;
    float scriptScriptPercent = 0;
    float radicalDegreeBottomRaisePercent = 0;
    QHash<quint16, QList<quint16>> vVariants;
    QHash<quint16, QList<quint16>> hVariants;
    // Filled from the vertical variants only. A glyph without an entry has no larger form.
    QHash<quint16, quint16> larger;
    QHash<quint16, qint32> italic;
    QHash<quint16, qint32> accents;
    QHash<quint16, QList<Part>> assemblies;

    static std::shared_ptr<const MTFontMathData> build(const GlyphFace *face, const QVariantMap &table);
};

namespace {

// The glyph a property-list key stands for, when the font names a glyph so.
bool glyphForKey(const GlyphFace *face, const QString &name, quint16 &glyph)
{
    // Without a face no key matches, so the glyph tables stay empty while the constants are still
    // read. This also guards the callers, which use the face only after a match.
    if (!face)
        return false;
    glyph = face->glyphWithName(name);
    // The name is checked in both directions. A name the font lacks may come back as glyph 0, and
    // without this test its data would be filed under that glyph. The output is written even on
    // failure, so callers must look at the result first.
    return face->glyphName(glyph) == name;
}

void readVariants(const GlyphFace *face, const QVariantMap &dictionary, QHash<quint16, QList<quint16>> &out,
                  QHash<quint16, quint16> *larger)
{
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        quint16 glyph = 0;
        if (!glyphForKey(face, it.key(), glyph))
            continue;
        QList<quint16> glyphs;
        bool largerFound = false;
        for (const QVariant &name : it.value().toList()) {
            const QString variantName = name.toString();
            const quint16 variant = face->glyphWithName(variantName);
            // A variant is added without checking that the font knows its name, which keeps the
            // list as long and in the same order as the entry.
            glyphs.append(variant);
            // Compares names, not glyph numbers, and takes the first that differs. For a key "a"
            // with the variants "a", "a.v1" and "a.v2", the glyph of "a.v1" is stored.
            if (larger && !largerFound && variantName != it.key()) {
                larger->insert(glyph, variant);
                largerFound = true;
            }
        }
        // An entry with no variants is stored as an empty list, which a lookup tells apart from a
        // missing entry.
        out.insert(glyph, glyphs);
    }
}

} // namespace

std::shared_ptr<const MTFontMathData> MTFontMathData::build(const GlyphFace *face, const QVariantMap &table)
{
    auto data = std::make_shared<MTFontMathData>();
    data->source = table;
    const QVariantMap constants = table.value(QStringLiteral("constants")).toMap();
// Expands to one assignment per constant. Keys absent from the list become 0 through readInt32.
#define MT_CONSTANT_READ(accessor, key) \
    data->constants[kConstant_##accessor] = readInt32(constants.value(QStringLiteral(key)));
    MT_CONSTANTS(MT_CONSTANT_READ)
#undef MT_CONSTANT_READ
    data->scriptPercent = float(constants.value(QStringLiteral("ScriptPercentScaleDown")).toDouble());
    data->scriptScriptPercent = float(constants.value(QStringLiteral("ScriptScriptPercentScaleDown")).toDouble());
    data->radicalDegreeBottomRaisePercent =
        float(constants.value(QStringLiteral("RadicalDegreeBottomRaisePercent")).toDouble());
    // Only the vertical pass fills the larger glyphs; the horizontal one passes null.
    readVariants(face, table.value(QStringLiteral("v_variants")).toMap(), data->vVariants, &data->larger);
    readVariants(face, table.value(QStringLiteral("h_variants")).toMap(), data->hVariants, nullptr);
    const QVariantMap italic = table.value(QStringLiteral("italic")).toMap();
    for (auto it = italic.cbegin(); it != italic.cend(); ++it) {
        quint16 glyph = 0;
        if (glyphForKey(face, it.key(), glyph))
            data->italic.insert(glyph, readInt32(it.value()));
    }
    const QVariantMap accents = table.value(QStringLiteral("accents")).toMap();
    for (auto it = accents.cbegin(); it != accents.cend(); ++it) {
        quint16 glyph = 0;
        if (glyphForKey(face, it.key(), glyph))
            data->accents.insert(glyph, readInt32(it.value()));
    }
    const QVariantMap assemblies = table.value(QStringLiteral("v_assembly")).toMap();
    for (auto it = assemblies.cbegin(); it != assemblies.cend(); ++it) {
        quint16 glyph = 0;
        const QVariantMap entry = it.value().toMap();
        const auto parts = entry.constFind(QStringLiteral("parts"));
        // An entry without "parts" is left out altogether, so that the lookup reports no assembly
        // rather than an empty one.
        if (parts == entry.cend() || !glyphForKey(face, it.key(), glyph))
            continue;
        QList<Part> list;
        for (const QVariant &item : parts->toList()) {
            const QVariantMap part = item.toMap();
            // Values are given in the field order of Part: advance, start connector, end
            // connector, extender, glyph. The two connectors have the same type, so swapping them
            // would compile unnoticed.
            list.append({readInt32(part.value(QStringLiteral("advance"))),
                         readInt32(part.value(QStringLiteral("startConnector"))),
                         readInt32(part.value(QStringLiteral("endConnector"))),
                         part.value(QStringLiteral("extender")).toBool(),
                         face->glyphWithName(part.value(QStringLiteral("glyph")).toString())});
        }
        data->assemblies.insert(glyph, list);
    }
    return data;
}

MTFontMathTable::MTFontMathTable(MTFont *font, const QVariantMap &mathTable)
    : m_font(font), m_mathTable(mathTable)
{
    // Size, units and glyph font are copied here. A later setCtFont on the font does not reach
    // this table; a new table has to be made for it.
    if (font) {
        m_glyphFont = font->ctFont();
        m_unitsPerEm = font->ctFont().unitsPerEm();
        m_fontSize = font->fontSize();
    }
    const QVariant version = mathTable.value(QStringLiteral("version"));
    // The type is tested as well as the text, so a version stored as the number 1.3 is rejected. A
    // list that could not be read arrives empty and ends here too, reported as "(null)".
    if (version.typeId() != QMetaType::QString || version.toString() != QLatin1String("1.3")) {
        const QString found = version.isValid() ? version.toString() : QStringLiteral("(null)");
        throw MTFontException(QStringLiteral("Invalid version of math table plist: %1").arg(found));
    }
    // Reuse depends on shared storage. An equal map that was built separately, or one that
    // detached through a change, does not count and leads to a new build.
    if (font && font->m_mathData && font->m_mathData->source.isSharedWith(mathTable)) {
        m_data = font->m_mathData;
    } else {
        m_data = MTFontMathData::build(m_glyphFont.face().get(), mathTable);
        // Data is stored when the font has none yet, or when the map is the font's own raw list.
        // The second case replaces stale data after setRawMathTable; a table made from some other
        // map leaves the font's existing data alone.
        if (font && (!font->m_mathData || font->rawMathTable().isSharedWith(mathTable)))
            font->m_mathData = m_data;
    }
}

std::unique_ptr<MTFontMathTable> MTFontMathTable::initWithFont(MTFont *font, const QVariantMap &mathTable)
{
    return std::make_unique<MTFontMathTable>(font, mathTable);
}

MTFontMathTable::~MTFontMathTable() = default;

double MTFontMathTable::fontUnitsToPt(qint32 value) const
{
    // With 1000 units per em and a 20-point font, 250 units become 250 × 20 ÷ 1000 = 5 points. The
    // value is widened to double first, so the product cannot overflow an integer.
    return double(value) * m_fontSize / double(m_unitsPerEm);
}

double MTFontMathTable::muUnit() const
{
    return m_fontSize / 18;
}

double MTFontMathTable::constantFromTable(const QString &name) const
{
    // Reads the property list on each call, so it serves keys that have no accessor. For a key
    // that has one, the accessor gives the same value from the prepared array.
    const QVariantMap constants = m_mathTable.value(QStringLiteral("constants")).toMap();
    return fontUnitsToPt(readInt32(constants.value(name)));
}

double MTFontMathTable::percentFromTable(const QString &name) const
{
    const QVariantMap constants = m_mathTable.value(QStringLiteral("constants")).toMap();
    // Narrowed before the division so that the result matches the prepared percentages bit for
    // bit.
    const float percent = float(constants.value(name).toDouble());
    return double(percent / 100.0f);
}

// Read from the table built once per font instead of the property list.
#define MT_CONSTANT(accessor, key) \
    double MTFontMathTable::accessor() const { return fontUnitsToPt(m_data->constants[kConstant_##accessor]); }
// Defines one accessor per constant: an array read followed by the conversion to points. The
// constructor either sets the data or throws, so the pointer needs no test here.
MT_CONSTANTS(MT_CONSTANT)
#undef MT_CONSTANT

double MTFontMathTable::fractionDelimiterSize() const
{
    // Not taken from the property list but a fixed multiple of the font size: 20.2 points for a
    // 20-point font.
    return m_fontSize * 1.01;
}

double MTFontMathTable::fractionDelimiterDisplayStyleSize() const
{
    // Also a fixed multiple, 47.8 points for a 20-point font.
    return m_fontSize * 2.39;
}

double MTFontMathTable::scriptScaleDown() const
{
    // The division stays in float and only the quotient is widened, as in percentFromTable.
    return double(m_data->scriptPercent / 100.0f);
}

double MTFontMathTable::scriptScriptScaleDown() const
{
    return double(m_data->scriptScriptPercent / 100.0f);
}

double MTFontMathTable::radicalDegreeBottomRaisePercent() const
{
    return double(m_data->radicalDegreeBottomRaisePercent / 100.0f);
}

QString MTFontMathTable::glyphName(quint16 glyph) const
{
    // While the back reference is set, the font's current face answers. Otherwise the face copied
    // at construction is used, and without one the name is empty.
    if (m_font)
        return m_font->getGlyphName(glyph);
    return m_glyphFont.face() ? m_glyphFont.face()->glyphName(glyph) : QString();
}

quint16 MTFontMathTable::glyphWithName(const QString &name) const
{
    if (m_font)
        return m_font->getGlyphWithName(name);
    return m_glyphFont.face() ? m_glyphFont.face()->glyphWithName(name) : 0;
}

QList<quint16> MTFontMathTable::getVariantsForGlyph(quint16 glyph, const QVariantMap &inDictionary) const
{
    const QString name = glyphName(glyph);
    // A glyph without a name is treated as having no entry, so an empty key in the dictionary
    // cannot match it.
    const auto entry = name.isEmpty() ? inDictionary.cend() : inDictionary.constFind(name);
    // The fallback goes through the name again, so the result is the glyph the font finds under
    // it, which need not be the number passed in.
    if (entry == inDictionary.cend())
        return {glyphWithName(name)};
    QList<quint16> glyphs;
    for (const QVariant &variant : entry->toList())
        glyphs.append(glyphWithName(variant.toString()));
    return glyphs;
}

QList<quint16> MTFontMathTable::getVerticalVariantsForGlyph(quint16 glyph) const
{
    // Gives what getVariantsForGlyph gives for the "v_variants" dictionary, without going through
    // names. The list can be empty when the entry is; the fallback below has exactly one glyph.
    const auto found = m_data->vVariants.constFind(glyph);
    if (found != m_data->vVariants.cend())
        return *found;
    return {glyphWithName(glyphName(glyph))};
}

QList<quint16> MTFontMathTable::getHorizontalVariantsForGlyph(quint16 glyph) const
{
    // Same lookup and same fallback as for the vertical variants, on the table read from
    // "h_variants".
    const auto found = m_data->hVariants.constFind(glyph);
    if (found != m_data->hVariants.cend())
        return *found;
    return {glyphWithName(glyphName(glyph))};
}

quint16 MTFontMathTable::getLargerGlyph(quint16 glyph) const
{
    // Getting the same glyph back is the sign that there is nothing larger. A variant that is not
    // itself a key of the vertical table therefore ends the search.
    return m_data->larger.value(glyph, glyph);
}

double MTFontMathTable::getItalicCorrection(quint16 glyph) const
{
    // A glyph without an entry gets no correction.
    return fontUnitsToPt(m_data->italic.value(glyph, 0));
}

double MTFontMathTable::getTopAccentAdjustment(quint16 glyph) const
{
    // Searched with constFind because 0 is a valid attachment point and must not be mistaken for a
    // missing entry.
    const auto found = m_data->accents.constFind(glyph);
    if (found != m_data->accents.cend())
        return fontUnitsToPt(*found);
    // The advance comes from the sized glyph font and is used as points without conversion: an
    // advance of 10 gives 5.
    return m_glyphFont.advance(glyph) / 2;
}

std::optional<QList<MTGlyphPart>> MTFontMathTable::getVerticalGlyphAssemblyForGlyph(quint16 glyph) const
{
    // No value means the glyph cannot be assembled from parts. An entry whose "parts" is empty
    // gives an empty list instead, so callers have to allow for both.
    const auto found = m_data->assemblies.constFind(glyph);
    if (found == m_data->assemblies.cend())
        return std::nullopt;
    // Parts are converted on each call because the stored units are shared by fonts of other
    // sizes. An advance of 1500 units at 20 points and 1000 units per em becomes 30 points. The
    // stored order is kept.
    QList<MTGlyphPart> parts;
    parts.reserve(found->size());
    for (const MTFontMathData::Part &units : *found) {
        MTGlyphPart part;
        part.setFullAdvance(fontUnitsToPt(units.advance));
        part.setEndConnectorLength(fontUnitsToPt(units.endConnector));
        part.setStartConnectorLength(fontUnitsToPt(units.startConnector));
        part.setIsExtender(units.extender);
        part.setGlyph(units.glyph);
        parts.append(part);
    }
    return parts;
}
