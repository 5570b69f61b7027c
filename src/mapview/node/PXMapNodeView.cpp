// Node view structure: construction, loading from the record, the deferred
// subviews, switch and more button, frame operations, monitors and
// tracking areas.
#include "mapview/node/PXMapNodeView.h"

#include "common/widgets/PartPainting.h"
#include "common/widgets/TrackingArea.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/node/ImageDownloader.h"
#include "mapview/node/Logging.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/NodeImages.h"
#include "mapview/node/NodeMenuItems.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "mapview/node/StoreBatch.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "platform/CachedCast.h"
#include "platform/LocalEventMonitor.h"
#include "platform/UndoGroupRunner.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {
bool g_animationsDisabled = false;
bool g_leanDrawing = true;

// QRectF's own (fuzzy) equality, answered at once for the usual case of two
// rectangles of the same finite numbers.
bool sameRect(const QRectF &a, const QRectF &b)
{
    const double ax = a.x(), ay = a.y(), aw = a.width(), ah = a.height();
    if (ax == b.x() && ay == b.y() && aw == b.width() && ah == b.height() && std::isfinite(ax) && std::isfinite(ay)
        && std::isfinite(aw) && std::isfinite(ah))
        return true;
    return a == b;
}
}

// ---- NodeImageItem -------------------------------------------------------------

NodeImageItem::NodeImageItem(const QRectF &frame, QGraphicsItem *parent) : ViewItem(parent)
{
    setFrame(frame);
}

void NodeImageItem::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void NodeImageItem::setImageNamed(const QString &name)
{
    m_name = name;
    setImage(NodeImages::image(name, QSize(int(std::ceil(width())), int(std::ceil(height())))));
}

void NodeImageItem::mouseDown(const ViewEvent &)
{
    m_pressed = true;
}

void NodeImageItem::mouseUp(const ViewEvent &event)
{
    const bool pressed = m_pressed;
    m_pressed = false;
    if (pressed && m_action && bounds().contains(convertEventLocation(event)))
        m_action();
}

void NodeImageItem::drawRect(QPainter &painter)
{
    if (m_image.isNull())
        return;
    painter.save();
    painter.translate(0, height());
    painter.scale(1, -1);
    drawScaledImage(painter, QRectF(0, 0, width(), height()), m_image);
    painter.restore();
}

// ---- construction -----------------------------------------------------------------

void PXMapNodeView::setAnimationsDisabled(bool disabled)
{
    g_animationsDisabled = disabled;
}

bool PXMapNodeView::animationsDisabled()
{
    return g_animationsDisabled;
}

void PXMapNodeView::setLeanDrawing(bool lean)
{
    g_leanDrawing = lean;
}

bool PXMapNodeView::leanDrawing()
{
    return g_leanDrawing;
}

PXMapNodeView::PXMapNodeView(const QRectF &frame) : PXMapNodeView(frame, true) {}

PXMapNodeView::PXMapNodeView(const QRectF &frame, bool withPicture) : m_buildPictureView(withPicture)
{
    ViewItem::setFrame(frame);
    PXMapNode::setFrame(frame);
    initData();
    configSubviews();
    // The sign joins when the node is shown, as it does for a view whose
    // picture view goes with its type.
    m_inConstructor = true;
    addFuncationLabel();
    m_inConstructor = false;
    // The monitors take part from the next turn, once the constructor has
    // returned (the menu is built when first used).
    configMonitor();
    m_isShowBorder = false;
    // The pointer areas are made when first needed; the scene follows the
    // pointer over the node from the start.
    setAcceptHoverEvents(true);
}

PXMapNodeView::~PXMapNodeView()
{
    removeMonitors();
    if (nodeModel && nodeModel->node() == this)
        nodeModel->setNode(nullptr);
}

void PXMapNodeView::initData()
{
    m_ignoreAnimate = false;
    layoutUtil = PXLayoutUtil::sharedForType(0, nullptr);
    topGap = layoutUtil->rootLabelTopGap;
    leftGap = layoutUtil->rootLabelLeftGap;
    lastLabelWidth = 152;
    containedMap = false;
    layoutState.totalSize = QSizeF(0, 0);
    lastLabelSize = QSizeF(0, 0);
    minLabelSize = QSizeF(0, 0);
    willRemoved = false;
    isResizing = false;
}

void PXMapNodeView::configSubviews()
{
    const double ob = layoutUtil ? layoutUtil->outBorder : 0;
    const double w = width();
    const double h = height();
    layer().cornerRadius = 5;
    m_contentView.setFrame(QRectF(ob, ob, w - 2 * ob, h - 2 * ob));
    if (m_buildPictureView)
        configImgView();
    auto *label = new PXFunctionLabel(QRectF(ob, ob + 14, 152, 100000));
    label->setLineOffset(5);
    label->setYOffset(10);
    label->setXOffset(10);
    label->setDelegate(this);
    label->setAlignment(1);
    m_functionLabel = label;
    m_pendingLabel.reset(label);
    configCaretDrakColorState();
    m_signFrame = QRectF(-2, m_contentView.height() - 14, 18, 16);
}

