#include "platform/Color.h"

Color Color::rgb(double r, double g, double b, double a)
{
    Color c;
    c.m_space = Space::RGB;
    c.m_c0 = r;
    c.m_c1 = g;
    c.m_c2 = b;
    c.m_a = a;
    return c;
}

Color Color::grey(double white, double a)
{
    Color c;
    c.m_space = Space::Grey;
    c.m_c0 = c.m_c1 = c.m_c2 = white;
    c.m_a = a;
    return c;
}

Color Color::other(const QColor &appearance)
{
    Color c;
    c.m_space = Space::Other;
    c.m_appearance = appearance;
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

double Color::redComponent() const { return m_space == Space::Other ? m_appearance.redF() : m_c0; }
double Color::greenComponent() const { return m_space == Space::Other ? m_appearance.greenF() : m_c1; }
double Color::blueComponent() const { return m_space == Space::Other ? m_appearance.blueF() : m_c2; }

double Color::whiteComponent() const
{
    if (m_space == Space::Grey)
        return m_c0;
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
    if (c.m_space == Space::Other && c.m_appearance.isValid())
        c.m_appearance.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return c;
}

QColor Color::toQColor() const
{
    if (m_space == Space::Other)
        return m_appearance;
    auto clamp = [](double v) { return float(qBound(0.0, v, 1.0)); };
    return QColor::fromRgbF(clamp(redComponent()), clamp(greenComponent()), clamp(blueComponent()), clamp(m_a));
}

bool operator==(const Color &x, const Color &y)
{
    if (x.m_space != y.m_space)
        return false;
    if (x.m_space == Color::Space::Other)
        return x.m_appearance == y.m_appearance && x.m_a == y.m_a;
    return x.m_c0 == y.m_c0 && x.m_c1 == y.m_c1 && x.m_c2 == y.m_c2 && x.m_a == y.m_a;
}
