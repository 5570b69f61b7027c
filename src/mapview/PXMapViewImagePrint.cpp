// Paged printing: the print-mode measure cuts the tree into pages; each page
// root is shown in turn with badges on the stubs of pages printed before,
// photographed with the print crop and stamped with its number; the list
// goes out as "printImage" (last page first). Printing writes an A4 PDF of
// the chosen images and hands it to the print runner.

#include "mapview/PXMapView.h"

#include "mapview/Logging.h"
#include "mapview/PXMapViewImageMark.h"
#include "mapview/PXPageView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Without a runner of its own the application asks the print dialog and
// prints the pages on A4, scaled down to fit.
void printWithDialog(const QString &pdfPath, const QList<QImage> &pages, bool landscape)
{
    // The default runner redraws the page images itself, so the PDF already written at this path
    // plays no part in it.
    Q_UNUSED(pdfPath);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Read after the dialog closes, so it reflects the settings accepted there; the painter on the
    // printer counts in these same pixels.
    const QRectF sheet = printer.pageLayout().paintRectPixels(printer.resolution());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The painter opens on a first page of its own, so a new one is asked for only between
        // pages.
        if (i > 0)
            printer.newPage();
        // The fit works both ways, so a small page is enlarged too: 500 x 200 on a 1000 x 700
        // sheet becomes 1000 x 400 and is drawn 150 down from the top.
        const QSizeF size = pages[i].size().scaled(sheet.size().toSize(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((sheet.width() - size.width()) / 2, (sheet.height() - size.height()) / 2), size),
                          pages[i]);
    }
    painter.end();
}

// One runner is shared by all map views. It is handed out by reference so that setPrintRunner can
// replace it in place.
PXMapView::PrintRunner &printRunner()
{
    static PXMapView::PrintRunner runner = printWithDialog;
    return runner;
}

QFont printSystemFont(double size, bool bold = false)
{
    QFont font = QApplication::font();
    // A pixel size must be above zero, so anything that rounds to less is held at 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(bold);
    return font;
}

// A label drawn as a view item: text in a font and colour, aligned in its
// frame, on a clear background.
class PrintTextItem : public ViewItem {
public:
    PrintTextItem(QString text, QFont font, QColor color, Qt::Alignment alignment, QGraphicsItem *parent = nullptr)
        : ViewItem(parent), m_text(std::move(text)), m_font(std::move(font)), m_color(std::move(color)),
          m_alignment(alignment)
    {
    }
    bool isFlipped() const override { return true; }
    const QString &text() const { return m_text; }

protected:
    void drawRect(QPainter &painter) override
    {
        painter.setFont(m_font);
        painter.setPen(m_color);
        // Vertical centring is added here, so callers pass just the horizontal alignment.
        painter.drawText(bounds(), int(m_alignment | Qt::AlignVCenter), m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment;
};

// Draws an image stretched to the item's bounds; proportions are not kept, so the frame has to
// carry them.
class PrintImageItem : public ViewItem {
public:
    PrintImageItem(QImage image, QGraphicsItem *parent) : ViewItem(parent), m_image(std::move(image)) {}
    bool isFlipped() const override { return true; }

protected:
    void drawRect(QPainter &painter) override
    {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds(), m_image);
    }

private:
    QImage m_image;
};

} // namespace

void PXMapView::setPrintRunner(PrintRunner runner)
{
    // An empty runner brings back the print dialog, so endPagePrintWithImages still has something
    // to call.
    printRunner() = runner ? std::move(runner) : PrintRunner(printWithDialog);
}

QString PXMapView::printFilePath()
{
    // The name is fixed, so each print replaces the file of the one before.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("plexora-print.pdf"));
}

