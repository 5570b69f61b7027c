// Opening a large map in slices: the view tree is built a bounded amount at
// a time between the window's events, with the open's progress and a Cancel
// shown over the canvas, then laid out and shown as a small map is.

#include "mapview/PXMapView.h"

#include "mapview/Logging.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "mapview/nodebase/PXNodeRelationCharger.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "store/PXSqliteModelManager.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The work of one slice: the view tree is built in groups of this many steps,
// and a slice ends after the group that passes its time. A map whose nodes
// carry formulas takes smaller groups: a node's view typesets each of its
// formulas.
constexpr qsizetype kStepsPerGroup = 16;
constexpr qint64 kSliceNanoseconds = 8'000'000;

// The size and depth of a record tree and the formulas its nodes carry,
// counted until one of them reaches its bound.
struct TreeSize
{
    qsizetype nodes = 0;
    qsizetype depth = 0;
    qsizetype formulas = 0;
};

// The formulas a node's stored list holds: one "formulaLatex" key each.
qsizetype formulasOf(const PXNodeBaseModel &node)
{
    const QString list = node.formulaString();
    return list.size() < 2 ? 0 : list.count(QStringView(u"\"formulaLatex\""));
}

TreeSize sizeOf(const PXNodeBaseModel &root, const TreeSize &bound)
{
    TreeSize size;
    std::vector<std::pair<const PXNodeBaseModel *, qsizetype>> stack{{&root, 1}};
    while (!stack.empty() && size.nodes < bound.nodes && size.depth < bound.depth && size.formulas < bound.formulas) {
        const auto [model, level] = stack.back();
        stack.pop_back();
        ++size.nodes;
        size.depth = std::max(size.depth, level);
        size.formulas += formulasOf(*model);
        for (const PXNodeModelPtr &child : model->subNodeModels())
            if (child)
                stack.emplace_back(child.get(), level + 1);
    }
    return size;
}

constexpr qsizetype kUnbounded = std::numeric_limits<qsizetype>::max();

} // namespace

// The panel over the canvas while a map opens in slices: what opens, how far
// it is, and a Cancel.
class PXMapOpenProgressView : public QFrame
{
public:
    PXMapOpenProgressView(QWidget *host, const QString &mapName, std::function<void()> cancel) : QFrame(host)
    {
        setObjectName(QStringLiteral("mapOpenProgress"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        auto *column = new QVBoxLayout(this);
        m_label = new QLabel(Bundle::localizedString(QStringLiteral("openingMap"), QStringLiteral("PXLocalize"),
                                                     QStringLiteral("Opening \"%1\" ..."))
                                 .arg(mapName),
                             this);
        m_label->setObjectName(QStringLiteral("mapOpenProgressLabel"));
        column->addWidget(m_label);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("mapOpenProgressBar"));
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        column->addWidget(m_bar);
        auto *row = new QHBoxLayout;
        row->addStretch();
        m_cancel = new QPushButton(
            Bundle::localizedString(QStringLiteral("cancel"), QStringLiteral("PXLocalize"), QStringLiteral("Cancel")),
            this);
        m_cancel->setObjectName(QStringLiteral("mapOpenCancel"));
        QObject::connect(m_cancel, &QPushButton::clicked, this, [cancel] { cancel(); });
        row->addWidget(m_cancel);
        column->addLayout(row);
        setMinimumWidth(260);
        place();
        show();
        raise();
    }

    void setPercent(int percent)
    {
        m_bar->setValue(std::clamp(percent, 0, 100));
        place();
    }

    QPushButton *cancelButton() const { return m_cancel; }

private:
    // Centred in its host.
    void place()
    {
        adjustSize();
        if (QWidget *host = parentWidget())
            move((host->width() - width()) / 2, (host->height() - height()) / 2);
    }

    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};

struct PXMapView::OpenInSlices
{
    PXMapModelPtr map;
    QString mapName;
    quint64 start = 0;
    qsizetype total = 0;
    // Steps a group takes (see kStepsPerGroup).
    qsizetype group = kStepsPerGroup;
    std::unique_ptr<PXNodeViewTreeBuilder> builder;
    QPointer<PXMapOpenProgressView> progress;
    // Run once the map shows (not when the open is cancelled).
    std::vector<std::function<void()>> whenShown;

