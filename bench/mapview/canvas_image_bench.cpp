// Map image figures of canvas_bench (`canvas_bench --images`), for a
// generated map of 5,000 nodes in each layout, every figure beside a
// baseline timed in the same run:
//   - the export PNG (getLayerShotIsPrint NO, then PNG encoding) against a
//     plain QGraphicsScene::render of the same rectangle plus the same
//     encoding;
//   - the picture of a branch of about 1,000 nodes (getAreaImage) against the
//     plain render of its rectangle;
//   - the paged print (pages, ms a page, total, peak MB of the page list),
//     each page against its own clear-show-layout plus one plain render;
//   - the PDF (endPagePrintWithImages) against QPdfWriter drawing the same
//     images unscaled;
// and an export of a 10,000-node map, which completes or shows the failure
// alert. Prints milliseconds.

#include "bench_store.h"
#include "common/widgets/Alert.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/NotificationCenter.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

// Builds generated maps in the store, opens each in a real window and times the canvas's image
// paths beside plain Qt renders. One pass of the main function saves a map, reads it back through
// a Canvas, then runs the export, branch, print and PDF figures on that same canvas. The order
// matters: the PDF step takes the pages that the paged print returned, and the print step puts the
// normal view back before it ends. A running QApplication and an open model store are needed
// beforehand. Results go only to stdout; a missed target does not change the return value of 0.
int canvasImageBench();

namespace {

using BenchStore::randomText;

// Reads nanoseconds and divides, so fractions of a millisecond survive: 1,500,000 ns gives 1.5.
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. Three samples give the middle one;
// an even count gives the upper of the two middle values, and an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The target is inclusive: 30 ms against 20 ms is 1.50x and meets a target of 1.5. A baseline of
// zero yields a ratio of 0 instead of a division by zero.
void printRatio(const char *name, double value, double baseline, double target)
{
    const double ratio = baseline > 0 ? value / baseline : 0;
    std::printf("%s: %.1f ms against %.1f ms baseline = %.2fx (target <= %.1fx) %s\n", name, value, baseline, ratio,
                target, ratio <= target ? "met" : "MISSED");
}

// A saved map of `count` nodes in the layout, shaped like a course: five
// chapters of five sections, each section with eight threads of notes that
// run one under the other, so the map stays within one bitmap (200 leaves)
// and its first chapter holds about a fifth of the nodes; or, `bushy`, 3 to 8
// children a node, breadth first. Returns its identifier.
QString saveMap(int count, quint64 layout, bool bushy = false)
{
    // The seed depends only on count and layout, so repeated runs get the same texts and, for
    // bushy maps, the same shape. The bushy flag is kept apart in the identifier instead.
    QRandomGenerator random(quint32(count * 10 + int(layout)));
    const QString id = QStringLiteral("IMAGES-%1-%2-%3").arg(count).arg(layout).arg(bushy ? 1 : 0);
    auto map = PXMapSqliteModel::modelWithIdentifier(id);
    map->PXMapBaseModel::setName(QStringLiteral("Images %1").arg(count));
    map->PXMapBaseModel::setType(1);
    map->PXMapBaseModel::setLayoutType(layout);
    int made = 0;
    // Creates one node and links it both ways: the child gets its parent's model and identifier,
    // and the parent's model list and identifier list each grow by one, so both stay in the same
    // order. The lists are fetched, appended to and set back. Node identifiers use the running
    // number, which also makes `made` the count of nodes so far.
    auto make = [&](quint64 type, const PXNodeModelPtr &parent) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("%1-%2").arg(id).arg(made++));
        node->PXNodeBaseModel::setNodeString(randomText(random));
        node->PXNodeBaseModel::setNodeType(type);
        node->PXNodeBaseModel::setMapIdentifier(id);
        node->setMapModelLink(map);
        if (parent) {
            node->setParentNodeModel(parent);
            node->PXNodeBaseModel::setParentIdentifier(parent->identifier());
            PXNodeModelList models = parent->subNodeModels();
            models.append(node);
            parent->setSubNodeModels(models);
            QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
            ids.append(node->identifier());
            parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
        }
        return node;
    };
    const PXNodeModelPtr root = make(0, nullptr);
    map->setRootNodeModel(root);
    map->PXMapBaseModel::setRootNodeIdentifier(root->identifier());
    if (bushy) {
        // The vector doubles as the breadth-first queue: children are pushed at the end while
        // `next` walks forward. It is indexed rather than iterated because push_back may
        // reallocate it.
        std::vector<PXNodeModelPtr> frontier{root};
        for (size_t next = 0; made < count && next < frontier.size(); ++next) {
            // The upper bound of bounded() is exclusive, hence 3 to 8 children; the minimum trims
            // the last family so that the total lands exactly on count.
            const int children = std::min(random.bounded(3, 9), count - made);
            for (int i = 0; i < children; ++i)
                frontier.push_back(make(next == 0 ? 1 : 2, frontier[next]));
        }
    } else {
        std::vector<PXNodeModelPtr> heads;
        for (int c = 0; c < 5; ++c) {
            const PXNodeModelPtr chapter = make(1, root);
            for (int s = 0; s < 5; ++s) {
                const PXNodeModelPtr section = make(2, chapter);
                for (int t = 0; t < 8; ++t)
                    heads.push_back(make(2, section));
            }
        }
        // Threads of equal length, the first ones one longer.
        const int threads = int(heads.size());
        // The fixed part is 1 root, 5 chapters, 25 sections and 200 thread heads, 231 nodes. For
        // 5,000 that leaves 4,769: 23 more for each thread and one extra for the first 169. The
        // first chapter then has 1,006 nodes. A count below 231 adds nothing here and still yields
        // 231 nodes.
        const int rest = count - made;
        for (int t = 0; t < threads; ++t) {
            PXNodeModelPtr last = heads[size_t(t)];
            const int more = rest / threads + (t < rest % threads ? 1 : 0);
            for (int i = 0; i < more; ++i)
                last = make(2, last);
        }
    }
    // Map and root are saved inside one transaction, after the whole tree has been linked in
    // memory.
    PXSqliteModelManager::dataSaveinTransaction([&] {
        map->saveDataToLocal(ST_CREATE);
        root->saveDataToLocal(ST_CREATE);
    });
    return id;
}

