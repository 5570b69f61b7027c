#include "math/MTFontMathTable.h"

#include "math/MTFont.h"
#include "math/MTFontException.h"

#include <QHash>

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
        if (std::isnan(d))
            return 0;
        if (d >= double(std::numeric_limits<qint32>::max()))
            return std::numeric_limits<qint32>::max();
        if (d <= double(std::numeric_limits<qint32>::min()))
            return std::numeric_limits<qint32>::min();
        return qint32(d);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? readInt32(QVariant(d)) : 0;
    }
    default:
        return value.canConvert<qint64>() ? qint32(value.toLongLong()) : 0;
    }
}

} // namespace

// The property list's glyph data keyed by glyph instead of name, built once
// per face and property list. Lookups give what reading the dictionary by
// the glyph's name gives.
struct MTFontMathData {
    struct Part {
        qint32 advance = 0;
        qint32 startConnector = 0;
        qint32 endConnector = 0;
        bool extender = false;
        quint16 glyph = 0;
    };

    QVariantMap source;
    QHash<quint16, QList<quint16>> vVariants;
    QHash<quint16, QList<quint16>> hVariants;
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
    if (!face)
        return false;
    glyph = face->glyphWithName(name);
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
            glyphs.append(variant);
            if (larger && !largerFound && variantName != it.key()) {
                larger->insert(glyph, variant);
                largerFound = true;
            }
        }
        out.insert(glyph, glyphs);
    }
}

} // namespace

