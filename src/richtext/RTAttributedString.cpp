#include "richtext/RTAttributedString.h"

#include <algorithm>

QString rtAttributeNameText(RTAttributeName name)
{
    switch (name) {
    case RTAttributeName::Font: return QStringLiteral("NSFont");
    case RTAttributeName::OriginalFont: return QStringLiteral("NSOriginalFont");
    case RTAttributeName::ForegroundColor: return QStringLiteral("NSColor");
    case RTAttributeName::BackgroundColor: return QStringLiteral("NSBackgroundColor");
    case RTAttributeName::ParagraphStyle: return QStringLiteral("NSParagraphStyle");
    case RTAttributeName::Shadow: return QStringLiteral("NSShadow");
    case RTAttributeName::StrokeColor: return QStringLiteral("NSStrokeColor");
    case RTAttributeName::StrokeWidth: return QStringLiteral("NSStrokeWidth");
    case RTAttributeName::UnderlineColor: return QStringLiteral("NSUnderlineColor");
    case RTAttributeName::UnderlineStyle: return QStringLiteral("NSUnderline");
    case RTAttributeName::Ligature: return QStringLiteral("NSLigature");
    case RTAttributeName::Kern: return QStringLiteral("NSKern");
    case RTAttributeName::StrikethroughStyle: return QStringLiteral("NSStrikethrough");
    case RTAttributeName::StrikethroughColor: return QStringLiteral("NSStrikethroughColor");
    case RTAttributeName::Link: return QStringLiteral("NSLink");
    case RTAttributeName::BaselineOffset: return QStringLiteral("NSBaselineOffset");
    case RTAttributeName::WritingDirection: return QStringLiteral("NSWritingDirection");
    case RTAttributeName::RunDelegate: return QStringLiteral("CTRunDelegate");
    }
    return {};
}

namespace {

// Applies `visit` to the member of `a` that stands for `name`.
template <typename A, typename Visit>
void withMember(A &a, RTAttributeName name, Visit visit)
{
    switch (name) {
    case RTAttributeName::Font: visit(a.font); break;
    case RTAttributeName::OriginalFont: visit(a.originalFont); break;
    case RTAttributeName::ForegroundColor: visit(a.foregroundColor); break;
    case RTAttributeName::BackgroundColor: visit(a.backgroundColor); break;
    case RTAttributeName::ParagraphStyle: visit(a.paragraphStyle); break;
    case RTAttributeName::Shadow: visit(a.shadow); break;
    case RTAttributeName::StrokeColor: visit(a.strokeColor); break;
    case RTAttributeName::StrokeWidth: visit(a.strokeWidth); break;
    case RTAttributeName::UnderlineColor: visit(a.underlineColor); break;
    case RTAttributeName::UnderlineStyle: visit(a.underlineStyle); break;
    case RTAttributeName::Ligature: visit(a.ligature); break;
    case RTAttributeName::Kern: visit(a.kern); break;
    case RTAttributeName::StrikethroughStyle: visit(a.strikethroughStyle); break;
    case RTAttributeName::StrikethroughColor: visit(a.strikethroughColor); break;
    case RTAttributeName::Link: visit(a.link); break;
    case RTAttributeName::BaselineOffset: visit(a.baselineOffset); break;
    case RTAttributeName::WritingDirection: visit(a.writingDirection); break;
    case RTAttributeName::RunDelegate: visit(a.runDelegate); break;
    }
}

constexpr RTAttributeName kAllNames[] = {
    RTAttributeName::Font, RTAttributeName::OriginalFont, RTAttributeName::ForegroundColor,
    RTAttributeName::BackgroundColor, RTAttributeName::ParagraphStyle, RTAttributeName::Shadow,
    RTAttributeName::StrokeColor, RTAttributeName::StrokeWidth, RTAttributeName::UnderlineColor,
    RTAttributeName::UnderlineStyle, RTAttributeName::Ligature, RTAttributeName::Kern,
    RTAttributeName::StrikethroughStyle, RTAttributeName::StrikethroughColor, RTAttributeName::Link,
    RTAttributeName::BaselineOffset, RTAttributeName::WritingDirection, RTAttributeName::RunDelegate,
};

} // namespace

bool RTAttributes::has(RTAttributeName name) const
{
    bool present = false;
    withMember(*this, name, [&](const auto &member) { present = bool(member); });
    return present;
}

