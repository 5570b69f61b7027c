// Map images: the export and print crops of the canvas, the page-number
// stamp, rectangle and item pictures.
//
// The canvas is never photographed whole: each crop renders the scene for
// its own rectangle, which gives the pixels a crop of a whole snapshot would
// hold (the canvas background where the canvas lies, nothing or the
// background beyond it) and lets a map too large for one bitmap still
// export. The overlay is a root of its own and is hidden while rendering.

#include "mapview/PXMapView.h"

#include "common/ImageUtil.h"
#include "common/widgets/Alert.h"
#include "mapview/Logging.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXMapViewImageMark.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "platform/WinReg.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPortrait = 842.0 / 595.0;
constexpr double kLandscape = 595.0 / 842.0;
// QPainter's raster engine counts in 16-bit device coordinates.
constexpr double kMaxBitmapSide = 32767;
constexpr double kMaxBitmapBytes = 1024.0 * 1024.0 * 1024.0;

double g_backingScale = 0;

QRectF integralImageRect(const QRectF &r)
{
    const double x = std::floor(r.x());
    const double y = std::floor(r.y());
    return QRectF(x, y, std::ceil(r.right()) - x, std::ceil(r.bottom()) - y);
}

bool inList(const QList<PXMapNode *> &list, const PXMapNode *node)
{
    return list.contains(const_cast<PXMapNode *>(node));
}

bool expanded(const PXMapNode *node)
{
    return !(node->nodeModel && node->nodeModel->hideSubNode());
}

// The enlarged page of a content width a and height b for a page kind.
QSizeF enlargedPage(int kind, double a, double b)
{
    const double q = a / b;
    if (kind <= 1)
        return q > kPortrait ? QSizeF(a, a * kLandscape) : QSizeF(b * kPortrait, b);
    return q > kLandscape ? QSizeF(a, a * kPortrait) : QSizeF(b * kLandscape, b);
}

void showImageFailureAlert()
{
    const QString message = Bundle::localizedString(QStringLiteral("Image data error，try it again"),
                                                    QStringLiteral("PXLocalize1_6"),
                                                    QStringLiteral("Image data exceptions, please try again."));
    QWidget *window = nullptr;
    if (QWindow *main = WinReg::mainWindow())
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowHandle() == main)
                window = top;
    if (!window) {
        qCWarning(lcMapView).noquote() << message;
        return;
    }
    auto *alert = new Alert(window);
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->setMessageText(message);
    alert->setIcon(QIcon(Bundle::imagePath(QStringLiteral("Icon"))));
    alert->setAlertStyle(Alert::Style::Informational);
    alert->beginSheetModalForWindow(window, [alert](qint64) { alert->deleteLater(); });
}

} // namespace

