// The canvas: construction, the scene and its items, what the layout pass
// asks of the canvas and of the records, and the animation player.

#include "mapview/PXMapView.h"

#include "common/widgets/PartPainting.h"
#include "mapview/Logging.h"
#include "mapview/NodeViewOps.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "mapview/node/PXMapNodeView.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/AxisPoint.h"
#include "platform/CachedCast.h"
#include "platform/LocalEventMonitor.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

QPainterPath interpolatePath(const QPainterPath &from, const QPainterPath &to, double t);


namespace {

// Tiles of the view (its pixels) marked where strokes pass, made into the
// region of the marked tiles (clipped to the view); or marked from a region,
// to tell the strokes that touch it.
class StrokeTiles
{
public:
    static constexpr int side = 16;

    StrokeTiles(std::vector<quint8> &marks, const QSize &view)
        : m_marks(marks), m_view(view), m_columns((view.width() + side - 1) / side),
          m_rows((view.height() + side - 1) / side)
    {
        m_marks.assign(size_t(std::max(0, m_columns * m_rows)), 0);
    }

    void mark(const QRectF &rect)
    {
        int left, right, top, bottom;
        if (!tilesOf(rect, left, right, top, bottom))
            return;
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                m_marks[size_t(row * m_columns + column)] = 1;
        m_any = true;
    }

    bool touches(const QRectF &rect) const
    {
        int left, right, top, bottom;
        if (!tilesOf(rect, left, right, top, bottom))
            return false;
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                if (m_marks[size_t(row * m_columns + column)])
                    return true;
        return false;
    }

    // A stroke of a straight line from p to q, `margin` wide on each side:
    // the part in view, a row of tiles at a time. A pixel of row r lies
    // within the margin of a point of the line only if that point's y is
    // within the margin of the row, so its x within the margin of the
    // stretch of the line in the row widened by the margin.
    void markLine(QPointF p, QPointF q, double margin)
    {
        if (!clipToView(p, q, margin))
            return;
        const double dx = q.x() - p.x(), dy = q.y() - p.y();
        const int top = std::max(0, int(std::floor((std::min(p.y(), q.y()) - margin) / side)));
        const int bottom = std::min(m_rows - 1, int(std::floor((std::max(p.y(), q.y()) + margin) / side)));
        for (int row = top; row <= bottom; ++row) {
            double from = 0, to = 1;
            if (dy != 0) {
                from = (row * side - margin - p.y()) / dy;
                to = ((row + 1) * side + margin - p.y()) / dy;
                if (from > to)
                    std::swap(from, to);
                from = std::max(from, 0.0);
                to = std::min(to, 1.0);
                if (from > to)
                    continue;
            }
            const double a = p.x() + dx * from, b = p.x() + dx * to;
            const int left = std::max(0, int(std::floor((std::min(a, b) - margin) / side)));
            const int right = std::min(m_columns - 1, int(std::floor((std::max(a, b) + margin) / side)));
            if (left > right)
                continue;
            std::fill_n(m_marks.begin() + std::ptrdiff_t(row * m_columns + left), right - left + 1, quint8(1));
            m_any = true;
        }
    }

    // Whether such a stroke touches a marked tile.
    bool touchesLine(QPointF p, QPointF q, double margin) const
    {
        return alongLine(p, q, margin, [this](const QRectF &piece) { return touches(piece); });
    }

    bool any() const { return m_any; }

    // Bands of rows with the same runs of marked tiles, each band's runs
    // left to right: the form QRegion keeps.
    QRegion region() const
    {
        QRegion region;
        if (!m_any)
            return region;
        std::vector<QRect> rects;
        std::vector<std::pair<int, int>> runs, bandRuns;
        int bandTop = 0;
        const auto flush = [&](int bottom) {
            for (const auto &[left, right] : bandRuns)
                rects.emplace_back(QPoint(left * side, bandTop * side),
                                   QPoint(std::min(m_view.width(), right * side) - 1,
                                          std::min(m_view.height(), bottom * side) - 1));
        };
        for (int row = 0; row < m_rows; ++row) {
            runs.clear();
            const quint8 *line = m_marks.data() + size_t(row * m_columns);
            for (int column = 0; column < m_columns;) {
                if (!line[column]) {
                    ++column;
                    continue;
                }
                const int left = column;
                while (column < m_columns && line[column])
                    ++column;
                runs.emplace_back(left, column);
            }
            if (row == 0 || runs != bandRuns) {
                if (row > 0)
                    flush(row);
                bandRuns = runs;
                bandTop = row;
            }
        }
        flush(m_rows);
        region.setRects(rects.data(), int(rects.size()));
        return region;
    }

private:
    bool tilesOf(const QRectF &rect, int &left, int &right, int &top, int &bottom) const
    {
        if (m_columns <= 0 || m_rows <= 0 || rect.isNull())
            return false;
        left = std::max(0, int(std::floor(rect.left() / side)));
        right = std::min(m_columns - 1, int(std::floor(rect.right() / side)));
        top = std::max(0, int(std::floor(rect.top() / side)));
        bottom = std::min(m_rows - 1, int(std::floor(rect.bottom() / side)));
        return left <= right && top <= bottom;
    }

    // Calls `piece` with the rectangles a tile long along the part in view
    // of the stroke, until it returns true.
    template<typename Piece>
    bool alongLine(QPointF p, QPointF q, double margin, Piece &&piece) const
    {
        if (!clipToView(p, q, margin))
            return false;
        const double length = std::hypot(q.x() - p.x(), q.y() - p.y());
        const int pieces = std::max(1, int(std::ceil(length / side)));
        QPointF from = p;
        for (int i = 1; i <= pieces; ++i) {
            const QPointF to = i == pieces ? q : p + (q - p) * (double(i) / pieces);
            if (piece(QRectF(from, to).normalized().adjusted(-margin, -margin, margin, margin)))
                return true;
            from = to;
        }
        return false;
    }

    // Cuts the line to the view grown by the margin (Liang-Barsky); false
    // when none of it is there.
    bool clipToView(QPointF &p, QPointF &q, double margin) const
    {
        const double x0 = -margin, y0 = -margin;
        const double x1 = m_view.width() + margin, y1 = m_view.height() + margin;
        const double dx = q.x() - p.x(), dy = q.y() - p.y();
        double t0 = 0, t1 = 1;
        const auto edge = [&](double towards, double distance) {
            if (towards == 0)
                return distance >= 0;
            const double t = distance / towards;
            if (towards < 0) {
                if (t > t1)
                    return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0)
                    return false;
                t1 = std::min(t1, t);
            }
            return true;
        };
        if (!edge(-dx, p.x() - x0) || !edge(dx, x1 - p.x()) || !edge(-dy, p.y() - y0) || !edge(dy, y1 - p.y()))
            return false;
        const QPointF start = p;
        p = start + QPointF(dx, dy) * t0;
        q = start + QPointF(dx, dy) * t1;
        return true;
    }

    std::vector<quint8> &m_marks;
    QSize m_view;
    int m_columns;
    int m_rows;
    bool m_any = false;
};