    OpenPhase phase = OpenPhase::Build;
    // The built tree, on the canvas from the attach step on.
    PXMapNode *root = nullptr;
    // The attach walk: a node with the hidden state its parent hands it.
    struct Attach
    {
        QPointer<PXMapNode> node;
        bool hidden = false;
        bool hideSelf = false;
    };
    std::vector<Attach> attachStack;
    // The nodes attached (they go into the container), and every node of
    // the tree, parents first; the position of the next in the current step.
    std::vector<QPointer<PXMapNode>> attached;
    std::vector<QPointer<PXMapNode>> all;
    std::size_t next = 0;
    QRectF visible;
};

namespace {
bool g_openInSlices = true;
} // namespace

void PXMapView::setOpenInSlicesEnabled(bool on)
{
    g_openInSlices = on;
}

bool PXMapView::opensInSlices(const PXNodeBaseModel &root)
{
    if (!g_openInSlices)
        return false;
    const TreeSize size = sizeOf(root, {kSliceNodes, kSliceDepth, kSliceFormulas});
    return size.nodes >= kSliceNodes || size.depth >= kSliceDepth || size.formulas >= kSliceFormulas;
}

bool PXMapView::opening() const
{
    return m_open != nullptr;
}

PXMapModelPtr PXMapView::openingMapModel() const
{
    return m_open ? m_open->map : nullptr;
}

QWidget *PXMapView::openProgressView() const
{
    return m_open ? m_open->progress.data() : nullptr;
}

void PXMapView::whenOpenShows(std::function<void()> work)
{
    if (m_open)
        m_open->whenShown.push_back(std::move(work));
    else
        work();
}

void PXMapView::beginOpenInSlices(const PXMapModelPtr &map, const PXNodeModelPtr &rootModel, const QString &mapName,
                                  quint64 start)
{
    m_open = std::make_shared<OpenInSlices>();
    m_open->map = map;
    m_open->mapName = mapName;
    m_open->start = start;
    const TreeSize size = sizeOf(*rootModel, {kUnbounded, kUnbounded, kUnbounded});
    m_open->total = std::max<qsizetype>(size.nodes, 1);
    // A formula costs about what a node's view costs.
    const qsizetype work = std::max<qsizetype>(size.nodes + size.formulas, 1);
    m_open->group = std::clamp<qsizetype>(kStepsPerGroup * size.nodes / work, 1, kStepsPerGroup);
    m_labelsPerCheck = m_open->group;
    m_open->builder = std::make_unique<PXNodeViewTreeBuilder>(rootModel, false);
    m_openSlices = 0;
    // The spinner gives way to the open's own progress.
    m_coverView->showLoading(false);
    QPointer<PXMapView> self(this);
    m_open->progress = new PXMapOpenProgressView(m_clipView, mapName, [self] {
        if (self)
            self->cancelOpen();
    });
    qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\") - in slices: %3 nodes.")
                                       .arg(QString::fromLatin1(metaObject()->className()), mapName)
                                       .arg(m_open->total);
    scheduleOpenSlice();
}

void PXMapView::scheduleOpenSlice()
{
    OpenInSlices *open = m_open.get();
    QPointer<PXMapView> self(this);
    QTimer::singleShot(0, this, [self, open] {
        // A slice of an open that has since ended or given way does nothing.
        if (self && self->m_open.get() == open)
            self->runOpenSlice();
    });
}

PXMapView::OpenPhase PXMapView::openPhase() const
{
    return m_open ? m_open->phase : OpenPhase::None;
}