PXMapNodeView::Interaction &PXMapNodeView::interaction()
{
    if (!m_interaction)
        m_interaction = std::make_unique<Interaction>();
    return *m_interaction;
}

NodeImageItem *PXMapNodeView::signContentMapView() const
{
    if (m_signContentMapView)
        return m_signContentMapView;
    return const_cast<PXMapNodeView *>(this)->makeSign();
}

NodeImageItem *PXMapNodeView::makeSign()
{
    if (m_signContentMapView)
        return m_signContentMapView;
    m_pendingSign = std::make_unique<NodeImageItem>(m_signFrame);
    m_pendingSign->setHidden(!containedMap);
    m_signContentMapView = m_pendingSign.get();
    if (m_signJoins && !m_contentImgView) {
        m_signContentMapView->setImageNamed(QStringLiteral("theme_link_icon"));
        addSubview(m_pendingSign.release());
    }
    return m_signContentMapView;
}

bool PXMapNodeView::onJoinedSign(QPointF point) const
{
    if (m_signContentMapView)
        return m_signContentMapView->superview() == this && m_signContentMapView->frame().contains(point);
    return m_signJoins && !m_contentImgView && m_signFrame.contains(point);
}

void PXMapNodeView::configImgView()
{
    if (m_contentImgView)
        return;
    const double ob = layoutUtil ? layoutUtil->outBorder : 0;
    const double addSize = layoutUtil ? layoutUtil->addSize : 0;
    const double w = width();
    m_pendingImgView.reset(NodePictureView::create(QRectF(leftGap + 5, topGap + 3, w - 2 * ob - 2 * leftGap,
                                                          m_contentView.height() - 2 * topGap)));
    m_contentImgView = m_pendingImgView.get();
    m_contentImgView->setMinSize(QSizeF(30 - 2 * leftGap, 35 - 2 * addSize - 2 * topGap));
    m_contentImgView->setDelegate(this);
}

void PXMapNodeView::addFuncationLabel()
{
    if (m_functionLabel && m_pendingLabel) {
        addSubview(m_pendingLabel.release());
    }
    if (m_contentImgView && m_pendingImgView) {
        m_contentImgView->setBackgroundColor(std::nullopt);
        m_contentImgView->setStayInSuperview(false);
        addSubview(m_pendingImgView.release());
    }
    // Text nodes (their picture view is gone) show the sub-map sign; picture
    // nodes never do.
    if (!m_contentImgView && !m_inConstructor)
        m_signJoins = true;
    if (m_signContentMapView && !m_contentImgView && !m_inConstructor) {
        if (m_pendingSign) {
            m_signContentMapView->setImageNamed(QStringLiteral("theme_link_icon"));
            addSubview(m_pendingSign.release());
        }
    }
}

void PXMapNodeView::showVisiableNode(bool now)
{
    if (now) {
        addFuncationLabel();
        return;
    }
    // The nodes told on one turn (every node out of view when a map opens)
    // add their subviews together on the next, in the order they were told,
    // from one timer instead of one each.
    static std::vector<QPointer<PXMapNodeView>> waiting;
    if (waiting.empty())
        QTimer::singleShot(0, [] {
            const std::vector<QPointer<PXMapNodeView>> nodes = std::move(waiting);
            waiting.clear();
            for (const QPointer<PXMapNodeView> &node : nodes)
                if (node)
                    node->addFuncationLabel();
        });
    waiting.emplace_back(this);
}

PXMapNodeView *PXMapNodeView::initWithNodeModel(const PXNodeModelPtr &model, bool, bool measuredLater)
{
    // Only a picture record keeps a picture view: the type set from the
    // record drops it for every other node.
    auto *view = new PXMapNodeView(QRectF(), !model || model->nodeType() == Picture);
    view->m_isInitModel = true;
    // The caller measures a text node with text once it is loaded: the
    // refreshes of its label before the text is in (the colours the type
    // sets) would be replaced whole by that measure.
    view->m_measureLeftToCaller = measuredLater && model && model->nodeType() != Picture
                                  && !model->nodeString().isEmpty();
    view->nodeModel = model;
    if (model) {
        view->type = int(model->nodeType());
        const PXMapModelPtr map = model->mapModel();
        view->setLayoutUtilWithLayoutType(map ? int(map->layoutType()) : 0);
        model->setShouldUpdateData(false);
    }
    view->loadFontInfo();
    view->loadColorInfo();
    view->loadImage();
    view->loadAlignmentInfo();
    view->loadTextFormulaContent();
    view->m_measureLeftToCaller = false;
    view->m_isInitModel = false;
    return view;
}