// Canvas space (y up from the canvas's bottom edge, `height` high) to the
// connector item's (y down).
QTransform canvasToItem(double height)
{
    return QTransform(1, 0, 0, -1, 0, height);
}

// What a connector's stroke covers beyond its line, in pixels at `scale`:
// half the width and the antialiasing, and a pixel for rounding.
double strokeMargin(const ShapeLayer &layer, double scale)
{
    return (layer.lineWidth() / 2 + 2) * scale + 1;
}

// Point `element` of a path of straight lines running from `from` to `to`,
// at progress `t`, mapped by `map`.
QPointF straightPointAt(const QPainterPath &from, const QPainterPath &to, int element, double t, const QTransform &map)
{
    const QPainterPath::Element a = from.elementAt(element);
    const QPainterPath::Element b = to.elementAt(element);
    return t >= 1.0 ? map.map(QPointF(b.x, b.y)) : map.map(QPointF(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
}

// Whether every element of both paths is a move or a straight line, the
// two alike element for element (the path then moves as straight lines).
bool sameStraightLines(const QPainterPath &from, const QPainterPath &to)
{
    if (from.elementCount() != to.elementCount())
        return false;
    for (int i = 0; i < to.elementCount(); ++i) {
        const QPainterPath::ElementType type = to.elementAt(i).type;
        if (type != from.elementAt(i).type
            || (type != QPainterPath::MoveToElement && type != QPainterPath::LineToElement))
            return false;
    }
    return true;
}

} // namespace

// Draws the canvas's connector layers, beneath every node view.
class ConnectorItem : public QGraphicsItem
{
public:
    explicit ConnectorItem(PXMapView *canvas)
        : QGraphicsItem(canvas), m_canvas(canvas)
    {
        setZValue(-1);
        setAcceptedMouseButtons(Qt::NoButton);
        // The exposed rectangle lets paint skip the connectors out of view.
        setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_canvas->ViewItem::size()); }
    void sizeChanged() { prepareGeometryChange(); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        const double height = m_canvas->ViewItem::size().height();
        // The exposed part in canvas coordinates (y up).
        std::optional<QRectF> exposed;
        if (option && !option->exposedRect.isEmpty()) {
            const QRectF r = option->exposedRect;
            exposed = QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Canvas paths are y up.
        painter->setTransform(canvasToItem(height), true);
        size_t next = 0;   // the running path the next layer is likely to have
        const auto draw = [&](const std::shared_ptr<ShapeLayer> &shared, const PXMapView::RunningPath *running) {
            // A layer whose reach as drawn now (a running path's own, a still
            // one's from its bounds) misses the exposed part is read no further.
            if (exposed && !reachOf(*shared, running).intersects(*exposed))
                return;
            const ShapeLayer &layer = *shared;
            if (layer.isHidden() || !layer.hasPath())
                return;
            QPen pen(layer.strokeColor().isValid() ? layer.strokeColor() : m_canvas->lineColor());
            pen.setWidthF(layer.lineWidth());
            if (!layer.lineDashPattern().isEmpty()) {
                // Qt's dash lengths count in pen widths.
                QVector<qreal> dashes;
                for (qreal d : layer.lineDashPattern())
                    dashes.append(d / std::max(0.0001, layer.lineWidth()));
                pen.setDashPattern(dashes);
                pen.setDashOffset(layer.lineDashPhase());
            }
            painter->setPen(pen);
            painter->setBrush(layer.fillColor().alpha() ? QBrush(layer.fillColor()) : Qt::NoBrush);
            if (running)
                painter->drawPath(interpolatePath(running->from, running->to, m_canvas->m_animationProgress));
            else
                painter->drawPath(layer.path());
        };
        // The canvas's own view, while an animation plays, draws from the
        // connectors that reach into it, noted once for the view; a frame
        // that repaints parts of the view strokes only the connectors that
        // touch those parts (the rest of the stroke would be cut away).
        const PXClipView *view = m_canvas->clipView();
        const QPaintEngine *engine = painter->paintEngine();
        const QRegion parts = engine ? engine->systemClip() : QRegion();
        const QTransform toDevice = painter->deviceTransform();
        // (A line thinner than a pixel is blended otherwise under one
        // rectangle, and a fill is left as it is.)
        const double thinnest = std::min(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
        const auto oneRectangle = [thinnest](const ShapeLayer &layer) {
            return !layer.fillColor().alpha() && layer.lineWidth() * thinnest >= 1.0;
        };
        if (const auto *inView = view && widget == view->viewport() && exposed ? m_canvas->connectorsInView() : nullptr) {
            if (parts.rectCount() > 1) {
                const double scale = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
                // While the frame repaints all the parts the step asked for,
                // every running connector in view lies in them and is drawn
                // without a look at the parts' tiles; the tiles are made for
                // the first other connector.
                const bool inside = stepInside(parts, toDevice, view);
                StrokeClip clip(*painter, parts, inside);
                std::optional<StrokeTiles> tiles;
                for (const PXMapView::LayerInView &entry : *inView) {
                    if (!inside || !entry.running) {
                        if (!tiles) {
                            const QRect bounds = parts.boundingRect();
                            tiles.emplace(m_partTiles, QSize(bounds.right() + 1, bounds.bottom() + 1));
                            for (const QRect &part : parts)
                                tiles->mark(QRectF(part));
                        }
                        if (!touches(*tiles, toDevice, scale, *entry.layer, entry.running))
                            continue;
                    }
                    const bool line = oneRectangle(*entry.layer);
                    // A running line of the step's own frame is stroked
                    // under the bounds of the parts.
                    const bool widened = inside && entry.running && line;
                    clip.set(widened);
                    if (!line || widened) {
                        draw(entry.layer, entry.running);
                        continue;
                    }
                    // Under the frame's clip the engine matches each piece
                    // of the stroke against the clip's rows from the top;
                    // clipped to the connector's own reach as well, the
                    // clip holds only the rows there (and may become one
                    // rectangle, which gives a line this wide the same
                    // pixels).
                    const QRectF reach = reachOf(*entry.layer, entry.running);
                    painter->save();
                    clipToDevice(*painter, toDevice.mapRect(reach).adjusted(-1, -1, 1, 1).toAlignedRect());
                    draw(entry.layer, entry.running);
                    painter->restore();
                }
            } else {
                StrokeClip clip(*painter, parts, false);
                for (const PXMapView::LayerInView &entry : *inView) {
                    clip.set(oneRectangle(*entry.layer));
                    draw(entry.layer, entry.running);
                }
            }
        } else {
            StrokeClip clip(*painter, parts, false);
            m_canvas->m_connectors.forEachSublayer([&](const std::shared_ptr<ShapeLayer> &shared) {
                clip.set(oneRectangle(*shared));
                draw(shared, m_canvas->runningPath(shared.get(), next));
            });
        }
        painter->restore();
    }

    // What a stroke of the layer's along a path within the bounds covers:
    // half the line width, and a point of antialiasing, beyond them.
    static QRectF reachOf(const QRectF &bounds, const ShapeLayer &layer)
    {
        const double margin = layer.lineWidth() / 2 + 2;
        return bounds.adjusted(-margin, -margin, margin, margin);
    }
    // The same for the layer as drawn now: along its running path's way, or
    // along its path.
    static QRectF reachOf(const ShapeLayer &layer, const PXMapView::RunningPath *running)
    {
        return running ? running->reach : reachOf(layer.pathBounds(), layer);
    }

private:
    // The raster engine strokes a line a pixel at a time, each pixel passed
    // through the clip, unless the painter clips to one rectangle: then it
    // writes the line's pixels straight away, a few times faster, and the
    // same pixels for a line at least a pixel wide. A paint of one rectangle
    // of the device is clipped to that rectangle. A running connector of the
    // step a frame paints lies inside the parts that step asked to repaint:
    // while those are all repainted (`widen`), it is stroked under their
    // bounds, and the frame's clip is put back for the other connectors,
    // which may run out of the parts.
    class StrokeClip
    {
    public:
        StrokeClip(QPainter &painter, const QRegion &parts, bool widen)
            : m_painter(painter), m_parts(parts), m_widen(widen && parts.rectCount() > 1),
              m_allowed(m_widen || parts.rectCount() == 1)
        {
        }
        ~StrokeClip() { set(false); }
        void set(bool on)
        {
            on = on && m_allowed;
            if (on == m_on)
                return;
            m_on = on;
            const QRect bounds = m_parts.boundingRect();
            if (on) {
                if (m_widen)
                    m_painter.paintEngine()->setSystemClip(QRegion(bounds));
                m_painter.save();
                clipToDevice(m_painter, bounds);
            } else {
                m_painter.restore();
                if (m_widen)
                    m_painter.paintEngine()->setSystemClip(m_parts);
            }
        }

    private:
        QPainter &m_painter;
        QRegion m_parts;
        bool m_widen;
        bool m_allowed;
        bool m_on = false;
    };

    // Whether the frame repaints all the parts the last step asked for, at
    // the progress it asked them for.
    bool stepInside(const QRegion &parts, const QTransform &toDevice, const PXClipView *view) const
    {
        if (m_canvas->m_stepRegion.isEmpty() || m_canvas->m_stepRegionProgress != m_canvas->m_animationProgress)
            return false;
        // The view's pixels to the device's: `toDevice` maps canvas space.
        const QTransform toView =
            canvasToItem(m_canvas->ViewItem::size().height()) * deviceTransform(view->viewportTransform());
        const QPointF offset = toDevice.map(QPointF(0, 0)) - toView.map(QPointF(0, 0));
        const QPoint whole = offset.toPoint();
        if (std::abs(offset.x() - whole.x()) > 1e-6 || std::abs(offset.y() - whole.y()) > 1e-6)
            return false;
        return (m_canvas->m_stepRegion.translated(whole) - parts).isEmpty();
    }

    // Whether the layer's stroke as drawn now touches a marked tile (device
    // pixels): a straight line along itself, another path by its rectangle.
    bool touches(const StrokeTiles &tiles, const QTransform &toDevice, double scale, const ShapeLayer &layer,
                 const PXMapView::RunningPath *running) const
    {
        if (layer.isHidden() || !layer.hasPath())
            return false;
        const double margin = strokeMargin(layer, scale);
        const QPainterPath &from = running ? running->from : layer.path();
        const QPainterPath &to = running ? running->to : layer.path();
        const double t = running ? m_canvas->m_animationProgress : 1.0;
        if (layer.fillColor().alpha() || !sameStraightLines(from, to)) {
            const QPainterPath drawn = running ? interpolatePath(from, to, t) : layer.path();
            return tiles.touches(toDevice.mapRect(drawn.controlPointRect()).adjusted(-margin, -margin, margin, margin));
        }
        for (int e = 1; e < to.elementCount(); ++e)
            if (to.elementAt(e).type == QPainterPath::LineToElement
                && tiles.touchesLine(straightPointAt(from, to, e - 1, t, toDevice),
                                     straightPointAt(from, to, e, t, toDevice), margin))
                return true;
        return false;
    }

    PXMapView *m_canvas;
    std::vector<quint8> m_partTiles;   // the tiles of the parts a frame repaints
};

namespace {

bool g_animationsEnabled = true;
bool g_framesPaced = true;

// About the square root of a large map's node count: few groups to pass
// over, few members in each group in view.
constexpr int nodeViewsPerGroup = 64;

// Node views destroyed while some canvas plays an animation, in the order
// they went; each player skips those gone since it started. Emptied when no
// player runs.
std::vector<const PXMapNode *> g_goneWhilePlaying;
int g_playersRunning = 0;

void noteNodeGone(const PXMapNode *node)
{
    if (g_playersRunning > 0)
        g_goneWhilePlaying.push_back(node);
}

// The node views gone since a player started.
class GoneNodes
{
public:
    explicit GoneNodes(size_t from)
    {
        if (g_goneWhilePlaying.size() > from)
            m_gone.insert(g_goneWhilePlaying.begin() + std::ptrdiff_t(from), g_goneWhilePlaying.end());
    }
    bool contains(const PXMapNode *node) const { return !m_gone.empty() && m_gone.count(node) > 0; }

private:
    std::unordered_set<const PXMapNode *> m_gone;
};

// Posts "NSWindowDidBecomeKeyNotification" with the window whenever a window
// takes the keyboard; installed once for the process.
void installWindowKeyNotifications()
{
    static bool installed = false;
    if (installed || !qGuiApp)
        return;
    installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow *window) {
        if (window)
            NotificationCenter::defaultCenter().postNotification(QStringLiteral("NSWindowDidBecomeKeyNotification"),
                                                                 QVariant::fromValue<QObject *>(window));
    });
}

} // namespace

