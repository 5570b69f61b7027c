#pragma once
// Colour texts and comparison.
//
// Node colours exchanged with the cloud use hex RRGGBB or RRGGBBAA (alpha
// last, written in lower case); skin files use RRGGBB or AARRGGBB (alpha
// first, see PXSkinManager).
#include "platform/Color.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace PXColorUtil {

enum class HexForm { AlphaLast, AlphaFirst };

// Parses hex colour text: trimmed and upper-cased; 5 characters or fewer give
// transparent black; then "0X" and then "#" are dropped; other lengths than
// 6 or 8 give transparent black. Each pair is read up to its first non-hex
// character. Components are single-precision quotients of 255.
Color colorWithHexString(const QString &text, HexForm form = HexForm::AlphaLast);

// Writes the colour's own components (no conversion) as lower-case hex
// RRGGBB, or RRGGBBAA with alpha; none for colours that are neither RGB nor
// grey.
std::optional<QString> hexStringWithAlpha(const Color &color, bool withAlpha = true);
std::optional<QString> hexString(const Color &color);

// True when both colours' red, green and blue x 10000, truncated to 32-bit
// integers, are equal; alpha is ignored. No colour, or one that cannot be
// read as RGB, gives false.
bool isEqualToColor(const std::optional<Color> &a, const std::optional<Color> &b);

// Alpha rounded down to a multiple of 1/255; 0 for other kinds of colour.
double decimalStringWithAlpha(const Color &color);
// "rgba(r,g,b,a)" with components x 255 truncated and alpha rounded down and
// printed without decimals; empty for other kinds of colour.
QString decimalStringWithRGBA(const Color &color);
// {"red", "green", "blue"}: components x 255 truncated; empty for other kinds.
QVariantMap decimalStringWithRGB(const Color &color);

} // namespace PXColorUtil
