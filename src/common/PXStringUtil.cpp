/*
 * Finds, shortens and marks search hits in text. foldText reduces each composed character to its
 * bare, case-folded form and records where it lies in both texts; findIn searches the folded text
 * and returns ranges of the original. The highlighting functions turn those ranges into
 * PXStyledText attributes. A range is valid only for the text that was folded, so a shortened text
 * has to be folded anew.
 */
#include "common/PXStringUtil.h"

#include <QColor>
#include <QTextBoundaryFinder>

#include <cmath>

#include <algorithm>
#include <vector>

namespace PXStringUtil {

namespace {

// One composed character without its marks, case-folded.
QString fold(const QString &grapheme)
{
    // Decomposition splits "é" into "e" and a combining accent, so dropping the marks leaves "e".
    // A Hangul syllable splits into two or three letters that are not marks, so one unit can fold
    // to several.
    const QString decomposed = grapheme.normalized(QString::NormalizationForm_D);
    QString bare;
    for (QChar c : decomposed) {
        const auto cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        bare += c;
    }
    return bare.toCaseFolded();
}

// The folded text with, per composed character, where it lies in the folded
// and in the original text.
struct Folded
{
    QString text;
    // The four vectors grow together: index i stands for the same composed character in each. A
    // character made only of marks folds to nothing and has equal folded start and end.
    std::vector<int> foldedStart, foldedEnd, origStart, origEnd;
};

Folded foldText(const QString &t)
{
    Folded f;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    int start = 0;
    while (start < t.size()) {
        finder.setPosition(start);
        int end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary; moving on by at least one unit
        // guarantees that the loop ends.
        if (end <= start)
            end = start + 1;
        const QString piece = fold(t.mid(start, end - start));
        f.foldedStart.push_back(int(f.text.size()));
        f.text += piece;
        f.foldedEnd.push_back(int(f.text.size()));
        f.origStart.push_back(start);
        f.origEnd.push_back(end);
        start = end;
    }
    return f;
}

std::optional<std::pair<int, int>> findIn(const Folded &f, const QString &character, int from, int to)
{
    const QString needle = fold(character);
    // A needle made only of marks folds to nothing and would otherwise match at every position.
    if (needle.isEmpty() || from >= to)
        return std::nullopt;
    const int count = int(f.origStart.size());
    // Composed characters that lie wholly inside [from, to).
    int first = 0;
    while (first < count && f.origStart[first] < from)
        ++first;
    int last = first;
    while (last < count && f.origEnd[last] <= to)
        ++last;
    // Hits start only where a composed character starts. In "Café" the needle "e" is found at
    // folded position 3 and gives the range (3, 1), or (3, 2) when the accent is a separate unit.
    for (int i = first; i < last; ++i) {
        const int p = f.foldedStart[i];
        if (QStringView(f.text).mid(p, needle.size()) != needle)
            continue;
        // The hit must end where a composed character ends.
        const int endFolded = p + int(needle.size());
        // Walks on to the character in which the hit ends. The needle "하" equals the first two of
        // the three letters of "한", but the hit would end inside that syllable, so it is rejected.
        for (int j = i; j < last; ++j) {
            if (f.foldedEnd[j] == endFolded)
                return std::make_pair(f.origStart[i], f.origEnd[j] - f.origStart[i]);
            if (f.foldedEnd[j] > endFolded)
                break;
        }
    }
    return std::nullopt;
}

// Every occurrence of the whole key in [from, to), in order, without overlap.
std::vector<std::pair<int, int>> occurrencesIn(const Folded &f, const QString &key, int from, int to)
{
    std::vector<std::pair<int, int>> hits;
    while (from < to) {
        const auto hit = findIn(f, key, from, to);
        // The length check ensures that from moves forward. Searching "aaaa" for "aa" gives (0, 2)
        // and (2, 2), since each search starts behind the last hit.
        if (!hit || hit->second <= 0)
            break;
        hits.push_back(*hit);
        from = hit->first + hit->second;
    }
    return hits;
}

} // namespace

QStringList composedCharacters(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        int end = finder.toNextBoundary();
        if (end <= start)
            end = start + 1;
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

std::optional<std::pair<int, int>> findComposedCharacter(const QString &text, const QString &character, int from,
                                                         int to)
{
    return findIn(foldText(text), character, from, to);
}

bool containSubstring(const QString &receiver, const QString &text, bool ignoreCase)
{
    // contains() is true for an empty text, so that case is answered first. Unlike the searches
    // through foldText, this one treats "é" and "e" as different.
    if (text.isEmpty())
        return false;
    if (ignoreCase)
        return receiver.toLower().contains(text.toLower(), Qt::CaseInsensitive);
    return receiver.contains(text, Qt::CaseSensitive);
}

QString preHighlighted(const QString &receiver, const QString &key)
{
    const int len = int(receiver.size());
    if (key.isEmpty() || len <= 9)
        return receiver;
    int p = len - 1;
    const Folded folded = foldText(receiver);
    // Each character is searched from the start, whatever the order, and the smallest position
    // counts. For "the quick brown fox!" and "fox" the hits are 16, 12 and 18, so p is 12 and the
    // result "...rown fox!". A character that is not found ends the search, but the earlier hits
    // still count.
    for (const QString &c : composedCharacters(key)) {
        const auto hit = findIn(folded, c, 0, len);
        if (!hit)
            break;
        p = std::min(p, hit->first);
    }
    if (p >= len - 1 || p <= 5)
        return receiver;
    return QStringLiteral("...") + receiver.mid(p - 1);
}

QString keepingEnds(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    // One unit is set aside for the ellipsis and the start gets the odd one. With 20 units and
    // longest 8, kept is 7, head 4 and tail 17: 4 + 1 + 3 = 8. A longest of 1 or less leaves just
    // the ellipsis.
    const qsizetype kept = std::max<qsizetype>(longest - 1, 0);
    qsizetype head = kept - kept / 2;
    qsizetype tail = text.size() - kept / 2;
    // A high surrogate at the end of the head, or a low one at the start of the tail, has lost its
    // partner to the cut and is dropped.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail < text.size() && text.at(tail).isLowSurrogate())
        ++tail;
    return text.left(head) + QChar(0x2026) + text.mid(tail);
}

Color highlightBackgroundColor()
{
    return Color::rgb(223 / 255.0, 202 / 255.0, 36 / 255.0, 0.3);
}

Color highlightUnderlineColor()
{
    // Hue and saturation stay, so each component ends up scaled by 0.85: (223, 202, 36) becomes
    // about (190, 172, 31).
    const Color base = highlightBackgroundColor();
    // Opaque, through hue, saturation and brightness, brightness x 0.85.
    double r = base.redComponent(), g = base.greenComponent(), b = base.blueComponent();
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    const double delta = maxC - minC;
    double hue = 0;
    if (delta > 0) {
        // fmod keeps the sign of its first argument, so a red with more blue than green gives a
        // negative hue, which is shifted up by a full turn below.
        if (maxC == r)
            hue = std::fmod((g - b) / delta, 6.0);
        else if (maxC == g)
            hue = (b - r) / delta + 2;
        else
            hue = (r - g) / delta + 4;
        hue /= 6;
        if (hue < 0)
            hue += 1;
    }
    const double sat = maxC > 0 ? delta / maxC : 0;
    const double bri = maxC * 0.85;
    // Back to RGB.
    const double h6 = hue * 6;
    // The remainder brings a hue of exactly one full turn back to sector 0.
    const int sector = int(std::floor(h6)) % 6;
    const double f = h6 - std::floor(h6);
    const double p = bri * (1 - sat);
    const double q = bri * (1 - sat * f);
    const double t = bri * (1 - sat * (1 - f));
    switch (sector) {
    case 0: r = bri; g = t; b = p; break;
    case 1: r = q; g = bri; b = p; break;
    case 2: r = p; g = bri; b = t; break;
    case 3: r = p; g = q; b = bri; break;
    case 4: r = t; g = p; b = bri; break;
    default: r = bri; g = p; b = q; break;
    }
    return Color::rgb(r, g, b, 1.0);
}

PXStyledText highlightedStringForHeightLightKey(const QString &receiver, const QString &key)
{
    const QString shortened = preHighlighted(receiver, key);
    PXStyledText s(shortened);
    const int len = s.length();
    // A changed text begins with the three added dots; starting behind them keeps a key that
    // contains "." from marking them.
    int from = shortened != receiver ? 3 : 0;
    s.removeAttribute(PXStyledText::Attribute::BackgroundColor, from, len - from);
    s.removeAttribute(PXStyledText::Attribute::UnderlineStyle, from, len - from);
    s.removeAttribute(PXStyledText::Attribute::UnderlineColor, from, len - from);
    if (key.isEmpty())
        return s;
    const Color background = highlightBackgroundColor();
    const Color underline = highlightUnderlineColor();
    const auto mark = [&](const std::pair<int, int> &hit) {
        s.addColor(PXStyledText::Attribute::BackgroundColor, background, hit.first, hit.second);
        s.addUnderlineStyle(PXStyledText::UnderlineSingle, hit.first, hit.second);
        s.addColor(PXStyledText::Attribute::UnderlineColor, underline, hit.first, hit.second);
    };
    // Folds the shortened text, because the hits are applied to s and must be positions in it.
    const Folded folded = foldText(shortened);
    // A text that holds the key, as every search hit does, shows each place
    // it holds it: the key's letters picked one by one from anywhere would
    // mark letters of other words ("n" of "standard" for "Normal").
    const auto whole = occurrencesIn(folded, key, from, len);
    if (!whole.empty()) {
        for (const auto &hit : whole)
            mark(hit);
        return s;
    }
    // Without a whole hit the characters must appear in key order, as each search starts behind
    // the previous hit: "ac" marks units 0 and 2 of "abc".
    for (const QString &c : composedCharacters(key)) {
        const auto hit = from < len ? findIn(folded, c, from, len) : std::nullopt;
        if (!hit) {
            // Underlines already given stay; the backgrounds go.
            s.removeAttribute(PXStyledText::Attribute::BackgroundColor, 0, len);
            break;
        }
        mark(*hit);
        from = hit->first + hit->second;
    }
    return s;
}

PXStyledText specialColorStringForKey(const QString &receiver, const QString &key, const Color &color)
{
    PXStyledText s(receiver);
    const int len = s.length();
    s.removeAttribute(PXStyledText::Attribute::BackgroundColor, 0, len);
    if (key.isEmpty())
        return s;
    int from = 0;
    const Folded folded = foldText(receiver);
    // The same ordered walk on the unshortened text. When a character is missing, the colours
    // already given stay: "ca" in "abc" colours just the "c".
    for (const QString &c : composedCharacters(key)) {
        const auto hit = from < len ? findIn(folded, c, from, len) : std::nullopt;
        if (!hit)
            break;
        s.addColor(PXStyledText::Attribute::ForegroundColor, color, hit->first, hit->second);
        from = hit->first + hit->second;
    }
    return s;
}

bool containsStringObject(const QVariantList &list, const QString &text)
{
    // The type test keeps a number 5 from matching "5", which toString() alone would allow.
    for (const QVariant &v : list)
        if (v.typeId() == QMetaType::QString && v.toString() == text)
            return true;
    return false;
}

bool containsStringObject(const QStringList &list, const QString &text)
{
    return list.contains(text);
}

void removeStringObject(QVariantList &list, const QString &text)
{
    // Removes each equal text, not just the first, and leaves values of other types in place.
    list.removeIf([&text](const QVariant &v) { return v.typeId() == QMetaType::QString && v.toString() == text; });
}

void removeStringObject(QStringList &list, const QString &text)
{
    list.removeAll(text);
}

} // namespace PXStringUtil
