#pragma once
// A math font at one point size: the shared glyph face made from the font
// resource, the face at this size, and the math table read from the font's
// math-data property list.
#include "math/GlyphFace.h"
#include "math/MTFontMathTable.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

struct MTFontMathData;

class MTFont {
public:
    MTFont();
    ~MTFont();
    MTFont(const MTFont &) = delete;
    MTFont &operator=(const MTFont &) = delete;

    // Loads the resources "<name>.otf" and "<name>.plist" and makes the font
    // at `size` points. Throws MTFontException when the font file is missing
    // or unreadable or the property list is missing or of the wrong version.
    // Each resource is read once per process.
    static std::shared_ptr<MTFont> initFontWithName(const QString &name, double size);
    // The folder the font resources are looked up in.
    static QString fontBundle();

    // The same face and property list at another size; reads no file.
    std::shared_ptr<MTFont> copyFontWithSize(double size) const;
    // copyFontWithSize made once per size and shared, with the style copies
    // it makes: the formulas of a node text share their fonts. Every setter
    // of this font drops the copies made.
    std::shared_ptr<MTFont> sharedCopyWithSize(double size) const;

    // The copy at `size` whose font scale is this font's scale times size ÷
    // this font's size: the font a style of a formula is set in. Made once
    // per size and shared; every setter of this font drops the copies made.
    std::shared_ptr<MTFont> scaledCopy(double size) const;

    // The glyph's name in the font file; empty when it has none.
    QString getGlyphName(quint16 glyph) const;
    // The glyph of that name; 0 when none.
    quint16 getGlyphWithName(const QString &name) const;

    double fontSize() const { return m_ctFont.pointSize(); }
    double fontScale() const { return m_fontScale; }
    void setFontScale(double scale)
    {
        m_fontScale = scale;
        dropCopies();
    }

    const std::shared_ptr<GlyphFace> &defaultCGFont() const { return m_defaultCGFont; }
    void setDefaultCGFont(std::shared_ptr<GlyphFace> face)
    {
        m_defaultCGFont = std::move(face);
        dropCopies();
    }
    const GlyphFont &ctFont() const { return m_ctFont; }
    void setCtFont(const GlyphFont &font)
    {
        m_ctFont = font;
        dropCopies();
    }
    MTFontMathTable *mathTable() const { return m_mathTable.get(); }
    void setMathTable(std::unique_ptr<MTFontMathTable> table);
    const QVariantMap &rawMathTable() const { return m_rawMathTable; }
    void setRawMathTable(const QVariantMap &table)
    {
        m_rawMathTable = table;
        dropCopies();
    }

    // The resource name the font was loaded from ("latinmodern-math").
    const QString &name() const { return m_name; }

private:
    friend class MTFontMathTable;

    QString m_name;
    double m_fontScale = 1.0;
    std::shared_ptr<GlyphFace> m_defaultCGFont;
    GlyphFont m_ctFont;
    std::unique_ptr<MTFontMathTable> m_mathTable;
    QVariantMap m_rawMathTable;
    // Glyph-keyed tables built from m_rawMathTable, shared by every copy.
    mutable std::shared_ptr<const MTFontMathData> m_mathData;
    mutable std::vector<std::pair<double, std::shared_ptr<MTFont>>> m_scaledCopies;
    mutable std::vector<std::pair<double, std::shared_ptr<MTFont>>> m_sizedCopies;
    void dropCopies()
    {
        m_scaledCopies.clear();
        m_sizedCopies.clear();
    }
};
