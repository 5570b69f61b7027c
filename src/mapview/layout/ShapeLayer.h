#pragma once

// Connector layer: one stroked path in canvas coordinates (y up), drawn
// beneath every node view. Paths, colours and visibility are plain state;
// the canvas draws attached layers and plays their pending animations.

#include <QColor>
#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QVector>

#include "mapview/nodebase/PXMapNode.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ShapeLayerHost;

// Whether two rectangles are the same numbers exactly (no fuzz): a path made
// from nearby numbers differs.
inline bool sameRectExactly(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// A recorded path animation (the canvas plays it).
struct ShapeLayerPathAnimation
{
    QString key = QStringLiteral("lineShapeLayerPath");
    QString keyPath = QStringLiteral("path");
    QString animationType = QStringLiteral("lineAnimation");
    QPainterPath endValue;
    double duration = 0.3;
    PXEaseOutTiming timing;
    bool fillForwards = true;
    bool removedOnCompletion = false;
    PXMapNode *delegate = nullptr;
};

// What a layout engine made a connector path from: the engine (and its
// kind), the two rectangles, the line style and what else of the node and
// the engine the path depends on. The engine's path is a function of these,
// so equal inputs (compared exactly) make the same path.
struct ShapeLayerPathInputs
{
    const void *engine = nullptr;
    int engineType = 0;
    int style = 0;
    int flags = 0;
    QRectF from;
    QRectF to;
    double constants[2] = {0, 0};

    friend bool operator==(const ShapeLayerPathInputs &a, const ShapeLayerPathInputs &b);
};

class ShapeLayer
{
public:
    ShapeLayer();
    // Unlinks the node view that keeps what this layer was made from.
    ~ShapeLayer();
    ShapeLayer(const ShapeLayer &) = delete;
    ShapeLayer &operator=(const ShapeLayer &) = delete;

    const QPainterPath &path() const { return m_path; }
    // Takes `path` as setPath does, and keeps the path it replaces as its
    // previous path: the spare storage of an earlier path takes the new
    // places when it has their shape, and the path replaced becomes the
    // spare.
    void takePathKeepingPrevious(const QPainterPath &path);
    // The path takePathKeepingPrevious replaced, until the spare storage
    // serves again (a path animation is added).
    const QPainterPath &previousPath() const { return m_spare; }
    bool hasPath() const { return m_hasPath; }
    // The rectangle of the path's control points (holds the whole curve).
    const QRectF &pathBounds() const { return m_pathBounds; }
    // Whether the path draws nothing (no element, or a lone move).
    bool pathIsEmpty() const { return m_pathEmpty; }
    // Sets the path; what it was made from is forgotten.
    void setPath(const QPainterPath &path);
    // Whether the path on show (none pending) is the one made from `inputs`
    // when it was last set.
    bool pathMadeFrom(const ShapeLayerPathInputs &inputs) const;
    // Records what the path on show was made from, until the path changes
    // or an animation is added (nothing while one is pending).
    void notePathMadeFrom(const ShapeLayerPathInputs &inputs);
    // What the path on show was made from (see notePathMadeFrom), if known.
    const std::optional<ShapeLayerPathInputs> &pathInputs() const { return m_inputs; }

    // The link a node view keeps a copy of this layer's state by (see
    // PXKeptConnector): every change of the layer's path, pending
    // animation, colour, dash, visibility or host drops that copy.
    PXConnectorKeeper *keeper() { return &m_keeper; }
    const PXConnectorKeeper *keeper() const { return &m_keeper; }

    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color);
    QColor fillColor() const { return m_fillColor; }
    double lineWidth() const { return m_lineWidth; }

    // Empty for a solid line; {5, 8} for a dashed one.
    const QVector<qreal> &lineDashPattern() const { return m_dashPattern; }
    double lineDashPhase() const { return m_dashPhase; }
    void setLineDashPattern(const QVector<qreal> &pattern, double phase = 0);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // The layer host this layer is drawn in, or null when detached.
    ShapeLayerHost *superlayer() const { return m_superlayer; }

    // Pending path animation; replaces any earlier one.
    const std::optional<ShapeLayerPathAnimation> &pathAnimation() const { return m_animation; }
    void addPathAnimation(ShapeLayerPathAnimation animation);
    // The same with a fresh animation to `end` for `delegate`; the end path
    // is copied into storage the layer kept from its last finished
    // animation, so the caller's path stays its own.
    void addPathAnimationTo(const QPainterPath &end, PXMapNode *delegate);
    void removeAllAnimations()
    {
        if (!m_animation)
            return;
        forgetKeeper();
        m_animation.reset();
    }
    // Ends the pending animation: the path takes its end value.
    void finishAnimation();

    // Marked whenever path, colour, dash or visibility actually change.
    bool needsDisplay() const { return m_needsDisplay; }
    void clearNeedsDisplay() { m_needsDisplay = false; }

private:
    friend class ShapeLayerHost;
    void noteChange();
    // After m_path changed: its bounds, and a change to show.
    void tookPath();
    // Drops the copy a node view keeps of this layer's state.
    void forgetKeeper()
    {
        if (m_keeper.node)
            m_keeper.node->forgetKeptConnector();
    }

    // What a layout pass reads of every connector comes first.
    ShapeLayerHost *m_superlayer = nullptr;
    size_t m_slot = 0;
    bool m_hidden = false;
    bool m_hasPath = false;
    bool m_needsDisplay = false;
    QColor m_strokeColor;
    QVector<qreal> m_dashPattern;
    double m_dashPhase = 0;
    std::optional<ShapeLayerPathInputs> m_inputs;
    std::optional<ShapeLayerPathAnimation> m_animation;
    QPainterPath m_path;
    QRectF m_pathBounds;
    bool m_pathEmpty = true;
    QColor m_fillColor = Qt::transparent;
    double m_lineWidth = 1.0;
    QPainterPath m_spare;   // the path shown before the last finished animation
    PXConnectorKeeper m_keeper;
};

