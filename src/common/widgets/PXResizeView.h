#pragma once
// Stand-in until the node views bring the full resizable view: a flipped
// view item with a frame, a resizable switch and a weakly held delegate.
// Edge dragging is not part of this stand-in.
#include "common/widgets/ViewItem.h"
#include "common/widgets/WeakDelegate.h"

class PXResizeView;

class PXResizeViewDelegate {
public:
    virtual ~PXResizeViewDelegate() = default;
};

class PXResizeView : public ViewItem {
public:
    explicit PXResizeView(const QRectF& frame, QGraphicsItem* parent = nullptr) : ViewItem(parent) { setFrame(frame); }

    bool isFlipped() const override { return true; }

    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable) { m_resizable = resizable; }

    PXResizeViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PXResizeViewDelegate* delegate) { m_delegate.set(delegate); }

    // Draws nothing of its own.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    bool m_resizable = true;
    WeakDelegate<PXResizeViewDelegate> m_delegate;
};
