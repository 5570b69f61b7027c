// Format settings, zoom and scrolling, and the front-window test.

#include "mapview/PXMapView.h"

#include "common/PXTrackerSink.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QWindow>

// Shared event category for zoomIn and zoomOut.
QString PXMapView::zoomCategory()
{
    return QStringLiteral("项目详情页");
}

// ---- format ---------------------------------------------------------------------

void PXMapView::setFormatIndex(qint64 index)
{
    // Runs the stored settings, the re-skin and the layout inside one transaction. Index 2 leaves
    // the line type as it was; an unknown index changes neither type but still refreshes. Skin and
    // fonts come before layout, which depends on the resulting node sizes.
    PXSqliteModelManager::dataSaveinTransaction([&] {
        switch (index) {
        case 0:
            setLayoutType(0);
            setLineType(0);
            break;
        case 1:
            setLayoutType(0);
            setLineType(1);
            break;
        case 2:
            setLayoutType(2);
            break;
        case 3:
            setLayoutType(1);
            setLineType(2);
            break;
        default:
            break;
        }
        if (PXMapNode *root = node()) {
            m_nodeOps->changeSkinWithRefreshFont(root, true);
            layoutFromRoot(true);
        }
    });
    // Comes last because the start point is worked out from the canvas size and the layout type
    // set above.
    scrollToStartPoint();
}

// Layout 2 does not keep a collapsed root: its children are shown and the flag is cleared in both
// record and switch. No layout runs here; that is left to the caller.
void PXMapView::setLayoutType(quint64 code)
{
    m_layoutType = code;
    if (const PXMapModelPtr map = mapModel()) {
        map->setShouldUpdateData(true);
        map->setLayoutType(code);
    }
    if (code != 2)
        return;
    PXMapNode *root = node();
    if (root && root->nodeModel && root->nodeModel->hideSubNode()) {
        root->showSubNodes();
        root->nodeModel->setHideSubNode(false);
        if (root->nodeSwitch())
            root->nodeSwitch()->setHideSubNode(false);
    }
}

void PXMapView::setLineType(quint64 code)
{
    m_lineType = code;
    if (const PXMapModelPtr map = mapModel()) {
        map->setShouldUpdateData(true);
        map->setLineType(code);
    }
}

void PXMapView::setThemeType(quint64 code)
{
    m_themeType = code;
    if (const PXMapModelPtr map = mapModel()) {
        map->setShouldUpdateData(true);
        map->setThemeType(code);
    }
}

void PXMapView::setBackColor(const QColor &color)
{
    m_backColor = color;
    // A colour replaces any image, whereas setBackImage leaves the colour in place.
    m_backImage = QImage();
    setBackgroundColor(color);
    update();
}

void PXMapView::setBackImage(const QImage &image)
{
    m_backImage = image;
    update();
}

void PXMapView::setLineColor(const QColor &color)
{
    m_lineColor = color;
}

// ---- zoom --------------------------------------------------------------------------

QRectF PXMapView::visibleRect() const
{
    return m_clipView->clipBounds();
}

bool PXMapView::seesSlideOver(const QRectF &way)
{
    // The player that paints every step plays every slide.
    if (!framesPacedToScreen())
        return true;
    // During an animation the area is worked out once and reused; at depth 0 it is recomputed on
    // each call.
    if (!m_slidesSeenInKnown || m_animationDepth == 0) {
        const QWidget *viewport = m_clipView->viewport();
        const QRectF view = visibleRect();
        // A view not shown yet sees every slide: it may show any part.
        m_slidesSeenIn = viewport->isVisible() && !view.isEmpty()
            ? view.adjusted(-2 * view.width(), -2 * view.height(), 2 * view.width(), 2 * view.height())
            : QRectF();
        m_slidesSeenInKnown = true;
    }
    if (m_slidesSeenIn.isNull())
        return true;
    return way.intersects(m_slidesSeenIn);
}

