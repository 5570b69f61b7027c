#pragma once
// The small scene items the suggestion popup is made of: image buttons, a
// text field and one formula row. Private to this library and its tests.
#include "common/widgets/ViewItem.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class MTMathUILabel;

// An image-only button: draws the named image scaled to its bounds and runs
// its action when a press is released inside it.
class PXMatchImageButton : public ViewItem {
public:
    PXMatchImageButton(const QRectF& frame, const QString& imageName, QGraphicsItem* parent = nullptr);
    const QString& imageName() const { return m_imageName; }
    void setImageName(const QString& name);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Runs the action as a click would.
    void performClick();
    bool acceptsMouseDown() const override { return true; }
    void mouseDown(const ViewEvent& event) override;
    void mouseUp(const ViewEvent& event) override;

protected:
    void drawRect(QPainter& painter) override;

private:
    QString m_imageName;
    std::function<void()> m_action;
};

// One line of text, not editable, drawn from its top left.
class PXMatchTextItem : public ViewItem {
public:
    PXMatchTextItem(const QRectF& frame, QGraphicsItem* parent = nullptr);
    bool isFlipped() const override { return true; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);

protected:
    void drawRect(QPainter& painter) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
};

// One suggestion row: a formula view whose `originalLatex` is the suggestion
// as handed in and whose `latex` is the numbered display form. The popup's
// display label (the node text label in its match mode) hosts it inline and
// frames it on its line; its backing layer shows the pressed colour.
class PXMatchRowView : public PXMathUILabelItem {
public:
    explicit PXMatchRowView(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXMatchRowView() override;
    QString originalLatex() const;
    QString latex() const;
    QColor textColor() const;
    void setTextColor(const QColor& color);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};