// Closes the failure alerts the windows show; returns how many there were.
int closeAlerts()
{
    // findChildren returns a separate list, so deleting an alert does not disturb the loop over
    // it. The search covers descendants of top-level widgets, not those widgets themselves.
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (Alert *alert : top->findChildren<Alert *>()) {
            ++n;
            delete alert;
        }
    return n;
}

// Counts the node itself plus its descendants by recursion, so the stack grows with the depth of
// the tree. The node must not be null.
int subtreeSize(const PXMapNode *node)
{
    int n = 1;
    for (const PXMapNode *c : node->subNodes)
        n += subtreeSize(c);
    return n;
}

// Encodes in memory, so no disk time enters the figures. A null image gives an empty array.
QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The plain render of a canvas rectangle (y up) into a bitmap of its size.
QImage plainRender(PXMapView *canvas, const QRectF &rect, const QColor &fill)
{
    // Sides below 1 or above 32,767 give a null image, which callers must check for before using
    // the result.
    if (rect.width() < 1 || rect.height() < 1 || rect.width() > 32767 || rect.height() > 32767)
        return QImage();
    QImage image(int(rect.width()), int(rect.height()), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised pixels, so it must be filled before anything is drawn over
    // it.
    image.fill(fill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The target keeps the unrounded size while the bitmap is truncated: a width of 1000.6 is
    // drawn at full width into 1000 pixels, losing the last fraction instead of being squeezed.
    canvas->scene()->render(&painter, QRectF(QPointF(0, 0), rect.size()),
                            canvas->mapRectToScene(canvas->canvasRectToItem(rect)), Qt::IgnoreAspectRatio);
    // Painting is ended explicitly because the painter's destructor would run only after the
    // return value has been made.
    painter.end();
    return image;
}

// Owns a shown window with a loaded canvas for as long as one map is being measured. The canvas
// pointer is valid from construction until the destructor body deletes it.
struct Canvas
{
    QWidget window;
    PXMapView *canvas = nullptr;

    explicit Canvas(const QString &id)
    {
        window.resize(1200, 800);
        canvas = new PXMapView();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        // The window must be shown before the next steps, since windowHandle() is null until the
        // native window exists.
        window.show();
        QApplication::processEvents();
        WinReg::setOrderForTesting({window.windowHandle()});
        WinReg::setDocumentWindow(window.windowHandle(), true);   // where the failure alert shows
        PXMapModelPtr map = PXMapSqliteModel::readModelDataFromDBWithIdentifier(id);
        // The root model is read and attached first, because the node tree on the next line is
        // built from map->rootNodeModel().
        map->setRootNodeModel(map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db()));
        PXMapNode *built = PXNodeSqliteModel::getNodeFromNodeModel(map->rootNodeModel());
        built->setParent(canvas);
        canvas->loadDataWithMapModel(map, 1);
        QApplication::processEvents();
    }
    ~Canvas()
    {
        // The registered order refers to this window's handle, so it is cleared before the window
        // member is destroyed. The canvas is deleted while the window still exists.
        WinReg::setOrderForTesting({});
        delete canvas;
    }
};

// Each round uses one running timer for two samples: the shot time, then shot plus encoding, so
// the export figure includes both. The plain render is sampled the same way. If either image is
// null, the round reports the crop size, clears the alerts and ends without a ratio.
void exportFigures(PXMapView *canvas)
{
    std::vector<double> exportMs, plainMs, shotMs, renderMs;
    QSize size;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        const QImage image = canvas->getLayerShotIsPrint(false);
        shotMs.push_back(msSince(t));
        const QByteArray png = encodePng(image);
        exportMs.push_back(msSince(t));
        size = image.size();

        // The crop is read before the timer restarts, so working it out is not charged to the
        // baseline.
        const QRectF rect = canvas->exportCropRect();
        t.restart();
        const QImage plain = plainRender(canvas, rect, Qt::transparent);
        renderMs.push_back(msSince(t));
        const QByteArray plainPng = encodePng(plain);
        plainMs.push_back(msSince(t));
        if (image.isNull() || plain.isNull()) {
            std::printf("export: crop %.0f x %.0f is beyond one bitmap; no image (failure alert)\n", rect.width(),
                        rect.height());
            closeAlerts();
            return;
        }
    }
    std::printf("export image %d x %d (picture %.1f ms, plain render %.1f ms; the rest PNG encoding)\n", size.width(),
                size.height(), median(shotMs), median(renderMs));
    printRatio("export PNG", median(exportMs), median(plainMs), 1.5);
}

