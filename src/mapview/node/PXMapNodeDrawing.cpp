// Node drawing: background, selection border, text-selection backdrop, the
// root label's glow; the picture resize helpers and the tree query.
#include "mapview/node/PXMapNodeView.h"

#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The root label's inner glow: a white shadow of the frame around the label,
// seen only inside the label.
class GlowItem : public ViewItem
{
public:
    explicit GlowItem(const QRectF &frame, QPainterPath path) : m_path(std::move(path)) { setFrame(frame); }
    const QPainterPath &path() const { return m_path; }
    bool isFlipped() const override { return true; }

    // The scene paints an item into a picture of its own (kept while a node
    // slides) with no widget.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        m_intoScenePicture = widget == nullptr;
        ViewItem::paint(painter, option, widget);
        m_intoScenePicture = false;
    }

protected:
    void drawRect(QPainter &painter) override
    {
        painter.save();
        painter.setClipRect(bounds());
        if (!PXMapNodeView::leanDrawing() || !drawKeptPicture(painter))
            drawGlow(painter);
        painter.restore();
    }

private:
    void drawGlow(QPainter &painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow (blur 3) of the even-odd frame falls inward along the edges.
        const QRectF b = bounds();
        for (int i = 0; i < 3; ++i) {
            QColor c(255, 255, 255);
            c.setAlphaF(0.7 * (1.0 - i / 3.0) / 2);
            painter.setPen(QPen(c, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(b.adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5));
        }
    }

    // The glow from a picture in device pixels, drawn once for each size
    // and place within a device pixel and kept for every glow of that kind:
    // every frame of an animation that repaints around a node would
    // otherwise stroke the three rings anew. False (nothing drawn) at any
    // zoom but 1 (a scaled clip may round its edge apart) and into a
    // picture of the scene's own (a sliding node's, kept by the scene while
    // it moves, which is drawn once).
    bool drawKeptPicture(QPainter &painter) const
    {
        if (m_intoScenePicture)
            return false;
        const QTransform device = painter.deviceTransform();
        if (device.type() > QTransform::TxTranslate)
            return false;
        const QRectF onDevice = device.mapRect(bounds());
        const QPoint origin(int(std::floor(onDevice.x())), int(std::floor(onDevice.y())));
        GlowPicture key;
        key.size = bounds().size();
        key.within = onDevice.topLeft() - QPointF(origin);
        key.scale = QPointF(device.m11(), device.m22());
        const QSize pixels(int(std::ceil(onDevice.right())) - origin.x() + 1,
                           int(std::ceil(onDevice.bottom())) - origin.y() + 1);
        if (pixels.isEmpty() || pixels.width() > 4096 || pixels.height() > 4096)
            return false;
        std::vector<GlowPicture> &kept = keptPictures();
        auto found = std::find_if(kept.begin(), kept.end(), [&](const GlowPicture &p) { return p.sameKind(key); });
        if (found == kept.end()) {
            key.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            key.image.fill(Qt::transparent);
            QPainter into(&key.image);
            into.setTransform(QTransform(key.scale.x(), 0, 0, key.scale.y(),
                                         key.within.x() - key.scale.x() * bounds().x(),
                                         key.within.y() - key.scale.y() * bounds().y()));
            into.setClipRect(bounds());
            drawGlow(into);
            into.end();
            constexpr size_t kinds = 16;
            if (kept.size() >= kinds)
                kept.pop_back();
            kept.insert(kept.begin(), std::move(key));
            found = kept.begin();
        } else if (found != kept.begin()) {
            std::rotate(kept.begin(), found, found + 1);
            found = kept.begin();
        }
        // Device pixels from here: the world transform undoes the rest of
        // the device transform.
        painter.setWorldTransform(device.inverted() * painter.worldTransform());
        painter.drawImage(origin, found->image);
        return true;
    }

    struct GlowPicture
    {
        QSizeF size;
        QPointF within;
        QPointF scale;
        QImage image;
        bool sameKind(const GlowPicture &o) const { return size == o.size && within == o.within && scale == o.scale; }
    };
    // The latest kinds drawn first.
    static std::vector<GlowPicture> &keptPictures()
    {
        static std::vector<GlowPicture> kept;
        return kept;
    }

    QPainterPath m_path;
    bool m_intoScenePicture = false;
};

// An arc of radius r around (cx, cy) from one angle to another, in degrees
// counted counter-clockwise in y-up coordinates.
void arcAround(QPainterPath &path, double cx, double cy, double r, double from, double to)
{
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), -from, -(to - from));
}

} // namespace

QPainterPath PXMapNodeView::borderFillPath(const QRectF &rect, float radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, double(radius), double(radius));
    return path;
}

QPainterPath PXMapNodeView::borderOutlinePath(const QRectF &r)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath path;
    path.moveTo(x + 1, y - 2);
    path.lineTo(x + w - 1, y - 2);
    arcAround(path, x + w - 1, y + 1, 3, -90, 0);
    path.lineTo(x + w + 2, y + h - 1);
    arcAround(path, x + w - 1, y + h - 1, 3, 0, 90);
    path.lineTo(x + 1, y + h + 2);
    arcAround(path, x + 1, y + h - 1, 3, 90, 180);
    path.lineTo(x - 2, y + 1);
    arcAround(path, x + 1, y + 1, 3, 180, 270);
    path.closeSubpath();
    return path;
}