// Returns while the pages are still being photographed: pagePrintWithKeyNodes goes on from timer
// to timer, and the print mode set here lasts until its final step clears it.
void PXMapView::print()
{
    PXMapNode *root = node();
    if (!root)
        return;
    pageArr.clear();
    pageTextFieldArr.clear();
    nodeNewPageArr.clear();
    setPrintMode(true);
    if (root->layoutUtil)
        root->layoutUtil->printMode = true;
    // Called for what the measure leaves in enoughNodes, which is read right after; print mode
    // must already be on by then.
    getTotalSize(*root);
    QList<PXMapNode *> pageRoots = root->layoutUtil ? root->layoutUtil->enoughNodes : QList<PXMapNode *>();
    // Removing before appending leaves the root in the list exactly once, at the end.
    pageRoots.removeAll(root);
    pageRoots.append(root);
    if (!root->supNode())
        nodeNewPageArr.append(root);
    paixuNew(pageRoots);
    pagePrintWithKeyNodes(nodeNewPageArr, 0, {});
}

// Puts page roots below the node at the front of nodeNewPageArr. A newly found one is not entered,
// while one already listed is, so a page gets listed only after the pages above it and ends up
// ahead of them.
QList<PXMapNode *> PXMapView::paixu(PXMapNode *node, const QList<PXMapNode *> &pageRoots)
{
    for (PXMapNode *child : node->subNodes) {
        if (pageRoots.contains(child) && !nodeNewPageArr.contains(child))
            nodeNewPageArr.prepend(child);
        else if (!child->subNodes.isEmpty())
            paixu(child, pageRoots);
    }
    return nodeNewPageArr;
}

QList<PXMapNode *> PXMapView::paixuNew(const QList<PXMapNode *> &pageRoots)
{
    if (!node())
        return nodeNewPageArr;
    // For a root R with page A below it, B below A and C below B, this first pass turns [R] into
    // [A, R]. Step 0 visits A and gives [B, A, R]; step 1 visits A again, passes through the
    // listed B and gives [C, B, A, R].
    paixu(node(), pageRoots);
    // The passes insert at the front: the length is read again each step.
    for (qsizetype i = 0; i < nodeNewPageArr.size(); ++i)
        paixu(nodeNewPageArr[i], pageRoots);
    return nodeNewPageArr;
}

// Adds to nodeArr without emptying it, so the caller clears it first. The starting node itself is
// not added.
void PXMapView::getNodeAllSubNods(PXMapNode *node)
{
    for (PXMapNode *child : node->subNodes) {
        if (!nodeArr.contains(child))
            nodeArr.append(child);
        getNodeAllSubNods(child);
    }
}

