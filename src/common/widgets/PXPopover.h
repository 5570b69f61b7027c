#pragma once
// A popover: a small window holding one content widget, shown next to a
// rectangle of a view on one of its edges.
//
// Transient popovers are Qt popups: a click outside closes them. Popovers of
// application-defined behaviour are frameless tool windows that grab nothing
// and close only when told.

#include <QPointer>
#include <QRectF>
#include <QWidget>

class PXPopover : public QWidget {
    Q_OBJECT
public:
    enum class Behavior { ApplicationDefined, Transient };
    // Edges of a rectangle in the view's own coordinates: MaxY is the edge of
    // greatest y, the top edge of a view that is not flipped.
    enum class Edge { MinX, MinY, MaxX, MaxY };

    explicit PXPopover(QWidget* parent = nullptr);
    ~PXPopover() override;

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior);

    // The content fills the popover; the popover takes the content's size.
    // With `owned` false the content is handed back (unparented) when the
    // popover goes away.
    void setContentView(QWidget* content, bool owned = true);
    QWidget* contentView() const { return m_content; }
    QWidget* takeContentView();

    // Shows the popover next to `rect` (in `view`'s frame-style coordinates:
    // y up unless the view is flipped) on `edge`; on the opposite edge when the
    // screen has no room on that one.
    void showRelativeToRect(const QRectF& rect, QWidget* view, Edge edge);
    // Where the popover goes for an anchor rectangle in global Qt coordinates.
    static QRect placement(QSize popoverSize, const QRect& anchor, Edge qtEdge, const QRect& screen);
    bool isShown() const { return isVisible(); }
    // Closes the popover (QWidget::close).

signals:
    void didClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFlags();

    Behavior m_behavior = Behavior::ApplicationDefined;
    QPointer<QWidget> m_content;
    bool m_ownsContent = true;
};