QList<QRectF> PXMapNodeView::backdropRects(const QList<QRectF> &rects, const QPointF &labelOrigin)
{
    QList<QRectF> out;
    double m = 0;
    for (QRectF r : rects) {
        if (m != 0 && r.y() + r.height() > m)
            r.setHeight(m - r.y());
        m = r.y();
        out.append(QRectF(r.x() + labelOrigin.x(), r.y() + labelOrigin.y() - 0.5, r.width(), r.height() + 1.5));
    }
    return out;
}

void PXMapNodeView::drawBorderInLayer(QPainter &painter, const QColor &color, const QRectF &rect) const
{
    const float radius = m_functionLabel ? float(m_functionLabel->cornerRadius()) : 4.0f;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_contentColor)
        painter.fillPath(borderFillPath(rect, radius), m_contentColor->toQColor());
    painter.restore();
    // A border of no colour leaves every pixel as it is.
    if (color.alpha() == 0 && leanDrawing())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::transparent);
    painter.drawPath(borderOutlinePath(rect));
    painter.restore();
}

void PXMapNodeView::drawRect(QPainter &painter)
{
    const QColor border = m_isShowBorder ? QColor(100, 130, 240, 128) : QColor(0, 0, 0, 0);
    drawBorderInLayer(painter, border, m_contentView.frame());
    if (selectRects.isEmpty() || !m_functionLabel)
        return;
    const QRectF label = m_functionLabel->frame();
    for (const QRectF &r : backdropRects(selectRects, label.topLeft()))
        painter.fillRect(r, selectColor().toQColor());
}

QPainterPath PXMapNodeView::CGPathFromPath(const QPainterPath &source)
{
    QPainterPath out;
    for (int i = 0; i < source.elementCount(); ++i) {
        const QPainterPath::Element e = source.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            out.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = source.elementAt(i + 1);
            const QPainterPath::Element end = source.elementAt(i + 2);
            out.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    return out;
}

void PXMapNodeView::shaperLayer()
{
    if (!m_functionLabel) {
        delete m_shadowLayer;
        m_shadowLayer = nullptr;
        return;
    }
    const QRectF b = m_functionLabel->bounds();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(b.adjusted(-42, -42, 42, 42));
    QPainterPath inner;
    inner.addRoundedRect(b, 0, 0);
    path.addPath(CGPathFromPath(inner));
    path.closeSubpath();
    // The lean drawing keeps a glow that would be made again as it is, on
    // top of the label's parts (a root moved by a layout pass): made again,
    // it would be painted once more.
    if (leanDrawing())
        if (auto *glow = dynamic_cast<GlowItem *>(m_shadowLayer);
            glow && glow->superview() == m_functionLabel && glow->frame() == b && glow->path() == path) {
            const QList<ViewItem *> parts = m_functionLabel->subviews();
            if (!parts.isEmpty() && parts.last() == glow)
                return;
        }
    delete m_shadowLayer;
    m_shadowLayer = nullptr;
    auto *glow = new GlowItem(b, path);
    m_functionLabel->addSubview(glow);
    m_shadowLayer = glow;
}

QPainterPath PXMapNodeView::shadowPath() const
{
    auto *glow = dynamic_cast<GlowItem *>(m_shadowLayer);
    return glow ? glow->path() : QPainterPath();
}

void PXMapNodeView::findNode(const PXNodeModelPtr &target, QList<PXMapNode *> &listNode)
{
    if (!target)
        return;
    const QString wanted = target->identifier();
    QList<PXMapNode *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNode *node = stack.takeLast();
        if (node->nodeModel && node->nodeModel->identifier() == wanted) {
            listNode.append(node);
            continue;
        }
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            stack.append(*it);
    }
}

// ---- picture scaling -----------------------------------------------------------------

QImage PXMapNodeView::resizeImage(const QImage &image, QSizeF size)
{
    double W = size.width() > 0 ? size.width() : 50;
    double H = size.height() > 0 ? size.height() : 50;
    QImage out(int(W), int(H), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // A picture with a zero side is no picture: the result stays empty.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return out;
    const double iw = image.width();
    const double ih = image.height();
    const float rw = float(W / iw);
    const float rh = float(H / ih);
    double sw, sh;
    if (rw >= rh) {
        sw = std::floor(W / double(rh));
        sh = ih;
    } else {
        sw = iw;
        sh = std::floor(H / double(rw));
    }
    const QRectF source(std::floor((iw - sw) / 2), std::floor((ih - sh) / 2), sw, sh);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, W, H), image, source);
    return out;
}

QImage PXMapNodeView::resizeImage(const QImage &image, double withLimitWidth)
{
    if (image.isNull() || image.width() <= 0)
        return QImage();
    const int w = int(std::floor(withLimitWidth));
    const int h = int(std::floor(withLimitWidth * image.height() / image.width()));
    if (w <= 0 || h <= 0)
        return QImage();
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