void RTAttributes::remove(RTAttributeName name)
{
    withMember(*this, name, [](auto &member) { member = {}; });
}

void RTAttributes::addAttributes(const RTAttributes &other)
{
    for (const RTAttributeName name : kAllNames) {
        withMember(*this, name, [&](auto &member) {
            withMember(other, name, [&](const auto &theirs) {
                if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::decay_t<decltype(theirs)>>) {
                    if (theirs)
                        member = theirs;
                }
            });
        });
    }
}

bool RTAttributes::isEmpty() const
{
    return std::none_of(std::begin(kAllNames), std::end(kAllNames), [this](RTAttributeName n) { return has(n); });
}

RTAttributedString::RTAttributedString(const QString &text, const RTAttributes &attributes)
{
    append(text, attributes);
}

void RTAttributedString::append(const QString &text, const RTAttributes &attributes)
{
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().length += text.size();
    else
        m_runs.append({m_text.size(), text.size(), attributes});
    m_text += text;
}

void RTAttributedString::append(const RTAttributedString &other)
{
    for (const Run &run : other.m_runs)
        append(other.m_text.mid(run.start, run.length), run.attributes);
}

RTAttributedString RTAttributedString::mid(qsizetype start, qsizetype length) const
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype to = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), from, m_text.size());
    RTAttributedString result;
    for (const Run &run : m_runs) {
        const qsizetype a = std::max(run.start, from);
        const qsizetype b = std::min(run.end(), to);
        if (a < b)
            result.append(m_text.mid(a, b - a), run.attributes);
    }
    return result;
}

template <typename Change>
void RTAttributedString::modify(qsizetype start, qsizetype length, Change change)
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype to = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), from, m_text.size());
    if (from == to)
        return;
    QList<Run> runs;
    runs.reserve(m_runs.size() + 2);
    for (const Run &run : std::as_const(m_runs)) {
        const qsizetype a = std::max(run.start, from);
        const qsizetype b = std::min(run.end(), to);
        if (a >= b) {
            runs.append(run);
            continue;
        }
        if (run.start < a)
            runs.append({run.start, a - run.start, run.attributes});
        Run changed{a, b - a, run.attributes};
        change(changed.attributes);
        runs.append(changed);
        if (b < run.end())
            runs.append({b, run.end() - b, run.attributes});
    }
    m_runs = runs;
    merge();
}

void RTAttributedString::merge()
{
    QList<Run> merged;
    merged.reserve(m_runs.size());
    for (const Run &run : std::as_const(m_runs)) {
        if (!merged.isEmpty() && merged.last().attributes == run.attributes)
            merged.last().length += run.length;
        else
            merged.append(run);
    }
    m_runs = merged;
}

void RTAttributedString::setAttributes(qsizetype start, qsizetype length, const RTAttributes &attributes)
{
    modify(start, length, [&](RTAttributes &a) { a = attributes; });
}

void RTAttributedString::addAttributes(qsizetype start, qsizetype length, const RTAttributes &attributes)
{
    modify(start, length, [&](RTAttributes &a) { a.addAttributes(attributes); });
}

void RTAttributedString::removeAttribute(RTAttributeName name, qsizetype start, qsizetype length)
{
    modify(start, length, [&](RTAttributes &a) { a.remove(name); });
}

RTAttributes RTAttributedString::attributesAt(qsizetype index, qsizetype *runStart, qsizetype *runLength) const
{
    // Runs are ordered: a binary search finds the one holding the index.
    const auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                                     [](qsizetype i, const Run &run) { return i < run.start; });
    if (it != m_runs.cbegin()) {
        const Run &run = *(it - 1);
        if (index >= run.start && index < run.end()) {
            if (runStart)
                *runStart = run.start;
            if (runLength)
                *runLength = run.length;
            return run.attributes;
        }
    }
    if (runStart)
        *runStart = index;
    if (runLength)
        *runLength = 0;
    return {};
}

void RTAttributedString::stripOriginalFont()
{
    removeAttribute(RTAttributeName::OriginalFont, 0, m_text.size());
}

bool RTAttributedString::operator==(const RTAttributedString &other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
        return false;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const Run &a = m_runs[i];
        const Run &b = other.m_runs[i];
        if (a.start != b.start || a.length != b.length || !(a.attributes == b.attributes))
            return false;
    }
    return true;
}
