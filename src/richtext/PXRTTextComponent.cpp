/*
 * Holds the state of a text run and turns it into one piece of attributed text. Plain setters,
 * chain setters and by-name writes all end in the same tracked setters, which store a value only
 * when it differs and then report the change. Rarely used attributes are read through `extras()`,
 * which falls back to a shared set of start values until the component owns its own set. `build()`
 * reads this state, leaves out attributes whose values switch them off, and joins the optional
 * separator strings around the text. The by-name functions pass names they don't handle to the
 * base class.
 */
#include "richtext/PXRTTextComponent.h"

// Change tracking starts only in a queued step after creation, so setting the default font here
// doesn't ask a document to build.
PXRTTextComponent::PXRTTextComponent()
{
    setFont(FontRef::systemFont(14));
}

const PXRTTextComponent::Extras &PXRTTextComponent::startExtras()
{
    // One read-only set shared by the components that have no `Extras` of their own. `setExtra`
    // also compares new values with it to decide whether a component needs its own set.
    static const Extras start;
    return start;
}

// The start value is a transparent colour, not none. Passing an empty optional is therefore a
// change: it creates the extras and makes `build()` leave the background attribute out.
void PXRTTextComponent::setBackgroundColor(const OptionalColor &color) { setExtra(&Extras::backgroundColor, OptionalColor(color)); }
void PXRTTextComponent::setColor(const OptionalColor &color) { setTracked(m_color, color); }
void PXRTTextComponent::setText(const QString &text) { setTracked(m_text, text); }
// QString treats null and empty as equal, so going from one to the other counts as no change and
// keeps the stored string. This matters because `build()` tests separators and link with
// `isNull()`: a separator changed from "x" to "" is empty but not null, and still counts as set.
void PXRTTextComponent::setLeftSeperateString(const QString &text) { setExtra(&Extras::leftSeperateString, QString(text)); }
void PXRTTextComponent::setRightSeperateString(const QString &text) { setExtra(&Extras::rightSeperateString, QString(text)); }
void PXRTTextComponent::setSeperateStringColor(const OptionalColor &color) { setExtra(&Extras::seperateStringColor, OptionalColor(color)); }
void PXRTTextComponent::setShadowBlurRadius(double radius) { setExtra(&Extras::shadowBlurRadius, double(radius)); }
void PXRTTextComponent::setShadowColor(const OptionalColor &color) { setExtra(&Extras::shadowColor, OptionalColor(color)); }
// Does the work of `setExtra` by hand, since that template compares with `operator==`. Going from
// (1, 1) to (1, 1 + 1e-13) is a change here, while the fuzzy comparison would drop it.
void PXRTTextComponent::setShadowOffset(QSizeF offset)
{
    // Exact comparison: QSizeF's own operator== is fuzzy.
    const QSizeF current = extras().shadowOffset;
    if (offset.width() == current.width() && offset.height() == current.height())
        return;
    // Reached only for a real change, so setting (1, 1) on a fresh component has already returned
    // and allocates nothing.
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    m_extras->shadowOffset = offset;
    attributeDidChange();
}
void PXRTTextComponent::setStrokeColor(const OptionalColor &color) { setExtra(&Extras::strokeColor, OptionalColor(color)); }
void PXRTTextComponent::setStrokeWidth(double width) { setExtra(&Extras::strokeWidth, double(width)); }
void PXRTTextComponent::setUnderlineColor(const OptionalColor &color) { setExtra(&Extras::underlineColor, OptionalColor(color)); }
void PXRTTextComponent::setUnderlineStyle(qint64 style) { setExtra(&Extras::underlineStyle, qint64(style)); }
void PXRTTextComponent::setLigature(qint64 ligature) { setTracked(m_ligature, ligature); }
// `setTracked` compares doubles with `==`. A NaN never equals itself, so storing one counts as a
// change on every call.
void PXRTTextComponent::setKern(double kern) { setTracked(m_kern, kern); }
void PXRTTextComponent::setStrikethroughStyle(qint64 style) { setExtra(&Extras::strikethroughStyle, qint64(style)); }
void PXRTTextComponent::setStrikethroughColor(const OptionalColor &color) { setExtra(&Extras::strikethroughColor, OptionalColor(color)); }
void PXRTTextComponent::setLinkUrl(const QString &url) { setExtra(&Extras::linkUrl, QString(url)); }
void PXRTTextComponent::setBaselineOffset(double offset) { setExtra(&Extras::baselineOffset, double(offset)); }

