/*
 * Holds the state of connector layers and the host that keeps them in drawing order. A layer
 * rotates three paths between its shown path, its pending animation's end value and a spare, so
 * that paths of the same shape can reuse storage. Changes to a layer first drop the copy a node
 * view keeps of it, then mark it for redrawing, and where it draws is affected the attached host's
 * change counter goes up too. The host finds a layer by its slot number, leaves null slots on
 * removal and renumbers when it compacts.
 */
#include "mapview/layout/ShapeLayer.h"

#include <algorithm>
#include <utility>

ShapeLayer::ShapeLayer() = default;

ShapeLayer::~ShapeLayer()
{
    forgetKeeper();
}

namespace {

// Whether the two paths have the same elements in the same order (their
// places aside).
bool sameShape(const QPainterPath &a, const QPainterPath &b)
{
    // The fill rule must match as well, because takePlaces moves only element positions and would
    // leave the old rule in place.
    const int count = a.elementCount();
    if (count != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < count; ++i)
        if (a.elementAt(i).type != b.elementAt(i).type)
            return false;
    return true;
}

// When `into` has the shape of `from`, gives it `from`'s places in its own
// storage and answers true; else leaves it as it is.
bool takePlaces(QPainterPath &into, const QPainterPath &from)
{
    if (!sameShape(into, from))
        return false;
    for (int i = 0; i < from.elementCount(); ++i) {
        const QPainterPath::Element e = from.elementAt(i);
        into.setElementPositionAt(i, e.x, e.y);
    }
    return true;
}

} // namespace

bool operator==(const ShapeLayerPathInputs &a, const ShapeLayerPathInputs &b)
{
    // Exact comparison means a NaN in a rectangle or constant makes inputs unequal even to
    // themselves, so pathMadeFrom then answers false.
    return a.engine == b.engine && a.engineType == b.engineType && a.style == b.style && a.flags == b.flags
        && sameRectExactly(a.from, b.from) && sameRectExactly(a.to, b.to) && a.constants[0] == b.constants[0]
        && a.constants[1] == b.constants[1];
}

bool ShapeLayer::pathMadeFrom(const ShapeLayerPathInputs &inputs) const
{
    // Inputs are kept only while no animation is pending.
    return m_hasPath && m_inputs && *m_inputs == inputs;
}

// Call this after setPath, which clears the inputs even when the new path equals the old one.
void ShapeLayer::notePathMadeFrom(const ShapeLayerPathInputs &inputs)
{
    forgetKeeper();
    if (!m_animation)
        m_inputs = inputs;
}

void ShapeLayer::setPath(const QPainterPath &path)
{
    forgetKeeper();
    m_inputs.reset();
    if (m_hasPath && m_path == path)
        return;
    // A connector keeps its shape as it moves: its own storage takes the
    // new places, and the caller's path (a pass reuses one for every
    // connector) is not shared.
    if (!m_hasPath || !takePlaces(m_path, path))
        m_path = path;
    tookPath();
}

void ShapeLayer::takePathKeepingPrevious(const QPainterPath &path)
{
    forgetKeeper();
    m_inputs.reset();
    // With A shown and S spare, taking B leaves A as the spare, while S becomes the shown path and
    // receives B's places. Swapping first keeps A from being overwritten.
    std::swap(m_path, m_spare);
    if (!takePlaces(m_path, path))
        m_path = path;
    tookPath();
}

// Bounds and emptiness are cached here, so every replacement of m_path has to end with this call
// or pathBounds() and pathIsEmpty() go stale.
void ShapeLayer::tookPath()
{
    m_pathBounds = m_path.controlPointRect();
    m_pathEmpty = m_path.isEmpty();
    m_hasPath = true;
    m_needsDisplay = true;
    noteChange();
}

void ShapeLayer::noteChange()
{
    if (m_superlayer)
        ++m_superlayer->m_changes;
}

void ShapeLayer::setStrokeColor(const QColor &color)
{
    if (m_strokeColor == color)
        return;
    forgetKeeper();
    m_strokeColor = color;
    m_needsDisplay = true;
}

void ShapeLayer::setLineDashPattern(const QVector<qreal> &pattern, double phase)
{
    if (m_dashPattern == pattern && m_dashPhase == phase)
        return;
    forgetKeeper();
    m_dashPattern = pattern;
    m_dashPhase = phase;
    m_needsDisplay = true;
}

void ShapeLayer::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    forgetKeeper();
    m_hidden = hidden;
    m_needsDisplay = true;
    noteChange();
}

// The shown path stays the start of the animation until finishAnimation. A detached layer has no
// host to note it; insertSublayer does that on attaching.
void ShapeLayer::addPathAnimation(ShapeLayerPathAnimation animation)
{
    forgetKeeper();
    m_inputs.reset();
    m_animation = std::move(animation);
    m_needsDisplay = true;
    if (m_superlayer)
        m_superlayer->noteAnimating(m_slot);
}

