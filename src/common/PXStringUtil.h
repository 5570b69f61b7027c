#pragma once
// Text and list utilities: containment, search-hit shortening and
// highlighting, key colouring, string-aware list membership.
//
// Positions count UTF-16 code units. Keys are matched one composed
// character (grapheme) at a time, ignoring case and diacritics; hits are
// reported as ranges of the original text.
#include "common/PXStyledText.h"
#include "platform/Color.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

namespace PXStringUtil {

// True when text occurs in receiver; never for an empty text. With
// ignoreCase both are compared case-insensitively.
bool containSubstring(const QString &receiver, const QString &text, bool ignoreCase);

// receiver shortened to "..." + the text from one before the earliest hit of
// any character of key, when that hit is past position 5 and before the last
// position and receiver is longer than 9.
QString preHighlighted(const QString &receiver, const QString &key);

// The text itself when it has no more than `longest` characters, else its
// start and its end with "…" between them, `longest` UTF-16 units in all
// (a character made of two units is never cut in half: it goes whole, and
// the text keeps a unit less).
QString keepingEnds(const QString &text, qsizetype longest);

// preHighlighted text with every occurrence of the key marked by a
// background colour and a single darker underline; a text without the whole
// key has the key's characters, matched one after another, marked instead.
PXStyledText highlightedStringForHeightLightKey(const QString &receiver, const QString &key);

// The whole receiver with the key's characters, matched one after another,
// drawn in color.
PXStyledText specialColorStringForKey(const QString &receiver, const QString &key, const Color &color);

// The background of search hits: (223, 202, 36) / 255 at alpha 0.3, and its
// underline colour: opaque, brightness x 0.85.
Color highlightBackgroundColor();
Color highlightUnderlineColor();

// The first range of one composed character in text within [from, to),
// ignoring case and diacritics; none when absent.
std::optional<std::pair<int, int>> findComposedCharacter(const QString &text, const QString &character, int from,
                                                         int to);
// The composed characters of a text, in order.
QStringList composedCharacters(const QString &text);

// Lists of identifiers.
bool containsStringObject(const QVariantList &list, const QString &text);
bool containsStringObject(const QStringList &list, const QString &text);
void removeStringObject(QVariantList &list, const QString &text);
void removeStringObject(QStringList &list, const QString &text);

} // namespace PXStringUtil