// Handles one page per call and schedules the next, carrying the pictures taken so far in
// `images`. Once the index reaches the count, it sends the list out and puts the normal map
// display back. An empty list goes straight to that last part.
void PXMapView::pagePrintWithKeyNodes(const QList<PXMapNode *> &keyNodes, int index, const QList<QImage> &images)
{
    const int count = int(keyNodes.size());
    if (index < count) {
        PXMapNode *pageRoot = keyNodes[index];
        // The page shown before leaves the canvas first.
        clearMap();
        setNodeView(pageRoot);
        nodeArr.clear();
        getNodeAllSubNods(pageRoot);
        // Numbers run down while the index runs up: of three pages the first photographed is 3 and
        // the last, the whole map's, is 1.
        const QImage mark = creatPageImage(count - index);
        for (PXMapNode *printed : std::as_const(pageArr))
            if (nodeArr.contains(printed))
                setPageTitleToNode(printed, printed->pageNum(), pageRoot);
        // Stored once the page has its turn, because pages photographed later read it for their
        // badges. This relies on paixu placing cut-off pages ahead of those they hang from.
        pageRoot->setPageNum(count - index);
        pageArr.append(pageRoot);
        // The views of a map share their engine: only the page of the whole
        // map measures with the page cut, a cut-off subtree's page as is.
        if (pageRoot->layoutUtil)
            pageRoot->layoutUtil->printMode = !pageRoot->supNode();
        clearMap();
        displayWithoutSkin();
        QPointer<PXMapView> self(this);
        // The picture is taken in a later turn of the event loop, after the layout above. The page
        // roots travel as plain pointers, so the nodes must outlive the wait.
        QTimer::singleShot(0, this, [self, keyNodes, index, images, mark]() {
            if (!self)
                return;
            QList<QImage> pages = images;
            QImage shot = self->getLayerShotIsPrint(true);
            // A page whose picture failed adds nothing; the print goes on.
            if (!shot.isNull()) {
                // The picture is given up to the stamping and must not be read afterwards.
                const QImage page = stampPageMark(std::move(shot), mark);
                if (!page.isNull())
                    pages.append(page);
            }
            // The index moves on even after a failed picture, so numbers are not closed up: if the
            // second of three fails, the images left carry 3 and 1.
            self->pagePrintWithKeyNodes(keyNodes, index + 1, pages);
        });
        return;
    }

    QVariantList object;
    for (const QImage &page : images)
        object.append(QVariant::fromValue(page));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("printImage"), object);
    for (PXMapNode *pageRoot : keyNodes) {
        // Just the root of the whole map goes back as the shown node; the cut-off page roots only
        // have their print flags reset.
        if (!pageRoot->supNode())
            setNodeView(pageRoot);
        if (pageRoot->layoutUtil)
            pageRoot->layoutUtil->printMode = false;
        pageRoot->setEnough(false);
    }
    setPrintMode(false);
    // The last page was laid out for print, so the map is taken down and laid out again now that
    // the mode is off.
    clearMap();
    displayWithoutSkin();
    removeAllPageLabel();
}

// Climbs from the node to the first one found in the root's side lists and leaves the answer in
// isLeft. When none is found, isLeft keeps its earlier value.
void PXMapView::isLeftNode(PXMapNode *node, PXMapNode *root)
{
    PXMapNode *x = node;
    while (x && x->supNode()) {
        if (root->leftNodes.contains(x) || root->rightNodes.contains(x)) {
            isLeft = x->supNode()->leftNodes.contains(x);
            return;
        }
        x = x->supNode();
    }
}

double PXMapView::widthForTextLable(const QString &text, double height, double fontSize)
{
    const QFontMetricsF metrics(printSystemFont(fontSize, true));
    return metrics.boundingRect(QRectF(0, 0, 1000, height), Qt::TextWordWrap, text).width();
}

void PXMapView::setPageTitleToNode(PXMapNode *node, qint64 pageNumber, PXMapNode *pageRoot)
{
    // Checked before anything is allocated, so leaving early has no badge to free.
    auto *nodeItem = dynamic_cast<ViewItem *>(node);
    if (!nodeItem)
        return;
    const QString text = QStringLiteral("页码%1").arg(pageNumber);
    // One-digit numbers share a fixed width of 40; longer ones are measured and get 7 extra.
    const double tw = pageNumber < 10 ? 40 : widthForTextLable(text, 17, 12) + 7;
    auto *box = new PXPageView();
    box->layer().cornerRadius = 10;
    auto *arrow = new PrintImageItem(Bundle::image(QStringLiteral("arrow_print")), box);
    auto *label = new PrintTextItem(text, printSystemFont(12), Qt::white, Qt::AlignLeft, box);
    // The label starts at 24 and 5 remain to its right: 24 + 40 + 5 gives 69 for one digit. The
    // height of 20 is twice the corner radius, which makes the ends round.
    const QSizeF size(tw + 29, 20);
    const double w = nodeItem->width();
    const double h = nodeItem->height();
    // Stays unset for layout types not listed below, and the badge then gets an empty frame.
    std::optional<QPointF> origin;
    switch (m_layoutType) {
    case 0:
        // Centred on the node's width: for a node 100 wide and a label of 40, x is 50 - 32 = 18.
        origin = QPointF(w / 2 - (tw + 24) / 2, 0);
        break;
    case 1:
        origin = QPointF(w, h / 2 - 10);
        break;
    case 2:
        if (pageRoot->supNode()) {
            origin = QPointF(w, h / 2 - 10);
        } else {
            isLeftNode(node, pageRoot);
            // Both sides overlap the node by 10. On the left a label of 40 starts at 5 - 64 = -59
            // and, being 69 wide, ends at 10; on the right the badge starts at w - 10.
            origin = isLeft ? QPointF(5 - (tw + 24), h / 2 - 10) : QPointF(w - 10, h / 2 - 10);
        }
        break;
    default:
        break;
    }
    nodeItem->addSubview(box);
    // Frames inside the box count from its bottom left (y up).
    box->setFrame(origin ? QRectF(*origin, size) : QRectF());
    arrow->setFrame(QRectF(10, 5, 8, 10));
    label->setFrame(QRectF(24, 1.5, tw, 17));
    box->setZValue(100);
    pageTextFieldArr.append(box);
}

