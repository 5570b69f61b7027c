/*
 * Works on one value type, a set of optional text attributes, and on the immutable shared copies
 * of it that string runs hold. A single switch maps a name to its member, and the test, removal
 * and merge of attributes go through it. Sets become shared copies in the RTSharedAttributes
 * constructors, which look for an identical recent copy on the calling thread before they
 * allocate. The string edits turn their argument into a shared copy once, then pass the base class
 * a function that replaces the pointer of the runs in range and leaves the old value untouched.
 */
#include "richtext/RTAttributedString.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    // Reached only by a value outside the enumerators, which gives a null string. With no default
    // case, a compiler that checks enum switches can point out an enumerator added without its
    // text.
    return {};
}

namespace {

// Applies `visit` to the member of `a` that stands for `name`.
template <typename A, typename Visit>
void withMember(A &a, RTAttributeName name, Visit visit)
{
    // The members differ in type, so `visit` has to be a generic lambda. `A` may be const or not,
    // which lets readers and writers share this switch. A name outside the enumerators visits
    // nothing.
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

// Drives the merge in addAttributes. An enumerator left out here would still work in has and
// remove, but a merge would silently drop it.
constexpr RTAttributeName kAllNames[] = {
    RTAttributeName::Font, RTAttributeName::OriginalFont, RTAttributeName::ForegroundColor,
    RTAttributeName::BackgroundColor, RTAttributeName::ParagraphStyle, RTAttributeName::Shadow,
    RTAttributeName::StrokeColor, RTAttributeName::StrokeWidth, RTAttributeName::UnderlineColor,
    RTAttributeName::UnderlineStyle, RTAttributeName::Ligature, RTAttributeName::Kern,
    RTAttributeName::StrikethroughStyle, RTAttributeName::StrikethroughColor, RTAttributeName::Link,
    RTAttributeName::BaselineOffset, RTAttributeName::WritingDirection, RTAttributeName::RunDelegate,
};

} // namespace

// Tells set from unset and does not look at the value: a kern of 0 that was set counts as present.
bool RTAttributes::has(RTAttributeName name) const
{
    bool present = false;
    withMember(*this, name, [&](const auto &member) { present = bool(member); });
    return present;
}

void RTAttributes::remove(RTAttributeName name)
{
    // Assigning `{}` empties an optional and nulls the run delegate pointer, so one line covers
    // both kinds of member.
    withMember(*this, name, [](auto &member) { member = {}; });
}

void RTAttributes::addAttributes(const RTAttributes &other)
{
    // The name is known only at run time, so the nested visitors are compiled for each pairing of
    // member types. `if constexpr` discards the pairings that could not be assigned. At run time
    // both visits get the same name, so a font is never written over originalFont although their
    // types match.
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

// A set holding an explicit zero, such as a baselineOffset of 0, is not empty, because a set
// optional differs from an unset one.
bool RTAttributes::isEmpty() const
{
    // Every member is an optional value or a pointer: empty is the default.
    static const RTAttributes none;
    return *this == none;
}

namespace {

// The sign of every zero among the values' numbers, one bit each: equal
// values that differ only there (0 and -0) are not the same value.
quint64 zeroSigns(const RTAttributes &a)
{
    // Bit positions are fixed by the order of the calls below, 33 in total. An absent value is
    // added as plain 0, so it still uses up its position and later ones do not shift. Example: a
    // kern of -0.0 has position 27 and gives 1 << 27, whatever else is set.
    quint64 bits = 0;
    int bit = 0;
    const auto add = [&](double value) {
        // `value == 0` is true for both zeros, and signbit tells them apart. The shifted 1 must be
        // 64 bits wide because the last position is 32.
        if (value == 0 && std::signbit(value))
            bits |= quint64(1) << bit;
        ++bit;
    };
    const auto addColor = [&](const OptionalColor &color) {
        // An unset colour contributes four positive zeros, which set no bits but keep the count in
        // step.
        double rgba[4] = {0, 0, 0, 0};
        if (color)
            color->getRGBA(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        for (const double c : rgba)
            add(c);
    };
    add(a.font ? a.font->pointSize : 0);
    add(a.originalFont ? a.originalFont->pointSize : 0);
    addColor(a.foregroundColor);
    addColor(a.backgroundColor);
    add(a.paragraphStyle ? a.paragraphStyle->lineSpacing : 0);
    add(a.shadow ? a.shadow->shadowBlurRadius : 0);
    addColor(a.shadow ? a.shadow->shadowColor : std::nullopt);
    add(a.shadow ? a.shadow->shadowOffset.width() : 0);
    add(a.shadow ? a.shadow->shadowOffset.height() : 0);
    addColor(a.strokeColor);
    add(a.strokeWidth.value_or(0));
    addColor(a.underlineColor);
    add(a.kern.value_or(0));
    addColor(a.strikethroughColor);
    add(a.baselineOffset.value_or(0));
    return bits;
}

// The values made last on this thread. A value identical to one of them
// shares its copy. Values with a run delegate are never kept here: the
// delegate's owner decides how long it lives.
class RecentAttributes
{
public:
    // `value` copied or moved into a new copy when none is kept.
    template <typename Value>
    std::shared_ptr<const RTAttributes> share(Value &&value)
    {
        if (value.runDelegate)
            return std::make_shared<const RTAttributes>(std::forward<Value>(value));
        // Computed at most once, and only after a kept value has compared equal, so a plain miss
        // does not pay for it.
        quint64 signs = 0;
        bool signsKnown = false;
        // The latest first.
        for (std::size_t n = 0; n < kKept; ++n) {
            // Walks the ring backwards from the newest slot. With m_latest at 2, n = 0 gives slot
            // 2 and n = 3 gives (2 + 8 - 3) % 8 = 7. Adding kKept first keeps the subtraction from
            // going below zero.
            const std::size_t i = (m_latest + kKept - n) % kKept;
            const std::shared_ptr<const RTAttributes> &kept = m_recent[i];
            // Slots fill in ring order, so the first null one means that nothing older exists.
            if (!kept)
                break;
            if (!(*kept == value))
                continue;
            if (!signsKnown) {
                signs = zeroSigns(value);
                signsKnown = true;
            }
            // A hit leaves the ring as it is: a value that is found often still gets overwritten
            // once eight newer ones have been made.
            if (m_signs[i] == signs)
                return kept;
        }
        auto made = std::make_shared<const RTAttributes>(std::forward<Value>(value));
        m_latest = (m_latest + 1) % kKept;
        m_recent[m_latest] = made;
        // Taken from the new copy, since `value` may have been moved from by now. The signs must
        // be written together with the slot they describe.
        m_signs[m_latest] = zeroSigns(*made);
        return made;
    }

    // The result of adding `added` to `base` made last for these two
    // copies, or null. Copies are immutable, so the result stays right.
    std::shared_ptr<const RTAttributes> addedBefore(const std::shared_ptr<const RTAttributes> &base,
                                                    const std::shared_ptr<const RTAttributes> &added) const
    {
        // Compares pointers, not contents, so a lookup stays cheap. An equal value held in another
        // copy misses here and is merged again.
        for (const Sum &sum : m_sums)
            if (sum.base == base && sum.added == added)
                return sum.result;
        return nullptr;
    }

    void keepAdded(const std::shared_ptr<const RTAttributes> &base, const std::shared_ptr<const RTAttributes> &added,
                   const std::shared_ptr<const RTAttributes> &result)
    {
        // The result would carry the delegate too, and keeping it here would prolong the
        // delegate's life.
        if (base->runDelegate || added->runDelegate)
            return;
        m_latestSum = (m_latestSum + 1) % kKept;
        m_sums[m_latestSum] = {base, added, result};
    }

private:
    // Owning pointers to both operands keep their addresses from being reused by other values
    // while the entry exists, which is what makes comparing by address valid.
    struct Sum {
        std::shared_ptr<const RTAttributes> base;
        std::shared_ptr<const RTAttributes> added;
        std::shared_ptr<const RTAttributes> result;
    };
    // Size of both rings, and so the bound on how many values and sums a thread keeps alive here.
    static constexpr std::size_t kKept = 8;
    std::array<std::shared_ptr<const RTAttributes>, kKept> m_recent;
    std::array<quint64, kKept> m_signs{};
    std::size_t m_latest = 0;
    std::array<Sum, kKept> m_sums;
    std::size_t m_latestSum = 0;
};

RecentAttributes &recentAttributes()
{
    // One cache per thread needs no lock. Equal values made on two threads get separate copies,
    // which still compare equal by value.
    thread_local RecentAttributes recent;
    return recent;
}

} // namespace

RTSharedAttributes::RTSharedAttributes()
{
    // Made once for the whole program and shared by all threads, so a default-constructed object
    // allocates nothing after the first and still has a value to dereference.
    static const std::shared_ptr<const RTAttributes> none = std::make_shared<const RTAttributes>();
    m_value = none;
}

RTSharedAttributes::RTSharedAttributes(const RTAttributes &attributes)
{
    // Empty sets go to the one shared empty value and take up no slot in the recent ring.
    if (attributes.isEmpty())
        *this = RTSharedAttributes();
    else
        m_value = recentAttributes().share(attributes);
}

RTSharedAttributes::RTSharedAttributes(RTAttributes &&attributes)
{
    // The move is only carried out if a new copy has to be built. When a kept copy matches,
    // `attributes` is left as it was.
    if (attributes.isEmpty())
        *this = RTSharedAttributes();
    else
        m_value = recentAttributes().share(std::move(attributes));
}

RTSharedAttributes RTSharedAttributes::withAttributesAdded(const RTSharedAttributes &added) const
{
    RecentAttributes &recent = recentAttributes();
    RTSharedAttributes result;
    // A string whose runs alternate between a few styles gets the same additions again and again,
    // and this answers them without a merge.
    if (std::shared_ptr<const RTAttributes> before = recent.addedBefore(m_value, added.m_value)) {
        result.m_value = std::move(before);
        return result;
    }
    // The shared value is immutable, so the merge works on a copy of its own. Passing the sum
    // through the constructor may still end in an older identical copy.
    RTAttributes sum = *m_value;
    sum.addAttributes(*added);
    result = RTSharedAttributes(std::move(sum));
    // Recorded after the sum has its final shared copy, so a later hit returns that same pointer.
    recent.keepAdded(m_value, added.m_value, result.m_value);
    return result;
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
    // Converted once, outside the function, so that the runs changed here end up with the same
    // pointer.
    const RTSharedAttributes value(attributes);
    modify(start, length, [&](RTSharedAttributes &a) { a = value; });
}

void RTAttributedString::addAttributes(qsizetype start, qsizetype length, const RTAttributes &attributes)
{
    // Wrapping once gives `added` one address for the whole edit, which lets withAttributesAdded
    // recognise a base it has just merged.
    addAttributes(start, length, RTSharedAttributes(attributes));
}

void RTAttributedString::addAttributes(qsizetype start, qsizetype length, const RTSharedAttributes &attributes)
{
    modify(start, length, [&](RTSharedAttributes &a) { a = a.withAttributesAdded(attributes); });
}

void RTAttributedString::removeAttribute(RTAttributeName name, qsizetype start, qsizetype length)
{
    modify(start, length, [&](RTSharedAttributes &a) {
        // Leaves a run without the attribute on its present copy, with no new value made.
        if (!a->has(name))
            return;
        RTAttributes changed = *a;
        changed.remove(name);
        a = RTSharedAttributes(std::move(changed));
    });
}

void RTAttributedString::stripOriginalFont()
{
    removeAttribute(RTAttributeName::OriginalFont, 0, m_text.size());
}

