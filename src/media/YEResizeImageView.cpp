/*
 * Draws a picture with resize handles in a graphics scene and turns mouse and hover events into
 * frame changes. Scene positions are converted to superview or view coordinates and passed to
 * YEResizeImageGeometry, which holds the resize state; the frame it computes is applied with
 * setFrame. Presses and drags go to the inherited view handlers before the geometry, whereas a
 * release settles the geometry and informs the delegate first. Hovering is tracked by comparing
 * the handle under the pointer with m_hoverArea, and cursor changes are also reported to the
 * delegate.
 */
#include "media/YEResizeImageView.h"

#include "store/PXStoreSupport.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>

using Handle = YEResizeImageGeometry::Handle;

namespace {

QColor outlineGrey()
{
    return QColor::fromRgbF(0.199f, 0.199f, 0.199f, 1.0f);
}

} // namespace

YEResizeImageView::YEResizeImageView(const QRectF& frame, QGraphicsItem* parent) : ViewItem(parent)
{
    setFrame(frame);
    // The geometry holds its own copy of the frame, which has to match the item's.
    m_geometry.setFrame(frame);
    // Graphics items get no hover events unless they ask for them, and trackHover depends on
    // these.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

YEResizeImageView::~YEResizeImageView() = default;

void YEResizeImageView::setImage(const QImage& image)
{
    m_image = image;
    // Undoes the hiding done by setMinSize, so a caller that uses both should set the image last
    // for the view to show.
    setHidden(false);
    update();
}

void YEResizeImageView::setResizable(bool resizable)
{
    m_geometry.setResizable(resizable);
    update();
    updateTrackingAreas();
}

void YEResizeImageView::setMinSize(QSizeF size)
{
    setHidden(true);
    m_geometry.setMinSize(size);
}

void YEResizeImageView::updateBorder()
{
    // The borders come first because the handle squares are placed from them.
    m_geometry.updateBorder();
    // The handle areas follow the picture, as the window system rebuilds a
    // view's tracking areas when its geometry changes (not during a drag).
    m_geometry.updateTrackingAreas();
    update();
}

void YEResizeImageView::updateTrackingAreas()
{
    m_geometry.updateTrackingAreas();
}

void YEResizeImageView::frameDidChange(const QRectF& oldFrame)
{
    ViewItem::frameDidChange(oldFrame);
    // The borders are left alone here, so the picture grows and shrinks with the frame until
    // updateBorder is called. During a handle drag the rebuild below does nothing and the areas
    // wait for the release.
    m_geometry.setFrame(frame());
    m_geometry.updateTrackingAreas();
}

Qt::CursorShape YEResizeImageView::cursorShape(YEResizeImageGeometry::Cursor cursor)
{
    switch (cursor) {
    case YEResizeImageGeometry::Cursor::NorthWestSouthEast:
        return Qt::SizeFDiagCursor;
    case YEResizeImageGeometry::Cursor::NorthEastSouthWest:
        return Qt::SizeBDiagCursor;
    case YEResizeImageGeometry::Cursor::LeftRight:
        return Qt::SizeHorCursor;
    case YEResizeImageGeometry::Cursor::UpDown:
        return Qt::SizeVerCursor;
    case YEResizeImageGeometry::Cursor::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

void YEResizeImageView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // The geometry's y axis points up, so its rectangles are converted before they are painted.
    const QRectF picture = rectToQt(m_geometry.pictureRect());
    painter->save();
    if (m_backgroundColor.alpha() > 0)
        painter->fillRect(boundingRect(), m_backgroundColor);
    // The pen is centred on the picture's edge, and the image then covers its inner half, leaving
    // about 2.5 units of white around the picture.
    painter->setPen(QPen(Qt::white, 5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(picture);
    if (!m_image.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(picture, m_image);
    }
    if (m_geometry.resizable()) {
        QPen dashed(outlineGrey(), 1);
        dashed.setDashPattern({3, 3});
        dashed.setDashOffset(0);
        painter->setPen(dashed);
        painter->drawRect(picture);
        painter->setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < YEResizeImageGeometry::HandleCount; ++i) {
            // The hit square is larger than the visible handle: a side of 20 less 5 at each edge
            // draws a circle 10 across.
            const QRectF circle = rectToQt(m_geometry.handleRect(Handle(i)).adjusted(5, 5, -5, -5));
            painter->setPen(QPen(outlineGrey(), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(circle);
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_colorRArea);
            painter->drawEllipse(circle);
        }
    }
    if (m_borderWidth > 0) {
        // Moving the rectangle in by half the pen width keeps the stroke inside the bounds: a
        // border of 4 is drawn 2 in and covers 0 to 4.
        const double inset = m_borderWidth / 2;
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(m_borderColor, m_borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(boundingRect().adjusted(inset, inset, -inset, -inset));
    }
    painter->restore();
}

QPointF YEResizeImageView::pointInSuperview(QPointF scenePoint) const
{
    // Drags are measured in the superview's space because the view's own origin shifts as its
    // frame changes. Without a superview, scene coordinates stand in for that space.
    if (const ViewItem* super = superview())
        return super->pointFromQt(super->mapFromScene(scenePoint));
    return scenePoint;
}

QPointF YEResizeImageView::pointInView(QPointF scenePoint) const
{
    return pointFromQt(mapFromScene(scenePoint));
}

QRectF YEResizeImageView::superviewVisibleRect() const
{
    const ViewItem* super = superview();
    if (!super)
        return QRectF();
    // The superview's bounds, cut by every enclosing view and by the part of
    // the scene the first graphics view shows.
    QRectF sceneVisible = super->mapRectToScene(super->boundingRect());
    for (const ViewItem* up = super->superview(); up; up = up->superview())
        sceneVisible &= up->mapRectToScene(up->boundingRect());
    if (scene() && !scene()->views().isEmpty()) {
        const QGraphicsView* view = scene()->views().first();
        // mapToScene yields a polygon, as a graphics view may be rotated, so its bounding
        // rectangle is used.
        sceneVisible &= view->mapToScene(view->viewport()->rect()).boundingRect();
    }
    if (sceneVisible.isEmpty())
        return QRectF();
    return super->rectFromQt(super->mapRectFromScene(sceneVisible));
}

bool YEResizeImageView::delegateImplements(YEResizeImageViewDelegate::Callback callback) const
{
    // The delegate may be null, and it names the callbacks it takes as bits. Calls to it in this
    // class are made after this check.
    YEResizeImageViewDelegate* d = m_delegate.get();
    return d && (d->implementedCallbacks() & callback);
}

void YEResizeImageView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_geometry.resizable()) {
        // An ignored press is offered to the items beneath, and this item then gets no moves or
        // release for it.
        event->ignore();
        return;
    }
    event->accept();
    // The press goes on to the views beneath first (the node holding the
    // picture selects or deselects itself and gathers the press); it may
    // end the resizing.
    if (event->button() == Qt::LeftButton)
        mouseDown(viewEventFor(event, ViewEvent::MouseDown));
    if (!m_geometry.resizable())
        return;
    // The handle test comes before refuseEdit in the condition below, so a press off the handles
    // never asks the store.
    const QPointF inView = pointInView(event->scenePos());
    // Where the data folder cannot be written, a press on a handle starts no
    // resize: the picture keeps on screen the size the store holds.
    if (m_geometry.areaAt(inView) != YEResizeImageGeometry::NoHandle && PXStore::refuseEdit())
        return;
    m_geometry.mouseDown(pointInSuperview(event->scenePos()), inView);
    // A press on a handle shows its cursor, which tells the delegate that a
    // resize is under way.
    if (m_geometry.resizeOperation() && m_geometry.currentArea() != YEResizeImageGeometry::NoHandle)
        cursorUpdate(m_geometry.currentArea(), inView);
}

void YEResizeImageView::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The inherited handler receives the drag whether or not a handle is held; the geometry's
    // mouseDragged returns false when no resize is under way, and the frame then stays as it is.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(viewEventFor(event, ViewEvent::MouseDragged));
    if (!m_geometry.mouseDragged(pointInSuperview(event->scenePos()), superviewVisibleRect()))
        return;
    setFrame(m_geometry.frame());
    update();
}

void YEResizeImageView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Read before the geometry's mouseUp, which clears the flag.
    const bool handleDrag = m_geometry.resizeOperation();
    // While the view is resizable this yields a size even for a click without a drag, so the
    // delegate can be handed an unchanged size.
    const std::optional<QSizeF> size = m_geometry.mouseUp();
    update();
    // Nothing to write where the data folder cannot be written: the press
    // started no resize.
    if (size && !PXStore::editsRefused() && delegateImplements(YEResizeImageViewDelegate::DidFinishChangeSize))
        m_delegate.get()->didFinishChangeSize(*size);
    // trackHover may change m_hoverArea, so the earlier value is kept for the arrow test below.
    // The geometry's mouseUp has already rebuilt the areas, so the lookup uses the handles' final
    // places.
    const Handle hoverBefore = m_hoverArea;
    trackHover(event->scenePos());
    // A handle drag that ends off the handles, with no hover seen on the
    // way, gives the arrow back.
    if (handleDrag && hoverBefore == YEResizeImageGeometry::NoHandle && m_hoverArea == YEResizeImageGeometry::NoHandle)
        setArrowCursor();
    // The inherited handler runs last, after the delegate has been told of the new size.
    if (event->button() == Qt::LeftButton)
        mouseUp(viewEventFor(event, ViewEvent::MouseUp));
}

void YEResizeImageView::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    trackHover(event->scenePos());
}