double PXMapView::backingScale()
{
    if (g_backingScale > 0)
        return g_backingScale;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void PXMapView::setBackingScaleForTesting(double scale)
{
    g_backingScale = scale;
}

QImage PXMapView::contextBitmapImageRep(const QString &label, const QSizeF &size)
{
    const double s = backingScale();
    const double w = std::trunc(s * size.width());
    const double h = std::trunc(s * size.height());
    if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h * 4 > kMaxBitmapBytes) {
        qCWarning(lcMapView).noquote() << QStringLiteral("%1: no bitmap of %2 x %3").arg(label).arg(w).arg(h);
        return QImage();
    }
    QImage bitmap(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    bitmap.setDevicePixelRatio(s);
    bitmap.fill(Qt::transparent);
    return bitmap;
}

QImage PXMapView::createWhiteImageWithSize(const QSizeF &size) const
{
    QImage image = contextBitmapImageRep(QStringLiteral("createWhiteImageWithSize"), size);
    if (!image.isNull())
        image.fill(layer().backgroundColor.value_or(m_backColor));
    return image;
}

QRectF PXMapView::canvasRectToItem(const QRectF &rect) const
{
    return QRectF(rect.x(), ViewItem::height() - rect.bottom(), rect.width(), rect.height());
}

QRectF PXMapView::exportCropRect() const
{
    PXMapNode *root = node();
    if (!root)
        return QRectF();
    const QSizeF total = root->layoutState.totalSize;
    const double W = total.width();
    const double H = total.height();
    const QRectF r = root->frame();
    const double canvasBottom = ViewItem::frame().y() + ViewItem::height();
    QRectF crop;
    switch (m_layoutType) {
    case 1:
        crop = QRectF(r.x() - 20, r.y() - (H + 50) / 2 - r.height() / 2, W + 90, H + 50 + 2 * r.height());
        break;
    case 2: {
        const double lw = root->layoutState.leftTotalSize.width();
        const double rh = root->layoutState.rightTotalSize.height();
        const double f = root->layoutState.firstSubNodeHeight;
        const double l = root->layoutState.lastSubNodeHeight;
        const double cy = r.y() + r.height() / 2;
        crop = QRectF(r.x() + r.width() - lw, cy - (rh - f - l) / 2 - l - 20, W + 90, H + 100);
        break;
    }
    default:
        crop = QRectF((ViewItem::width() - (W + 50)) / 2 + 5, canvasBottom - (H + 50), W + 50, H + 50);
        break;
    }
    return integralImageRect(crop);
}

QRectF PXMapView::printCropRect()
{
    PXMapNode *root = node();
    if (!root)
        return QRectF();
    const QSizeF total = root->layoutState.totalSize;
    const double W = total.width();
    const double H = total.height();
    const double ratio = H != 0 ? W / H : 0;
    int kind = 0;
    double pw = 0;
    double ph = 0;
    if (W > H && ratio > kPortrait) {
        kind = 0, pw = W + 50, ph = (W + 50) * kLandscape;
    } else if (W > H) {
        kind = 1, pw = (H + 50) * kPortrait, ph = H + 50;
    } else if (ratio > kLandscape) {
        kind = 2, pw = W + 50, ph = (W + 50) * kPortrait;
    } else {
        kind = 3, pw = (H + 50) * kLandscape, ph = H + 50;
    }
    const QRectF r = root->frame();
    const double canvasBottom = ViewItem::frame().y() + ViewItem::height();
    const double x0 = (ViewItem::width() - pw) / 2 + 5;
    QRectF crop;
    switch (m_layoutType) {
    case 0:
        crop = QRectF(x0, canvasBottom - ph + (ph - H) / 2, pw, ph);
        break;
    case 1:
        crop = QRectF(QPointF(r.x() - 20 - (pw - W) / 2, r.y() - ph / 2 - r.height() / 2),
                      enlargedPage(kind, pw + 40, ph + 2 * r.height()));
        break;
    case 2:
        pdfNodeArr.append(root);
        if (root->supNode()) {
            getLastSubNods(root);
            const PXMapNode *last = lastMapNode ? lastMapNode.data() : root;
            crop = QRectF(QPointF(r.x() - (pw - W) / 2, last->frame().y() - (ph - H) / 2 - r.height()),
                          enlargedPage(kind, pw + 40, ph + 2 * r.height()));
        } else {
            const double lw = root->layoutState.leftTotalSize.width();
            const double rw = root->layoutState.rightTotalSize.width();
            PXMapNode *lowest = nullptr;
            if (!root->leftNodes.isEmpty()) {
                getLastMapNodeOfPXMapLayoutTypeMind(root->leftNodes.last());
                lowest = lastMapNode;
            }
            if (!root->rightNodes.isEmpty()) {
                getLastMapNodeOfPXMapLayoutTypeMind(root->rightNodes.last());
                if (lastMapNode && (!lowest || lastMapNode->frame().y() < lowest->frame().y()))
                    lowest = lastMapNode;
            }
            // A root without a node on either side is its own lowest node.
            if (!lowest)
                lowest = root;
            crop = QRectF(QPointF((r.x() - lw) - (pw - lw - rw - r.width()) / 2 - 40,
                                  lowest->frame().y() - (ph - H) / 2 - 25),
                          enlargedPage(kind, pw + 80, ph + 50));
            pdfNodeArr.clear();
        }
        break;
    default:
        crop = QRectF(x0, canvasBottom - ph, pw, ph);
        break;
    }
    return integralImageRect(crop);
}

void PXMapView::getLastSubNods(PXMapNode *node)
{
    PXMapNode *x = node;
    while (x && expanded(x) && !x->subNodes.isEmpty()) {
        PXMapNode *c = x->subNodes.last();
        if (inList(pdfNodeArr, c)) {
            lastMapNode = c;
            return;
        }
        x = c;
    }
    lastMapNode = x;
}

void PXMapView::getLastMapNodeOfPXMapLayoutTypeMind(PXMapNode *node)
{
    if (!node) {
        lastMapNode = nullptr;
        return;
    }
    if (!inList(pdfNodeArr, node) && !node->subNodes.isEmpty()) {
        PXMapNode *c = node->subNodes.last();
        if (inList(pdfNodeArr, c))
            lastMapNode = c;
        else
            getLastSubNods(c);
        return;
    }
    lastMapNode = node;
}

// Draws the canvas at the rectangle (y up) into the image: the background
// where the canvas lies when asked, then the canvas and its node views.
// `turned` draws it a quarter turn clockwise, into an image as tall as the
// rectangle is wide: the picture a turn of the upright one would give,
// without a second bitmap of the whole crop.
namespace {
void renderCanvasRect(PXMapView &canvas, QImage &image, const QRectF &rect, bool fillBackground, const QColor &back,
                      bool turned = false)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (turned) {
        painter.translate(rect.height(), 0);
        painter.rotate(90);
    }
    const QRectF itemRect = canvas.canvasRectToItem(rect);
    const QRectF target(0, 0, rect.width(), rect.height());
    if (fillBackground) {
        const QRectF inside = itemRect.intersected(canvas.boundingRect()).translated(-itemRect.topLeft());
        painter.fillRect(inside, back);
    }
    PXCoverView *overlay = canvas.coverView();
    const bool overlayShown = overlay && overlay->isVisible();
    if (overlayShown)
        overlay->setVisible(false);
    // A printed page carries no collapse switches (the picture without a
    // background is the print's).
    QList<QGraphicsItem *> switches;
    if (!fillBackground)
        for (QGraphicsItem *item : canvas.scene()->items())
            if (dynamic_cast<PXNodeSwitchView *>(item) && item->isVisible()) {
                item->setVisible(false);
                switches.append(item);
            }
    canvas.scene()->render(&painter, target, canvas.mapRectToScene(itemRect), Qt::IgnoreAspectRatio);
    for (QGraphicsItem *item : std::as_const(switches))
        item->setVisible(true);
    if (overlayShown)
        overlay->setVisible(true);
}

// A crop taller than wide comes out turned by -90 degrees (clockwise); the
// bitmap has the turned size from the start.
bool tall(const QRectF &rect)
{
    const double s = PXMapView::backingScale();
    return std::trunc(s * rect.height()) > std::trunc(s * rect.width());
}

QImage exportCrop(PXMapView &canvas, bool turnTall)
{
    const QRectF rect = canvas.exportCropRect();
    const bool turned = turnTall && tall(rect);
    QImage image = PXMapView::contextBitmapImageRep(QStringLiteral("clipImageToFitSize"),
                                                    turned ? rect.size().transposed() : rect.size());
    if (image.isNull())
        return image;
    // The snapshot carries the background over the canvas; beyond it the
    // export stays empty.
    renderCanvasRect(canvas, image, rect, true, canvas.layer().backgroundColor.value_or(canvas.backColor()), turned);
    if (turned)
        image.setDevicePixelRatio(1);   // as a turned bitmap has
    return image;
}

QImage printCrop(PXMapView &canvas, bool turnTall)
{
    const QRectF rect = canvas.printCropRect();
    const bool turned = turnTall && tall(rect);
    QImage image = canvas.createWhiteImageWithSize(turned ? rect.size().transposed() : rect.size());
    if (image.isNull())
        return image;
    renderCanvasRect(canvas, image, rect, false, QColor(), turned);
    if (turned)
        image.setDevicePixelRatio(1);
    return image;
}
} // namespace

