/*
 * Converts colours to and from text and compares them by their own components, without converting
 * between colour spaces. Parsing cuts the text into pairs and divides each by 255. Writing goes
 * the other way, multiplying by 255 and truncating through one shared helper. RGB and grey colours
 * are handled; other kinds yield an empty, zero or false result.
 */
#include "common/PXColorUtil.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace PXColorUtil {

namespace {

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    return -1;
}

// A pair read as a hex number from its start; a pair that does not begin
// with a hex digit reads as 0.
unsigned pairValue(const QString &pair)
{
    unsigned value = 0;
    for (QChar c : pair) {
        const int d = hexDigit(c);
        // Stops at a bad digit but keeps what was read before it: "1G" gives 1, "G1" gives 0.
        if (d < 0)
            break;
        value = value * 16 + unsigned(d);
    }
    return value;
}

double quotient(unsigned v)
{
    // The division is done in float and then widened, so the result can differ in its last bits
    // from a double division by 255.
    return double(float(v) / 255.0f);
}

// Double to int as a C cast would, kept inside the int range.
long long truncated(double v)
{
    // NaN would fail both range tests below and reach the cast, where its conversion to an integer
    // is undefined.
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    if (t >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (t <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return (long long)t;
}

bool readableComponents(const Color &c, double *r, double *g, double *b)
{
    // The outputs are written only on success, so callers must test the result before reading
    // them. Grey fills the three channels with one value.
    switch (c.space()) {
    case Color::Space::RGB:
        *r = c.redComponent();
        *g = c.greenComponent();
        *b = c.blueComponent();
        return true;
    case Color::Space::Grey:
        *r = *g = *b = c.whiteComponent();
        return true;
    default:
        return false;
    }
}

double alphaRoundedDown(const Color &c)
{
    // An alpha of 0.5 becomes 127.5, then 127, and comes back as 127/255, about 0.498.
    return double(truncated(c.alphaComponent() * 255.0)) / 255.0;
}

} // namespace

Color colorWithHexString(const QString &text, HexForm form)
{
    QString s = text.trimmed().toUpper();
    const Color clear = Color::rgb(0, 0, 0, 0);
    // The length is tested before a prefix is dropped, so "0xFFFF" passes here with six characters
    // and is turned away below with four.
    if (s.size() <= 5)
        return clear;
    if (s.startsWith(QLatin1String("0X")))
        s = s.mid(2);
    if (s.startsWith(u'#'))
        s = s.mid(1);
    if (s.size() != 6 && s.size() != 8)
        return clear;
    QString a = QStringLiteral("FF");
    QString r, g, b;
    // The form matters for eight digits only. "80FF0000" is half-transparent red with alpha first,
    // but red 80, green FF and alpha 0 with alpha last.
    if (s.size() == 8 && form == HexForm::AlphaFirst) {
        a = s.mid(0, 2);
        r = s.mid(2, 2);
        g = s.mid(4, 2);
        b = s.mid(6, 2);
    } else {
        r = s.mid(0, 2);
        g = s.mid(2, 2);
        b = s.mid(4, 2);
        if (s.size() == 8)
            a = s.mid(6, 2);
    }
    return Color::rgb(quotient(pairValue(r)), quotient(pairValue(g)), quotient(pairValue(b)), quotient(pairValue(a)));
}

std::optional<QString> hexStringWithAlpha(const Color &color, bool withAlpha)
{
    int r, g, b;
    // The count includes alpha: 4 is read as RGB and 2 as grey.
    switch (color.numberOfComponents()) {
    case 4:
        r = int(truncated(color.redComponent() * 255));
        g = int(truncated(color.greenComponent() * 255));
        b = int(truncated(color.blueComponent() * 255));
        break;
    case 2:
        r = g = b = int(truncated(color.whiteComponent() * 255));
        break;
    default:
        return std::nullopt;
    }
    QString out = QString::asprintf("%02x%02x%02x", unsigned(r), unsigned(g), unsigned(b));
    // Alpha is rounded to nearest while the colours are truncated: 0.5 is written as "80" for
    // alpha but as "7f" for red.
    if (withAlpha)
        out += QString::asprintf("%02lx", (unsigned long)(long)truncated(color.alphaComponent() * 255 + 0.5));
    return out;
}

std::optional<QString> hexString(const Color &color)
{
    return hexStringWithAlpha(color, false);
}

bool isEqualToColor(const std::optional<Color> &a, const std::optional<Color> &b)
{
    if (!a || !b)
        return false;
    double ar, ag, ab, br, bg, bb;
    if (!readableComponents(*a, &ar, &ag, &ab) || !readableComponents(*b, &br, &bg, &bb))
        return false;
    // 0.50001 and 0.50009 both give 5000 and count as equal. A grey can equal an RGB colour, since
    // both were read as three channels.
    auto key = [](double v) { return int32_t(truncated(v * 10000)); };
    return key(ar) == key(br) && key(ag) == key(bg) && key(ab) == key(bb);
}

double decimalStringWithAlpha(const Color &color)
{
    if (color.numberOfComponents() != 4 && color.numberOfComponents() != 2)
        return 0;
    return alphaRoundedDown(color);
}

QString decimalStringWithRGBA(const Color &color)
{
    double r, g, b;
    if (!readableComponents(color, &r, &g, &b))
        return QString(QStringLiteral(""));
    return QString::asprintf("rgba(%lld,%lld,%lld,%.f)", truncated(r * 255), truncated(g * 255), truncated(b * 255),
                             alphaRoundedDown(color));
}

QVariantMap decimalStringWithRGB(const Color &color)
{
    double r, g, b;
    if (!readableComponents(color, &r, &g, &b))
        return {};
    return QVariantMap{{QStringLiteral("red"), truncated(r * 255)},
                       {QStringLiteral("green"), truncated(g * 255)},
                       {QStringLiteral("blue"), truncated(b * 255)}};
}

} // namespace PXColorUtil