void PXMapView::runOpenSlice()
{
    ++m_openSlices;
    QElapsedTimer clock;
    clock.start();
    if (m_open->phase != OpenPhase::Build) {
        if (runOpenPhase(clock))
            finishOpenInSlices();
        else
            scheduleOpenSlice();
        return;
    }
    PXNodeViewTreeBuilder &builder = *m_open->builder;
    bool built = false;
    PXSqliteModelManager::dataSaveinTransaction([&] {
        // The records loading writes (default alignments, repaired side
        // lists) stamp the map's modify time once a slice, not once a record.
        const PXMapBaseModel::ModifyTimeBatch oneStamp;
        do
            built = builder.step(m_open->group);
        while (!built && clock.nsecsElapsed() < kSliceNanoseconds);
    });
    if (m_open->progress)
        m_open->progress->setPercent(int(builder.steps() * 50 / (2 * m_open->total)));
    if (built) {
        PXMapNode *root = builder.result();
        qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\") - %3 views built in %4 slices.")
                                           .arg(QString::fromLatin1(metaObject()->className()), m_open->mapName)
                                           .arg(builder.built())
                                           .arg(m_openSlices);
        if (!root) {
            std::shared_ptr<OpenInSlices> open = std::move(m_open);
            if (open->progress)
                open->progress->deleteLater();
            setNodeView(nullptr);
            letKeysActOnShownMap();
            return;
        }
        // Views live with the canvas, so a later load of the map reuses them.
        if (!root->parent())
            root->setParent(this);
        // The tree goes on the canvas in the next steps; until the map shows,
        // the canvas takes no clicks or keys.
        setNodeView(root);
        m_isLoaded = false;
        m_clipView->viewport()->setEnabled(false);
        m_open->root = root;
        const bool collapsed = root->nodeSwitch() && root->nodeSwitch()->hideSubNode();
        m_open->attachStack.push_back({root, collapsed, false});
        m_open->phase = OpenPhase::Attach;
    }
    scheduleOpenSlice();
}

bool PXMapView::runOpenPhase(const QElapsedTimer &clock)
{
    OpenInSlices &open = *m_open;
    PXMapNode *root = open.root;
    const auto timeLeft = [&clock] { return clock.nsecsElapsed() < kSliceNanoseconds; };
    // Walks a node list a slice at a time; true once it reached the end.
    const auto walk = [&](std::vector<QPointer<PXMapNode>> &nodes, const auto &work) {
        while (open.next < nodes.size()) {
            for (qsizetype group = 0; group < open.group && open.next < nodes.size(); ++group)
                if (PXMapNode *n = nodes[open.next++])
                    work(n);
            if (!timeLeft())
                break;
        }
        if (open.next < nodes.size())
            return false;
        open.next = 0;
        return true;
    };
    int percent = 50;
    switch (open.phase) {
    case OpenPhase::None:
    case OpenPhase::Build:
        break;
    case OpenPhase::Attach:
        // The tree joins the canvas as showAtView puts it on, parents first,
        // but stays out of the container until it is laid out.
        while (!open.attachStack.empty()) {
            for (qsizetype group = 0; group < open.group && !open.attachStack.empty(); ++group) {
                const OpenInSlices::Attach step = open.attachStack.back();
                open.attachStack.pop_back();
                if (!step.node)
                    continue;
                bool childrenHidden = false;
                const bool children =
                    m_nodeOps->attachAtView(step.node, this, step.hidden, step.hideSelf, childrenHidden);
                open.attached.emplace_back(step.node);
                if (!children)
                    continue;
                const QList<PXMapNode *> &subNodes = step.node->subNodes;
                for (auto it = subNodes.rbegin(); it != subNodes.rend(); ++it)
                    open.attachStack.push_back({*it, childrenHidden, childrenHidden});
            }
            if (!timeLeft())
                break;
        }
        percent = 55;
        if (open.attachStack.empty()) {
            open.all.reserve(std::size_t(open.total));
            std::vector<PXMapNode *> stack{root};
            while (!stack.empty()) {
                PXMapNode *n = stack.back();
                stack.pop_back();
                open.all.emplace_back(n);
                for (auto it = n->subNodes.rbegin(); it != n->subNodes.rend(); ++it)
                    stack.push_back(*it);
            }
            open.phase = OpenPhase::Fonts;
        }
        break;
    case OpenPhase::Fonts:
        if (walk(open.all, [this](PXMapNode *n) { m_nodeOps->refreshOneFont(n, false); }))
            open.phase = OpenPhase::Measure;
        percent = 60;
        break;
    case OpenPhase::Measure:
        if (measureLayoutFromRoot(*root, [&timeLeft] { return !timeLeft(); }))
            open.phase = OpenPhase::Place;
        percent = 65;
        break;
    case OpenPhase::Place:
        if (placeMeasuredLayoutFromRoot(*root, [&timeLeft] { return !timeLeft(); }))
            open.phase = OpenPhase::Container;
        percent = 70;
        break;
    case OpenPhase::Container:
        if (walk(open.attached, [this](PXMapNode *n) { m_nodeOps->addToContainer(n, this); }))
            open.phase = OpenPhase::Show;
        percent = 70 + int(20 * open.next / std::max<std::size_t>(open.attached.size(), 1));
        break;
    case OpenPhase::Show: {
        // As displayWithoutSkin goes on after its layout pass.
        selectAndScrollToOpenedRoot(root);
        open.visible = visibleRect();
        open.phase = OpenPhase::Visibility;
        percent = 90;
        break;
    }
    case OpenPhase::Visibility: {
        // As visibleNodeInRect: nodes in view add their parts now, the
        // others after the map shows, a slice at a time.
        const QRectF &rect = open.visible;
        const auto contains = [&rect](const QPointF &p) {
            return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
        };
        if (walk(open.all, [&](PXMapNode *n) {
                const QRectF f = n->frame();
                if (contains(f.topLeft()) || contains(QPointF(f.right(), f.bottom())))
                    m_nodeOps->showVisiableNode(n, true);
                else
                    m_labelsLater.emplace_back(n);
            }))
            open.phase = OpenPhase::Skin;
        percent = 95;
        break;
    }
    case OpenPhase::Skin:
        displaySkinAndTell();
        open.phase = OpenPhase::Finish;
        percent = 98;
        break;
    case OpenPhase::Finish:
        return true;
    }
    if (open.progress)
        open.progress->setPercent(percent);
    return false;
}