QImage PXMapView::clipImageToFitSize()
{
    return exportCrop(*this, false);
}

QImage PXMapView::clipPrintImageToFitSize()
{
    return printCrop(*this, false);
}

QImage PXMapView::getLayerShotIsPrint(bool isPrint)
{
    setSelectedNodes({});
    if (!node())
        return QImage();
    const QImage crop = isPrint ? printCrop(*this, true) : exportCrop(*this, true);
    if (crop.isNull())
        showImageFailureAlert();
    return crop;
}

namespace {

// A quarter or half turn moves pixels without resampling: each lands exactly
// where the turn puts it, in tiles that stay in the cache. `turns` counts
// clockwise quarter turns (1, 2 or 3). The result has the general turn's
// format and device pixel ratio (1).
QImage quarterTurns(const QImage &source, int turns)
{
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width();
    const int h = src.height();
    QImage out(turns == 2 ? w : h, turns == 2 ? h : w, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    constexpr int kTile = 64;
    const qsizetype srcStride = src.bytesPerLine() / 4;
    const qsizetype outStride = out.bytesPerLine() / 4;
    const auto *in = reinterpret_cast<const quint32 *>(src.constBits());
    auto *to = reinterpret_cast<quint32 *>(out.bits());
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = std::min(w, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                const quint32 *row = in + y * srcStride;
                for (int x = tx; x < xEnd; ++x) {
                    // Clockwise: (x, y) goes to (h - 1 - y, x); a half
                    // turn to (w - 1 - x, h - 1 - y); three quarters to (y, w - 1 - x).
                    if (turns == 1)
                        to[x * outStride + (h - 1 - y)] = row[x];
                    else if (turns == 2)
                        to[(h - 1 - y) * outStride + (w - 1 - x)] = row[x];
                    else
                        to[(w - 1 - x) * outStride + y] = row[x];
                }
            }
        }
    }
    return out;
}

} // namespace

