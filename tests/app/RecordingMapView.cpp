#include "RecordingMapView.h"

#include <QPainter>

RecordingNode::RecordingNode(int nodeType, const QString &nodeText, QObject *parent) : PXMapNode(parent)
{
    type = nodeType;
    text = nodeText;
}

RecordingMapView::RecordingMapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void RecordingMapView::loadMapModel(const PXMapModelPtr &map, int loadSource)
{
    if (!map)
        return;
    if (m_delegate)
        m_delegate->mapViewStartLoad(map, loadSource);
    m_map = map;
    record(QStringLiteral("loadMapModel:") + map->name());
    update();
}

void RecordingMapView::clearMap()
{
    m_map.reset();
    record(QStringLiteral("clearMap"));
    update();
}

void RecordingMapView::setSelectedNodes(const QList<PXMapNode *> &nodes)
{
    selection = nodes;
    record(QStringLiteral("setSelectedNodes:%1").arg(nodes.size()));
    if (m_delegate)
        m_delegate->mapViewDidChangeSelectedNodes(nodes);
}

void RecordingMapView::undoGroupWithBlock(const std::function<void()> &block)
{
    record(QStringLiteral("beginUndoGroup"));
    if (block)
        block();
    record(QStringLiteral("endUndoGroup"));
}

QImage RecordingMapView::getLayerShotIsPrint(bool isPrint)
{
    record(QStringLiteral("getLayerShotIsPrint:%1").arg(isPrint ? 1 : 0));
    return shot;
}

QPointF RecordingMapView::canvasPointFromWindow(const QPointF &windowPoint) const
{
    const QPointF local = mapFrom(window(), windowPoint.toPoint());
    return QPointF(local.x(), height() - local.y());
}

bool RecordingMapView::containsWindowPoint(const QPointF &windowPoint) const
{
    return isVisible() && rect().contains(mapFrom(window(), windowPoint.toPoint()));
}

bool RecordingMapView::nodeIsEditing(PXMapNode *node) const
{
    auto *n = qobject_cast<RecordingNode *>(node);
    return n && n->editing;
}

void RecordingMapView::becomeEditing(PXMapNode *node)
{
    record(QStringLiteral("becomeEditing:") + node->text);
    if (auto *n = qobject_cast<RecordingNode *>(node))
        n->editing = true;
    editing = node;
}

void RecordingMapView::endEditing(PXMapNode *node)
{
    record(QStringLiteral("endEditing:") + node->text);
    if (auto *n = qobject_cast<RecordingNode *>(node))
        n->editing = false;
    if (editing == node)
        editing = nullptr;
}

bool RecordingMapView::hasShowShareBtn(PXMapNode *node) const
{
    auto *n = qobject_cast<RecordingNode *>(node);
    return n && n->showShareBtn;
}

PXNodeFormat RecordingMapView::formatOfNode(PXMapNode *node) const
{
    auto *n = qobject_cast<RecordingNode *>(node);
    return n ? n->format : PXNodeFormat();
}

void RecordingMapView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_map)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPointSize(16);
    p.setFont(f);
    const QRect box(width() / 2 - 90, height() / 2 - 24, 180, 48);
    p.setPen(QColor(67, 153, 250));
    p.setBrush(QColor(232, 242, 254));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(QColor(51, 51, 51));
    p.drawText(box, Qt::AlignCenter, m_map->name());
}
