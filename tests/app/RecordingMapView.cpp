/*
 * Stands in for the map view in tests: calls that would change a map or its nodes are passed as
 * short text lines to record(), and their effect is kept in plain fields. Formats and editing
 * flags live on RecordingNode, so the query methods return what the setters stored there. Loading
 * a map and changing the selection also notify the delegate, if there is one. The only drawing is
 * a box with the map's name.
 */
#include "RecordingMapView.h"

#include "model/PXNodeSqliteModel.h"

#include <QPainter>

RecordingNode::RecordingNode(int nodeType, const QString &nodeText, QObject *parent) : PXMapNode(parent)
{
    type = nodeType;
    text = nodeText;
}

RecordingMapView::RecordingMapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapView"));
    // Qt fills the widget with the palette's Window colour before paintEvent only when this is on;
    // without it the white set below need not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void RecordingMapView::loadMapModel(const PXMapModelPtr &map, int loadSource)
{
    // A null map changes and records nothing; clearMap is the way to empty the view.
    if (!map)
        return;
    // The delegate hears of the load before m_map changes, so during this call the view still
    // holds the previous map.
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
    // Stored and recorded before the delegate is told, so a delegate that reads the selection back
    // sees the new one.
    selection = nodes;
    record(QStringLiteral("setSelectedNodes:%1").arg(nodes.size()));
    if (m_delegate)
        m_delegate->mapViewDidChangeSelectedNodes(nodes);
}

void RecordingMapView::undoGroupWithBlock(const std::function<void()> &block)
{
    // The two lines bracket whatever the block records, which lets a test check that several
    // changes fell into one group. A null block still leaves the pair.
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
    // Widget y grows downwards and canvas y upwards: in a view 300 high, local (50, 40) becomes
    // (50, 260).
    return QPointF(local.x(), height() - local.y());
}

bool RecordingMapView::containsWindowPoint(const QPointF &windowPoint) const
{
    // Tested in widget coordinates, without the flip; a hidden view contains no point.
    return isVisible() && rect().contains(mapFrom(window(), windowPoint.toPoint()));
}

bool RecordingMapView::nodeIsEditing(PXMapNode *node) const
{
    // The cast gives null for a null node or another node class, and both count as not editing.
    auto *n = qobject_cast<RecordingNode *>(node);
    return n && n->editing;
}

void RecordingMapView::becomeEditing(PXMapNode *node)
{
    // The text is read straight from the node, so it must not be null here or in endEditing.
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
    // Cleared only if it still names this node: when B began editing before A ended, ending A
    // leaves B in place.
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
    // A node that is not a RecordingNode reports a default format, even after a setter was called
    // for it.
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
    // Centred by subtracting half the box size: a 400 by 200 view puts the 180 by 48 box at (110,
    // 76).
    const QRect box(width() / 2 - 90, height() / 2 - 24, 180, 48);
    p.setPen(QColor(67, 153, 250));
    p.setBrush(QColor(232, 242, 254));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(QColor(51, 51, 51));
    p.drawText(box, Qt::AlignCenter, m_map->name());
}

namespace {
// Lets the format setters below accept a null node: nothing is stored, and the line is recorded
// with an empty name, as in "setAlignment::2".
QString nodeText(PXMapNode *node)
{
    return node ? node->text : QString();
}
} // namespace

void RecordingMapView::setNodeFont(PXMapNode *node, const FontRef &font)
{
    if (auto *n = qobject_cast<RecordingNode *>(node)) {
        n->format.fontName = font.name;
        n->format.pointSize = font.pointSize;
    }
    record(QStringLiteral("setFont:%1:%2:%3").arg(nodeText(node), font.name).arg(font.pointSize));
}

void RecordingMapView::setNodeAlignment(PXMapNode *node, int code)
{
    if (auto *n = qobject_cast<RecordingNode *>(node))
        n->format.alignment = code;
    record(QStringLiteral("setAlignment:%1:%2").arg(nodeText(node)).arg(code));
}

void RecordingMapView::setNodeTextColor(PXMapNode *node, const QColor &color)
{
    if (auto *n = qobject_cast<RecordingNode *>(node))
        n->format.textColor = color;
    // name() gives "#rrggbb" without alpha, so a half-transparent red is recorded as "#ff0000"
    // while the format keeps the full colour. The other colour setters do the same.
    record(QStringLiteral("setTextColor:%1:%2").arg(nodeText(node), color.name()));
}

void RecordingMapView::setNodeContentColor(PXMapNode *node, const QColor &color)
{
    if (auto *n = qobject_cast<RecordingNode *>(node))
        n->format.backgroundColor = color;
    record(QStringLiteral("setContentColor:%1:%2").arg(nodeText(node), color.name()));
}

void RecordingMapView::setNodeBorderColor(PXMapNode *node, const QColor &color)
{
    if (auto *n = qobject_cast<RecordingNode *>(node))
        n->format.borderColor = color;
    record(QStringLiteral("setBorderColor:%1:%2").arg(nodeText(node), color.name()));
}

void RecordingMapView::setFormatIndex(qint64 index)
{
    switch (index) {
    case 0: layout = 0; line = 0; break;
    case 1: layout = 0; line = 1; break;
    case 2: layout = 2; break;
    case 3: layout = 1; line = 2; break;
    default: break;
    }
    record(QStringLiteral("setFormatIndex:%1").arg(index));
}

void RecordingMapView::setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode)
{
    // The map stores the number converted by getOldSkinIndex, whereas the recorded line keeps the
    // list index as passed in.
    if (m_map)
        m_map->setSkinIndex(getOldSkinIndex(listIndex));
    record(QStringLiteral("setAppearanceWithSkinIndex:%1:%2").arg(listIndex).arg(alsoUpdateNode ? 1 : 0));
}

void RecordingMapView::loadMapModelSelectingNode(const PXMapModelPtr &map, int loadSource, const PXNodeModelPtr &node)
{
    if (!map)
        return;
    if (m_delegate)
        m_delegate->mapViewStartLoad(map, loadSource);
    m_map = map;
    // The node shows up only in this line, as an empty text when null; the `selection` field is
    // not touched.
    record(QStringLiteral("loadMapModelSelectingNode:%1:%2").arg(map->name(), node ? node->nodeString() : QString()));
}