std::shared_ptr<const MTFontMathData> MTFontMathData::build(const GlyphFace *face, const QVariantMap &table)
{
    auto data = std::make_shared<MTFontMathData>();
    data->source = table;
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
        if (parts == entry.cend() || !glyphForKey(face, it.key(), glyph))
            continue;
        QList<Part> list;
        for (const QVariant &item : parts->toList()) {
            const QVariantMap part = item.toMap();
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
    if (font) {
        m_glyphFont = font->ctFont();
        m_unitsPerEm = font->ctFont().unitsPerEm();
        m_fontSize = font->fontSize();
    }
    const QVariant version = mathTable.value(QStringLiteral("version"));
    if (version.typeId() != QMetaType::QString || version.toString() != QLatin1String("1.3")) {
        const QString found = version.isValid() ? version.toString() : QStringLiteral("(null)");
        throw MTFontException(QStringLiteral("Invalid version of math table plist: %1").arg(found));
    }
    if (font && font->m_mathData && font->m_mathData->source.isSharedWith(mathTable)) {
        m_data = font->m_mathData;
    } else {
        m_data = MTFontMathData::build(m_glyphFont.face().get(), mathTable);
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
    return double(value) * m_fontSize / double(m_unitsPerEm);
}

double MTFontMathTable::muUnit() const
{
    return m_fontSize / 18;
}

double MTFontMathTable::constantFromTable(const QString &name) const
{
    const QVariantMap constants = m_mathTable.value(QStringLiteral("constants")).toMap();
    return fontUnitsToPt(readInt32(constants.value(name)));
}

double MTFontMathTable::percentFromTable(const QString &name) const
{
    const QVariantMap constants = m_mathTable.value(QStringLiteral("constants")).toMap();
    const float percent = float(constants.value(name).toDouble());
    return double(percent / 100.0f);
}

#define MT_CONSTANT(accessor, key) \
    double MTFontMathTable::accessor() const { return constantFromTable(QStringLiteral(key)); }

MT_CONSTANT(axisHeight, "AxisHeight")
MT_CONSTANT(fractionNumeratorDisplayStyleShiftUp, "FractionNumeratorDisplayStyleShiftUp")
MT_CONSTANT(fractionNumeratorShiftUp, "FractionNumeratorShiftUp")
MT_CONSTANT(fractionDenominatorDisplayStyleShiftDown, "FractionDenominatorDisplayStyleShiftDown")
MT_CONSTANT(fractionDenominatorShiftDown, "FractionDenominatorShiftDown")
MT_CONSTANT(fractionNumeratorDisplayStyleGapMin, "FractionNumDisplayStyleGapMin")
MT_CONSTANT(fractionNumeratorGapMin, "FractionNumeratorGapMin")
MT_CONSTANT(fractionDenominatorDisplayStyleGapMin, "FractionDenomDisplayStyleGapMin")
MT_CONSTANT(fractionDenominatorGapMin, "FractionDenominatorGapMin")
MT_CONSTANT(fractionRuleThickness, "FractionRuleThickness")
MT_CONSTANT(stackTopDisplayStyleShiftUp, "StackTopDisplayStyleShiftUp")
MT_CONSTANT(stackTopShiftUp, "StackTopShiftUp")
MT_CONSTANT(stackBottomDisplayStyleShiftDown, "StackBottomDisplayStyleShiftDown")
MT_CONSTANT(stackBottomShiftDown, "StackBottomShiftDown")
MT_CONSTANT(stackDisplayStyleGapMin, "StackDisplayStyleGapMin")
MT_CONSTANT(stackGapMin, "StackGapMin")
MT_CONSTANT(superscriptShiftUp, "SuperscriptShiftUp")
MT_CONSTANT(superscriptShiftUpCramped, "SuperscriptShiftUpCramped")
MT_CONSTANT(subscriptShiftDown, "SubscriptShiftDown")
MT_CONSTANT(superscriptBaselineDropMax, "SuperscriptBaselineDropMax")
MT_CONSTANT(subscriptBaselineDropMin, "SubscriptBaselineDropMin")
MT_CONSTANT(superscriptBottomMin, "SuperscriptBottomMin")
MT_CONSTANT(subscriptTopMax, "SubscriptTopMax")
MT_CONSTANT(subSuperscriptGapMin, "SubSuperscriptGapMin")
MT_CONSTANT(superscriptBottomMaxWithSubscript, "SuperscriptBottomMaxWithSubscript")
MT_CONSTANT(spaceAfterScript, "SpaceAfterScript")
MT_CONSTANT(radicalVerticalGap, "RadicalVerticalGap")
MT_CONSTANT(radicalDisplayStyleVerticalGap, "RadicalDisplayStyleVerticalGap")
MT_CONSTANT(radicalRuleThickness, "RadicalRuleThickness")
MT_CONSTANT(radicalExtraAscender, "RadicalExtraAscender")
MT_CONSTANT(radicalKernBeforeDegree, "RadicalKernBeforeDegree")
MT_CONSTANT(radicalKernAfterDegree, "RadicalKernAfterDegree")
MT_CONSTANT(displayOperatorMinHeight, "DisplayOperatorMinHeight")
MT_CONSTANT(upperLimitGapMin, "UpperLimitGapMin")
MT_CONSTANT(upperLimitBaselineRiseMin, "UpperLimitBaselineRiseMin")
MT_CONSTANT(lowerLimitGapMin, "LowerLimitGapMin")
MT_CONSTANT(lowerLimitBaselineDropMin, "LowerLimitBaselineDropMin")
MT_CONSTANT(accentBaseHeight, "AccentBaseHeight")
MT_CONSTANT(overbarExtraAscender, "OverbarExtraAscender")
MT_CONSTANT(overbarRuleThickness, "OverbarRuleThickness")
MT_CONSTANT(overbarVerticalGap, "OverbarVerticalGap")
MT_CONSTANT(underbarExtraDescender, "UnderbarExtraDescender")
MT_CONSTANT(underbarRuleThickness, "UnderbarRuleThickness")
MT_CONSTANT(underbarVerticalGap, "UnderbarVerticalGap")
MT_CONSTANT(minConnectorOverlap, "MinConnectorOverlap")

#undef MT_CONSTANT

double MTFontMathTable::fractionDelimiterSize() const
{
    return m_fontSize * 1.01;
}

double MTFontMathTable::fractionDelimiterDisplayStyleSize() const
{
    return m_fontSize * 2.39;
}

double MTFontMathTable::scriptScaleDown() const
{
    return percentFromTable(QStringLiteral("ScriptPercentScaleDown"));
}

double MTFontMathTable::scriptScriptScaleDown() const
{
    return percentFromTable(QStringLiteral("ScriptScriptPercentScaleDown"));
}

double MTFontMathTable::radicalDegreeBottomRaisePercent() const
{
    return percentFromTable(QStringLiteral("RadicalDegreeBottomRaisePercent"));
}

QString MTFontMathTable::glyphName(quint16 glyph) const
{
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
    const auto entry = name.isEmpty() ? inDictionary.cend() : inDictionary.constFind(name);
    if (entry == inDictionary.cend())
        return {glyphWithName(name)};
    QList<quint16> glyphs;
    for (const QVariant &variant : entry->toList())
        glyphs.append(glyphWithName(variant.toString()));
    return glyphs;
}

QList<quint16> MTFontMathTable::getVerticalVariantsForGlyph(quint16 glyph) const
{
    const auto found = m_data->vVariants.constFind(glyph);
    if (found != m_data->vVariants.cend())
        return *found;
    return {glyphWithName(glyphName(glyph))};
}

QList<quint16> MTFontMathTable::getHorizontalVariantsForGlyph(quint16 glyph) const
{
    const auto found = m_data->hVariants.constFind(glyph);
    if (found != m_data->hVariants.cend())
        return *found;
    return {glyphWithName(glyphName(glyph))};
}

quint16 MTFontMathTable::getLargerGlyph(quint16 glyph) const
{
    return m_data->larger.value(glyph, glyph);
}

double MTFontMathTable::getItalicCorrection(quint16 glyph) const
{
    return fontUnitsToPt(m_data->italic.value(glyph, 0));
}

double MTFontMathTable::getTopAccentAdjustment(quint16 glyph) const
{
    const auto found = m_data->accents.constFind(glyph);
    if (found != m_data->accents.cend())
        return fontUnitsToPt(*found);
    return m_glyphFont.advance(glyph) / 2;
}

std::optional<QList<MTGlyphPart>> MTFontMathTable::getVerticalGlyphAssemblyForGlyph(quint16 glyph) const
{
    const auto found = m_data->assemblies.constFind(glyph);
    if (found == m_data->assemblies.cend())
        return std::nullopt;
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
