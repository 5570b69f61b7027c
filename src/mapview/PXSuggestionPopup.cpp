// The overlay's suggestion popup: the formula input library's paged popup,
// reporting its pick through the overlay's callback.

#include "mapview/PXSuggestionPopup.h"

#include "formulawidgets/assist/PXMatchFormulaView.h"

namespace {

// Joins the paged view to the popup interface and acts as its own delegate, so a pick comes back
// to this object and goes on to the callback.
class PXSuggestionPopupView : public PXMatchFormulaView, public PXSuggestionPopup, private PXMatchFormulaViewDelegate
{
public:
    explicit PXSuggestionPopupView(const QRectF &frame)
        : PXMatchFormulaView(frame)
    {
        setDelegate(this);
    }

    ViewItem *view() override { return this; }
    // The qualified name matters in these forwards: unqualified, the call would reach this
    // override again and never end.
    void removeFunctionView() override { PXMatchFormulaView::removeFunctionView(); }
    void addLatexArr(const QStringList &latex) override { PXMatchFormulaView::addLatexArr(latex); }
    void getViewSize() override { PXMatchFormulaView::getViewSize(); }
    void selectFormula(int keyCode) override { PXMatchFormulaView::selectFormula(keyCode); }
    QStringList latexList() const override { return latextArr(); }

private:
    void matchFormulaViewWithLate(const QString &latex) override
    {
        // Qualified to name the callback member rather than this method; with no callback set, the
        // pick is dropped.
        if (PXSuggestionPopup::matchFormulaViewWithLate)
            PXSuggestionPopup::matchFormulaViewWithLate(latex);
    }
};

} // namespace

PXSuggestionPopup *makeSuggestionPopup(const QRectF &frame)
{
    auto *popup = new PXSuggestionPopupView(frame);
    popup->setHidden(true);
    return popup;
}

QStringList suggestionsListedOnce(const QStringList &latex)
{
    return PXMatchFormulaView::withoutLookalikes(latex);
}
