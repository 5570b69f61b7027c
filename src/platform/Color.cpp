/*
 * Builds colours from components or from a QColor and reads them back in either form. The
 * factories set the space tag, and the tag decides how the three doubles of m_c are read: as
 * numbers for RGB and grey, as the bytes of a QColor for the other kind. Code that reads m_c must
 * therefore test m_space first.
 */
#include "platform/Color.h"

#include <cstring>
#include <type_traits>

Color Color::rgb(double r, double g, double b, double a)
{
    Color c;
    c.m_space = Space::RGB;
    c.m_c[0] = r;
    c.m_c[1] = g;
    c.m_c[2] = b;
    c.m_a = a;
    return c;
}

Color Color::grey(double white, double a)
{
    Color c;
    c.m_space = Space::Grey;
    // The level fills all three places, so the red, green and blue readers and operator== need no
    // case for grey.
    c.m_c[0] = c.m_c[1] = c.m_c[2] = white;
    c.m_a = a;
    return c;
}

Color Color::other(const QColor &appearance)
{
    Color c;
    c.m_space = Space::Other;
    c.setAppearance(appearance);
    c.m_a = appearance.isValid() ? appearance.alphaF() : 1.0;
    return c;
}

Color Color::fromQColor(const QColor &q)
{
    const QColor c = q.toRgb();
    return rgb(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

int Color::numberOfComponents() const
{
    switch (m_space) {
    case Space::RGB: return 4;
    case Space::Grey: return 2;
    default: return 0;
    }
}

double Color::redComponent() const { return m_space == Space::Other ? appearance().redF() : m_c[0]; }
double Color::greenComponent() const { return m_space == Space::Other ? appearance().greenF() : m_c[1]; }
double Color::blueComponent() const { return m_space == Space::Other ? appearance().blueF() : m_c[2]; }

double Color::whiteComponent() const
{
    if (m_space == Space::Grey)
        return m_c[0];
    // Luminance of the RGB components for the other spaces.
    return 0.299 * redComponent() + 0.587 * greenComponent() + 0.114 * blueComponent();
}

void Color::getRGBA(double *r, double *g, double *b, double *a) const
{
    if (r) *r = redComponent();
    if (g) *g = greenComponent();
    if (b) *b = blueComponent();
    if (a) *a = m_a;
}

Color Color::colorWithAlpha(double alpha) const
{
    Color c = *this;
    c.m_a = alpha;
    // toQColor() returns the stored look as it is, so the look must carry the new alpha too. An
    // alpha of 1.5 stays 1.5 in m_a but becomes 1.0 in the look.
    if (c.m_space == Space::Other) {
        QColor look = c.appearance();
        if (look.isValid()) {
            look.setAlphaF(float(qBound(0.0, alpha, 1.0)));
            c.setAppearance(look);
        }
    }
    return c;
}

QColor Color::toQColor() const
{
    if (m_space == Space::Other)
        return appearance();
    // Components are stored unclamped; a red of 1.2 becomes 1.0 only here.
    auto clamp = [](double v) { return float(qBound(0.0, v, 1.0)); };
    return QColor::fromRgbF(clamp(redComponent()), clamp(greenComponent()), clamp(blueComponent()), clamp(m_a));
}

bool operator==(const Color &x, const Color &y)
{
    // The space counts as part of the value: grey 0.5 and RGB 0.5, 0.5, 0.5 are different colours.
    if (x.m_space != y.m_space)
        return false;
    if (x.m_space == Color::Space::Other)
        return x.appearance() == y.appearance() && x.m_a == y.m_a;
    return x.m_c[0] == y.m_c[0] && x.m_c[1] == y.m_c[1] && x.m_c[2] == y.m_c[2] && x.m_a == y.m_a;
}

static_assert(std::is_trivially_copyable_v<QColor> && sizeof(QColor) <= sizeof(double[3]),
              "a colour of another kind keeps its look in the room of its components");

QColor Color::appearance() const
{
    QColor look;
    // A byte copy, because reading the double array through a QColor pointer would break the
    // aliasing rules; the static_assert above keeps it within m_c.
    std::memcpy(static_cast<void *>(&look), m_c, sizeof look);
    return look;
}

void Color::setAppearance(const QColor &appearance)
{
    std::memcpy(m_c, static_cast<const void *>(&appearance), sizeof appearance);
}