// The canvas's connector layer: the connectors in the order they were added,
// all of them beneath the node views.
class ShapeLayerHost
{
public:
    ShapeLayerHost() = default;
    ~ShapeLayerHost();
    ShapeLayerHost(const ShapeLayerHost &) = delete;
    ShapeLayerHost &operator=(const ShapeLayerHost &) = delete;

    // Attaches a layer beneath the nodes; a layer already attached elsewhere
    // is moved here.
    void insertSublayer(const std::shared_ptr<ShapeLayer> &layer);
    void removeSublayer(ShapeLayer *layer);
    void removeAllSublayers();
    // Called when a layer that shows a path leaves (its drawing must go).
    void setShownLayerRemovedHandler(std::function<void()> handler) { m_shownLayerRemoved = std::move(handler); }

    // Attached layers, compacted of removed ones.
    std::vector<std::shared_ptr<ShapeLayer>> sublayers() const;
    // Calls `visit` with each attached layer (a shared pointer) in order,
    // without a copy of the list.
    template<typename Visit>
    void forEachSublayer(Visit &&visit) const
    {
        for (const auto &slot : m_layers)
            if (slot)
                visit(slot);
    }
    // Calls `visit` with each attached layer that has a pending path
    // animation (a shared pointer), in the order of forEachSublayer; the
    // host keeps note of the layers given an animation while attached, or
    // attached with one, so the others are not visited.
    template<typename Visit>
    void forEachAnimatingSublayer(Visit &&visit)
    {
        collectAnimating();
        // The layers read in turn are asked for some layers ahead.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < m_animating.size(); ++i) {
            if (i + kAhead < m_animating.size())
                for (int line = 0; line < 4; ++line)
                    __builtin_prefetch(reinterpret_cast<const char *>(m_layers[m_animating[i + kAhead]].get())
                                       + 64 * line);
            visit(m_layers[m_animating[i]]);
        }
    }
    qsizetype count() const;
    // Counts the changes of where the layers draw: a layer added or
    // removed, or a layer's path or hidden flag changed.
    quint64 changes() const { return m_changes; }

private:
    friend class ShapeLayer;
    // A layer in the slot may have a pending animation.
    void noteAnimating(size_t slot);
    // Leaves in m_animating the slots of the layers with a pending
    // animation, in order.
    void collectAnimating();
    std::vector<std::shared_ptr<ShapeLayer>> m_layers;   // null slots are removed layers
    // For each slot, whether noteAnimating noted it since it was last found
    // without an animation (the layers themselves are not read to know).
    std::vector<quint8> m_noted;
    std::vector<size_t> m_animating;   // what collectAnimating found
    quint64 m_changes = 0;
    qsizetype m_removed = 0;
    std::function<void()> m_shownLayerRemoved;
};
