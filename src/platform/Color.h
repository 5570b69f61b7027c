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
    // A colour of another kind has no readable components: the colour it is
    // drawn with is kept in their room, so every colour is as small as an
    // RGB one (colours sit in every node view, label and text run).
    QColor appearance() const;
    void setAppearance(const QColor &appearance);

    Space m_space = Space::RGB;
    double m_c[3] = {0, 0, 0};   // red, green, blue; or the white level three times
    double m_a = 1.0;
};

using OptionalColor = std::optional<Color>;
