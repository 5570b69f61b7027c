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
#include "math/MTDrawing.h"
#include "math/MTFont.h"
#include "math/MTLabel.h"
#include "math/MTMathList.h"
#include "math/MTParseError.h"
#include "platform/Color.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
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
    // The list and the tree; a resting view makes them again first.
    const MTMathListPtr& mathList() const;
    // The text given, or the LaTeX written from the list given (written
    // when first asked for).
    const QString& latex() const;
    const QString& originalLatex() const { return m_originalLatex; }
    void setOriginalLatex(const QString& text) { m_originalLatex = text; }
    const std::optional<MTParseError>& error() const { return m_error; }
    const MTMathListDisplayPtr& displayList() const;

    // ---- resting ---------------------------------------------------------
    // A formula that is only shown rests: it keeps the tree's size and the
    // LaTeX its list was read from, and lets the tree (with its finalized
    // copy) and the list go, a few kilobytes in place of a hundred. Painted
    // the first time, it keeps what the tree paints (MTDrawing) and paints
    // that from then on. Sizing goes on as before; the tree and the list
    // are made again when asked for (mathList(), displayList(),
    // placeholders). False, and nothing changes, when there is no tree or
    // an error shows.
    bool rest();
    void wake();
    // setMathList followed by rest(), without the work a tree that is let
    // go at once needs (its colours).
    void setMathListAtRest(const MTMathListPtr& mathList, bool bHolderSelected);
    bool isResting() const { return m_rest != nullptr; }
    // The LaTeX the resting view's list was read from (empty when awake).
    QString restingSource() const { return m_rest ? m_rest->source : QString(); }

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
    // sizeForMetrics of the shown tree at the view's font size, also while
    // the view rests; none without a tree.
    std::optional<QSizeF> shownTreeSize() const;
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
    // The list of the LaTeX a resting view was read from, read again; the
    // builder's building string is left as it was.
    static MTMathListPtr readSource(const QString& source);
    // Makes the resting view's drawing when it has none; false when the
    // tree paints what a drawing does not keep (the view is awake then).
    bool keepDrawing();
    // Where layoutSubviews puts a tree of these metrics.
    QPointF placeTree(double width, double ascent, double descent) const;

    struct Rest {
        // Made when the view is first painted at rest.
        std::shared_ptr<const MTDrawing> drawing;
        QString source;
        // The font and style the tree was typeset in (a later setFont, as
        // for an awake view, changes the tree only when it is typeset again).
        MTFontPtr font;
        quint32 style = 0;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        bool holderSelected = false;
        // The tree's position when the drawing was made, and where it stands now.
        QPointF recordedAt;
        QPointF position;
    };
    std::unique_ptr<Rest> m_rest;
    // What a view at rest keeps of a tree typeset from its text (null when
    // the tree's root keeps no text to read it again from).
    std::unique_ptr<Rest> restOf(const MTMathListDisplay& tree, bool holderSelected) const;
    // The tree a resting view shows, typeset again from what it kept.
    MTMathListDisplayPtr typesetAgain(const Rest& rest, const MTMathListPtr& list) const;

    MTLabel m_errorLabel;
    MTMathListPtr m_mathList;
    mutable QString m_latex;
    // m_latex is still to be written from the list (or the resting source).
    mutable bool m_latexFromList = false;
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