// ---- loaders -------------------------------------------------------------------

int PXMapNodeView::nodeLevelFromModel() const
{
    if (!nodeModel)
        return 0;
    const PXNodeModelPtr parent = nodeModel->parentNodeModel();
    if (!parent)
        return 0;
    return parent->parentNodeModel() ? 2 : 1;
}

int PXMapNodeView::nodeLevelFromViews() const
{
    const PXMapNode *parent = supNode();
    if (!parent)
        return 0;
    return parent->supNode() ? 2 : 1;
}

void PXMapNodeView::loadFontInfo()
{
    FontRef font;
    if (nodeModel && nodeModel->font()) {
        font = nodeModel->font()->name.isEmpty() ? FontRef::systemFont(14) : *nodeModel->font();
    } else {
        font = FontRef::systemFont(getFontSizeWithLayoutUtil(nodeLevelFromModel()));
    }
    beFont(font, false);
}

void PXMapNodeView::loadColorInfo()
{
    if (!nodeModel)
        return;
    if (nodeModel->textColor())
        beTextColor(getTextColor(nodeModel->textColor()));
    if (nodeModel->borderColor())
        beBorderColor(nodeModel->borderColor());
    if (nodeModel->contentColor())
        beContentColor(nodeModel->contentColor());
}

void PXMapNodeView::loadImage()
{
    if (nodeModel && nodeModel->nodeType() == Picture)
        initImageSize(nodeModel->imageSize());
}

void PXMapNodeView::loadAlignmentInfo()
{
    if (!nodeModel)
        return;
    quint64 code = nodeModel->alignment();
    if (code == 0) {
        code = defaultAlignmentForType(int(nodeModel->nodeType()));
        // The default is stored, this one write going through.
        nodeModel->setShouldUpdateData(true);
        nodeModel->setAlignment(code);
        nodeModel->setShouldUpdateData(false);
    }
    beAlignment(code);
}

void PXMapNodeView::loadTextFormulaContent()
{
    if (!nodeModel || nodeModel->nodeType() == Picture)
        return;
    beText(nodeModel->nodeString(), false);
    nodeModel->setShouldUpdateData(true);
    initType(int(nodeModel->nodeType()), false);
    if (!nodeModel->formulaString().isEmpty())
        m_formulaStr = nodeModel->formulaString();
    const PXMapModelPtr map = nodeModel->mapModel();
    configContentWidthWithLayoutType(map ? int(map->layoutType()) : 0);
    getAllLatexs(m_formulaStr);
}

void PXMapNodeView::loadImageURL(unsigned options)
{
    if (!nodeModel || nodeModel->nodeType() != Picture)
        return;
    const QImage stored = nodeModel->contentImage();
    if (!stored.isNull()) {
        QPointer<PXMapNodeView> self(this);
        QTimer::singleShot(0, this, [self, stored] {
            if (!self)
                return;
            self->m_contentImage = stored;
            if (self->m_contentImgView)
                self->m_contentImgView->setImage(stored);
        });
        beImagePath(nodeModel->imagePath());
        return;
    }
    const QString address = nodeModel->contentImageURL();
    if (address.isEmpty())
        return;
    QPointer<PXMapNodeView> self(this);
    const PXNodeModelPtr model = nodeModel;
    ImageDownloader::sharedDownloader()->downloadImageWithURL(
        QUrl(address), options, [self, model](const QImage &image, const QUrl &) {
            if (image.isNull())
                return;   // the placeholder stays
            if (!model->attachNSImage(image, true))
                qCWarning(lcNode) << "could not store the downloaded picture of node" << model->identifier();
            if (self)
                self->setContentImage(image);
        });
}

void PXMapNodeView::loadAllImageURL()
{
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        // Only picture nodes load one: the others skip finding whether they are in view.
        if (node->nodeModel && node->nodeModel->nodeType() == Picture)
            node->loadImageURL(node->isVisualInMapView() ? ImageDownloader::HighPriority
                                                         : ImageDownloader::LowPriority);
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            if (auto *child = cachedDynamicCast<PXMapNodeView>(*it))
                stack.append(child);
    }
}

bool PXMapNodeView::isVisualInMapView() const
{
    NodeCanvas *c = canvas();
    if (!c)
        return false;
    const QRectF visible = c->visibleRect();
    return !visible.isEmpty() && visible.intersects(frame());
}

// ---- switch, more button, engine ------------------------------------------------------

PXNodeSwitch *PXMapNodeView::nodeSwitch() const
{
    return m_nodeSwitch;
}

PXNodeSwitch *PXMapNodeView::createNodeSwitch(const QRectF &frame)
{
    if (m_nodeSwitch)
        return m_nodeSwitch;
    m_nodeSwitch = new PXNodeSwitchView(frame);
    addSubview(m_nodeSwitch);
    return m_nodeSwitch;
}