// Collects the attributes first, then makes the body and, if needed, the separators from them.
// Padding is not added here. The function isn't free of side effects: it updates `m_showText` and
// may fill in the text colour.
std::optional<RTAttributedString> PXRTTextComponent::build()
{
    // Covers null and empty text alike. Separators alone don't make a piece: with "[" and "]" set
    // but no text, the result is none, and `m_showText` keeps the text of the last build that got
    // past this check.
    if (m_text.isEmpty()) {
        qCInfo(lcRichText).noquote() << QStringLiteral(" build failed for self.text is invalid %1").arg(QString());
        return std::nullopt;
    }
    m_showText = m_text;
    // Taken once for the whole build. If a step below created `m_extras`, this reference would go
    // on showing the start values; `setColor` writes only `m_color`, so it doesn't disturb it.
    const Extras &e = extras();
    // `setFont` also accepts an empty optional, so a caller can remove the constructor's font.
    // With assertions enabled, such a build stops here.
    Q_ASSERT_X(font().has_value(), "PXRTTextComponent::build", "font != nil");

    RTAttributes attributes;
    attributes.font = font();
    // The fallback colour is stored in the component, not just used for this piece, so later
    // builds and `valueForKey("color")` find it. It has to come before the copy into `attributes`.
    // As it goes through the tracked setter, `attributeDidChange()` runs in the middle of the
    // build.
    if (!m_color)
        setColor(Color::grey(0, 1));
    attributes.foregroundColor = m_color;
    RTParagraphStyle paragraph;
    paragraph.lineSpacing = 5.0;
    attributes.paragraphStyle = paragraph;
    if (backgroundColor())
        attributes.backgroundColor = backgroundColor();
    // Radius and colour are both required; the offset alone shows nothing. With radius 2, a colour
    // and an untouched offset, the shadow is (2, colour, (1, 1)).
    if (e.shadowBlurRadius != 0 && e.shadowColor)
        attributes.shadow = RTShadow{e.shadowBlurRadius, e.shadowColor, e.shadowOffset};
    // Only a width of exactly 0 switches the stroke off, so negative widths are passed on.
    if (e.strokeColor && e.strokeWidth != 0) {
        attributes.strokeColor = e.strokeColor;
        attributes.strokeWidth = e.strokeWidth;
    }
    // Needs a colour as well as a positive style. Style 1 without a colour adds neither attribute,
    // and the same rule holds for the strikethrough below.
    if (e.underlineColor && e.underlineStyle > 0) {
        attributes.underlineColor = e.underlineColor;
        attributes.underlineStyle = e.underlineStyle;
    }
    if (m_ligature > 0)
        attributes.ligature = m_ligature;
    // Zero and negative kern add no attribute, though the setter stores them and `kern()` returns
    // them.
    if (m_kern > 0)
        attributes.kern = m_kern;
    if (e.strikethroughColor && e.strikethroughStyle > 0) {
        attributes.strikethroughColor = e.strikethroughColor;
        attributes.strikethroughStyle = e.strikethroughStyle;
    }
    if (!e.linkUrl.isNull())
        attributes.link = e.linkUrl;
    // Unlike kern, both signs count here: -2 and 2 are each written, and only 0 leaves the
    // attribute out.
    if (e.baselineOffset != 0)
        attributes.baselineOffset = e.baselineOffset;

    // Copies the attributes as they are now, so whatever applies to the body must be set above
    // this line.
    const RTAttributedString body(m_showText, attributes);
    if (e.leftSeperateString.isNull() && e.rightSeperateString.isNull())
        return body;
    // Separators take over everything the body has, including font, link and underline. Only the
    // text colour can differ, and without a separator colour they keep the body's.
    RTAttributes separators = attributes;
    if (e.seperateStringColor)
        separators.foregroundColor = e.seperateStringColor;
    // The order of the appends gives the order of the text: left "[", text "a" and right "]"
    // become "[a]" in three runs. A null separator adds no run.
    RTAttributedString piece;
    if (!e.leftSeperateString.isNull())
        piece.append(e.leftSeperateString, separators);
    piece.append(body);
    if (!e.rightSeperateString.isNull())
        piece.append(e.rightSeperateString, separators);
    return piece;
}

