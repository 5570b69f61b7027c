/*
 * Holds a text's attributes as a list of runs and converts them to layout formats. Additions go
 * through add, which clips the run to the text and clears that attribute from the range before
 * storing it. At most one run of an attribute therefore covers a position, and the lookups rely on
 * this.
 */
#include "common/PXStyledText.h"

#include <QTextCharFormat>

#include <algorithm>

void PXStyledText::add(Run run)
{
    const int start = std::max(0, run.start);
    // The end is taken from the unclipped start, so a run at -2 with length 5 covers 0 to 3 and
    // not 0 to 5.
    const int end = std::min(length(), run.start + run.length);
    if (end <= start)
        return;
    // The newest value replaces older ones of the same attribute; other attributes on the range
    // are untouched.
    removeAttribute(run.attribute, start, end - start);
    run.start = start;
    run.length = end - start;
    m_runs.push_back(run);
    std::stable_sort(m_runs.begin(), m_runs.end(), [](const Run &a, const Run &b) { return a.start < b.start; });
}

void PXStyledText::addColor(Attribute attribute, const Color &color, int start, int length)
{
    add(Run{attribute, start, length, color, 0});
}

void PXStyledText::addUnderlineStyle(int style, int start, int length)
{
    add(Run{Attribute::UnderlineStyle, start, length, Color(), style});
}

void PXStyledText::removeAttribute(Attribute attribute, int start, int length)
{
    const int end = start + length;
    std::vector<Run> kept;
    // Runs of one attribute do not overlap, so at most one of them can be split in two, which
    // needs one extra place.
    kept.reserve(m_runs.size() + 1);
    for (const Run &r : m_runs) {
        const int rEnd = r.start + r.length;
        if (r.attribute != attribute || rEnd <= start || r.start >= end) {
            kept.push_back(r);
            continue;
        }
        // Both ends may survive: removing 4 to 6 from a run over 2 to 10 leaves 2 to 4 and 6 to
        // 10. The pieces take their run's place, so runs of one attribute stay in text order,
        // while the whole list is sorted again only by the next add.
        if (r.start < start) {
            Run left = r;
            left.length = start - r.start;
            kept.push_back(left);
        }
        if (rEnd > end) {
            Run right = r;
            right.start = end;
            right.length = rEnd - end;
            kept.push_back(right);
        }
    }
    m_runs = std::move(kept);
}

std::optional<Color> PXStyledText::colorAt(Attribute attribute, int position) const
{
    // The first match is the only one, since runs of an attribute never overlap.
    for (const Run &r : m_runs)
        if (r.attribute == attribute && position >= r.start && position < r.start + r.length)
            return r.color;
    return std::nullopt;
}

int PXStyledText::underlineStyleAt(int position) const
{
    for (const Run &r : m_runs)
        if (r.attribute == Attribute::UnderlineStyle && position >= r.start && position < r.start + r.length)
            return r.style;
    return UnderlineNone;
}

std::vector<PXStyledText::Run> PXStyledText::runs(Attribute attribute) const
{
    std::vector<Run> out;
    for (const Run &r : m_runs)
        if (r.attribute == attribute)
            out.push_back(r);
    return out;
}

QList<QTextLayout::FormatRange> PXStyledText::formats() const
{
    QList<QTextLayout::FormatRange> out;
    // Each run becomes a range that sets a single property, so a highlighted hit gives three
    // ranges over the same units.
    for (const Run &r : m_runs) {
        QTextLayout::FormatRange f;
        f.start = r.start;
        f.length = r.length;
        switch (r.attribute) {
        case Attribute::BackgroundColor:
            f.format.setBackground(r.color.toQColor());
            break;
        case Attribute::ForegroundColor:
            f.format.setForeground(r.color.toQColor());
            break;
        case Attribute::UnderlineStyle:
            // Any style other than 0 is drawn as a single underline.
            f.format.setUnderlineStyle(r.style ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
            break;
        case Attribute::UnderlineColor:
            f.format.setUnderlineColor(r.color.toQColor());
            break;
        }
        out.append(f);
    }
    return out;
}
