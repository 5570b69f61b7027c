#include "richtext/PXRTTextComponent.h"

PXRTTextComponent::PXRTTextComponent()
{
    m_backgroundColor = Color::rgb(0, 0, 0, 0);
    m_shadowOffset = QSizeF(1, 1);
    setFont(FontRef::systemFont(14));
}

void PXRTTextComponent::setBackgroundColor(const OptionalColor &color) { setTracked(m_backgroundColor, color); }
void PXRTTextComponent::setColor(const OptionalColor &color) { setTracked(m_color, color); }
void PXRTTextComponent::setText(const QString &text) { setTracked(m_text, text); }
void PXRTTextComponent::setLeftSeperateString(const QString &text) { setTracked(m_leftSeperateString, text); }
void PXRTTextComponent::setRightSeperateString(const QString &text) { setTracked(m_rightSeperateString, text); }
void PXRTTextComponent::setSeperateStringColor(const OptionalColor &color) { setTracked(m_seperateStringColor, color); }
void PXRTTextComponent::setShadowBlurRadius(double radius) { setTracked(m_shadowBlurRadius, radius); }
void PXRTTextComponent::setShadowColor(const OptionalColor &color) { setTracked(m_shadowColor, color); }
void PXRTTextComponent::setShadowOffset(QSizeF offset)
{
    // Exact comparison: QSizeF's own operator== is fuzzy.
    if (offset.width() == m_shadowOffset.width() && offset.height() == m_shadowOffset.height())
        return;
    m_shadowOffset = offset;
    attributeDidChange();
}
void PXRTTextComponent::setStrokeColor(const OptionalColor &color) { setTracked(m_strokeColor, color); }
void PXRTTextComponent::setStrokeWidth(double width) { setTracked(m_strokeWidth, width); }
void PXRTTextComponent::setUnderlineColor(const OptionalColor &color) { setTracked(m_underlineColor, color); }
void PXRTTextComponent::setUnderlineStyle(qint64 style) { setTracked(m_underlineStyle, style); }
void PXRTTextComponent::setLigature(qint64 ligature) { setTracked(m_ligature, ligature); }
void PXRTTextComponent::setKern(double kern) { setTracked(m_kern, kern); }
void PXRTTextComponent::setStrikethroughStyle(qint64 style) { setTracked(m_strikethroughStyle, style); }
void PXRTTextComponent::setStrikethroughColor(const OptionalColor &color) { setTracked(m_strikethroughColor, color); }
void PXRTTextComponent::setLinkUrl(const QString &url) { setTracked(m_linkUrl, url); }
void PXRTTextComponent::setBaselineOffset(double offset) { setTracked(m_baselineOffset, offset); }

std::optional<RTAttributedString> PXRTTextComponent::build()
{
    if (m_text.isEmpty()) {
        qCInfo(lcRichText).noquote() << QStringLiteral(" build failed for self.text is invalid %1").arg(QString());
        return std::nullopt;
    }
    m_showText = m_text;
    Q_ASSERT_X(font().has_value(), "PXRTTextComponent::build", "font != nil");

    RTAttributes attributes;
    attributes.font = font();
    if (!m_color)
        setColor(Color::grey(0, 1));
    attributes.foregroundColor = m_color;
    RTParagraphStyle paragraph;
    paragraph.lineSpacing = 5.0;
    attributes.paragraphStyle = paragraph;
    if (m_backgroundColor)
        attributes.backgroundColor = m_backgroundColor;
    if (m_shadowBlurRadius != 0 && m_shadowColor)
        attributes.shadow = RTShadow{m_shadowBlurRadius, m_shadowColor, m_shadowOffset};
    if (m_strokeColor && m_strokeWidth != 0) {
        attributes.strokeColor = m_strokeColor;
        attributes.strokeWidth = m_strokeWidth;
    }
    if (m_underlineColor && m_underlineStyle > 0) {
        attributes.underlineColor = m_underlineColor;
        attributes.underlineStyle = m_underlineStyle;
    }
    if (m_ligature > 0)
        attributes.ligature = m_ligature;
    if (m_kern > 0)
        attributes.kern = m_kern;
    if (m_strikethroughColor && m_strikethroughStyle > 0) {
        attributes.strikethroughColor = m_strikethroughColor;
        attributes.strikethroughStyle = m_strikethroughStyle;
    }
    if (!m_linkUrl.isNull())
        attributes.link = m_linkUrl;
    if (m_baselineOffset != 0)
        attributes.baselineOffset = m_baselineOffset;

    const RTAttributedString body(m_showText, attributes);
    if (m_leftSeperateString.isNull() && m_rightSeperateString.isNull())
        return body;
    RTAttributes separators = attributes;
    if (m_seperateStringColor)
        separators.foregroundColor = m_seperateStringColor;
    RTAttributedString piece;
    if (!m_leftSeperateString.isNull())
        piece.append(m_leftSeperateString, separators);
    piece.append(body);
    if (!m_rightSeperateString.isNull())
        piece.append(m_rightSeperateString, separators);
    return piece;
}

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
    names.removeDuplicates();
    return names;
}