// For a canvas of 1000 by 800 and a view of 400 by 300, type 0 gives (300, 500), type 1 (0, 250)
// and type 2 (300, 250). Other types do not scroll.
void PXMapView::scrollToStartPoint()
{
    const QSizeF canvas = ViewItem::size();
    const QSizeF bounds = visibleRect().size();
    QPointF point;
    switch (m_layoutType) {
    case 0:
        point = QPointF((canvas.width() - bounds.width()) / 2, canvas.height() - bounds.height());
        break;
    case 1:
        point = QPointF(0, (canvas.height() - bounds.height()) / 2);
        break;
    case 2:
        point = QPointF((canvas.width() - bounds.width()) / 2, (canvas.height() - bounds.height()) / 2);
        break;
    default:
        return;
    }
    m_clipView->scrollToPoint(m_clipView->constrainBoundsRect(QRectF(point, bounds)).topLeft());
}

// Records the scale and tells the delegate; the clip bounds are the caller's job.
void PXMapView::setZoomScale(double scale)
{
    m_zoomScale = scale;
    if (m_delegate && m_delegate->respondsTo(PXMapViewDelegate::DidChangeScale))
        m_delegate->mapViewDidChangeScale(this, scale);
}

void PXMapView::zoomIn()
{
    if (!currentWindowIsActiveWindow())
        return;
    PXTrackerSink::logEventWithCategory(zoomCategory(), QStringLiteral("缩小页面"));
    const QRectF bounds = visibleRect();
    // Smaller bounds in the same view enlarge the content: 1200 by 900 becomes 800 by 600. The
    // scroll below then replaces the origin, using this new size.
    m_clipView->setClipBounds(QRectF(bounds.topLeft() * 1.5, bounds.size() / 1.5));
    setZoomScale(m_zoomScale * 1.5);
    scrollToStartPoint();
    UserDefaults::standard().setDouble(QStringLiteral("zoomScale"), m_zoomScale);
    layoutFromRoot(false);
}

void PXMapView::zoomOut()
{
    if (!currentWindowIsActiveWindow())
        return;
    PXTrackerSink::logEventWithCategory(zoomCategory(), QStringLiteral("放大页面"));
    // Tested before dividing, so a scale of exactly 0.1 still drops to about 0.067 and the next
    // call stops here.
    if (m_zoomScale < 0.1)
        return;
    const QRectF bounds = visibleRect();
    m_clipView->setClipBounds(QRectF(bounds.topLeft() / 1.5, bounds.size() * 1.5));
    setZoomScale(m_zoomScale / 1.5);
    UserDefaults::standard().setDouble(QStringLiteral("zoomScale"), m_zoomScale);
    layoutFromRoot(false);
}

// Changes the clip bounds alone; m_zoomScale and the saved default keep their values.
void PXMapView::resetZoom()
{
    m_clipView->setClipBounds(QRectF(QPointF(0, 0), getContentSize()));
}

// The factor applies to the current bounds, so calling it twice with 2 quarters them. It must not
// be zero, and m_zoomScale is not updated.
void PXMapView::setZoom(double scale)
{
    const QRectF bounds = visibleRect();
    m_clipView->setClipBounds(QRectF(bounds.topLeft() * scale, bounds.size() / scale));
    scrollToStartPoint();
}

void PXMapView::contentBoundsDidChange()
{
    // Returning before the size is stored lets a later notification, with the window in front,
    // still see the change.
    if (!currentWindowIsActiveWindow())
        return;
    const QSizeF size = QSizeF(m_clipView->size());
    if (size == m_scrollViewSize)
        return;
    m_scrollViewSize = size;
    layoutFromRoot(false);
}

// Without a canvas window the answer is false, even if there is no front window either.
bool PXMapView::currentWindowIsActiveWindow() const
{
    QWindow *own = canvasWindow();
    return own && WinReg::frontWindow() == own;
}