bool PXMapNodeView::isRootNode() const
{
    // A view may get its children before it is linked under its own parent
    // (the tree builder works bottom up): its record tells then.
    if (supNode())
        return false;
    return !nodeModel || nodeModel->parentIdentifier().isEmpty();
}

void PXMapNodeView::configSwitchNode()
{
    const bool root = isRootNode();
    if (!root && !subNodes.isEmpty()) {
        const double size = layoutUtil ? layoutUtil->moreSize : 15;
        createNodeSwitch(QRectF(0, 0, size, size));
    } else if (m_nodeSwitch) {
        delete m_nodeSwitch;
        m_nodeSwitch = nullptr;
    }
    if (m_nodeSwitch) {
        NodeCanvas *c = canvas();
        m_nodeSwitch->setHidden(enough() && !(c && c->node() == this));
        m_nodeSwitch->setHideSubNode(nodeModel && nodeModel->hideSubNode());
    }
}

ViewItem *PXMapNodeView::createMoreBtn()
{
    if (m_moreBtn)
        return m_moreBtn;
    m_moreBtn = new NodeImageItem(QRectF(0, 0, 15, 15));
    m_moreBtn->setImageNamed(QStringLiteral("node_link_icon"));
    m_moreBtn->setHidden(true);
    QPointer<PXMapNodeView> self(this);
    m_moreBtn->setAction([self] {
        if (self)
            self->moreBtnAction();
    });
    return m_moreBtn;
}

void PXMapNodeView::configMoreBtn()
{
    if (!supNode() && m_isContentMapNode) {
        createMoreBtn();
        if (m_moreBtn->superview() != this)
            addSubview(m_moreBtn);
        m_moreBtn->setHidden(false);
    } else if (m_moreBtn) {
        delete m_moreBtn;
        m_moreBtn = nullptr;
    }
}

void PXMapNodeView::setIsContentMapNode(bool flag)
{
    if (type != Root)
        return;
    m_isContentMapNode = flag;
    if (!m_moreBtn) {
        createMoreBtn();
        m_moreBtn->setFrame(QRectF(bounds().width() / 2 - 7.5, bounds().height() - 15, 15, 15));
        addSubview(m_moreBtn);
    }
    m_moreBtn->setHidden(!flag);
}

QRectF PXMapNodeView::moreBtnFrame() const
{
    return m_moreBtn ? m_moreBtn->frame() : QRectF();
}

void PXMapNodeView::setMoreBtnFrame(const QRectF &frame)
{
    if (m_moreBtn)
        m_moreBtn->setFrame(frame);
}

void PXMapNodeView::setLayoutUtilWithLayoutType(int layoutType)
{
    ::setLayoutUtilWithLayoutType(*this, layoutType);
}

// ---- frames ----------------------------------------------------------------------

void PXMapNodeView::setFrame(const QRectF &rect)
{
    const QRectF cut(std::trunc(rect.x()), std::trunc(rect.y()), std::trunc(rect.width()),
                     std::trunc(rect.height()));
    // ViewItem::setFrame leaves a frame equal to its own.
    if (!sameRect(cut, ViewItem::frame()))
        ViewItem::setFrame(cut);
    PXMapNode::setNewRect(cut);
    // A layout pass sets every node's frame, most of them to the same size
    // or only to a new place: the parts then already sit where beFrame would
    // put them.
    if (partsPlacedFor(cut.size()))
        return;
    beFrame(cut);
}

PXMapNodeView::PlacedParts PXMapNodeView::currentParts(const QSizeF &size) const
{
    PlacedParts p;
    p.size = size;
    p.engine = layoutUtil.get();
    p.parent = supNode();
    p.canvas = PXMapNode::superview();
    p.rightOfParent = p.parent && newRect().x() > p.parent->newRect().x();
    p.hasChildren = !subNodes.isEmpty();
    p.picture = isPicture();
    p.nodeSwitch = m_nodeSwitch;
    p.moreBtn = m_moreBtn;
    p.sign = m_signContentMapView;
    p.label = m_functionLabel;
    p.pictureView = m_contentImgView;
    p.leftGap = leftGap;
    p.topGap = topGap;
    p.contentRect = m_contentView.frame();
    if (m_functionLabel)
        p.labelFrame = m_functionLabel->frame();
    if (m_contentImgView)
        p.pictureFrame = m_contentImgView->frame();
    return p;
}

