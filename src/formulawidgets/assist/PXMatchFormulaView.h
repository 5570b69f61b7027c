#pragma once
// The suggestion popup: a small paged view on the canvas overlay that shows
// up to five formula suggestions side by side, numbered 1 to 5, lets the user
// page through longer lists and reports the chosen suggestion (click or
// Ctrl+1 to Ctrl+5) to its delegate. Its close button offers to switch
// formula matching off for good ("CloseRazeri").
//
// The popup is a scene item whose frame and parts are kept y up (not
// flipped), like the views of the overlay it lives on. Its rows are laid
// out, measured and framed by a node text label in match mode (the display
// label), which hosts each row as an inline view; row frames are therefore
// in the display label's space (flipped, y down). The host (the canvas
// overlay) creates it, sets the delegate, places it, feeds it with
// removeFunctionView(), addLatexArr() and getViewSize(), and hides it.
#include "common/widgets/ViewItem.h"
#include "platform/FontRef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QColor;
class QFont;
class QObject;
class QWidget;
class MTMathUILabel;
class PXFunctionLabel;
class PXMatchImageButton;
class PXMatchRowView;
class PXMatchTextItem;

// The popup's one callback: the chosen suggestion's LaTeX as it was handed
// in, or an empty string when a key names a row the page does not have.
class PXMatchFormulaViewDelegate {
public:
    virtual ~PXMatchFormulaViewDelegate() = default;
    virtual void matchFormulaViewWithLate(const QString& latex) = 0;
};

class PXMatchFormulaView : public ViewItem {
public:
    static constexpr int kPageSize = 5;

    // Builds the popup with the frame (y up, in the superview's space).
    explicit PXMatchFormulaView(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXMatchFormulaView() override;

    PXMatchFormulaViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PXMatchFormulaViewDelegate* delegate) { m_delegate = delegate; }

    // ---- filling ------------------------------------------------------------
    // Clears the rows for a new set (a fresh display label).
    void removeFunctionView();
    // Shows a new suggestion list from page 1.
    void addLatexArr(const QStringList& latexArr);
    // Sizes the popup to its rows and places its parts; keeps the origin.
    void getViewSize();
    // Adds one row numbered `num` in the 16-point system font, black.
    void addLatex(const QString& latex, int num, bool needGap);
    void addViewTitle(const QString& latex, const FontRef& font, const QColor& color, int num, bool needGap);
    // Rebuilds the rows from one page's items, numbered from 1.
    void addSubArr(const QStringList& items);

    // ---- paging -------------------------------------------------------------
    void previousPage();
    void nextPage();
    // Sets the arrow images for the current page.
    void isPageImage();

    // Picks a row by key code (18, 19, 20, 21, 23 for rows 1 to 5).
    void selectFormula(int keyCode);

    // ---- buttons ------------------------------------------------------------
    // The close button's action: the exit alert.
    void removeView();
    // What the exit alert's completion does with its result (1000 + button).
    void exitAlertDidEnd(qint64 result);
    // The help button's action: the help popover (built on the next turn of
    // the event loop).
    void help();
    // Hides the popup; also on "formulaMatchCloseInfo".
    void hide();

    // The widget that presents popovers for this popup: the window of the
    // first graphics view showing its scene; null when there is none.
    QWidget* viewControllerSupportView() const;
    // Bounding size of a plain text within maxSize plus (10, 5); (228, 0)
    // for an empty text.
    static QSizeF getLabelSizeWithString(const QString& text, const QFont& font, QSizeF maxSize);

    // ---- state ----------------------------------------------------------------
    int num() const { return m_num; }
    qint64 pageNum() const { return m_pageNum; }
    const QStringList& latextArr() const { return m_latextArr; }
    const QList<PXMatchRowView*>& matchViewArr() const { return m_matchViewArr; }
    PXMatchRowView* mathLabel() const { return m_mathLabel; }
    PXFunctionLabel* functionLabel() const { return m_functionLabel; }
    ViewItem* topView() const { return m_topView; }
    ViewItem* lineView() const { return m_lineView; }
    PXMatchTextItem* titleField() const { return m_titleField; }
    PXMatchImageButton* helpButton() const { return m_helpButton; }
    PXMatchImageButton* previousButton() const { return m_previousButton; }
    PXMatchImageButton* nextButton() const { return m_nextButton; }
    PXMatchImageButton* deleteButton() const { return m_deleteButton; }

    // ---- mouse ------------------------------------------------------------------
    bool acceptsMouseDown() const override { return true; }
    void mouseDown(const ViewEvent& event) override;
    void mouseUp(const ViewEvent& event) override;
    void mouseMoved(const ViewEvent& event) override;
    void updateTrackingAreas() override;

    // The title: "Formula Match" and the key that picks a row ("Ctrl+" here).
    static QString titleText();

    // The suggestions with each look listed once: a later suggestion that
    // typesets as an earlier one ("\alpha" and "α"; the function "\sin" and
    // the letters "{sin}") is left out. The order is kept.
    static QStringList withoutLookalikes(const QStringList& latexArr);
    // What a suggestion shows, as one text: its written LaTeX without
    // spaces, with an operator named by its own letters ("\sin") written as
    // those letters.
    static QString lookKey(const QString& latex);

private:
    void tellDelegate(const QString& latex);
    void rowsFrom(qsizetype start, qsizetype end);
    QRectF anchorInViewport(const ViewItem* item, QWidget** viewport) const;

    int m_num = 0;
    PXMatchFormulaViewDelegate* m_delegate = nullptr;
    PXFunctionLabel* m_functionLabel = nullptr;
    ViewItem* m_topView = nullptr;
    ViewItem* m_lineView = nullptr;
    PXMatchTextItem* m_titleField = nullptr;
    ViewItem* m_titleIcon = nullptr;
    QList<PXMatchRowView*> m_matchViewArr;
    PXMatchRowView* m_mathLabel = nullptr;
    qint64 m_pageNum = 1;
    QStringList m_latextArr;
    PXMatchImageButton* m_helpButton = nullptr;
    PXMatchImageButton* m_previousButton = nullptr;
    PXMatchImageButton* m_nextButton = nullptr;
    PXMatchImageButton* m_deleteButton = nullptr;
    std::shared_ptr<TrackingArea> m_trackingArea;
    std::shared_ptr<TrackingArea> m_contentViewArea;
    // Observation and weak-completion anchor (the popup is no QObject).
    std::unique_ptr<QObject> m_context;
};
