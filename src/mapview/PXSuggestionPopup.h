#pragma once

// The overlay's formula-suggestion popup as the overlay and the canvas use
// it: a scene item that takes a list of LaTeX suggestions, shows the first
// page of five, sizes itself to its rows keeping its origin, and reports a
// pick. makeSuggestionPopup is the one place that chooses the popup class.

#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class ViewItem;

class PXSuggestionPopup
{
public:
    virtual ~PXSuggestionPopup() = default;
    // The popup's item (the overlay adds it as a sub-item).
    virtual ViewItem *view() = 0;
    // Drops the shown rows.
    virtual void removeFunctionView() = 0;
    // Shows a new list from its first page.
    virtual void addLatexArr(const QStringList &latex) = 0;
    // Sizes the popup to its rows; the origin stays.
    virtual void getViewSize() = 0;
    // Picks suggestion 1 to 5 of the page for key codes 18, 19, 20, 21, 23.
    virtual void selectFormula(int keyCode) = 0;
    // The LaTeX texts the popup holds (all pages).
    virtual QStringList latexList() const = 0;
    // Called with the picked LaTeX as it was handed in.
    std::function<void(const QString &latex)> matchFormulaViewWithLate;
};

// A new popup with the frame, hidden.
PXSuggestionPopup *makeSuggestionPopup(const QRectF &frame);

// The suggestions as the popup lists them: each look once, in order.
QStringList suggestionsListedOnce(const QStringList &latex);