// Each element of the path moved part of the way to the other's; a path of
// another shape is taken as it ends.
QPainterPath interpolatePath(const QPainterPath &from, const QPainterPath &to, double t)
{
    if (from.elementCount() != to.elementCount() || t >= 1.0)
        return to;
    QPainterPath out = to;
    for (int i = 0; i < to.elementCount(); ++i) {
        const QPainterPath::Element a = from.elementAt(i);
        const QPainterPath::Element b = to.elementAt(i);
        if (a.type != b.type)
            return to;
        out.setElementPositionAt(i, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
    return out;
}

PXMapView::PXMapView(QObject *parent)
    : PXMapBaseView(parent),
      m_nodeOps(std::make_shared<NodeViewOps>())
{
    PXMapNode::setDestroyedObserver(&noteNodeGone);
    m_scene = new QGraphicsScene(this);
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->addItem(this);
    setZValue(0);
    // The canvas counts y up from its bottom edge: every view on it keeps its
    // scene place when the canvas grows only if it moves with that edge.
    // One holder there moves them all at once. The node views are held in
    // groups, so a repaint or a look for the items at a point visits only
    // the groups in reach and their members, not every node of a large map.
    holdSubviewsInGroups(nodeViewsPerGroup);
    m_connectorItem = new ConnectorItem(this);
    // A connector taken off the canvas outside a layout pass (its node
    // removed) is painted over.
    m_connectors.setShownLayerRemovedHandler([this] { updateConnectors(); });
    m_coverView = new PXCoverView(this);
    m_scene->addItem(m_coverView);
    m_coverView->setZValue(10);
    m_clipView = new PXClipView();
    m_clipView->setScene(m_scene);
    // The node being edited (or, once its edit ended, the node edited last)
    // stays where the student clicked it when the palette below the map
    // opens or closes.
    m_clipView->setResizeKeeper([this]() -> std::optional<QPointF> {
        PXMapNode *node = m_editNode ? m_editNode.data() : (m_coverView ? m_coverView->selectNode() : nullptr);
        if (!node)
            return std::nullopt;
        return flipped(YUpRect(node->frame()), ViewItem::size().height()).rect().center();
    });
    m_editStartKeys = std::make_unique<PXEditStartKeyQueue>([this]() -> QWidget * { return m_clipView; },
                                                            [this] { return mapComing(); });
    m_coverView->setLoadingHost(m_clipView);
    setFrame(QRectF(0, 0, 0, 0));

    observe();
    setZoomScale(1.0);
    UserDefaults::standard().setDouble(QStringLiteral("zoomScale"), 1.0);
    m_inGrouping = false;
    updatePasteboardChangeCount();
    preDeleteNodes.clear();
    installMonitor();
    initialMenu();
}

PXMapView::~PXMapView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_connectors.setShownLayerRemovedHandler(nullptr);
    LocalEventMonitor::removeMonitor(m_keyMonitor);
    if (m_animation)
        m_animation->stop();
    stopPlaying();
    // Node items and the overlay leave the scene before it goes; the views
    // are QObjects (of the canvas or of their parent views) and go with them.
    for (ViewItem *child : subviews())
        if (dynamic_cast<PXMapNode *>(child)) {
            child->setParentItem(nullptr);
            if (child->scene())
                child->scene()->removeItem(child);
        }
    if (m_scene) {
        m_scene->removeItem(m_coverView);
        m_scene->removeItem(this);
    }
    abandonOpen(false);
    // The view trees kept with the canvas go leaves first, so that no
    // destructor walks a deep tree.
    std::vector<QObject *> views;
    for (QObject *child : children())
        if (qobject_cast<PXMapNode *>(child))
            views.push_back(child);
    for (std::size_t i = 0; i < views.size(); ++i)
        for (QObject *child : views[i]->children())
            if (qobject_cast<PXMapNode *>(child))
                views.push_back(child);
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        delete *it;
    delete m_coverView;
    delete m_clipView;
}

QVariant PXMapView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // A node view draws its subviews within its own frame: the scene need
    // not visit them while the node itself is out of view, which keeps a
    // repaint of a large map to the nodes in view.
    if (change == ItemChildAddedChange)
        if (auto *child = value.value<QGraphicsItem *>(); child && cachedDynamicCast<PXMapNode>(child))
            child->setFlag(QGraphicsItem::ItemContainsChildrenInShape, true);
    return PXMapBaseView::itemChange(change, value);
}