bool PXMapNodeView::partsPlacedFor(const QSizeF &size) const
{
    // The root (its glow and the rule that never shows it collapsed), print
    // cuts and collapsed nodes always place their parts: their switch and
    // records follow more than the frame.
    if (!m_placedParts || !supNode() || enough() || (nodeModel && nodeModel->hideSubNode()))
        return false;
    if (m_nodeSwitch && (m_nodeSwitch->hideSubNode() || m_nodeSwitch->isHidden()))
        return false;
    const PlacedParts &p = *m_placedParts;
    // (Whether the node opens a content map counts only at the root.)
    if (!sameRect(QRectF(QPointF(), p.size), QRectF(QPointF(), size)) || p.engine != layoutUtil.get()
        || p.parent != supNode() || p.canvas != PXMapNode::superview() || p.hasChildren == subNodes.isEmpty()
        || p.nodeSwitch != m_nodeSwitch || p.moreBtn != m_moreBtn || p.sign != m_signContentMapView
        || p.label != m_functionLabel || p.pictureView != m_contentImgView || p.leftGap != leftGap
        || p.topGap != topGap)
        return false;
    const bool bySide = !layoutUtil || layoutUtil->placesPartsBySide();
    if ((bySide && p.rightOfParent != (newRect().x() > supNode()->newRect().x()))
        || p.picture != isPicture())
        return false;
    // Nothing moved a part since.
    if (!sameRect(m_contentView.frame(), p.contentRect)
        || (m_functionLabel && !sameRect(m_functionLabel->frame(), p.labelFrame))
        || (m_contentImgView && !sameRect(m_contentImgView->frame(), p.pictureFrame)))
        return false;
    return isPicture() || lastLabelWidth >= m_contentView.width() - 2 * leftGap;
}

void PXMapNodeView::setNewRect(const QRectF &rect, bool updateUI)
{
    PXMapNode::setNewRect(rect);
    if (NodeCanvas *c = canvas()) {
        NodeOverlay *overlay = c->coverView();
        if (c->hoverNode() == this && overlay && overlay->inHover())
            configShareBtn();
    }
    if (updateUI)
        beFrame(rect);
}

void PXMapNodeView::beFrame(const QRectF &rect)
{
    ViewItem::setFrame(rect);
    configSwitchNode();
    configMoreBtn();
    if (layoutUtil)
        layoutUtil->configNodeFrameForNode(this, rect);
    if (m_functionLabel) {
        const QRectF label = m_functionLabel->frame();
        m_signFrame = QRectF(label.x() + label.width() - 11, label.height() - 11, 15, 13);
        if (m_signContentMapView)
            m_signContentMapView->setFrame(m_signFrame);
    }
    if (!isPicture())
        lastLabelWidth = std::max(lastLabelWidth, m_contentView.width() - 2 * leftGap);
    if (nodeModel && nodeModel->parentIdentifier().isEmpty() && !text.isNull() && !m_glowPending) {
        m_glowPending = true;
        QTimer::singleShot(0, this, [this] {
            m_glowPending = false;
            // A pasted node's view is framed before it joins its parent:
            // by now it may be the root no more.
            if (nodeModel && nodeModel->parentIdentifier().isEmpty())
                shaperLayer();
        });
    }
    m_placedParts = currentParts(rect.size());
}

void PXMapNodeView::frameDidChange(const QRectF &oldFrame)
{
    ViewItem::frameDidChange(oldFrame);
    // A move keeps both areas (they count in the view's own space): the
    // update leaves areas over unchanged rectangles in place.
    updateTrackingAreas();
}

QSizeF PXMapNodeView::contentViewSize() const
{
    return m_contentView.size();
}

void PXMapNodeView::layoutParts(const void *(&parts)[kLayoutParts]) const
{
    parts[0] = m_nodeSwitch;
    parts[1] = nodeModel.get();
    parts[2] = lineLayer.get();
    parts[3] = &m_contentView;
    parts[4] = m_functionLabel;
}

bool PXMapNodeView::isPicture() const
{
    return nodeModel ? nodeModel->nodeType() == Picture : type == Picture;
}

void PXMapNodeView::configContentRect(const QRectF &rect)
{
    m_contentView.setFrame(rect);
    if (isPicture()) {
        // A node that became a picture keeps no text label on show (it
        // would stay behind as an empty frame at its first size).
        if (m_functionLabel && !m_functionLabel->isHidden())
            m_functionLabel->setHidden(true);
        if (m_contentImgView) {
            m_contentImgView->setFrame(
                QRectF(rect.x() + leftGap, rect.y() + topGap, rect.width() - 2 * leftGap, rect.height() - 2 * topGap));
            m_contentImgView->updateBorder();
        }
    } else if (m_functionLabel) {
        m_functionLabel->setFrame(rect);
    }
    updateTrackingAreas();
}

void PXMapNodeView::setSuperview(QObject *view)
{
    PXMapNode::setSuperview(view);
    auto *c = cachedDynamicCast<NodeCanvas>(view);
    if (c && c->nodeContainer() && ViewItem::superview() != c->nodeContainer())
        c->nodeContainer()->addSubview(this);
    else if (!view && ViewItem::superview())
        removeFromSuperview();
}

