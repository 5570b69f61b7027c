#pragma once
// The formula view: shows one formula given as LaTeX text or as a math list,
// typeset in its math font and style, placed inside its bounds by alignment
// and content insets; reports the size it needs and paints the tree. A text
// that does not parse shows the parser's message in red instead.
//
// This is the view's logic without a widget: it keeps its frame (origin as its
// host gives it, y up, not flipped) and paints into any QPainter. Hosts (scene
// items, MTMathUILabelWidget) forward resizes to setFrame, paint through
// paint(), and follow the signals below for redraws and size changes.
#include "math/MTDisplay.h"
#include "math/MTFont.h"
#include "math/MTLabel.h"
#include "math/MTMathList.h"
#include "math/MTParseError.h"
#include "platform/Color.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// Space kept free inside a view's bounds.
struct MTEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const MTEdgeInsets&, const MTEdgeInsets&) = default;
};

class MTMathUILabel : public QObject {
    Q_OBJECT
public:
    // Horizontal placements (`textAlignment`).
    enum : quint32 { kAlignmentLeft = 0, kAlignmentCenter = 1, kAlignmentRight = 2 };

    explicit MTMathUILabel(QObject* parent = nullptr);
    explicit MTMathUILabel(const QRectF& frame, QObject* parent = nullptr);
    ~MTMathUILabel() override;

    // The error label (owned by the view).
    MTLabel& errorLabel() { return m_errorLabel; }
    const MTLabel& errorLabel() const { return m_errorLabel; }

    // Content.
    void setLatex(const QString& latex);
    // Keeps LaTeX that was refused (it does not parse, or it is longer than
    // a formula may be) as the label's text and shows the reason in the
    // error label instead of a formula.
    void setRefusedLatex(const QString& latex, const MTParseError& error);
    void setMathList(const MTMathListPtr& mathList, bool bHolderSelected);
    const MTMathListPtr& mathList() const { return m_mathList; }
    const QString& latex() const { return m_latex; }
    const QString& originalLatex() const { return m_originalLatex; }
    void setOriginalLatex(const QString& text) { m_originalLatex = text; }
    const std::optional<MTParseError>& error() const { return m_error; }
    const MTMathListDisplayPtr& displayList() const { return m_displayList; }

    // Look. None of these typesets again.
    bool displayErrorInline() const { return m_displayErrorInline; }
    void setDisplayErrorInline(bool v) { m_displayErrorInline = v; }
    const MTFontPtr& font() const { return m_font; }
    void setFont(const MTFontPtr& font);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const MTEdgeInsets& contentInsets() const { return m_contentInsets; }
    void setContentInsets(const MTEdgeInsets& insets);
    quint32 labelMode() const { return m_labelMode; }
    void setLabelMode(quint32 mode);
    quint32 textAlignment() const { return m_textAlignment; }
    void setTextAlignment(quint32 alignment);
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool v) { m_logDebug = v; }
    // 0 (display) when `labelMode` is 0, else 1 (text).
    quint32 currentStyle() const;

    // Layout and size.
    void layoutSubviews();
    void layout();
    void setNeedsLayout();
    void setNeedsDisplay();
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout; }
    bool needsDisplay() const { return m_needsDisplay; }
    // Typesets afresh with the current font and style.
    QSizeF sizeThatFits() const;
    QSizeF intrinsicContentSize() const { return sizeThatFits(); }
    // The size a tree of these metrics needs: its width plus the side
    // insets; the larger of its height plus the top and bottom insets and
    // the font size, plus 6.
    static QSizeF sizeForMetrics(double width, double ascent, double descent, const MTEdgeInsets& insets,
                                 double fontSize);
    void invalidateIntrinsicContentSize();
    // The current origin with the size the formula needs.
    void refreshFrame();
    // Stores the frame rounded outwards to whole points.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }
    QRectF bounds() const { return QRectF(0, 0, m_frame.width(), m_frame.height()); }
    double x() const { return m_frame.x(); }
    double y() const { return m_frame.y(); }
    bool isFlipped() const { return false; }

    // Paints the view into a painter in y-down coordinates whose origin is
    // the view's top left: nothing behind the formula, the tree (when there
    // is a math list) and the error label. Clears the needs-display mark.
    void paint(QPainter& painter);

    // Placeholders of the current tree.
    void showPlaceholder();
    void hidePlaceholder();

signals:
    // The view wants to be painted again.
    void displayRequested();
    // The view wants a layout pass (hosts call layout() before painting).
    void layoutRequested();
    // The size the view needs may have changed.
    void intrinsicContentSizeInvalidated();
    // The frame was set to a different rectangle.
    void frameChanged(const QRectF& frame);

private:
    void initCommon();

    MTLabel m_errorLabel;
    MTMathListPtr m_mathList;
    QString m_latex;
    QString m_originalLatex;
    std::optional<MTParseError> m_error;
    bool m_displayErrorInline = true;
    MTFontPtr m_font;
    double m_fontSize = 20.0;
    Color m_textColor;
    MTEdgeInsets m_contentInsets;
    quint32 m_labelMode = 0;
    quint32 m_textAlignment = 0;
    MTMathListDisplayPtr m_displayList;
    bool m_logDebug = false;

    QRectF m_frame;
    bool m_needsLayout = false;
    bool m_needsDisplay = false;
};