// These names must match the branches in `valueForKey` and `setValueForKey`. "font", "paddingLeft"
// and "paddingRight" have no branch there and are left to the base class.
QStringList PXRTTextComponent::editableAttributes() const
{
    QStringList names{QStringLiteral("shadowBlurRadius"), QStringLiteral("shadowColor"), QStringLiteral("shadowOffset"),
                      QStringLiteral("strokeColor"), QStringLiteral("strokeWidth"), QStringLiteral("color"),
                      QStringLiteral("backgroundColor"), QStringLiteral("text"), QStringLiteral("leftSeperateString"),
                      QStringLiteral("rightSeperateString"), QStringLiteral("seperateStringColor"),
                      QStringLiteral("font"), QStringLiteral("paddingLeft"), QStringLiteral("paddingRight"),
                      QStringLiteral("underlineColor"), QStringLiteral("underlineStyle"), QStringLiteral("ligature"),
                      QStringLiteral("kern"), QStringLiteral("strikethroughStyle"),
                      QStringLiteral("strikethroughColor"), QStringLiteral("linkUrl"),
                      QStringLiteral("baselineOffset")};
    names += PXRTComponent::editableAttributes();
    // Drops names that the base class lists again. The first occurrence stays, so the order above
    // is kept.
    names.removeDuplicates();
    return names;
}

namespace {

// A missing colour becomes a null variant, which `toColor` turns back into none, so storing and
// restoring a mode's values keeps the difference between none and transparent.
QVariant colorValue(const OptionalColor &color)
{
    return color ? QVariant::fromValue(*color) : QVariant();
}

QVariant stringValue(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// Checks the exact type because `value<Color>()` on another kind would give a default-made colour
// rather than none.
OptionalColor toColor(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Color>())
        return value.value<Color>();
    return std::nullopt;
}

// `toString()` alone would turn the number 5 into "5"; here whatever is not a string means none.
QString toStringOrNone(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// Numbers come back at the full precision they are stored with, and absent colours and strings as
// null variants, so the result can be handed to `setValueForKey` under the same name.
QVariant PXRTTextComponent::valueForKey(const QString &key) const
{
    const Extras &e = extras();
    if (key == QLatin1String("shadowBlurRadius")) return e.shadowBlurRadius;
    if (key == QLatin1String("shadowColor")) return colorValue(e.shadowColor);
    if (key == QLatin1String("shadowOffset")) return e.shadowOffset;
    if (key == QLatin1String("strokeColor")) return colorValue(e.strokeColor);
    if (key == QLatin1String("strokeWidth")) return e.strokeWidth;
    if (key == QLatin1String("color")) return colorValue(m_color);
    if (key == QLatin1String("backgroundColor")) return colorValue(backgroundColor());
    if (key == QLatin1String("text")) return stringValue(m_text);
    if (key == QLatin1String("leftSeperateString")) return stringValue(e.leftSeperateString);
    if (key == QLatin1String("rightSeperateString")) return stringValue(e.rightSeperateString);
    if (key == QLatin1String("seperateStringColor")) return colorValue(e.seperateStringColor);
    if (key == QLatin1String("underlineColor")) return colorValue(e.underlineColor);
    if (key == QLatin1String("underlineStyle")) return QVariant::fromValue(e.underlineStyle);
    if (key == QLatin1String("ligature")) return QVariant::fromValue(m_ligature);
    if (key == QLatin1String("kern")) return m_kern;
    if (key == QLatin1String("strikethroughStyle")) return QVariant::fromValue(e.strikethroughStyle);
    if (key == QLatin1String("strikethroughColor")) return colorValue(e.strikethroughColor);
    if (key == QLatin1String("linkUrl")) return stringValue(e.linkUrl);
    if (key == QLatin1String("baselineOffset")) return e.baselineOffset;
    return PXRTComponent::valueForKey(key);
}

// Unlike the chain setters, this doesn't ignore a value of the wrong kind: a colour or string
// becomes none, and a null value sets a number to 0. An equal value changes nothing and reports
// nothing, because each branch calls a tracked setter.
void PXRTTextComponent::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("shadowBlurRadius")) setShadowBlurRadius(value.toDouble());
    else if (key == QLatin1String("shadowColor")) setShadowColor(toColor(value));
    else if (key == QLatin1String("shadowOffset")) setShadowOffset(value.toSizeF());
    else if (key == QLatin1String("strokeColor")) setStrokeColor(toColor(value));
    else if (key == QLatin1String("strokeWidth")) setStrokeWidth(value.toDouble());
    else if (key == QLatin1String("color")) setColor(toColor(value));
    else if (key == QLatin1String("backgroundColor")) setBackgroundColor(toColor(value));
    else if (key == QLatin1String("text")) setText(toStringOrNone(value));
    else if (key == QLatin1String("leftSeperateString")) setLeftSeperateString(toStringOrNone(value));
    else if (key == QLatin1String("rightSeperateString")) setRightSeperateString(toStringOrNone(value));
    else if (key == QLatin1String("seperateStringColor")) setSeperateStringColor(toColor(value));
    else if (key == QLatin1String("underlineColor")) setUnderlineColor(toColor(value));
    else if (key == QLatin1String("underlineStyle")) setUnderlineStyle(value.toLongLong());
    else if (key == QLatin1String("ligature")) setLigature(value.toLongLong());
    else if (key == QLatin1String("kern")) setKern(value.toDouble());
    else if (key == QLatin1String("strikethroughStyle")) setStrikethroughStyle(value.toLongLong());
    else if (key == QLatin1String("strikethroughColor")) setStrikethroughColor(toColor(value));
    else if (key == QLatin1String("linkUrl")) setLinkUrl(toStringOrNone(value));
    else if (key == QLatin1String("baselineOffset")) setBaselineOffset(value.toDouble());
    else PXRTComponent::setValueForKey(key, value);
}