void PXMapNodeView::setSubNodes(const QList<PXMapNode *> &nodes)
{
    PXMapNode::setSubNodes(nodes);
    configSwitchNode();
}

NodeCanvas *PXMapNodeView::canvas() const
{
    return nodeCanvasOf(this);
}

PXMapNodeView *PXMapNodeView::supNodeView() const
{
    return cachedDynamicCast<PXMapNodeView>(supNode());
}

void PXMapNodeView::prefetchForMove(bool parts) const
{
    const auto line = [](const void *address) {
        if (address)
            __builtin_prefetch(address);
    };
    if (!parts) {
        // The view's fields that taking a frame and the end of a move read.
        const auto *item = reinterpret_cast<const char *>(static_cast<const QGraphicsItem *>(this));
        line(this);
        line(reinterpret_cast<const char *>(this) + 64);
        line(&nodeModel);
        line(item);
        line(item + 64);
        line(&layoutState);
        line(&layoutState.enough);
        line(&moveAnimation);
        // The parts' record whole, its flag of presence at its end.
        for (size_t offset = 0; offset < sizeof(m_placedParts); offset += 64)
            line(reinterpret_cast<const char *>(&m_placedParts) + offset);
        line(reinterpret_cast<const char *>(&m_placedParts) + sizeof(m_placedParts) - 1);
        line(&m_contentView);
        line(&m_functionLabel);
        line(&lastLabelWidth);
        line(&topGap);
        line(&leftGap);
        line(&m_areasNeeded);
        return;
    }
    // The scene's record of the view, the label, switch and record the
    // checks of the parts read, the recorded move.
    const auto *scene = reinterpret_cast<const char *>(QGraphicsItem::d_ptr.data());
    for (int offset = 0; offset < 192; offset += 64)
        line(scene + offset);
    if (m_functionLabel) {
        const auto *label = reinterpret_cast<const char *>(static_cast<const QGraphicsItem *>(m_functionLabel));
        line(label);
        line(label + 64);
    }
    line(m_nodeSwitch);
    if (m_nodeSwitch)
        m_nodeSwitch->prefetchState();
    line(nodeModel.get());
    if (nodeModel)
        nodeModel->prefetchHideSubNode();
    if (moveAnimation)
        line(&*moveAnimation);
}

bool PXMapNodeView::landsSlide(const QRectF &from, const QRectF &to)
{
    NodeCanvas *canvas = nodeCanvasOf(this);
    return canvas && canvas->landsNodeSlide(this, from, to);
}

void PXMapNodeView::animationDidStop(const QString &animationType)
{
    if (QStringView(animationType) == u"lineAnimation") {
        if (lineLayer)
            lineLayer->finishAnimation();
        return;
    }
    PXMapNode::animationDidStop(animationType);
    if (QStringView(animationType) == u"nodeAnimation")
        update();
}

// ---- monitors and tracking areas ----------------------------------------------------

namespace {
QWindow *windowOfScene(QGraphicsScene *scene)
{
    if (!scene || scene->views().isEmpty())
        return nullptr;
    QWidget *top = scene->views().first()->window();
    return top ? top->windowHandle() : nullptr;
}
} // namespace

// The mouse-up and drag monitors of every node view: one pair of local
// event monitors for all of them instead of a pair per node, so that an
// event costs the monitor list two handlers whatever the number of nodes.
// Each event reaches the nodes of its own window in the order they were
// registered, as separate monitors would. A node takes part from the turn
// after its registration (monitors come a turn after construction) and
// stops at once when it unregisters, even during an event; the list is
// compacted only when no event is being handled.
class NodeMonitorHub
{
public:
    static NodeMonitorHub &shared()
    {
        // Never destroyed: node views may outlive static destruction.
        static auto *hub = new NodeMonitorHub;
        return *hub;
    }

    void add(PXMapNodeView *node)
    {
        node->m_monitorSlot = qsizetype(m_nodes.size());
        m_nodes.push_back(node);
        m_scenes.push_back(node->scene());
        if (!m_activationPosted) {
            m_activationPosted = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [] { shared().activate(); });
        }
    }

    void remove(PXMapNodeView *node)
    {
        const qsizetype slot = node->m_monitorSlot;
        if (slot < 0 || std::size_t(slot) >= m_nodes.size() || m_nodes[std::size_t(slot)] != node)
            return;
        m_nodes[std::size_t(slot)] = nullptr;
        m_scenes[std::size_t(slot)] = nullptr;
        node->m_monitorSlot = -1;
        ++m_removed;
        compact();
    }

    // Keeps the scene of each node at hand, so that an event need not
    // visit the nodes of other windows nor of a canvas that has nothing to
    // do with it.
    void sceneChanged(PXMapNodeView *node)
    {
        const qsizetype slot = node->m_monitorSlot;
        if (slot >= 0 && std::size_t(slot) < m_nodes.size() && m_nodes[std::size_t(slot)] == node)
            m_scenes[std::size_t(slot)] = node->scene();
    }