void PXMapView::finishOpenInSlices()
{
    std::shared_ptr<OpenInSlices> open = std::move(m_open);
    if (open->progress)
        open->progress->deleteLater();
    m_clipView->viewport()->setEnabled(true);
    qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\") - shown after %3 slices.")
                                       .arg(QString::fromLatin1(metaObject()->className()), open->mapName)
                                       .arg(m_openSlices);
    finishShowing(open->mapName, open->start);
    for (const std::function<void()> &work : open->whenShown)
        work();
    scheduleLabelsLater();
    letKeysActOnShownMap();
}

void PXMapView::scheduleLabelsLater()
{
    if (m_labelsLaterDone >= qsizetype(m_labelsLater.size())) {
        m_labelsLater.clear();
        m_labelsLaterDone = 0;
        return;
    }
    QPointer<PXMapView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QElapsedTimer clock;
        clock.start();
        std::vector<QPointer<PXMapNode>> &later = self->m_labelsLater;
        qsizetype &done = self->m_labelsLaterDone;
        while (done < qsizetype(later.size()) && clock.nsecsElapsed() < kSliceNanoseconds)
            for (qsizetype group = 0; group < self->m_labelsPerCheck && done < qsizetype(later.size()); ++group)
                if (PXMapNode *n = later[std::size_t(done++)])
                    self->m_nodeOps->showVisiableNode(n, true);
        self->scheduleLabelsLater();
    });
}

void PXMapView::abandonOpen(bool leaveCanvas)
{
    if (!m_open)
        return;
    std::shared_ptr<OpenInSlices> open = std::move(m_open);
    if (open->progress)
        open->progress->deleteLater();
    if (!leaveCanvas) {
        open->builder->abandon();
        return;
    }
    m_clipView->viewport()->setEnabled(true);
    if (open->root && node() == open->root) {
        // The tree was going on the canvas: it leaves it with its
        // connectors before its views go.
        for (const QPointer<PXMapNode> &n : open->attached)
            if (n && n->lineLayer)
                m_connectors.removeSublayer(n->lineLayer.get());
        m_nodeOps->remove(open->root);
        setSelectedNodes({});
        setNodeView(nullptr);
        m_labelsLater.clear();
        m_labelsLaterDone = 0;
        updateConnectors();
    }
    open->builder->abandon();
}

void PXMapView::cancelOpen()
{
    if (!m_open)
        return;
    const QString mapName = m_open->mapName;
    // The map stays marked as never opened, so the next start does not open
    // it by itself.
    abandonOpen();
    m_coverView->showLoading(false);
    m_mapModel.reset();
    setSelectedNodes({});
    setNodeView(nullptr);
    update();
    qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\") - cancelled.")
                                       .arg(QString::fromLatin1(metaObject()->className()), mapName);
    letKeysActOnShownMap();
}
