#include "mapview/layout/ShapeLayer.h"

#include <algorithm>

ShapeLayer::ShapeLayer() = default;

void ShapeLayer::setPath(const QPainterPath &path)
{
    if (m_hasPath && m_path == path)
        return;
    m_path = path;
    m_pathBounds = path.controlPointRect();
    m_hasPath = true;
    m_needsDisplay = true;
}

void ShapeLayer::setStrokeColor(const QColor &color)
{
    if (m_strokeColor == color)
        return;
    m_strokeColor = color;
    m_needsDisplay = true;
}

void ShapeLayer::setLineDashPattern(const QVector<qreal> &pattern, double phase)
{
    if (m_dashPattern == pattern && m_dashPhase == phase)
        return;
    m_dashPattern = pattern;
    m_dashPhase = phase;
    m_needsDisplay = true;
}

void ShapeLayer::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    m_needsDisplay = true;
}

void ShapeLayer::addPathAnimation(const ShapeLayerPathAnimation &animation)
{
    m_animation = animation;
    m_needsDisplay = true;
}

void ShapeLayer::finishAnimation()
{
    if (!m_animation)
        return;
    const QPainterPath end = m_animation->endValue;
    m_animation.reset();
    setPath(end);
}

ShapeLayerHost::~ShapeLayerHost()
{
    removeAllSublayers();
}

void ShapeLayerHost::insertSublayer(const std::shared_ptr<ShapeLayer> &layer)
{
    if (!layer || layer->m_superlayer == this)
        return;
    if (layer->m_superlayer)
        layer->m_superlayer->removeSublayer(layer.get());
    layer->m_superlayer = this;
    layer->m_slot = m_layers.size();
    m_layers.push_back(layer);
}

void ShapeLayerHost::removeSublayer(ShapeLayer *layer)
{
    if (!layer || layer->m_superlayer != this || layer->m_slot >= m_layers.size()
        || m_layers[layer->m_slot].get() != layer)
        return;
    layer->m_superlayer = nullptr;
    m_layers[layer->m_slot].reset();
    ++m_removed;
    // Keep removals amortised constant: compact once half the slots are empty.
    if (m_removed * 2 > qsizetype(m_layers.size())) {
        m_layers.erase(std::remove(m_layers.begin(), m_layers.end(), nullptr), m_layers.end());
        for (size_t i = 0; i < m_layers.size(); ++i)
            m_layers[i]->m_slot = i;
        m_removed = 0;
    }
}

void ShapeLayerHost::removeAllSublayers()
{
    for (auto &slot : m_layers)
        if (slot)
            slot->m_superlayer = nullptr;
    m_layers.clear();
    m_removed = 0;
}

std::vector<std::shared_ptr<ShapeLayer>> ShapeLayerHost::sublayers() const
{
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