QImage PXMapView::roateSourceImage(const QImage &image, double degrees)
{
    // Counter-clockwise degrees: -90 is one clockwise quarter turn.
    const double a = std::fmod(degrees, 360.0);
    if (!image.isNull() && a != 0 && std::fmod(a, 90.0) == 0) {
        const int clockwise = ((int(-a) / 90) % 4 + 4) % 4;
        return quarterTurns(image, clockwise);
    }
    return ImageUtil::imageRotated(image, float(degrees));
}

QImage PXMapView::addPageMarkToImage(const QImage &image, const QImage &mark)
{
    return stampPageMark(QImage(image), mark);
}

QImage stampPageMark(QImage &&image, const QImage &mark)
{
    const double s = PXMapView::backingScale();
    const double dpr = image.isNull() ? 1 : image.devicePixelRatio();
    const double W = std::trunc(double(image.width()) / dpr * s);
    const double H = std::trunc(double(image.height()) / dpr * s);
    if (W <= 0 || H <= 0)
        return QImage();
    QImage page;
    if (s == 1 && dpr == 1 && image.format() == QImage::Format_ARGB32_Premultiplied) {
        // The page is the image pixel for pixel: drawn over a clear bitmap
        // it would come out the same, so the mark goes onto the image itself
        // (onto a copy when someone else still holds it).
        page = std::move(image);
    } else {
        page = PXMapView::contextBitmapImageRep(QStringLiteral("addPageMarkToImage"), QSizeF(W, H));
        if (page.isNull())
            return page;
        QPainter draw(&page);
        draw.setRenderHint(QPainter::SmoothPixmapTransform);
        draw.drawImage(QRectF(0, 0, W, H), image);
    }
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The top-right corner: 68 x 30 in the units of an A4 page image.
    const double mw = 68 * H / 595;
    const double mh = 30 * W / 842;
    painter.setOpacity(0.5);
    painter.drawImage(QRectF(W - mw, 0, mw, mh), mark);
    painter.end();
    return page;
}

QImage PXMapView::getLayerShotAtRect(const QRectF &rect)
{
    const QRectF crop = integralImageRect(rect);
    const double w = std::trunc(crop.width());
    const double h = std::trunc(crop.height());
    if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h * 4 > kMaxBitmapBytes)
        return QImage();
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    renderCanvasRect(*this, image, crop, false, QColor());
    return image;
}

QImage PXMapView::getLayerShotWithPage(QGraphicsItem *view)
{
    if (!view)
        return QImage();
    const QRectF bounds = view->boundingRect();
    QImage image = contextBitmapImageRep(QStringLiteral("getLayerShotWithPage"), bounds.size());
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The item and its children, each at its place under the item.
    std::function<void(QGraphicsItem *, const QTransform &)> draw = [&](QGraphicsItem *item, const QTransform &at) {
        if (!item->isVisible())
            return;
        painter.save();
        painter.setTransform(at);
        QStyleOptionGraphicsItem option;
        option.rect = item->boundingRect().toRect();
        option.exposedRect = item->boundingRect();
        item->paint(&painter, &option, nullptr);
        painter.restore();
        for (QGraphicsItem *child : item->childItems())
            draw(child, child->itemTransform(item) * at);
    };
    draw(view, QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    return image;
}
