// Large operators in display style take the first size variant that reaches
// the font's DisplayOperatorMinHeight (the tallest one when none does), in
// every shipped math font; in text style they keep the base glyph.
#include "MathTestSupport.h"

#include "math/MTFont.h"
#include "math/MTFontMathTable.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

using namespace mathtest;

namespace {

const MTGlyphDisplay* operatorGlyph(const MTDisplay* d)
{
    if (d->kind() == MTDisplayKind::Glyph)
        return static_cast<const MTGlyphDisplay*>(d);
    for (const MTDisplay* child : d->allChildren())
        if (const MTGlyphDisplay* g = operatorGlyph(child))
            return g;
    return nullptr;
}

} // namespace

TEST(DisplayOperators, ReachTheFontsMinimumHeightInDisplayStyle)
{
    const double size = 20;
    for (const char* fontName : {"latinmodern-math", "texgyretermes-math"}) {
        const MTFontPtr font = MTFont::initFontWithName(QString::fromLatin1(fontName), size);
        ASSERT_TRUE(font) << fontName;
        const double minHeight = font->mathTable()->displayOperatorMinHeight();
        ASSERT_GT(minHeight, 0) << fontName << " gives no DisplayOperatorMinHeight";
        for (const char* command : {"\\int", "\\oint", "\\sum", "\\prod"}) {
            SCOPED_TRACE(std::string(fontName) + " " + command);
            const ParseResult p = parseClean(QString::fromLatin1(command));
            ASSERT_TRUE(p.ok());
            const MTMathListDisplayPtr display = MTTypesetter::createLineForMathList(p.list, font, 0);
            const MTMathListDisplayPtr text = MTTypesetter::createLineForMathList(p.list, font, 1);
            const MTGlyphDisplay* big = operatorGlyph(display.get());
            const MTGlyphDisplay* small = operatorGlyph(text.get());
            ASSERT_NE(big, nullptr);
            ASSERT_NE(small, nullptr);
            const double bigHeight = font->ctFont().bounds(big->glyph()).height;
            EXPECT_GE(bigHeight, minHeight);
            EXPECT_GE(big->ascent() + big->descent(), minHeight - 0.01);
            // Text style keeps the glyph the character maps to.
            const QString nucleus = p.list->atoms().first()->nucleus();
            EXPECT_EQ(small->glyph(), font->ctFont().face()->glyphForCharacter(nucleus.at(0).unicode()));
            EXPECT_LT(font->ctFont().bounds(small->glyph()).height, minHeight);
            // The variant taken is the first that is tall enough.
            for (const quint16 variant : font->mathTable()->getVerticalVariantsForGlyph(small->glyph())) {
                if (variant == big->glyph())
                    break;
                EXPECT_LT(font->ctFont().bounds(variant).height, minHeight) << "variant " << variant;
            }
        }
    }
}
