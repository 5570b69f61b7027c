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

RTAttributedString RTAttributedString::mid(qsizetype start, qsizetype length) const
{
    RTAttributedString result;
    appendMid(result, start, length);
    return result;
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

void RTAttributedString::stripOriginalFont()
{
    removeAttribute(RTAttributeName::OriginalFont, 0, m_text.size());
}