// ---- Chain setters ----

PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::stringChain(void (PXRTTextComponent::*setter)(const QString &))
{
    // The returned function holds a plain `this`, so it must not be called after the component is
    // gone. A value that isn't a string is ignored and the component is still returned, so the
    // chain goes on. A null variant therefore can't clear an attribute this way.
    return [this, setter](const QVariant &value) {
        if (value.metaType().id() == QMetaType::QString)
            (this->*setter)(value.toString());
        return this;
    };
}

// Skips values that are not a `Color`. To remove a colour, call the plain setter with an empty
// optional or `setValueForKey` with a null value.
PXRTTextComponent::PXRTTextComponentChain
PXRTTextComponent::colorChain(void (PXRTTextComponent::*setter)(const OptionalColor &))
{
    return [this, setter](const QVariant &value) {
        if (value.metaType() == QMetaType::fromType<Color>())
            (this->*setter)(value.value<Color>());
        return this;
    };
}

// Narrows to single precision before storing: 0.1 is kept as about 0.1000000015. A later plain
// `setKern(0.1)` therefore counts as a different value.
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::floatChain(void (PXRTTextComponent::*setter)(double))
{
    return [this, setter](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            (this->*setter)(pxrt::singlePrecision(value.toDouble()));
        return this;
    };
}

// Strings are accepted too: "1" sets 1, and a string that isn't a number sets 0.
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::integerChain(void (PXRTTextComponent::*setter)(qint64))
{
    return [this, setter](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            (this->*setter)(value.toLongLong());
        return this;
    };
}

// Each of these returns a function to be called with the value, as in
// `PXText()("a")->PXKern()(2)`. Nothing is changed until that second pair of brackets.
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXText() { return stringChain(&PXRTTextComponent::setText); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXLeftSeperateString() { return stringChain(&PXRTTextComponent::setLeftSeperateString); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXRightSeperateString() { return stringChain(&PXRTTextComponent::setRightSeperateString); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXLinkUrl() { return stringChain(&PXRTTextComponent::setLinkUrl); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXColor() { return colorChain(&PXRTTextComponent::setColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXBackgroundColor() { return colorChain(&PXRTTextComponent::setBackgroundColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXShadowColor() { return colorChain(&PXRTTextComponent::setShadowColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXStrokeColor() { return colorChain(&PXRTTextComponent::setStrokeColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXSeperateStringColor() { return colorChain(&PXRTTextComponent::setSeperateStringColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXUnderlineColor() { return colorChain(&PXRTTextComponent::setUnderlineColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXStrikethroughColor() { return colorChain(&PXRTTextComponent::setStrikethroughColor); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXShadowBlurRadius() { return floatChain(&PXRTTextComponent::setShadowBlurRadius); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXStrokeWidth() { return floatChain(&PXRTTextComponent::setStrokeWidth); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXKern() { return floatChain(&PXRTTextComponent::setKern); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXBaselineOffset() { return floatChain(&PXRTTextComponent::setBaselineOffset); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXUnderlineStyle() { return integerChain(&PXRTTextComponent::setUnderlineStyle); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXLigature() { return integerChain(&PXRTTextComponent::setLigature); }
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXStrikethroughStyle() { return integerChain(&PXRTTextComponent::setStrikethroughStyle); }

// Has its own function because its setter takes a `QSizeF` by value, which fits none of the
// helpers above. Only a `QSizeF` is applied; an integer `QSize` is ignored.
PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXShadowOffset()
{
    return [this](const QVariant &value) {
        if (value.metaType().id() == QMetaType::QSizeF)
            setShadowOffset(value.toSizeF());
        return this;
    };
}
