#pragma once

// The scroll view of a project window's centre, run by the clip-view rules:
// the visible part of the document is the "clip bounds", a rectangle in the
// document's own y-up space whose size is the viewport divided by the zoom;
// a document smaller than the visible area is centred; the background is
// painted behind it.

#include <QColor>
#include <QGraphicsView>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class PXClipView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit PXClipView(QWidget *parent = nullptr);

    // The bounds the clip view takes for a proposed rectangle: unchanged when
    // the document covers it; otherwise per axis centred (origin (D - b) / 2)
    // when the proposed extent exceeds the document's, else clamped to
    // [0, D - b]. Origins round to whole points, halves away from zero, in
    // single precision. D is the document size, b the current bounds size.
    static QRectF constrainBoundsRect(const QRectF &proposed, const QSizeF &documentSize,
                                      const QSizeF &currentBoundsSize);
    QRectF constrainBoundsRect(const QRectF &proposed) const;

    // The document's size (the canvas's), zero without one.
    QSizeF documentSize() const { return m_documentSize; }
    void setDocumentSize(const QSizeF &size);

    // The visible document rectangle, y up.
    QRectF clipBounds() const;
    // Zooms to the rectangle's size (scale = viewport / size) and scrolls to
    // its origin, after passing it through constrainBoundsRect.
    void setClipBounds(const QRectF &bounds);
    // Scrolls so that the y-up point is the visible origin.
    void scrollToPoint(const QPointF &origin);
    // Current scale of the view.
    double scale() const;

    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor &color);

    // The scene point that a change of the view's size keeps where it was
    // in the view (the node being edited, when the palette opens below the
    // map); with none the view keeps its centre in its centre.
    using ResizeKeeper = std::function<std::optional<QPointF>()>;
    void setResizeKeeper(ResizeKeeper keeper) { m_resizeKeeper = std::move(keeper); }

signals:
    // The viewport changed size or a scroll bar moved.
    void boundsDidChange();
    // The view was shown in a window for the first time.
    void movedToWindow();

protected:
    // Tab, Return and Space belong to the map (new nodes, editing): they
    // never move the keyboard focus to the window's next widget, and one
    // the map leaves alone goes no further up the widgets either.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    void fillViewportOnlyUnderTranslucentBack();
    QSizeF m_documentSize;
    QColor m_backColor;
    bool m_shown = false;
    ResizeKeeper m_resizeKeeper;
};
