#pragma once
// A run of text with its colours, shadow, stroke, underline, strikethrough,
// ligature, kern, link, baseline offset and optional separator strings.
// Created with a clear background, shadow offset (1, 1) and the system font
// of 14 points.
#include "richtext/PXRTComponent.h"

#include <QSizeF>

class PXRTTextComponent : public PXRTComponent {
public:
    PXRTTextComponent();
    int type() const override { return PXRTComponentTypeText; }

    const OptionalColor &backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const OptionalColor &color);
    const OptionalColor &color() const { return m_color; }
    void setColor(const OptionalColor &color);
    // Null: none.
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QString &leftSeperateString() const { return m_leftSeperateString; }
    void setLeftSeperateString(const QString &text);
    const QString &rightSeperateString() const { return m_rightSeperateString; }
    void setRightSeperateString(const QString &text);
    const OptionalColor &seperateStringColor() const { return m_seperateStringColor; }
    void setSeperateStringColor(const OptionalColor &color);
    double shadowBlurRadius() const { return m_shadowBlurRadius; }
    void setShadowBlurRadius(double radius);
    const OptionalColor &shadowColor() const { return m_shadowColor; }
    void setShadowColor(const OptionalColor &color);
    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(QSizeF offset);
    const OptionalColor &strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const OptionalColor &color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    const OptionalColor &underlineColor() const { return m_underlineColor; }
    void setUnderlineColor(const OptionalColor &color);
    qint64 underlineStyle() const { return m_underlineStyle; }
    void setUnderlineStyle(qint64 style);
    qint64 ligature() const { return m_ligature; }
    void setLigature(qint64 ligature);
    double kern() const { return m_kern; }
    void setKern(double kern);
    qint64 strikethroughStyle() const { return m_strikethroughStyle; }
    void setStrikethroughStyle(qint64 style);
    const OptionalColor &strikethroughColor() const { return m_strikethroughColor; }
    void setStrikethroughColor(const OptionalColor &color);
    const QString &linkUrl() const { return m_linkUrl; }
    void setLinkUrl(const QString &url);
    double baselineOffset() const { return m_baselineOffset; }
    void setBaselineOffset(double offset);
    const QString &showText() const { return m_showText; }

    std::optional<RTAttributedString> build() override;
    QStringList editableAttributes() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QString &key, const QVariant &value) override;

    PXRT_RESTATE_CHAIN_SETTERS(PXRTTextComponent)
    PXRTTextComponentChain PXText();
    PXRTTextComponentChain PXLeftSeperateString();
    PXRTTextComponentChain PXRightSeperateString();
    PXRTTextComponentChain PXLinkUrl();
    PXRTTextComponentChain PXColor();
    PXRTTextComponentChain PXBackgroundColor();
    PXRTTextComponentChain PXShadowColor();
    PXRTTextComponentChain PXStrokeColor();
    PXRTTextComponentChain PXSeperateStringColor();
    PXRTTextComponentChain PXUnderlineColor();
    PXRTTextComponentChain PXStrikethroughColor();
    PXRTTextComponentChain PXShadowBlurRadius();
    PXRTTextComponentChain PXStrokeWidth();
    PXRTTextComponentChain PXKern();
    PXRTTextComponentChain PXBaselineOffset();
    PXRTTextComponentChain PXUnderlineStyle();
    PXRTTextComponentChain PXLigature();
    PXRTTextComponentChain PXStrikethroughStyle();
    PXRTTextComponentChain PXShadowOffset();

private:
    PXRTTextComponentChain stringChain(void (PXRTTextComponent::*setter)(const QString &));
    PXRTTextComponentChain colorChain(void (PXRTTextComponent::*setter)(const OptionalColor &));
    PXRTTextComponentChain floatChain(void (PXRTTextComponent::*setter)(double));
    PXRTTextComponentChain integerChain(void (PXRTTextComponent::*setter)(qint64));

    OptionalColor m_backgroundColor;
    OptionalColor m_color;
    QString m_text;
    QString m_leftSeperateString;
    QString m_rightSeperateString;
    OptionalColor m_seperateStringColor;
    double m_shadowBlurRadius = 0;
    OptionalColor m_shadowColor;
    QSizeF m_shadowOffset;
    OptionalColor m_strokeColor;
    double m_strokeWidth = 0;
    OptionalColor m_underlineColor;
    qint64 m_underlineStyle = 0;
    qint64 m_ligature = 0;
    double m_kern = 0;
    qint64 m_strikethroughStyle = 0;
    OptionalColor m_strikethroughColor;
    QString m_linkUrl;
    double m_baselineOffset = 0;
    QString m_showText;
};