void YEResizeImageView::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    trackHover(event->scenePos());
}

void YEResizeImageView::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (m_hoverArea != YEResizeImageGeometry::NoHandle)
        exitArea();
}

// Derives entering and leaving from pointer positions. Going straight from one handle to another
// first leaves the old one, which gives the arrow if the point is outside its square, and then
// enters the new one, which sets its cursor.
void YEResizeImageView::trackHover(QPointF scenePoint)
{
    const QPointF point = pointInView(scenePoint);
    const Handle area = m_geometry.areaAt(point);
    if (area == m_hoverArea)
        return;
    if (m_hoverArea != YEResizeImageGeometry::NoHandle) {
        // Copied because exitArea resets m_hoverArea.
        const Handle left = m_hoverArea;
        exitArea();
        cursorUpdate(left, point);
    }
    if (area != YEResizeImageGeometry::NoHandle) {
        enterArea(area);
        cursorUpdate(area, point);
    }
}

void YEResizeImageView::enterArea(Handle area)
{
    m_hoverArea = area;
    if (m_geometry.resizable()) {
        m_inTrackingArea = true;
        update();
    }
}

void YEResizeImageView::exitArea()
{
    m_hoverArea = YEResizeImageGeometry::NoHandle;
    m_inTrackingArea = false;
    update();
}

