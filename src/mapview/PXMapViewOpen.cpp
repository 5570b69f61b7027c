// Opening a large map in slices: the view tree is built a bounded amount at
// a time between the window's events, with the open's progress and a Cancel
// shown over the canvas, then laid out and shown as a small map is.

#include "mapview/PXMapView.h"

#include "mapview/Logging.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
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
#include <vector>

namespace {

// The work of one slice: the view tree is built in groups of this many steps,
// and a slice ends after the group that passes its time.
constexpr qsizetype kStepsPerGroup = 16;
constexpr qint64 kSliceNanoseconds = 8'000'000;

// The size and depth of a record tree, counted up to a bound.
struct TreeSize
{
    qsizetype nodes = 0;
    qsizetype depth = 0;
};

TreeSize sizeOf(const PXNodeBaseModel &root, qsizetype bound)
{
    TreeSize size;
    std::vector<std::pair<const PXNodeBaseModel *, qsizetype>> stack{{&root, 1}};
    while (!stack.empty() && size.nodes < bound) {
        const auto [model, level] = stack.back();
        stack.pop_back();
        ++size.nodes;
        size.depth = std::max(size.depth, level);
        for (const PXNodeModelPtr &child : model->subNodeModels())
            if (child)
                stack.emplace_back(child.get(), level + 1);
    }
    return size;
}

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
    std::unique_ptr<PXNodeViewTreeBuilder> builder;
    QPointer<PXMapOpenProgressView> progress;
    // Run once the map shows (not when the open is cancelled).
    std::vector<std::function<void()>> whenShown;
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
    const TreeSize size = sizeOf(root, kSliceNodes);
    return size.nodes >= kSliceNodes || size.depth >= kSliceDepth;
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
    m_open->total = std::max<qsizetype>(sizeOf(*rootModel, std::numeric_limits<qsizetype>::max()).nodes, 1);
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

void PXMapView::runOpenSlice()
{
    ++m_openSlices;
    QElapsedTimer clock;
    clock.start();
    PXNodeViewTreeBuilder &builder = *m_open->builder;
    bool built = false;
    PXSqliteModelManager::dataSaveinTransaction([&] {
        // The records loading writes (default alignments, repaired side
        // lists) stamp the map's modify time once a slice, not once a record.
        const PXMapBaseModel::ModifyTimeBatch oneStamp;
        do
            built = builder.step(kStepsPerGroup);
        while (!built && clock.nsecsElapsed() < kSliceNanoseconds);
    });
    if (!built) {
        if (m_open->progress)
            m_open->progress->setPercent(int(builder.steps() * 100 / (2 * m_open->total)));
        scheduleOpenSlice();
        return;
    }
    finishOpenInSlices();
}

void PXMapView::finishOpenInSlices()
{
    std::shared_ptr<OpenInSlices> open = std::move(m_open);
    if (open->progress)
        open->progress->deleteLater();
    PXMapNode *root = open->builder->result();
    qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\") - %3 views built in %4 slices.")
                                       .arg(QString::fromLatin1(metaObject()->className()), open->mapName)
                                       .arg(open->builder->built())
                                       .arg(m_openSlices);
    // Views live with the canvas, so a later load of the map reuses them.
    if (root && !root->parent())
        root->setParent(this);
    setNodeView(root);
    m_isLoaded = false;
    if (!root)
        return;
    showLoadedMap(open->mapName, open->start);
    for (const std::function<void()> &work : open->whenShown)
        work();
}

void PXMapView::abandonOpen()
{
    if (!m_open)
        return;
    std::shared_ptr<OpenInSlices> open = std::move(m_open);
    if (open->progress)
        open->progress->deleteLater();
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
}
