#pragma once
// A colour that keeps its own components in double precision together with
// its colour space: RGB (red, green, blue, alpha), grey (white, alpha) or
// another kind (such as a pattern) whose components are not readable.
#include <QColor>

#include <optional>

class Color
{
public:
    enum class Space { RGB, Grey, Other };

    Color() = default; // opaque black RGB
    static Color rgb(double r, double g, double b, double a = 1.0);
    static Color grey(double white, double a = 1.0);
    // A colour whose components cannot be read (a pattern colour); the
    // given colour is only how it is drawn.
    static Color other(const QColor &appearance = QColor());
    static Color fromQColor(const QColor &c);

    Space space() const { return m_space; }
    // 4 for RGB, 2 for grey, 0 for other kinds.
    int numberOfComponents() const;

    double redComponent() const;
    double greenComponent() const;
    double blueComponent() const;
    double alphaComponent() const { return m_a; }
    double whiteComponent() const;

    // Red, green, blue and alpha; a grey gives its white level three times.
    void getRGBA(double *r, double *g, double *b, double *a) const;
    Color colorWithAlpha(double alpha) const;
    QColor toQColor() const;

    friend bool operator==(const Color &x, const Color &y);
    friend bool operator!=(const Color &x, const Color &y) { return !(x == y); }

private:
    Space m_space = Space::RGB;
    double m_c0 = 0, m_c1 = 0, m_c2 = 0, m_a = 1.0;
    QColor m_appearance;
};

using OptionalColor = std::optional<Color>;