void YEResizeImageView::cursorUpdate(Handle area, QPointF viewPoint)
{
    // Once a drag has moved, the cursor stays as it is until the release, even if the pointer
    // crosses other handles.
    if (m_geometry.isResizing())
        return;
    // Between the press and the first move, the pressed handle decides the cursor, whichever area
    // was passed in.
    if (m_geometry.resizeOperation() && m_geometry.currentArea() != YEResizeImageGeometry::NoHandle) {
        setHandleCursor(m_geometry.currentArea());
        return;
    }
    // Stays empty when the handle has no installed area, for instance after resizing was turned
    // off; the point test then fails and the arrow is set.
    QRectF areaRect;
    for (const YEResizeImageGeometry::Area& a : m_geometry.trackingAreas()) {
        if (a.handle == area)
            areaRect = a.rect;
    }
    if (YEResizeImageGeometry::pointInRect(viewPoint, areaRect))
        setHandleCursor(area);
    else
        setArrowCursor();
}

void YEResizeImageView::setHandleCursor(Handle area)
{
    // The delegate hears mouseEntered whenever a handle cursor is set, so hovering over a handle
    // and then pressing it reports twice with no mouseExited between. A delegate should not count
    // these calls as pairs.
    setCursor(QCursor(cursorShape(YEResizeImageGeometry::cursorFor(area))));
    if (delegateImplements(YEResizeImageViewDelegate::MouseEntered))
        m_delegate.get()->mouseEntered();
}

void YEResizeImageView::setArrowCursor()
{
    setCursor(QCursor(Qt::ArrowCursor));
    if (delegateImplements(YEResizeImageViewDelegate::MouseExited))
        m_delegate.get()->mouseExited();
}
