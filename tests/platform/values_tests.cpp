#include "FixedFontRegistry.h"

#include "platform/AxisPoint.h"
#include "platform/Color.h"
#include "platform/FontRef.h"
#include "platform/HeapOptional.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(Color, KeepsSpaceAndComponents)
{
    double r, g, b, a;
    Color::grey(0.25, 0.5).getRGBA(&r, &g, &b, &a);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.25);
    EXPECT_EQ(b, 0.25);
    EXPECT_EQ(a, 0.5);
    EXPECT_EQ(Color::grey(0.25).numberOfComponents(), 2);
    EXPECT_EQ(Color::rgb(0.1, 0.2, 0.3).numberOfComponents(), 4);
    EXPECT_EQ(Color::other(Qt::red).numberOfComponents(), 0);
    // Double precision survives; a grey is not the same colour as its RGB twin.
    EXPECT_EQ(Color::rgb(0.12349, 0, 0).redComponent(), 0.12349);
    EXPECT_NE(Color::grey(0.5), Color::rgb(0.5, 0.5, 0.5));
    EXPECT_EQ(Color::rgb(1, 0.5, 0, 0.25).toQColor(), QColor::fromRgbF(1, 0.5f, 0, 0.25f));
    EXPECT_EQ(Color::rgb(1, 0, 0).colorWithAlpha(0.5).alphaComponent(), 0.5);
}

// A colour of another kind keeps the exact colour it is drawn with, of any
// Qt spec, through copies and a new alpha; its look decides its equality.
TEST(Color, AnotherKindKeepsItsLook)
{
    const QColor looks[] = {QColor(), QColor(12, 34, 56, 78), QColor::fromHsv(200, 120, 90),
                            QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f), QColor::fromRgbF(0.123f, 0.456f, 0.789f)};
    for (const QColor &look : looks) {
        SCOPED_TRACE(look.name(QColor::HexArgb).toStdString());
        const Color c = Color::other(look);
        const Color copy = c;
        EXPECT_EQ(copy.toQColor(), look);
        EXPECT_EQ(copy.toQColor().spec(), look.spec());
        EXPECT_EQ(copy, c);
        EXPECT_EQ(c.alphaComponent(), look.isValid() ? look.alphaF() : 1.0);
        if (look.isValid()) {
            EXPECT_EQ(c.redComponent(), look.redF());
            EXPECT_EQ(c.blueComponent(), look.blueF());
            QColor faded = look;
            faded.setAlphaF(0.25f);
            EXPECT_EQ(c.colorWithAlpha(0.25).toQColor(), faded);
            EXPECT_NE(c.colorWithAlpha(0.25), c);
        } else {
            EXPECT_FALSE(c.colorWithAlpha(0.25).toQColor().isValid());
        }
    }
    EXPECT_NE(Color::other(QColor(1, 2, 3)), Color::other(QColor(1, 2, 4)));
    EXPECT_NE(Color::other(QColor(1, 2, 3)), Color::rgb(1 / 255.0, 2 / 255.0, 3 / 255.0));
}

TEST(FontRef, ResolvesAgainstTheInjectedRegistry)
{
    FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(QStringList{"Latin Modern Math"}, "Helvetica Neue"));
    EXPECT_EQ(FontRef::systemFont(14), (FontRef{"Helvetica Neue", 14}));
    EXPECT_TRUE(FontRef::systemFont(14).isSystemFont());
    ASSERT_TRUE(FontRef::named("Latin Modern Math", 15.5).has_value());
    EXPECT_EQ(FontRef::named("Latin Modern Math", 15.5)->pointSize, 15.5);
    EXPECT_FALSE(FontRef::named("No Such Font", 14).has_value());
    FontRegistry::setCurrent(nullptr);

    // The machine's own registry knows its system font.
    const FontRef system = FontRef::systemFont(12);
    EXPECT_FALSE(system.name.isEmpty());
    EXPECT_TRUE(FontRef::named(system.name, 12).has_value());
    EXPECT_FALSE(FontRef::named("Definitely Not Installed 42", 12).has_value());
}