// Before each repaint the scene visits every item changed since the last
// one, and a change of geometry marks the item with everything beneath it:
// a canvas that grows or shrinks marks every node view and its parts. Such a
// change repaints the whole view anyway, so the scene is told at once and
// the walk is skipped. The scene's rectangle is the canvas's: without one
// the scene works out the rectangle of all its items after each change.
void PXMapView::frameDidChange(const QRectF &oldFrame)
{
    PXMapBaseView::frameDidChange(oldFrame);
    if (!m_scene || oldFrame.size() == ViewItem::size())
        return;
    m_scene->setSceneRect(mapRectToScene(QRectF(QPointF(0, 0), ViewItem::size())));
    repaintWhole();
}

// A pass that moves many node views (a canvas grown or shrunk moves all of
// them, and a changed node all below or beside it) repaints most of the view:
// from the 64th move before the next turn of the event loop the whole view
// repaints, and the scene neither marks nor walks the rest.
void PXMapView::subviewWillMove(ViewItem *)
{
    constexpr int manyMoves = 64;
    if (m_movesBeforeFrame++ == 0)
        QMetaObject::invokeMethod(this, [this] { m_movesBeforeFrame = 0; }, Qt::QueuedConnection);
    if (m_movesBeforeFrame == manyMoves)
        repaintWhole();
}

// Groups of node views: a node view joins its parent's group while that has
// room, so a group holds a few neighbouring subtrees; other subviews of the
// canvas (the selection overlay) stay above every group.
bool PXMapView::groupsSubview(const ViewItem *view) const
{
    return cachedDynamicCast<const PXMapNode>(view) != nullptr;
}

const ViewItem *PXMapView::subviewGroupNeighbour(const ViewItem *view) const
{
    const auto *node = cachedDynamicCast<const PXMapNode>(view);
    return node ? cachedDynamicCast<const ViewItem>(node->supNode()) : nullptr;
}

// The whole view repaints: the node-view groups fit their members again on
// the way.
void PXMapView::repaintWhole()
{
    refitSubviewGroups();
    if (m_scene)
        m_scene->update();
}

void PXMapView::drawRect(QPainter &painter)
{
    if (!m_backImage.isNull())
        painter.fillRect(bounds(), QBrush(m_backImage));
}

// The node views' side of the window's delegate: each call only when the
// window implements it.
class CanvasDelegateAdapter : public NodeCanvasDelegate
{
public:
    explicit CanvasDelegateAdapter(PXMapView *canvas) : m_canvas(canvas) {}

    void didSelectedMapModel(const PXMapModelPtr &map, const PXNodeModelPtr &node) override
    {
        if (auto *d = answering(PXMapViewDelegate::DidSelectedMapModel))
            d->mapViewDidSelectedMapModel(m_canvas, map, node);
    }
    void didCreateMapModel(const PXMapModelPtr &map) override
    {
        if (auto *d = answering(PXMapViewDelegate::DidCreateMapModel))
            d->mapViewDidCreateMapModel(map);
    }
    void didAddMapModel(const PXMapModelPtr &map) override
    {
        if (auto *d = answering(PXMapViewDelegate::DidAddMapModel))
            d->mapViewDidAddMapModel(map);
    }
    void deleteMapModel(const PXMapModelPtr &map) override
    {
        if (auto *d = answering(PXMapViewDelegate::DeleteMapModel))
            d->mapViewDeleteMapModel(map);
    }
    void didChangeUndoManager() override
    {
        if (auto *d = answering(PXMapViewDelegate::DidChangeUndoManager))
            d->mapViewDidChangeUndoManager();
    }
    void didFinishAreaShot(PXMapNode *node, const QImage &image) override
    {
        if (auto *d = answering(PXMapViewDelegate::DidFinishAreaShot))
            d->mapViewDidFinishAreaShotForNode(m_canvas, node, image);
    }
    void changeRightMenuState() override { m_canvas->changeRightMenuState(); }
    void didChangeName(const QString &name) override
    {
        if (auto *d = answering(PXMapViewDelegate::DidChangeName))
            d->mapViewDidChangeName(m_canvas, name);
    }

private:
    PXMapViewDelegate *answering(PXMapViewDelegate::Operation operation) const
    {
        PXMapViewDelegate *d = m_canvas->delegate();
        return d && d->respondsTo(operation) ? d : nullptr;
    }
    PXMapView *m_canvas;
};

