#pragma once
// The items a label shows inline or on top: the formula editor as an
// inline view, a bare formula view as an inline item (display labels of the
// suggestion popup and of printing), and the caret mark. Frames are in the
// label's space (flipped: y down from its top left).
#include "common/widgets/ViewItem.h"
#include "math/MTMathUILabel.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/Color.h"
#include "richtext/PXRTAttachment.h"

#include <QObject>

// A formula editor that the line layout can place inline.
class PXInlineFormulaEditor : public MTEditableMathLabel_Mac, public PXRTInlineView {
    Q_OBJECT
public:
    explicit PXInlineFormulaEditor(const QRectF& frame, QGraphicsItem* parent = nullptr)
        : MTEditableMathLabel_Mac(frame, parent)
    {
    }
    QRectF frame() const override { return ViewItem::frame(); }
    void setFrame(const QRectF& frame) override { ViewItem::setFrame(frame); }
};

// A formula view hosted as an item, as MTMathUILabelWidget hosts one in a
// widget: the item's frame is the view's frame, it paints through the view.
class PXMathUILabelItem : public QObject, public ViewItem, public PXRTInlineView {
    Q_OBJECT
public:
    explicit PXMathUILabelItem(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXMathUILabelItem() override;

    MTMathUILabel* label() const { return m_label; }
    QRectF frame() const override { return ViewItem::frame(); }
    void setFrame(const QRectF& frame) override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    MTMathUILabel* m_label = nullptr;
    bool m_syncing = false;
};

// The caret mark: a filled rectangle, black or white.
class PXTextCaretView : public ViewItem {
public:
    explicit PXTextCaretView(QGraphicsItem* parent = nullptr);
    bool isFlipped() const override { return true; }
    const Color& color() const { return m_color; }
    void setColor(const Color& color);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    Color m_color = Color::rgb(0, 0, 0);
};