private:
    void activate()
    {
        m_activationPosted = false;
        m_active = m_nodes.size();
        if (m_nodes.size() > m_removed && !m_upToken) {
            m_upToken = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
                LocalEventMonitor::LeftMouseUp,
                [](QWindow *window, QInputEvent *) { return shared().dispatch(window, false); });
            m_dragToken = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
                LocalEventMonitor::LeftMouseDragged,
                [](QWindow *window, QInputEvent *) { return shared().dispatch(window, true); });
        }
    }

    bool dispatch(QWindow *window, bool drag)
    {
        if (!window)
            return false;
        ++m_depth;
        // Per scene, looked up once per event: whether it shows in the
        // event's window and, for a drag, what its canvas holds. The node
        // views of one scene belong to one canvas. A drag changes a node
        // only when the marquee's touching it and its being selected
        // differ, and not at all while a node is being dragged; the others
        // are passed over without being visited. After each node that acts
        // the canvas is asked again (the selection is read whole only when
        // it is not the old one with that node added or taken out).
        struct SceneState
        {
            QGraphicsScene *scene = nullptr;
            bool inWindow = false;
            NodeCanvas *canvas = nullptr;
            bool nodeTouched = false;
            QRectF marquee;
            QSet<const PXMapNode *> selected;
            qsizetype selectedCount = 0;
            void read()
            {
                nodeTouched = canvas->nodeTouched();
                marquee = canvas->selectedRect();
                const QList<PXMapNode *> nodes = canvas->selectedNodes();
                selected.clear();
                for (PXMapNode *node : nodes)
                    selected.insert(node);
                selectedCount = nodes.size();
            }
            void readAfter(const PXMapNode *node, bool wasSelected)
            {
                const QList<PXMapNode *> nodes = canvas->selectedNodes();
                const bool added = !wasSelected && nodes.size() == selectedCount + 1 && nodes.last() == node;
                const bool removed = wasSelected && nodes.size() == selectedCount - 1;
                if (!added && !removed) {
                    read();
                    return;
                }
                nodeTouched = canvas->nodeTouched();
                marquee = canvas->selectedRect();
                if (added)
                    selected.insert(node);
                else
                    selected.remove(node);
                selectedCount = nodes.size();
            }
        };
        std::vector<SceneState> scenes;
        const std::size_t end = m_active;
        for (std::size_t i = 0; i < end; ++i) {
            PXMapNodeView *node = m_nodes[i];
            QGraphicsScene *scene = m_scenes[i];
            if (!node || !scene)
                continue;
            auto known = std::find_if(scenes.begin(), scenes.end(),
                                      [scene](const SceneState &entry) { return entry.scene == scene; });
            if (known == scenes.end()) {
                SceneState added;
                added.scene = scene;
                added.inWindow = windowOfScene(scene) == window;
                scenes.push_back(std::move(added));
                known = scenes.end() - 1;
            }
            SceneState &state = *known;
            if (!state.inWindow)
                continue;
            if (!drag) {
                node->monitoredMouseUp();
                continue;
            }
            if (!state.canvas) {
                state.canvas = node->canvas();
                if (!state.canvas)
                    continue; // a node outside any canvas does nothing
                state.read();
            }
            if (state.nodeTouched)
                continue;
            const bool hit = !state.marquee.isEmpty() && state.marquee.intersects(node->frame());
            const bool selected = state.selected.contains(node);
            if (hit == selected)
                continue;
            node->monitoredDrag();
            state.readAfter(node, selected);
        }
        --m_depth;
        compact();
        return false;
    }

    // Drops the unregistered nodes once they are many, renumbering the
    // others; removes the two monitors when no node is left.
    void compact()
    {
        if (m_depth != 0 || m_removed == 0)
            return;
        if (m_removed == m_nodes.size()) {
            m_nodes.clear();
            m_scenes.clear();
            m_removed = 0;
            m_active = 0;
            LocalEventMonitor::removeMonitor(m_upToken);
            LocalEventMonitor::removeMonitor(m_dragToken);
            m_upToken = 0;
            m_dragToken = 0;
            return;
        }
        if (m_removed * 2 < m_nodes.size())
            return;
        std::size_t kept = 0;
        std::size_t active = 0;
        for (std::size_t i = 0; i < m_nodes.size(); ++i) {
            if (i == m_active)
                active = kept;
            if (PXMapNodeView *node = m_nodes[i]) {
                node->m_monitorSlot = qsizetype(kept);
                m_scenes[kept] = m_scenes[i];
                m_nodes[kept++] = node;
            }
        }
        m_active = m_active >= m_nodes.size() ? kept : active;
        m_nodes.resize(kept);
        m_scenes.resize(kept);
        m_removed = 0;
    }

    std::vector<PXMapNodeView *> m_nodes; // registration order; null once unregistered
    std::vector<QGraphicsScene *> m_scenes; // the scene of each node, kept by the nodes
    std::size_t m_removed = 0;
    std::size_t m_active = 0; // nodes below this index see events
    int m_depth = 0;
    bool m_activationPosted = false;
    LocalEventMonitor::Token m_upToken = 0;
    LocalEventMonitor::Token m_dragToken = 0;
};