NodeCanvasDelegate *PXMapView::canvasDelegate() const
{
    if (!m_delegate)
        return nullptr;
    if (!m_canvasDelegate)
        const_cast<PXMapView *>(this)->m_canvasDelegate = std::make_unique<CanvasDelegateAdapter>(const_cast<PXMapView *>(this));
    return m_canvasDelegate.get();
}

void PXMapView::setNodeOps(std::shared_ptr<CanvasNodeOps> ops)
{
    m_nodeOps = ops ? std::move(ops) : std::make_shared<NodeViewOps>();
}

PXMapHistoryAccess &PXMapView::historyAccess()
{
    static PXMapHistoryAccess access;
    return access;
}

void PXMapView::setMapHistoryAccess(PXMapHistoryAccess access)
{
    historyAccess() = std::move(access);
}

void PXMapView::observe()
{
    installWindowKeyNotifications();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto on = [&](const char *name, std::function<void()> handler) {
        center.addObserver(QString::fromLatin1(name), QVariant(), this,
                           [handler = std::move(handler)](const Notification &) { handler(); });
    };
    on("PXZoomInNotification", [this] { zoomIn(); });
    on("PXZoomOutNotification", [this] { zoomOut(); });
    on("PXDeleteNodeNotification", [this] { deleteNodes(); });
    on("PXCopyNodeNotification", [this] { copyNodes(); });
    on("PXCutNodeNotification", [this] { cut(); });
    on("PXPasteNodeNotification", [this] { paste(); });
    on("NSWindowDidBecomeKeyNotification", [this] { windowDidBecomeKey(); });
    on("ClipboardTextChangeNotification", [this] { updatePasteboardChangeCount(); });
    center.addObserver(QStringLiteral("latexViewFormula"), QVariant(), this,
                       [this](const Notification &n) { getLatexViewFormula(n.object.toString()); });
    connect(m_clipView, &PXClipView::boundsDidChange, this, &PXMapView::contentBoundsDidChange);
    // A scroll during an animation plays the landed slides it comes over
    // before the view paints there.
    connect(m_clipView, &PXClipView::boundsDidChange, this, [this] { playLandedSlidesInView(); });
    connect(m_clipView, &PXClipView::movedToWindow, this, &PXMapView::viewDidMoveToWindow);
}

QWidget *PXMapView::hostWidget() const
{
    return m_clipView;
}

// ---- what the layout pass asks ------------------------------------------------

QSizeF PXMapView::getContentSize() const
{
    return QSizeF(m_clipView->viewport()->size());
}

QObject *PXMapView::scrollView() const
{
    return m_clipView;
}

bool PXMapView::shareAddBtnVisible() const
{
    return !m_coverView->shareBtnHidden();
}

bool PXMapView::hasParentModel(const PXMapNode &node) const
{
    return node.nodeModel && node.nodeModel->parentNodeModel() != nullptr;
}

bool PXMapView::hideSubNode(const PXMapNode &node) const
{
    return node.nodeModel && node.nodeModel->hideSubNode();
}

void PXMapView::setHideSubNode(PXMapNode &node, bool hide)
{
    if (node.nodeModel)
        node.nodeModel->setHideSubNode(hide);
}

int PXMapView::lineType(const PXMapNode &node) const
{
    if (node.nodeModel)
        if (const PXMapModelPtr map = node.nodeModel->mapModel())
            return int(map->lineType());
    return int(m_lineType);
}

void PXMapView::addRightSubNodeModel(PXMapNode &parent, PXMapNode &child)
{
    if (parent.nodeModel && child.nodeModel)
        parent.nodeModel->addRightSubNodeModel(child.nodeModel);
}

void PXMapView::addLeftSubNodeModel(PXMapNode &parent, PXMapNode &child)
{
    if (parent.nodeModel && child.nodeModel)
        parent.nodeModel->addLeftSubNodeModel(child.nodeModel);
}

void PXMapView::setNewSize(const QSizeF &size)
{
    if (m_zoomScale < 1.0)
        resetZoom();
    const double oldHeight = ViewItem::size().height();
    const int oldValue = m_clipView->verticalScrollBar()->value();
    m_connectorItem->sizeChanged();
    setFrame(QRectF(frame().topLeft(), size));
    m_coverView->setFrame(QRectF(m_coverView->frame().topLeft(), size));
    m_clipView->setDocumentSize(size);
    m_slidesSeenInKnown = false;
    // A y-up document keeps the region in view when it grows at the top.
    if (oldHeight > 0 && size.height() != oldHeight)
        m_clipView->verticalScrollBar()->setValue(
            oldValue + int(std::lround((size.height() - oldHeight) * m_clipView->scale())));
    if (m_zoomScale < 1.0)
        setZoom(m_zoomScale);
}

void PXMapView::updateConnectors()
{
    m_connectorItem->update();
}

void PXMapView::layoutFromRoot(bool animate)
{
    if (PXMapNode *root = node())
        updateLayoutWithOrigin(*root, QPointF(0, 0), animate);
}

// ---- animation player -----------------------------------------------------------

void PXMapView::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool PXMapView::animationsEnabled()
{
    return g_animationsEnabled;
}

void PXMapView::setFramesPacedToScreen(bool paced)
{
    g_framesPaced = paced;
    PXMapNodeView::setLeanDrawing(paced);
}

bool PXMapView::framesPacedToScreen()
{
    return g_framesPaced;
}

bool PXMapView::animationRunning() const
{
    // Paced, the player stands paused between its frames.
    return m_animation && m_animation->state() != QAbstractAnimation::Stopped;
}

void PXMapView::holdPacedPlayerForTesting(bool held)
{
    m_pacedPlayerHeld = held;
    if (!held && animationRunning() && m_frameSpacing > 0) {
        m_frameClock.start();
        scheduleNextFrame();
    }
}

bool PXMapView::landsNodeSlide(PXMapNode *node, const QRectF &from, const QRectF &to)
{
    if (m_animationDepth == 0)
        return false;
    const QPointF translation = to.topLeft() - from.topLeft();
    const QRectF sweep = RunningMove::sweepOf(from, translation);
    if (seesSlideOver(sweep))
        return false;
    m_landingMoves.push_back({node, translation, sweep});
    return true;
}

bool PXMapView::landsConnectorSlide(PXMapNode *node, const QPainterPath &path)
{
    ShapeLayer *layer = node->lineLayer.get();
    if (m_animationDepth == 0 || !layer || layer->pathAnimation() || !layer->hasPath())
        return false;
    const QRectF reach = ConnectorItem::reachOf(layer->pathBounds().united(path.controlPointRect()), *layer);
    if (seesSlideOver(reach))
        return false;
    m_landingPaths.push_back({node, layer, reach});
    layer->takePathKeepingPrevious(path);
    return true;
}