namespace {

QVariant colorValue(const OptionalColor &color)
{
    return color ? QVariant::fromValue(*color) : QVariant();
}

QVariant stringValue(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

OptionalColor toColor(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Color>())
        return value.value<Color>();
    return std::nullopt;
}

QString toStringOrNone(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QVariant PXRTTextComponent::valueForKey(const QString &key) const
{
    if (key == QLatin1String("shadowBlurRadius")) return m_shadowBlurRadius;
    if (key == QLatin1String("shadowColor")) return colorValue(m_shadowColor);
    if (key == QLatin1String("shadowOffset")) return m_shadowOffset;
    if (key == QLatin1String("strokeColor")) return colorValue(m_strokeColor);
    if (key == QLatin1String("strokeWidth")) return m_strokeWidth;
    if (key == QLatin1String("color")) return colorValue(m_color);
    if (key == QLatin1String("backgroundColor")) return colorValue(m_backgroundColor);
    if (key == QLatin1String("text")) return stringValue(m_text);
    if (key == QLatin1String("leftSeperateString")) return stringValue(m_leftSeperateString);
    if (key == QLatin1String("rightSeperateString")) return stringValue(m_rightSeperateString);
    if (key == QLatin1String("seperateStringColor")) return colorValue(m_seperateStringColor);
    if (key == QLatin1String("underlineColor")) return colorValue(m_underlineColor);
    if (key == QLatin1String("underlineStyle")) return QVariant::fromValue(m_underlineStyle);
    if (key == QLatin1String("ligature")) return QVariant::fromValue(m_ligature);
    if (key == QLatin1String("kern")) return m_kern;
    if (key == QLatin1String("strikethroughStyle")) return QVariant::fromValue(m_strikethroughStyle);
    if (key == QLatin1String("strikethroughColor")) return colorValue(m_strikethroughColor);
    if (key == QLatin1String("linkUrl")) return stringValue(m_linkUrl);
    if (key == QLatin1String("baselineOffset")) return m_baselineOffset;
    return PXRTComponent::valueForKey(key);
}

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
    return [this, setter](const QVariant &value) {
        if (value.metaType().id() == QMetaType::QString)
            (this->*setter)(value.toString());
        return this;
    };
}

PXRTTextComponent::PXRTTextComponentChain
PXRTTextComponent::colorChain(void (PXRTTextComponent::*setter)(const OptionalColor &))
{
    return [this, setter](const QVariant &value) {
        if (value.metaType() == QMetaType::fromType<Color>())
            (this->*setter)(value.value<Color>());
        return this;
    };
}

PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::floatChain(void (PXRTTextComponent::*setter)(double))
{
    return [this, setter](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            (this->*setter)(pxrt::singlePrecision(value.toDouble()));
        return this;
    };
}

PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::integerChain(void (PXRTTextComponent::*setter)(qint64))
{
    return [this, setter](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            (this->*setter)(value.toLongLong());
        return this;
    };
}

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

PXRTTextComponent::PXRTTextComponentChain PXRTTextComponent::PXShadowOffset()
{
    return [this](const QVariant &value) {
        if (value.metaType().id() == QMetaType::QSizeF)
            setShadowOffset(value.toSizeF());
        return this;
    };
}