TEST(FontRef, PostScriptStyleNamesAskForTheFamilysFace)
{
    const QFont bold = FontRef{"Helvetica-Bold", 20}.toQFont();
    EXPECT_EQ(bold.family(), QStringLiteral("Helvetica"));
    EXPECT_TRUE(bold.bold());
    EXPECT_EQ(bold.pointSizeF(), 20);
    const QFont italic = FontRef{"Helvetica-BoldOblique", 12}.toQFont();
    EXPECT_TRUE(italic.bold());
    EXPECT_TRUE(italic.italic());
    // A plain family keeps its name and face.
    const QFont plain = FontRef{"Helvetica", 12}.toQFont();
    EXPECT_FALSE(plain.bold());
}

// A point says which way its y axis points: neither kind becomes the other,
// nor comes from bare numbers, without being written out; flipped() is the
// one way across, and it takes the height both count in.
static_assert(!std::is_convertible_v<YUpPoint, YDownPoint>);
static_assert(!std::is_convertible_v<YDownPoint, YUpPoint>);
static_assert(!std::is_convertible_v<QPointF, YUpPoint>);
static_assert(!std::is_convertible_v<QPointF, YDownPoint>);
static_assert(!std::is_convertible_v<YUpPoint, QPointF>);
static_assert(!std::is_convertible_v<YUpRect, YDownRect>);
static_assert(!std::is_convertible_v<QRectF, YUpRect>);
static_assert(std::is_same_v<decltype(flipped(YUpPoint(), 1.0)), YDownPoint>);
static_assert(std::is_same_v<decltype(flipped(YDownPoint(), 1.0)), YUpPoint>);

TEST(AxisPoint, FlipsWithinTheHeightOfItsSpace)
{
    // A point 30 above the bottom of a space 200 high is 170 below its top.
    EXPECT_EQ(flipped(YUpPoint(12, 30), 200), YDownPoint(12, 170));
    EXPECT_EQ(flipped(flipped(YUpPoint(12.5, 30.25), 200), 200), YUpPoint(12.5, 30.25));
    // A rectangle keeps its size; its origin becomes the other corner.
    const YUpRect r(YUpPoint(10, 20), QSizeF(40, 30));
    EXPECT_EQ(flipped(r, 200).rect(), QRectF(10, 150, 40, 30));
    EXPECT_EQ(flipped(flipped(r, 200), 200), r);
    EXPECT_TRUE(r.contains(YUpPoint(10, 49)));
    EXPECT_FALSE(r.contains(YUpPoint(10, 51)));
}

// A heap-kept optional reads and writes as std::optional; a copy keeps its own
// value, so changing either side after the copy leaves the other as it was.
TEST(HeapOptional, CopiesOwnTheirValueAndFollowEveryWrite)
{
    HeapOptional<QRectF> held;
    EXPECT_FALSE(held.has_value());
    EXPECT_EQ(held.value_or(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    held = QRectF(0, 0, 10, 10);
    HeapOptional<QRectF> copy = held;
    held->setWidth(20);
    EXPECT_EQ(copy->width(), 10) << "the copy keeps its own value";
    copy = held;
    EXPECT_EQ(copy->width(), 20) << "assigning again copies the new value";
    held = std::optional<QRectF>();
    EXPECT_FALSE(held);
    EXPECT_TRUE(copy.has_value());
    held = std::optional<QRectF>(QRectF(5, 5, 1, 1));
    EXPECT_EQ(*held, QRectF(5, 5, 1, 1));
    copy.reset();
    EXPECT_EQ(copy, std::nullopt);
    EXPECT_THROW(copy.value(), std::bad_optional_access);
    EXPECT_EQ(held.toOptional(), std::optional<QRectF>(QRectF(5, 5, 1, 1)));
}