// The landed slides whose way the view now crosses play on from the
// animation's progress, the node views moved back by the part still to go.
void PXMapView::playLandedSlidesInView()
{
    // (Within a layout pass the connectors' previous paths may be in use.)
    if ((m_landedMoves.empty() && m_landedPaths.empty()) || !animationRunning() || m_animationDepth > 0)
        return;
    const QRectF inView = visibleRect();
    if (inView == m_landedView)
        return;
    m_landedView = inView;
    const GoneNodes gone(m_goneFrom);
    bool played = false;
    size_t kept = 0;
    for (LandedMove &landed : m_landedMoves) {
        if (gone.contains(landed.node))
            continue;
        if (!landed.sweep.intersects(inView)) {
            m_landedMoves[kept++] = landed;
            continue;
        }
        RunningMove move(landed.node, landed.translation, landed.sweep);
        if (ViewItem *item = move.item()) {
            keepPictureWhileMoving(item, true);
            item->setTransform(move.transformAt(m_animationProgress));
            subviewTransformChanged(item);
            move.stepped = true;
        }
        m_moves.push_back(move);
        played = true;
    }
    m_landedMoves.resize(kept);
    kept = 0;
    for (const LandedPath &landed : m_landedPaths) {
        // A connector gone or made anew since is left out.
        if (gone.contains(landed.node) || landed.node->lineLayer.get() != landed.key)
            continue;
        if (!landed.reach.intersects(inView)) {
            m_landedPaths[kept++] = landed;
            continue;
        }
        const std::shared_ptr<ShapeLayer> &layer = landed.node->lineLayer;
        m_paths.push_back({layer, landed.key, layer->previousPath(), layer->path(), landed.reach});
        played = true;
    }
    m_landedPaths.resize(kept);
    if (!played)
        return;
    // The lists looked up in the steps and paints are found again.
    m_inViewKnown = false;
    m_pathsKnown = false;
    m_layersInViewKnown = false;
    m_pathIndex.clear();
    m_animationStepped = true;
    repaintWhole();
}

void PXMapView::beginAnimationGroup()
{
    if (m_animationDepth == 0)
        m_slidesSeenInKnown = false;
    ++m_animationDepth;
}

void PXMapView::commitAnimationGroup()
{
    if (m_animationDepth > 0)
        --m_animationDepth;
    if (m_animationDepth == 0)
        startAnimation();
}

void PXMapView::startAnimation()
{
    // A running animation ends where it was going before the next starts.
    if (animationRunning())
        finishAnimation();
    // What this pass landed is kept while its animation plays.
    m_landedMoves.swap(m_landingMoves);
    m_landedPaths.swap(m_landingPaths);
    m_landingMoves.clear();
    m_landingPaths.clear();
    m_landedView = QRectF();
    m_moves.clear();
    m_paths.clear();
    m_inViewKnown = false;
    m_pathsKnown = false;
    m_layersInViewKnown = false;
    m_layersInView.clear();
    m_animationStepped = false;
    m_stepRegion = QRegion();
    m_stepRegionProgress = -1;
    // The moves hold plain pointers: from here on the player hears of every
    // node view destroyed.
    startPlaying();
    if (PXMapNode *root = node()) {
        std::vector<PXMapNode *> stack{root};
        while (!stack.empty()) {
            PXMapNode *n = stack.back();
            stack.pop_back();
            if (n->moveAnimation)
                m_moves.push_back({n, n->moveAnimation->translation});
            for (PXMapNode *child : std::as_const(n->subNodes)) {
                // Its pending move and children are read in turn.
                __builtin_prefetch(&child->moveAnimation);
                __builtin_prefetch(&child->subNodes);
                stack.push_back(child);
            }
        }
    }
    m_pathIndex.clear();
    // In the order the connectors are drawn in.
    m_connectors.forEachAnimatingSublayer([this](const std::shared_ptr<ShapeLayer> &shared) {
        const ShapeLayer &layer = *shared;
        if (!layer.pathAnimation())
            return;
        const QPainterPath &to = layer.pathAnimation()->endValue;
        // Every step's control points lie between the two paths' own.
        const QRectF bounds = layer.pathBounds().united(to.controlPointRect());
        m_paths.push_back({shared, &layer, layer.path(), to, ConnectorItem::reachOf(bounds, layer)});
    });
    // Slides all landed play on unseen, for a view that comes over them.
    if (m_moves.empty() && m_paths.empty() && m_landedMoves.empty() && m_landedPaths.empty()) {
        stopPlaying();
        m_connectorItem->update();
        return;
    }
    if (!g_animationsEnabled || PXMapNodeView::animationsDisabled()) {
        endAnimation();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(300);
        m_animation->setEasingCurve(pxEaseOutCurve());
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { stepAnimation(value.toDouble()); });
        connect(m_animation, &QVariantAnimation::finished, this, [this] { endAnimation(); });
    }
    // Until the first step the connectors show where they start, as the
    // nodes do; they cover the canvas, so the whole view repaints.
    m_animationProgress = 0.0;
    repaintWhole();
    m_stepView = visibleRect();
    m_lastFrameTime = 0;
    m_refreshSpacing = g_framesPaced ? screenRefreshSpacing() : 0.0;
    m_frameSpacing = g_framesPaced ? pacedFrameSpacing() : 0.0;
    m_animation->start();
    if (m_frameSpacing > 0) {
        // The player's own timer would wake the event loop at each tick, half
        // of which the paced frames leave out: it stands paused, and moves on
        // at the frames only.
        m_animation->pause();
        if (!m_frameTimer) {
            m_frameTimer = new QTimer(this);
            m_frameTimer->setSingleShot(true);
            m_frameTimer->setTimerType(Qt::PreciseTimer);
            connect(m_frameTimer, &QTimer::timeout, this, [this] { advancePacedPlayer(); });
        }
        m_frameClock.start();
        scheduleNextFrame();
    }
    // The view may have moved since the pass landed them (a scroll to a new
    // node within the same undo group).
    playLandedSlidesInView();
}

// The next painted frame two screen refreshes on, or the end when it comes
// sooner than a refresh after that frame (the end is always painted, and a
// frame just before it could not be seen).
void PXMapView::scheduleNextFrame()
{
    if (m_pacedPlayerHeld || !m_animation || m_animation->state() != QAbstractAnimation::Paused)
        return;
    const double left = double(m_animation->duration() - m_animation->currentTime());
    const double frame = 2 * m_refreshSpacing;
    const double wait = left - frame < m_refreshSpacing ? left : frame;
    m_frameTimer->start(std::max(0, int(std::lround(wait))));
}

// The paced player moves on by the time passed since its last frame, as the
// animation timer would have moved it; at its end it stops and the
// animation ends.
void PXMapView::advancePacedPlayer()
{
    if (m_pacedPlayerHeld || !m_animation || m_animation->state() != QAbstractAnimation::Paused)
        return;
    const int passed = int(m_frameClock.restart());
    m_animation->setCurrentTime(std::min(m_animation->duration(), m_animation->currentTime() + passed));
    scheduleNextFrame();
}