// Picks the largest child of the root; on a tie the earlier one stays, since the comparison is
// strict. A root without children, or a branch that is not a PXMapNodeView, prints nothing.
void subtreeFigures(PXMapView *canvas)
{
    PXMapNode *branch = nullptr;
    for (PXMapNode *main : canvas->node()->subNodes)
        if (!branch || subtreeSize(main) > subtreeSize(branch))
            branch = main;
    auto *view = dynamic_cast<PXMapNodeView *>(branch);
    if (!view)
        return;
    std::vector<double> areaMs, plainMs;
    QSize size;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        const QImage image = view->getAreaImage();
        areaMs.push_back(msSince(t));
        size = image.size();
        const QRectF rect = view->areaImageRect();
        t.restart();
        const QImage plain = plainRender(canvas, rect, Qt::transparent);
        plainMs.push_back(msSince(t));
    }
    std::printf("branch of %d nodes, image %d x %d\n", subtreeSize(branch), size.width(), size.height());
    printRatio("subtree image", median(areaMs), median(plainMs), 1.5);
}

// Counts every image in full, even where QImage copies share their pixels.
qint64 bytesOf(const QList<QImage> &images)
{
    qint64 n = 0;
    for (const QImage &image : images)
        n += image.sizeInBytes();
    return n;
}

// The paged print, then each page root again: clear, show, layout and one
// plain render of its print crop. Returns the pages.
QList<QImage> printFigures(PXMapView *canvas)
{
    QList<QImage> pages;
    bool done = false;
    qint64 peak = 0;
    // The handler captures locals by reference, so it must be removed before this function
    // returns. It sets `done` last, after the pages are collected and their bytes summed; the peak
    // is therefore the size of the page list, not of the process.
    auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("printImage"), QVariant(), nullptr, [&](const Notification &n) {
            for (const QVariant &v : n.object.toList())
                pages << v.value<QImage>();
            peak = bytesOf(pages);
            done = true;
        });
    PXMapNode *root = canvas->node();
    QElapsedTimer t;
    t.start();
    canvas->print();
    // Pumps events so that pages delivered after print() returns can arrive, and gives up after
    // ten minutes. Without pages the figures below fall back to 0 instead of dividing by zero.
    while (!done && t.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double total = msSince(t);
    NotificationCenter::defaultCenter().removeObserver(token);
    // A copy, so the loops below do not depend on the canvas leaving its own list untouched.
    const QList<PXMapNode *> pageRoots = canvas->nodeNewPageArr;
    const int n = int(pages.size());
    std::printf("paged print: %d pages (of %d page roots), total %.1f ms, %.1f ms a page, peak %.1f MB of pages\n", n,
                int(pageRoots.size()), total, n ? total / n : 0.0, double(peak) / (1024.0 * 1024.0));

    // The baseline: the same pages shown one by one and rendered plainly.
    canvas->setPrintMode(true);
    if (root->layoutUtil)
        root->layoutUtil->printMode = true;
    getTotalSize(*root);
    double baseline = 0;
    for (PXMapNode *pageRoot : pageRoots) {
        QElapsedTimer b;
        b.start();
        canvas->clearMap();
        canvas->setNodeView(pageRoot);
        // Only a page root without a parent is laid out in print mode; the others have the flag
        // cleared.
        if (pageRoot->layoutUtil)
            pageRoot->layoutUtil->printMode = !pageRoot->supNode();
        canvas->clearMap();
        canvas->displayWithoutSkin();
        const QImage plain = plainRender(canvas, canvas->printCropRect(), Qt::white);
        Q_UNUSED(plain);
        baseline += msSince(b);
    }
    // Undoes the print state on the page roots and the canvas before the root is shown again, so
    // that the final layout is the normal one and the canvas can be used further.
    for (PXMapNode *pageRoot : pageRoots) {
        if (pageRoot->layoutUtil)
            pageRoot->layoutUtil->printMode = false;
        pageRoot->setEnough(false);
    }
    canvas->setPrintMode(false);
    canvas->clearMap();
    canvas->setNodeView(root);
    canvas->clearMap();
    canvas->displayWithoutSkin();
    const int roots = int(pageRoots.size());
    // Each side is averaged over its own count, pages delivered against page roots: 1,200 ms for
    // 10 pages against 900 ms for 10 roots is 120 against 90, or 1.33x.
    printRatio("print page", n ? total / n : 0.0, roots ? baseline / roots : 0.0, 1.5);
    return pages;
}

