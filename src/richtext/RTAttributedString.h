#pragma once
// Attributed text of the rich-text engine: a QString with runs of attributes
// under the platform's attribute names (font, colours, paragraph style,
// shadow, stroke, underline, ligature, kern, strikethrough, link, baseline
// offset, writing direction, run delegate). Indices count UTF-16 code units.
#include "common/AttributedRuns.h"
#include "platform/Color.h"
#include "platform/FontRef.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class RTRunDelegate;

// The paragraph settings a piece of text may carry. Line-break modes: 0 word
// wrap, 1 character wrap, 2 clip, 3 truncate head, 4 truncate tail, 5
// truncate middle.
struct RTParagraphStyle {
    double lineSpacing = 0;
    qint64 alignment = 0;
    quint64 lineBreakMode = 0;
    bool operator==(const RTParagraphStyle &) const = default;
};

struct RTShadow {
    double shadowBlurRadius = 0;
    OptionalColor shadowColor;
    QSizeF shadowOffset;
    bool operator==(const RTShadow &) const = default;
};

// The attribute names, as the platform spells them.
enum class RTAttributeName {
    Font,                // "NSFont"
    OriginalFont,        // "NSOriginalFont"
    ForegroundColor,     // "NSColor"
    BackgroundColor,     // "NSBackgroundColor"
    ParagraphStyle,      // "NSParagraphStyle"
    Shadow,              // "NSShadow"
    StrokeColor,         // "NSStrokeColor"
    StrokeWidth,         // "NSStrokeWidth"
    UnderlineColor,      // "NSUnderlineColor"
    UnderlineStyle,      // "NSUnderline"
    Ligature,            // "NSLigature"
    Kern,                // "NSKern"
    StrikethroughStyle,  // "NSStrikethrough"
    StrikethroughColor,  // "NSStrikethroughColor"
    Link,                // "NSLink"
    BaselineOffset,      // "NSBaselineOffset"
    WritingDirection,    // "NSWritingDirection"
    RunDelegate,         // "CTRunDelegate"
};
QString rtAttributeNameText(RTAttributeName name);

// The attributes of one run; an unset optional is an absent attribute.
struct RTAttributes {
    std::optional<FontRef> font;
    std::optional<FontRef> originalFont;
    OptionalColor foregroundColor;
    OptionalColor backgroundColor;
    std::optional<RTParagraphStyle> paragraphStyle;
    std::optional<RTShadow> shadow;
    OptionalColor strokeColor;
    std::optional<double> strokeWidth;
    OptionalColor underlineColor;
    std::optional<qint64> underlineStyle;
    std::optional<qint64> ligature;
    std::optional<double> kern;
    std::optional<qint64> strikethroughStyle;
    OptionalColor strikethroughColor;
    std::optional<QString> link;
    std::optional<double> baselineOffset;
    std::optional<QList<int>> writingDirection;
    std::shared_ptr<RTRunDelegate> runDelegate;

    bool has(RTAttributeName name) const;
    void remove(RTAttributeName name);
    // Every attribute of `other` that is set replaces the one here.
    void addAttributes(const RTAttributes &other);
    bool isEmpty() const;
    bool operator==(const RTAttributes &) const = default;
};

// One set of attributes as runs, strings and layouts hold it: a pointer to
// an immutable value that copies share. Equal to another when their values
// are equal. A value made again soon after an identical one (every node's
// text in the same font, colour and paragraph style) takes that one's copy.
class RTSharedAttributes {
public:
    // No attribute.
    RTSharedAttributes();
    explicit RTSharedAttributes(const RTAttributes &attributes);
    explicit RTSharedAttributes(RTAttributes &&attributes);

    const RTAttributes &operator*() const { return *m_value; }
    const RTAttributes *operator->() const { return m_value.get(); }
    operator const RTAttributes &() const { return *m_value; }
    // These attributes with every attribute set in `added` replacing its own.
    RTSharedAttributes withAttributesAdded(const RTSharedAttributes &added) const;

    friend bool operator==(const RTSharedAttributes &a, const RTSharedAttributes &b)
    {
        return a.m_value == b.m_value || *a.m_value == *b.m_value;
    }

private:
    std::shared_ptr<const RTAttributes> m_value;
};

class RTAttributedString : public AttributedRuns<RTSharedAttributes> {
public:
    RTAttributedString() = default;
    explicit RTAttributedString(const QString &text, const RTAttributes &attributes = {});

    bool isEmpty() const { return m_text.isEmpty(); }

    using AttributedRuns::append;
    void append(const QString &text, const RTAttributes &attributes) { append(text, RTSharedAttributes(attributes)); }
    // The attributes at `index` (none outside the text), and the run of equal
    // attributes around it.
    RTAttributes attributesAt(qsizetype index, qsizetype *runStart = nullptr, qsizetype *runLength = nullptr) const
    {
        return *AttributedRuns::attributesAt(index, runStart, runLength);
    }
    RTSharedAttributes sharedAttributesAt(qsizetype index) const { return AttributedRuns::attributesAt(index); }
    void append(const RTAttributedString &other) { appendRuns(other); }
    // The part [start, start + length), clipped to the string.
    RTAttributedString mid(qsizetype start, qsizetype length) const;

    // Each applies over [start, start + length), clipped to the string.
    void setAttributes(qsizetype start, qsizetype length, const RTAttributes &attributes);
    void addAttributes(qsizetype start, qsizetype length, const RTAttributes &attributes);
    void addAttributes(qsizetype start, qsizetype length, const RTSharedAttributes &attributes);
    void removeAttribute(RTAttributeName name, qsizetype start, qsizetype length);

    // Removes "NSOriginalFont" from every run that carries it.
    void stripOriginalFont();
};