double PXMapView::screenRefreshSpacing() const
{
    const QScreen *screen = m_clipView ? m_clipView->viewport()->screen() : nullptr;
    double hertz = screen ? screen->refreshRate() : 0.0;
    if (!(hertz >= 20.0 && hertz <= 500.0))
        hertz = 60.0;
    return 1000.0 / hertz;
}

double PXMapView::pacedFrameSpacing() const
{
    // Every other refresh; a step up to half a refresh early still paints,
    // since the player's timer does not tick in step with the screen.
    const double refresh = screenRefreshSpacing();
    return 2 * refresh - refresh / 2;
}

void PXMapView::startPlaying()
{
    if (!m_playing) {
        m_playing = true;
        ++g_playersRunning;
    }
    m_goneFrom = g_goneWhilePlaying.size();
}

void PXMapView::stopPlaying()
{
    if (!m_playing)
        return;
    m_playing = false;
    if (--g_playersRunning == 0)
        g_goneWhilePlaying.clear();
}

const PXMapView::RunningPath *PXMapView::runningPath(const ShapeLayer *layer) const
{
    if (m_paths.empty())
        return nullptr;
    if (m_pathIndex.isEmpty()) {
        m_pathIndex.reserve(qsizetype(m_paths.size()));
        for (size_t i = 0; i < m_paths.size(); ++i)
            m_pathIndex.insert(m_paths[i].key, i);
    }
    const auto it = m_pathIndex.constFind(layer);
    return it == m_pathIndex.constEnd() ? nullptr : &m_paths[*it];
}

const PXMapView::RunningPath *PXMapView::runningPath(const ShapeLayer *layer, size_t &next) const
{
    // Drawn in the order they were listed in, the layers meet their running
    // paths one after the other; a layer out of that order is looked up.
    if (next < m_paths.size() && m_paths[next].key == layer)
        return &m_paths[next++];
    return runningPath(layer);
}

QPainterPath PXMapView::drawnPath(const ShapeLayer *layer) const
{
    if (const RunningPath *running = runningPath(layer))
        return interpolatePath(running->from, running->to, m_animationProgress);
    return layer->path();
}

const std::vector<PXMapView::LayerInView> *PXMapView::connectorsInView() const
{
    if (m_paths.empty() || !animationRunning())
        return nullptr;
    // The view in canvas space (y up from the canvas's bottom edge).
    const QRectF r = m_connectorItem->mapRectFromScene(
        m_clipView->mapToScene(m_clipView->viewport()->rect()).boundingRect());
    const QRectF inView = flipped(YDownRect(r), ViewItem::size().height()).rect();
    if (!m_layersInViewKnown || inView != m_layersView || m_connectors.changes() != m_layersChanges) {
        m_layersInView.clear();
        size_t next = 0;
        m_connectors.forEachSublayer([&](const std::shared_ptr<ShapeLayer> &shared) {
            const RunningPath *running = runningPath(shared.get(), next);
            if (ConnectorItem::reachOf(*shared, running).intersects(inView))
                m_layersInView.push_back({shared, running});
        });
        m_layersView = inView;
        m_layersChanges = m_connectors.changes();
        m_layersInViewKnown = true;
    }
    return &m_layersInView;
}

void PXMapView::stepAnimation(double progress)
{
    // The player's start reports progress 0: every moved node is still
    // where it was, with no translation to set.
    if (progress == 0 && !m_animationStepped) {
        m_animationProgress = 0;
        return;
    }
    // Paced frames: a step sooner after the last painted one than the screen
    // shows a new frame changes nothing (the next step paints the animation
    // as it stands then, and the end is painted by endAnimation).
    // Nor does a step closer to the end than a refresh of the screen: the
    // screen could not show both it and the end, which is always painted.
    if (m_frameSpacing > 0 && progress < 1.0 && m_animation) {
        const int now = m_animation->currentTime();
        if (now >= m_lastFrameTime && now - m_lastFrameTime < m_frameSpacing)
            return;
        if (m_animation->duration() - now < m_refreshSpacing)
            return;
        m_lastFrameTime = now;
    }
    playLandedSlidesInView();
    const double drawn = m_animationProgress;
    m_animationProgress = progress;
    m_animationStepped = true;
    repaintWholeAfterViewMoved();
    // Only the node views whose way crosses the view take the step: the
    // others keep their place until the end, where every moved view takes
    // its frame (a view scrolled into sight meanwhile takes its step then).
    // The ways are looked through again only when the view moved.
    const QRectF inView = visibleRect();
    if (!m_inViewKnown || inView != m_movesView) {
        m_movesInView.clear();
        for (size_t i = 0; i < m_moves.size(); ++i)
            if (m_moves[i].sweep.intersects(inView))
                m_movesInView.push_back(i);
        m_movesView = inView;
        m_inViewKnown = true;
    }
    const GoneNodes gone(m_goneFrom);
    // Each step repaints what moves, where it was drawn and where it goes:
    // the running connectors and the moved node views; what does not move
    // is left as it was painted.
    m_movedRects.clear();
    for (size_t i : m_movesInView) {
        if (gone.contains(m_moves[i].node))
            continue;
        noteMovedRects(m_moves[i], m_moves[i].stepped ? drawn : m_moves[i].base, progress);
    }
    updateMovesBetween(m_paths, m_movedRects, drawn, progress);
    for (size_t i : m_movesInView) {
        RunningMove &move = m_moves[i];
        if (gone.contains(move.node))
            continue;
        if (ViewItem *item = move.item()) {
            if (!move.stepped)
                keepPictureWhileMoving(item, true);
            item->setTransform(move.transformAt(progress));
            subviewTransformChanged(item);
            move.stepped = true;
        }
    }
}

// A node view that slides draws from a picture of itself and its parts,
// made at its first step in device pixels and moved with it; a change of
// its look (any update of the view or a part) makes the picture again. At
// the end the view draws itself once more, where it stays.
void PXMapView::keepPictureWhileMoving(QGraphicsItem *item, bool keep)
{
    std::vector<QGraphicsItem *> items{item};
    while (!items.empty()) {
        QGraphicsItem *next = items.back();
        items.pop_back();
        if (!(next->flags() & QGraphicsItem::ItemHasNoContents) && dynamic_cast<ViewItem *>(next))
            next->setCacheMode(keep ? QGraphicsItem::DeviceCoordinateCache : QGraphicsItem::NoCache);
        const QList<QGraphicsItem *> children = next->childItems();
        items.insert(items.end(), children.begin(), children.end());
    }
}

// The scene repaints an item that moves where it last painted it, in view
// coordinates noted at that paint; a scroll or zoom since then moved those
// pixels elsewhere, where a moving node view would leave part of its old
// picture. A step or the end after the view moved repaints the whole view
// instead, which paints every item in view where it is.
void PXMapView::repaintWholeAfterViewMoved()
{
    const QRectF inView = visibleRect();
    if (inView == m_stepView)
        return;
    m_stepView = inView;
    repaintWhole();
}