QImage PXMapView::creatPageImage(qint64 pageNumber)
{
    const QString text = Bundle::localizedString(QStringLiteral("page"), QStringLiteral("PXLocalize1_6"),
                                                 QStringLiteral("Page")) +
                         QString::number(pageNumber);
    // Lives on the stack without a parent, so it exists just for the shot below.
    PrintTextItem mark(text, printSystemFont(16), Qt::black, Qt::AlignHCenter);
    mark.setFrame(QRectF(0, 0, 68, 30));
    return getLayerShotWithPage(&mark);
}

void PXMapView::removeAllPageLabel()
{
    // The entries are guarded pointers: a badge already destroyed along with its node reads as
    // null and is skipped.
    for (const QPointer<QObject> &box : std::as_const(pageTextFieldArr))
        if (auto *view = qobject_cast<PXPageView *>(box.data())) {
            view->removeFromSuperview();
            delete view;
        }
    pageTextFieldArr.clear();
}

// Returns false when there is no usable image or the file cannot be opened. True means the pages
// were drawn and passed to the runner, not that paper came out, since the dialog can still be
// cancelled.
bool PXMapView::endPagePrintWithImages(const QList<QImage> &images, bool isTextPrint)
{
    QList<QImage> pages;
    for (const QImage &image : images) {
        if (image.isNull())
            continue;
        // Tall pictures are turned to fill the landscape sheet, so 600 x 800 goes in as 800 x 600;
        // text pages stay upright on portrait sheets.
        pages.append(!isTextPrint && image.height() > image.width() ? roateSourceImage(image, 90) : image);
    }
    if (pages.isEmpty())
        return false;
    const QString path = printFilePath();
    QPdfWriter writer(path);
    // At 72 dots an inch one device unit is one point, which lets the page rectangle in points
    // serve directly as painter coordinates.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     isTextPrint ? QPageLayout::Portrait : QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    writer.setCreator(QStringLiteral("Plexora"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        qCWarning(lcMapView).noquote() << QStringLiteral("print: cannot write %1").arg(path);
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF page = writer.pageLayout().paintRectPoints();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        const QImage &image = pages[i];
        const QSizeF size = image.deviceIndependentSize();
        // Scaling 3.0, scaled down to fit the sheet.
        const double scale = std::min({3.0, page.width() / size.width(), page.height() / size.height()});
        // On a landscape sheet of about 842 x 595, a 200 x 100 image reaches the limit of 3 and is
        // drawn 600 x 300, while an 800 x 600 one is held to about 0.99 by the height.
        const QSizeF drawn = size * scale;
        painter.drawImage(QRectF(QPointF((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn),
                          image);
    }
    // Ending the painter completes the file, which must happen before its path goes to the runner.
    painter.end();
    if (printRunner())
        printRunner()(path, pages, !isTextPrint);
    return true;
}