QVariant PXMapNodeView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSceneHasChanged)
        NodeMonitorHub::shared().sceneChanged(this);
    return ViewItem::itemChange(change, value);
}

void PXMapNodeView::configMonitor()
{
    if (m_monitorSlot >= 0)
        return;
    NodeMonitorHub::shared().add(this);
}

void PXMapNodeView::monitoredMouseUp()
{
    if (!isHidden() && inAdjustWidth)
        m_contentView.finishResize();
}

void PXMapNodeView::monitoredDrag()
{
    if (isHidden())
        return;
    NodeCanvas *c = canvas();
    if (!c || c->nodeTouched())
        return;
    const QRectF marquee = c->selectedRect();
    const bool hit = !marquee.isEmpty() && marquee.intersects(frame());
    QList<PXMapNode *> selection = c->selectedNodes();
    const bool member = selection.contains(this);
    if (hit && !member) {
        selection.append(this);
        isSelected(true);
        c->setSelectedNodes(selection);
    } else if (!hit && member) {
        selection.removeAll(this);
        isSelected(false);
        c->setSelectedNodes(selection);
    }
}

void PXMapNodeView::removeMonitors()
{
    NodeMonitorHub::shared().remove(this);
}

bool PXMapNodeView::monitorsInstalled() const
{
    return m_monitorSlot >= 0;
}

void PXMapNodeView::trackingAreasNeeded()
{
    if (m_areasNeeded)
        return;
    m_areasNeeded = true;
    updateTrackingAreas();
}

TrackingArea *PXMapNodeView::trackingArea() const
{
    const_cast<PXMapNodeView *>(this)->trackingAreasNeeded();
    return m_areas ? m_areas->bounds.get() : nullptr;
}

TrackingArea *PXMapNodeView::contentViewArea() const
{
    const_cast<PXMapNodeView *>(this)->trackingAreasNeeded();
    return m_areas ? m_areas->content.get() : nullptr;
}

void PXMapNodeView::updateTrackingAreas()
{
    // Nothing before the parts are made (the constructor's first frame),
    // nor before the areas were first needed: a node the pointer never
    // came over keeps none, and a frame change costs it nothing.
    if (!m_functionLabel || !m_areasNeeded)
        return;
    // Areas still on the view over the current rectangles stay: a layout
    // pass sets every node's frame, and most frames do not change. (The
    // whole-view area follows the bounds by itself.)
    if (m_areas && m_areas->bounds->owner() == this && m_areas->content->owner() == this
        && m_areas->content->rect() == m_contentView.frame())
        return;
    if (m_areas) {
        removeTrackingArea(m_areas->bounds.get());
        removeTrackingArea(m_areas->content.get());
    } else {
        m_areas = std::make_unique<Areas>();
    }
    m_areas->content = std::make_shared<TrackingArea>(
        m_contentView.frame(),
        TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow | TrackingArea::ActiveAlways
            | TrackingArea::AssumeInside | TrackingArea::EnabledDuringMouseDrag,
        this);
    m_areas->bounds = std::make_shared<TrackingArea>(
        bounds(),
        TrackingArea::MouseEnteredAndExited | TrackingArea::MouseMoved | TrackingArea::ActiveInKeyWindow
            | TrackingArea::AssumeInside | TrackingArea::InVisibleRect | TrackingArea::EnabledDuringMouseDrag,
        this);
    addTrackingArea(m_areas->bounds);
    addTrackingArea(m_areas->content);
}

// ---- registration --------------------------------------------------------------------

void registerNodeViews()
{
    // An undo or redo of node commands rewrites many rows: one transaction.
    setUndoGroupRunner([](const std::function<void()> &actions) { inOneStoreTransaction(actions); });
    PXMapNode::setNodeViewFactory([](std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap, bool,
                                     bool measuredLater) {
        return static_cast<PXMapNode *>(PXMapNodeView::initWithNodeModel(model, isQuestionMap, measuredLater));
    });
    PXMapNodeView::setSubtreeImageHandler([](PXMapNodeView &node, PXMapNodeView::SubtreeImage command) {
        if (command == PXMapNodeView::SubtreeImage::AreaShot)
            node.areaShot();
        else
            node.imageCopy();
    });
}
