#pragma once
// The OpenType math data of a font at one size: constants, glyph variants,
// italic corrections, top-accent attachments and vertical assemblies, read
// from the font's math-data property list and given in points.
#include "math/GlyphFace.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class MTFont;
struct MTFontMathData;

// One part of a vertical glyph assembly; lengths in points.
class MTGlyphPart {
public:
    quint16 glyph() const { return m_glyph; }
    void setGlyph(quint16 glyph) { m_glyph = glyph; }
    double fullAdvance() const { return m_fullAdvance; }
    void setFullAdvance(double value) { m_fullAdvance = value; }
    double startConnectorLength() const { return m_startConnectorLength; }
    void setStartConnectorLength(double value) { m_startConnectorLength = value; }
    double endConnectorLength() const { return m_endConnectorLength; }
    void setEndConnectorLength(double value) { m_endConnectorLength = value; }
    bool isExtender() const { return m_isExtender; }
    void setIsExtender(bool value) { m_isExtender = value; }

private:
    quint16 m_glyph = 0;
    double m_fullAdvance = 0;
    double m_startConnectorLength = 0;
    double m_endConnectorLength = 0;
    bool m_isExtender = false;
};

class MTFontMathTable {
public:
    // Keeps `font` as a back reference (not owned) and `mathTable` (the
    // font's property list), then checks the version: anything but the
    // string "1.3" throws MTFontException with the reason
    // "Invalid version of math table plist: %@".
    MTFontMathTable(MTFont *font, const QVariantMap &mathTable);
    static std::unique_ptr<MTFontMathTable> initWithFont(MTFont *font, const QVariantMap &mathTable);
    ~MTFontMathTable();

    MTFont *font() const { return m_font; }
    quint64 unitsPerEm() const { return m_unitsPerEm; }
    double fontSize() const { return m_fontSize; }
    const QVariantMap &mathTable() const { return m_mathTable; }

    // value × fontSize ÷ unitsPerEm.
    double fontUnitsToPt(qint32 value) const;
    // fontSize ÷ 18.
    double muUnit() const;
    // A "constants" entry as a signed 32-bit integer (cut toward zero,
    // missing = 0) in points.
    double constantFromTable(const QString &name) const;
    // A "constants" entry as a 32-bit float divided by 100 in float.
    double percentFromTable(const QString &name) const;

    double axisHeight() const;
    double fractionNumeratorDisplayStyleShiftUp() const;
    double fractionNumeratorShiftUp() const;
    double fractionDenominatorDisplayStyleShiftDown() const;
    double fractionDenominatorShiftDown() const;
    double fractionNumeratorDisplayStyleGapMin() const;
    double fractionNumeratorGapMin() const;
    double fractionDenominatorDisplayStyleGapMin() const;
    double fractionDenominatorGapMin() const;
    double fractionRuleThickness() const;
    double fractionDelimiterSize() const;
    double fractionDelimiterDisplayStyleSize() const;
    double stackTopDisplayStyleShiftUp() const;
    double stackTopShiftUp() const;
    double stackBottomDisplayStyleShiftDown() const;
    double stackBottomShiftDown() const;
    double stackDisplayStyleGapMin() const;
    double stackGapMin() const;
    double superscriptShiftUp() const;
    double superscriptShiftUpCramped() const;
    double subscriptShiftDown() const;
    double superscriptBaselineDropMax() const;
    double subscriptBaselineDropMin() const;
    double superscriptBottomMin() const;
    double subscriptTopMax() const;
    double subSuperscriptGapMin() const;
    double superscriptBottomMaxWithSubscript() const;
    double spaceAfterScript() const;
    double scriptScaleDown() const;
    double scriptScriptScaleDown() const;
    double radicalVerticalGap() const;
    double radicalDisplayStyleVerticalGap() const;
    double radicalRuleThickness() const;
    double radicalExtraAscender() const;
    double radicalKernBeforeDegree() const;
    double radicalKernAfterDegree() const;
    double radicalDegreeBottomRaisePercent() const;
    // The least height of a large operator in display style; 0 when the
    // property list does not give it.
    double displayOperatorMinHeight() const;
    double upperLimitGapMin() const;
    double upperLimitBaselineRiseMin() const;
    double lowerLimitGapMin() const;
    double lowerLimitBaselineDropMin() const;
    double accentBaseHeight() const;
    double overbarExtraAscender() const;
    double overbarRuleThickness() const;
    double overbarVerticalGap() const;
    double underbarExtraDescender() const;
    double underbarRuleThickness() const;
    double underbarVerticalGap() const;
    double minConnectorOverlap() const;

    // Glyphs of the entry for the glyph's name, in order; without an entry
    // the glyph the font finds under the glyph's own name.
    QList<quint16> getVariantsForGlyph(quint16 glyph, const QVariantMap &inDictionary) const;
    QList<quint16> getVerticalVariantsForGlyph(quint16 glyph) const;
    QList<quint16> getHorizontalVariantsForGlyph(quint16 glyph) const;
    // The first vertical variant whose name differs from the glyph's own;
    // the glyph itself when there is none.
    quint16 getLargerGlyph(quint16 glyph) const;
    double getItalicCorrection(quint16 glyph) const;
    // The attachment point, or half the glyph's advance when the font gives none.
    double getTopAccentAdjustment(quint16 glyph) const;
    // Parts lowest first; none when the glyph has no assembly with "parts".
    std::optional<QList<MTGlyphPart>> getVerticalGlyphAssemblyForGlyph(quint16 glyph) const;

private:
    friend class MTFont;
    QString glyphName(quint16 glyph) const;
    quint16 glyphWithName(const QString &name) const;

    MTFont *m_font = nullptr;
    quint64 m_unitsPerEm = 0;
    double m_fontSize = 0;
    QVariantMap m_mathTable;
    GlyphFont m_glyphFont;
    std::shared_ptr<const MTFontMathData> m_data;
};