void ShapeLayer::addPathAnimationTo(const QPainterPath &end, PXMapNode *delegate)
{
    ShapeLayerPathAnimation animation;
    if (takePlaces(m_spare, end)) {
        animation.endValue = std::move(m_spare);
        // Leaves a definite empty path behind the move, so previousPath() no longer shows the old
        // one.
        m_spare = QPainterPath();
    } else {
        animation.endValue = end;
    }
    animation.delegate = delegate;
    addPathAnimation(std::move(animation));
}

void ShapeLayer::finishAnimation()
{
    if (!m_animation)
        return;
    forgetKeeper();
    // The end path is taken as it is: the layer's own path may still be
    // shared with the animation's start.
    QPainterPath end = std::move(m_animation->endValue);
    m_animation.reset();
    m_inputs.reset();
    // When the path already equals the end value, nothing drawn changes place, so the end only
    // becomes the spare and the host counts no change.
    if (m_hasPath && m_path == end) {
        m_spare = std::move(end);
        return;
    }
    m_spare = std::move(m_path);
    m_path = std::move(end);
    tookPath();
}

ShapeLayerHost::~ShapeLayerHost()
{
    // Layers are shared and can outlive the host, so their back pointers must be cleared.
    removeAllSublayers();
}

void ShapeLayerHost::insertSublayer(const std::shared_ptr<ShapeLayer> &layer)
{
    if (!layer || layer->m_superlayer == this)
        return;
    if (layer->m_superlayer)
        layer->m_superlayer->removeSublayer(layer.get());
    layer->forgetKeeper();
    layer->m_superlayer = this;
    // The slot is the size before the push, and noteAnimating must wait until after it, since it
    // sizes m_noted from m_layers.
    layer->m_slot = m_layers.size();
    m_layers.push_back(layer);
    ++m_changes;
    if (layer->m_animation)
        noteAnimating(layer->m_slot);
}

void ShapeLayerHost::noteAnimating(size_t slot)
{
    if (slot >= m_noted.size())
        m_noted.resize(m_layers.size(), 0);
    m_noted[slot] = 1;
}

void ShapeLayerHost::collectAnimating()
{
    // Rebuilt on each call, as compaction may have renumbered the slots. A mark is only a hint: it
    // survives removeAllAnimations and finishAnimation, and is cleared here once the layer proves
    // to have no animation.
    m_animating.clear();
    m_noted.resize(m_layers.size(), 0);
    for (size_t slot = 0; slot < m_noted.size(); ++slot) {
        if (!m_noted[slot])
            continue;
        if (m_layers[slot] && m_layers[slot]->m_animation)
            m_animating.push_back(slot);
        else
            m_noted[slot] = 0;
    }
}

void ShapeLayerHost::removeSublayer(ShapeLayer *layer)
{
    if (!layer || layer->m_superlayer != this || layer->m_slot >= m_layers.size()
        || m_layers[layer->m_slot].get() != layer)
        return;
    layer->forgetKeeper();
    layer->m_superlayer = nullptr;
    ++m_changes;
    if (m_shownLayerRemoved && !layer->isHidden() && layer->hasPath())
        m_shownLayerRemoved();
    m_layers[layer->m_slot].reset();
    if (layer->m_slot < m_noted.size())
        m_noted[layer->m_slot] = 0;
    ++m_removed;
    // Keep removals amortised constant: compact once half the slots are empty.
    if (m_removed * 2 > qsizetype(m_layers.size())) {
        // With four slots, two removals leave the list alone (4 > 4 fails) and the third compacts
        // it (6 > 4). m_noted may be shorter than m_layers, so it is padded before marks move
        // along with their layers; order is kept.
        m_noted.resize(m_layers.size(), 0);
        size_t kept = 0;
        for (size_t i = 0; i < m_layers.size(); ++i) {
            if (!m_layers[i])
                continue;
            if (kept != i) {
                m_layers[kept] = std::move(m_layers[i]);
                m_noted[kept] = m_noted[i];
            }
            m_layers[kept]->m_slot = kept;
            ++kept;
        }
        m_layers.resize(kept);
        m_noted.resize(kept);
        m_removed = 0;
    }
}

// Unlike removeSublayer, this does not call m_shownLayerRemoved, and it counts as one change
// however many layers leave.
void ShapeLayerHost::removeAllSublayers()
{
    for (auto &slot : m_layers)
        if (slot) {
            slot->forgetKeeper();
            slot->m_superlayer = nullptr;
        }
    m_layers.clear();
    m_removed = 0;
    ++m_changes;
    m_noted.clear();
    m_animating.clear();
}

std::vector<std::shared_ptr<ShapeLayer>> ShapeLayerHost::sublayers() const
{
    // The copy shares ownership, so layers may be added to or removed from the host while a caller
    // walks it.
    std::vector<std::shared_ptr<ShapeLayer>> out;
    out.reserve(m_layers.size() - size_t(m_removed));
    for (const auto &slot : m_layers)
        if (slot)
            out.push_back(slot);
    return out;
}

qsizetype ShapeLayerHost::count() const
{
    return qsizetype(m_layers.size()) - m_removed;
}