void pdfFigures(PXMapView *canvas, const QList<QImage> &pages)
{
    if (pages.isEmpty())
        return;
    // An empty runner stands in during the timed rounds, so a call to it does no work; it is reset
    // after the loop.
    PXMapView::setPrintRunner([](const QString &, const QList<QImage> &, bool) {});
    std::vector<double> pdfMs, plainMs;
    QTemporaryDir dir;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        canvas->endPagePrintWithImages(pages, false);
        pdfMs.push_back(msSince(t));

        t.restart();
        QPdfWriter writer(dir.filePath(QStringLiteral("plain.pdf")));
        // At 72 dots per inch one image pixel covers one point, so the pages are drawn without
        // scaling. Resolution and layout are set before the painter starts, as the first page
        // opens with it.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The writer already has a first page, so a new one is asked for only from the second
            // image on; otherwise the PDF would begin with a blank page.
            if (i > 0)
                writer.newPage();
            painter.drawImage(QPointF(0, 0), pages[i]);
        }
        // Ending the painter finishes the document, so that work falls inside the time taken next.
        painter.end();
        plainMs.push_back(msSince(t));
    }
    PXMapView::setPrintRunner({});
    printRatio("PDF", median(pdfMs), median(plainMs), 1.2);
}

// Makes a single export with no baseline. A null image is an accepted outcome here: the crop size
// is printed, and closeAlerts both tells whether the alert appeared and removes it.
void largeExport(bool bushy)
{
    const QString id = saveMap(10000, 1, bushy);
    Canvas c(id);
    QElapsedTimer t;
    t.start();
    const QImage image = c.canvas->getLayerShotIsPrint(false);
    const double taken = msSince(t);
    const QSizeF size = c.canvas->exportCropRect().size();
    if (!image.isNull()) {
        std::printf("10,000-node export (%s): completed, %d x %d in %.1f ms\n", bushy ? "bushy" : "threads",
                    image.width(), image.height(), taken);
    } else {
        const bool alert = closeAlerts() > 0;
        std::printf("10,000-node export (%s, crop %.0f x %.0f): no image after %.1f ms; failure alert %s\n",
                    bushy ? "bushy" : "threads", size.width(), size.height(), taken, alert ? "shown" : "NOT shown");
    }
}

} // namespace

int canvasImageBench()
{
    // Turns buffering off, so each figure appears at once and those already printed survive if a
    // later step aborts.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (quint64 layout : {1u, 2u, 0u}) {
        std::printf("== 5,000 nodes, layout %llu\n", static_cast<unsigned long long>(layout));
        const QString id = saveMap(5000, layout);
        // Lives for one pass only, so its window and canvas are gone before the next map is
        // opened.
        Canvas c(id);
        std::printf("canvas %.0f x %.0f\n", c.canvas->ViewItem::size().width(), c.canvas->ViewItem::size().height());
        exportFigures(c.canvas);
        subtreeFigures(c.canvas);
        const QList<QImage> pages = printFigures(c.canvas);
        pdfFigures(c.canvas, pages);
    }
    std::printf("== 10,000 nodes, layout 1\n");
    largeExport(false);
    largeExport(true);
    return 0;
}