void PXMapView::updateMovesBetween(const std::vector<RunningPath> &paths, const std::vector<QRectF> &nodeRects,
                                   double from, double to)
{
    QWidget *viewport = m_clipView->viewport();
    const QRectF inView = m_connectorItem->mapRectFromScene(
        m_clipView->mapToScene(viewport->rect()).boundingRect());
    // Canvas space is y up from the canvas's bottom edge.
    const double height = ViewItem::size().height();
    // The steps of one animation share their paths: the ones in view are
    // found again only when the view moved.
    const bool steps = &paths == &m_paths;
    std::vector<size_t> found;
    std::vector<size_t> &inViewPaths = steps ? m_pathsInView : found;
    if (!steps || !m_pathsKnown || inView != m_pathsView) {
        inViewPaths.clear();
        for (size_t i = 0; i < paths.size(); ++i)
            if (flipped(YUpRect(paths[i].reach), height).rect().intersects(inView))
                inViewPaths.push_back(i);
        if (steps) {
            m_pathsView = inView;
            m_pathsKnown = true;
        }
    }
    // Canvas space to the view's pixels, as the connector item paints.
    const QTransform toView = canvasToItem(height) * m_connectorItem->deviceTransform(m_clipView->viewportTransform());
    const double scale = std::max(std::abs(toView.m11()), std::abs(toView.m22()));
    StrokeTiles tiles(m_tiles, viewport->size());
    for (size_t i : inViewPaths) {
        const RunningPath &running = paths[i];
        const std::shared_ptr<ShapeLayer> layer = running.layer.lock();
        if (!layer)
            continue;
        const double margin = strokeMargin(*layer, scale);
        if (!layer->fillColor().alpha() && sameStraightLines(running.from, running.to)) {
            for (int e = 1; e < running.to.elementCount(); ++e) {
                if (running.to.elementAt(e).type != QPainterPath::LineToElement)
                    continue;
                for (const double t : {from, to})
                    tiles.markLine(straightPointAt(running.from, running.to, e - 1, t, toView),
                                   straightPointAt(running.from, running.to, e, t, toView), margin);
            }
        } else {
            // Curves and fills: the rectangles of both drawn paths.
            for (const double t : {from, to})
                tiles.mark(toView.mapRect(interpolatePath(running.from, running.to, t).controlPointRect())
                               .adjusted(-margin, -margin, margin, margin));
        }
    }
    // The node views' rectangles, with a point of antialiasing around.
    const QTransform sceneToView = m_clipView->viewportTransform();
    for (const QRectF &rect : nodeRects)
        tiles.mark(sceneToView.mapRect(rect).adjusted(-2, -2, 2, 2));
    if (!tiles.any())
        return;
    const QRegion region = tiles.region();
    if (steps) {
        m_stepRegion = region;
        m_stepRegionProgress = to;
    }
    viewport->update(region);
}

void PXMapView::noteMovedRects(RunningMove &move, double drawn, double to)
{
    ViewItem *item = move.item();
    if (!item)
        return;
    // The view with its parts as the scene draws it now (its transform at
    // `drawn`), and moved on to `to`: y up on the canvas, y down in the scene.
    const QRectF now = item->mapRectToScene(item->boundingRect() | item->childrenBoundingRect());
    const QPointF by = move.translation * (to - drawn);
    m_movedRects.push_back(now);
    m_movedRects.push_back(now.translated(by.x(), -by.y()));
}

void PXMapView::finishAnimation()
{
    if (animationRunning()) {
        if (m_frameTimer)
            m_frameTimer->stop();
        m_animation->stop();
        endAnimation();
    }
}

void PXMapView::endAnimation()
{
    std::vector<RunningMove> moves;
    moves.swap(m_moves);
    std::vector<RunningPath> paths;
    paths.swap(m_paths);
    m_pathIndex.clear();
    m_landedMoves.clear();
    m_landedPaths.clear();
    m_layersInViewKnown = false;
    m_layersInView.clear();
    // The connectors show the last step's progress, or their start.
    const double drawn = m_animationStepped ? m_animationProgress : 0.0;
    m_animationProgress = 1.0;
    // Only the items of an animation that took a step have a transform to drop.
    const bool stepped = m_animationStepped;
    m_animationStepped = false;
    const GoneNodes gone(m_goneFrom);
    repaintWholeAfterViewMoved();
    // Every moved node and connector takes its place, and repaints where it
    // was drawn and where it ends.
    m_movedRects.clear();
    const QRectF inView = visibleRect();
    for (RunningMove &move : moves)
        if (!gone.contains(move.node) && move.sweep.intersects(inView))
            noteMovedRects(move, stepped && move.stepped ? drawn : move.base, 1.0);
    updateMovesBetween(paths, m_movedRects, drawn, 1.0);
    const QString nodeAnimation = QStringLiteral("nodeAnimation");
    // The moved views are far apart in memory and most are not in the
    // caches: each view's start, then its fields, then what they point at
    // are asked for some views ahead of the one that takes its frame.
    constexpr size_t kViewAhead = 24;
    constexpr size_t kFieldsAhead = 12;
    constexpr size_t kPartsAhead = 6;
    const auto ahead = [&moves, &gone](size_t i, int stage) {
        if (i >= moves.size() || gone.contains(moves[i].node))
            return;
        if (stage == 0)
            __builtin_prefetch(moves[i].node);
        else
            moves[i].node->prefetchForMove(stage == 2);
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        if (i == 0)
            for (size_t j = 0; j < kViewAhead; ++j)
                ahead(j, 0);
        ahead(i + kViewAhead, 0);
        ahead(i + kFieldsAhead, 1);
        ahead(i + kPartsAhead, 2);
        RunningMove &move = moves[i];
        if (gone.contains(move.node))
            continue;
        if (stepped && move.stepped)
            if (ViewItem *item = move.item()) {
                keepPictureWhileMoving(item, false);
                if (!item->transform().isIdentity()) {
                    item->setTransform(QTransform());
                    subviewTransformChanged(item);
                }
            }
        move.node->animationDidStop(nodeAnimation);
    }
    constexpr size_t kLayerAhead = 8;
    for (size_t i = 0; i < paths.size(); ++i) {
        // The layer is read whole (the end path, the path it replaces).
        if (i + kLayerAhead < paths.size())
            for (int line = 0; line < 4; ++line)
                __builtin_prefetch(reinterpret_cast<const char *>(paths[i + kLayerAhead].key) + 64 * line);
        if (const std::shared_ptr<ShapeLayer> layer = paths[i].layer.lock())
            layer->finishAnimation();
    }
    // The lists keep their room for the next animation unless one began
    // meanwhile (which then plays on).
    moves.clear();
    paths.clear();
    if (m_moves.empty() && m_paths.empty())
        stopPlaying();
    if (m_moves.empty())
        m_moves.swap(moves);
    if (m_paths.empty())
        m_paths.swap(paths);
}
