/*
 * Declares a component that keeps its commonly set attributes as direct members and the rest in a
 * separately allocated `Extras`. Getters for the rest read through `extras()`, which yields the
 * component's own set or the shared start values, so reading never allocates. Writes go through
 * `setExtra`, which creates the set when a value first departs from its start value, and then
 * through the base class's change tracking. The overridden `build()` makes the text piece, while
 * the by-name functions and chain setters are other ways to the same attributes.
 */
#pragma once
// A run of text with its colours, shadow, stroke, underline, strikethrough,
// ligature, kern, link, baseline offset and optional separator strings.
// Created with a clear background, shadow offset (1, 1) and the system font
// of 14 points.
#include "richtext/PXRTComponent.h"

#include <QSizeF>

#include <memory>

class PXRTTextComponent : public PXRTComponent {
public:
    PXRTTextComponent();
    int type() const override { return PXRTComponentTypeText; }

    // The reference points into the shared start values or the component's own extras. One taken
    // before the first write to the extras goes on showing the start value afterwards, so fetch it
    // again after a change.
    const OptionalColor &backgroundColor() const { return extras().backgroundColor; }
    void setBackgroundColor(const OptionalColor &color);
    const OptionalColor &color() const { return m_color; }
    void setColor(const OptionalColor &color);
    // Null: none.
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QString &leftSeperateString() const { return extras().leftSeperateString; }
    void setLeftSeperateString(const QString &text);
    const QString &rightSeperateString() const { return extras().rightSeperateString; }
    void setRightSeperateString(const QString &text);
    const OptionalColor &seperateStringColor() const { return extras().seperateStringColor; }
    void setSeperateStringColor(const OptionalColor &color);
    double shadowBlurRadius() const { return extras().shadowBlurRadius; }
    void setShadowBlurRadius(double radius);
    const OptionalColor &shadowColor() const { return extras().shadowColor; }
    void setShadowColor(const OptionalColor &color);
    QSizeF shadowOffset() const { return extras().shadowOffset; }
    void setShadowOffset(QSizeF offset);
    const OptionalColor &strokeColor() const { return extras().strokeColor; }
    void setStrokeColor(const OptionalColor &color);
    double strokeWidth() const { return extras().strokeWidth; }
    void setStrokeWidth(double width);
    const OptionalColor &underlineColor() const { return extras().underlineColor; }
    void setUnderlineColor(const OptionalColor &color);
    qint64 underlineStyle() const { return extras().underlineStyle; }
    void setUnderlineStyle(qint64 style);
    qint64 ligature() const { return m_ligature; }
    void setLigature(qint64 ligature);
    double kern() const { return m_kern; }
    void setKern(double kern);
    qint64 strikethroughStyle() const { return extras().strikethroughStyle; }
    void setStrikethroughStyle(qint64 style);
    const OptionalColor &strikethroughColor() const { return extras().strikethroughColor; }
    void setStrikethroughColor(const OptionalColor &color);
    const QString &linkUrl() const { return extras().linkUrl; }
    void setLinkUrl(const QString &url);
    double baselineOffset() const { return extras().baselineOffset; }
    void setBaselineOffset(double offset);
    // The text used by the last build that had any. It lags behind `text()` until the next build
    // and isn't cleared when a build fails for lack of text.
    const QString &showText() const { return m_showText; }

    std::optional<RTAttributedString> build() override;
    QStringList editableAttributes() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QString &key, const QVariant &value) override;

    // Must come before the declarations below, because it also defines the
    // `PXRTTextComponentChain` type they use. It hides the base versions, so a text setter can
    // follow an inherited one, as in `PXFont()(font)->PXText()(text)`.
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
    // These helpers pair a check of the value's kind with a setter given as a member pointer. A
    // new chain setter needs one line if its setter has one of these four forms.
    PXRTTextComponentChain stringChain(void (PXRTTextComponent::*setter)(const QString &));
    PXRTTextComponentChain colorChain(void (PXRTTextComponent::*setter)(const OptionalColor &));
    PXRTTextComponentChain floatChain(void (PXRTTextComponent::*setter)(double));
    PXRTTextComponentChain integerChain(void (PXRTTextComponent::*setter)(qint64));

    // The attributes a node's text leaves as they are: kept apart, made on
    // the first write of a value other than the start value.
    struct Extras {
        // A colour is present even though it is invisible, so by default the built piece carries a
        // background attribute.
        OptionalColor backgroundColor = Color::rgb(0, 0, 0, 0);   // transparent
        // Null means no separator; `build()` tests for null, not for empty.
        QString leftSeperateString;
        QString rightSeperateString;
        OptionalColor seperateStringColor;
        double shadowBlurRadius = 0;
        OptionalColor shadowColor;
        // Has no effect until a shadow colour and a non-zero blur radius are set as well.
        QSizeF shadowOffset = QSizeF(1, 1);
        OptionalColor strokeColor;
        double strokeWidth = 0;
        OptionalColor underlineColor;
        // Used only when above 0 and with an underline colour set; `strikethroughStyle` follows
        // the same rule with its own colour.
        qint64 underlineStyle = 0;
        qint64 strikethroughStyle = 0;
        OptionalColor strikethroughColor;
        QString linkUrl;
        double baselineOffset = 0;
    };
    static const Extras &startExtras();
    // Read access for the getters and `build()`. It returns a const reference because the target
    // may be the set shared with other components.
    const Extras &extras() const { return m_extras ? *m_extras : startExtras(); }
    template <typename T>
    void setExtra(T Extras::*field, const T &value)
    {
        // On a fresh component `setStrokeWidth(0)` equals the start value and returns without
        // allocating. `setStrokeWidth(2)` creates a full set of start values and goes on.
        if (!m_extras) {
            if (startExtras().*field == value)
                return;
            m_extras = std::make_unique<Extras>();
        }
        // Compares again, now with the component's own field: after a fresh allocation 0 differs
        // from 2, so the value is stored and reported once. Going back to 0 later is also
        // reported, and the set is kept.
        setTracked(m_extras.get()->*field, value);
    }

    // None until set or until the first build with text, which stores a fallback colour here.
    OptionalColor m_color;
    QString m_text;
    qint64 m_ligature = 0;
    double m_kern = 0;
    QString m_showText;
    // Null as long as each attribute in `Extras` has its start value; once made, it stays for the
    // component's lifetime.
    std::unique_ptr<Extras> m_extras;
};
