/*
 * Shows a print job as two scrollable documents, one of word pages and one of map pages, and posts
 * the pages of the mode on screen when Print is pressed. Both documents are built up front by
 * layOutPages, which also writes the page files; switching modes later only hides one view and
 * shows the other. m_isTextPrint ties the parts together: it picks the page size, the file names,
 * the document, the page list a press is tested against and the images that are posted. Presses
 * arrive through an event filter on the two viewports, and a single press on a page brings up a
 * hint that a timer hides again.
 */
#include "media/PXPrintPreviewViewController.h"

#include "common/widgets/PXTool.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"
#include "media/PXResizeQLImageView.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The document view of one mode: y up, pages as subviews.
class PrintDocumentView : public ViewItem {
public:
    // Draws nothing: the white behind the pages is the scroll view's background brush.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// The page number in a page's top-right corner.
class PrintPageLabel : public ViewItem {
public:
    explicit PrintPageLabel(const QString& text) : m_text(text) {}
    QString text() const { return m_text; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->fillRect(boundingRect(), QColor(228, 228, 228));
        painter->setPen(QColor(53, 53, 53));
        painter->setFont(PXWidgetResources::systemFont(11));
        painter->drawText(boundingRect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The hint that Space previews a page.
class PrintHintLabel : public ViewItem {
public:
    // The high z value keeps the hint above the pages, which are its siblings in the document.
    explicit PrintHintLabel(const QString& text) : m_text(text) { setZValue(1000); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->fillRect(boundingRect(), Qt::white);
        painter->setPen(Qt::black);
        painter->setFont(PXWidgetResources::systemFont(12));
        painter->drawText(boundingRect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

namespace {

const QString kPrintPreviewTable = QStringLiteral("PXLocalize1_6");
// Shared by every preview and read when a hint appears, so a change does not affect a timer
// already running.
int s_hintDuration = 1200;

QString localized(const char* key, const char* fallback)
{
    return PXWidgetResources::localizedString(QString::fromUtf8(key), kPrintPreviewTable, QString::fromUtf8(fallback));
}

QColor grey(int level)
{
    return QColor(level, level, level);
}

// Places the view under the 50 high header: 50 + 510 fills the controller's height of 560. The
// left and top alignment matters for short documents, since Qt would otherwise centre a 464 high
// one in the 510 high view.
QGraphicsView* makeScrollView(QGraphicsScene* scene, QWidget* parent)
{
    auto* view = new QGraphicsView(scene, parent);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::white);
    view->setGeometry(0, 50, 700, 510);
    return view;
}

} // namespace

void PXPrintPreviewViewController::setHintDuration(int milliseconds)
{
    s_hintDuration = milliseconds;
}

PXPrintPreviewViewController::PXPrintPreviewViewController(const QList<QImage>& imageArr,
                                                           const QList<QImage>& textImageArr, QWidget* parent)
    : QWidget(parent), m_imageArr(imageArr), m_textImageArr(textImageArr)
{
    resize(700, 560);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    viewDidLoad();
}

PXPrintPreviewViewController::~PXPrintPreviewViewController() = default;

double PXPrintPreviewViewController::widthForTextLable(const QString& text, double height, double fontSize)
{
    QFont font = PXWidgetResources::systemFont(fontSize);
    font.setBold(true);
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, 1000, height), Qt::TextWordWrap, text).width();
}

// Wraps the text at the given width and returns the height of the resulting lines; helpAction
// sizes its popover with it.
double PXPrintPreviewViewController::heightForTextLable(const QString& text, double width, double fontSize)
{
    QFont font = PXWidgetResources::systemFont(fontSize);
    font.setBold(true);
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, text).height();
}

// Builds the whole preview once, from the constructor. The scenes, documents and scroll views must
// exist before the pages are laid out, because layOutPages adds to the document and sets the
// scroll range of its view.
void PXPrintPreviewViewController::viewDidLoad()
{
    m_pageNumLabel = new QLabel(this);
    m_pageNumLabel->setGeometry(470, 14, 120, 20);
    m_pageNumLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Word mode is shown first, so the count starts with the word pages.
    setPageCount(int(m_textImageArr.size()));

    m_topPrintLabel = new QLabel(this);
    QFont titleFont = PXWidgetResources::systemFont(16);
    titleFont.setBold(true);
    m_topPrintLabel->setFont(titleFont);
    m_topPrintLabel->setText(localized("smartPrint", "Smart print preview"));
    // Rounded up so that the conversion to a whole label width does not cut the title. The title
    // starts at 20 and the help button at w + 37, which leaves 17 between them: a 150 wide title
    // ends at 170 and the button starts at 187.
    const double w = std::ceil(widthForTextLable(m_topPrintLabel->text(), 20, 16));
    m_topPrintLabel->setGeometry(20, 14, int(w), 20);
    m_helpBtn = new QToolButton(this);
    m_helpBtn->setText(QStringLiteral("?"));
    m_helpBtn->setAutoRaise(true);
    m_helpBtn->setGeometry(int(w) + 37, 17, 17, 14);
    connect(m_helpBtn, &QToolButton::clicked, this, &PXPrintPreviewViewController::helpAction);

    m_printButton = new QPushButton(localized("print", "Print"), this);
    m_printButton->setGeometry(600, 10, 80, 28);
    connect(m_printButton, &QPushButton::clicked, this, &PXPrintPreviewViewController::startPrintAction);

    m_printScene = new QGraphicsScene(this);
    m_textPrintScene = new QGraphicsScene(this);
    // Each document belongs to the scene it is added to, and the scenes are children of this
    // controller, so no delete is needed here.
    m_printView = new PrintDocumentView();
    m_textPrintView = new PrintDocumentView();
    m_printScene->addItem(m_printView);
    m_textPrintScene->addItem(m_textPrintView);
    m_imageScrollView = makeScrollView(m_printScene, this);
    m_textImageScrollView = makeScrollView(m_textPrintScene, this);
    // A graphics view receives its mouse events through its viewport, so the filter goes there and
    // not on the view.
    m_imageScrollView->viewport()->installEventFilter(this);
    m_textImageScrollView->viewport()->installEventFilter(this);

    m_segmentController = new PXSegment(QRectF(250, 10, 200, 28), this);
    m_segmentController->setGeometry(250, 10, 200, 28);
    m_segmentController->setTitleColor(grey(51));
    NSView::setBackgroundColor(m_segmentController, QColor(Qt::white));
    m_segmentController->setTineColor(grey(51));
    m_segmentController->setHighlightTitleColor(QColor(Qt::white));
    m_segmentController->setItems(
        {localized("wordMode", "wordMode"), localized("pageMode", "Map Mode")});
    // Selected before the delegate is set, so this first selection cannot call back into the
    // controller.
    m_segmentController->setSelectedIndex(0);
    m_segmentController->setDelegate(this);
    m_segmentController->setStyleSheet(QStringLiteral("PXSegment { border: 1px solid rgb(51, 51, 51); border-radius: 2px; }"));

    m_printImageArr = m_imageArr;
    // Map pages arrive last first. Reversed, [3, 2, 1] becomes [1, 2, 3], the order used both on
    // screen and for printing.
    std::reverse(m_printImageArr.begin(), m_printImageArr.end());
    setTextImageView(m_textImageArr);
    setImageView(m_printImageArr);
    // setImageView has left the flag on map mode, while the word pages are the ones showing.
    m_isTextPrint = true;
}

void PXPrintPreviewViewController::setPageCount(int pages)
{
    // With the fallback texts, 3 pages read "Total:3 page(s)".
    m_pageNumLabel->setText(QStringLiteral("%1%2 %3").arg(localized("total", "Total:")).arg(pages).arg(
        localized("pages", "page(s)")));
}

QRectF PXPrintPreviewViewController::printViewFrame() const
{
    return m_printView->frame();
}

QRectF PXPrintPreviewViewController::textPrintViewFrame() const
{
    return m_textPrintView->frame();
}

// Index 2 gives testPrint2.png in word mode and test2.png in map mode, so m_isTextPrint must
// already match the pages meant when this is called.
QString PXPrintPreviewViewController::pageFilePath(int index) const
{
    const QString name = m_isTextPrint ? QStringLiteral("testPrint%1.png") : QStringLiteral("test%1.png");
    return QDir(Folders::documentsDirectory()).filePath(name.arg(index));
}

bool PXPrintPreviewViewController::SaveImageToLocal(const QImage& image, int index) const
{
    const QString path = pageFilePath(index);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or encode leaves an earlier page file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Goes by the current mode like pageFilePath, so the same index names a different file after a
// switch.
void PXPrintPreviewViewController::removeImage(int index) const
{
    const QString path = pageFilePath(index);
    if (QFile::exists(path))
        QFile::remove(path);
}

void PXPrintPreviewViewController::setTextImageView(const QList<QImage>& pages)
{
    // Set before the layout, because layOutPages takes the page size and the file names from the
    // flag.
    m_isTextPrint = true;
    layOutPages(pages, m_textPrintView, m_textImageScrollView, m_textImageViewArr);
    m_textImageScrollView->show();
}

// Leaves the map document built but hidden, and the flag on map mode; viewDidLoad sets it back
// afterwards.
void PXPrintPreviewViewController::setImageView(const QList<QImage>& pages)
{
    m_isTextPrint = false;
    layOutPages(pages, m_printView, m_imageScrollView, m_imageViewArr);
    m_imageScrollView->hide();
}

// Places the pages row by row in two columns, writes each one to its page file and appends its
// view to the list. Frames are y up, so the first row has the highest y and later rows count down
// from the document's height. The views list only refers to the pages, and nothing clears it here,
// so a second call for the same mode would add to the earlier pages.
void PXPrintPreviewViewController::layOutPages(const QList<QImage>& pages, PrintDocumentView* document,
                                               QGraphicsView* scrollView, QList<PXResizeQLImageView*>& views)
{
    const bool words = m_isTextPrint;
    const QSizeF pageSize = words ? QSizeF(320, 453) : QSizeF(320, 226);
    const double pitch = pageSize.height() + 20;
    const int n = int(pages.size());
    const int rows = (n + 1) / 2;
    double height = 0;
    // Up to two pages use fixed heights, and no pages at all give the same height as two. Beyond
    // that each row takes a pitch, plus 20: three word pages make 2 rows, so 473 * 2 + 20 = 966.
    if (n <= 2)
        height = words ? 946 : (n == 1 ? 464 : 492);
    else
        height = pitch * rows + 20;
    document->setFrame(QRectF(0, 0, 700, height));
    const bool single = !words && n == 1;

    for (int i = 0; i < n; ++i) {
        // The columns start at 20 and 360, leaving 20 free on the right of 700. With three word
        // pages and height 966, pages 0 and 1 lie at y 966 - 473 = 493 and page 2 at 966 - 946 =
        // 20.
        QRectF frame(i % 2 == 0 ? 20 : pageSize.width() + 40, height - (i / 2 + 1) * pitch, pageSize.width(),
                     pageSize.height());
        // A lone map page is shown enlarged instead of in a column: 424 high, about 600 wide, with
        // 20 above and below in the 464 high document.
        if (single)
            frame = QRectF(44.86495726495724, 20, 424.0 * 842 / 595, 424);
        auto* page = new PXResizeQLImageView(frame);
        document->addSubview(page);
        page->setAspectSize(frame.size());
        page->updateBorder();
        page->setImage(pages.at(i));
        page->setBackgroundColor(Qt::white);
        page->setDelegate(this);
        page->setStayInSuperview(true);
        page->setCanPreview(true);
        // A graphics effect serves one item, which takes ownership of it, so every page needs its
        // own.
        auto* shadow = new QGraphicsDropShadowEffect();
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.5f));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(6);
        page->setGraphicsEffect(shadow);

        // A lone map page is stored under index 1, as test1.png; in all other layouts the file
        // index is the list index, from 0. Code that looks up or removes page files must follow
        // the same numbering.
        const int fileIndex = single ? 1 : i;
        SaveImageToLocal(pages.at(i), fileIndex);
        page->setUrl(QUrl::fromLocalFile(pageFilePath(fileIndex)));

        const QString number = QStringLiteral("%1%2").arg(localized("page", "Page")).arg(i + 1);
        QFont font = PXWidgetResources::systemFont(11);
        font.setBold(true);
        // Measured in bold although the label paints in plain weight. A text 40 wide gives a label
        // 50 wide at x 270 of a 320 wide page, flush with the right edge; y is height - 16 because
        // the top is the high end.
        const double lw = std::ceil(QFontMetricsF(font).boundingRect(QRectF(0, 0, 1000, 16), 0, number).width());
        auto* label = new PrintPageLabel(number);
        page->addSubview(label);
        label->setFrame(QRectF(frame.width() - lw - 10, frame.height() - 16, lw + 10, 16));
        views.append(page);
    }
    // The explicit scene rectangle fixes the scroll range, so shadows or a hint reaching past the
    // edge do not extend it. The scroll bar's minimum is the top of the scene, where the first row
    // lies.
    scrollView->setSceneRect(0, 0, 700, height);
    scrollView->verticalScrollBar()->setValue(scrollView->verticalScrollBar()->minimum());
}

// Finds the label by its type among the page's subviews and returns a null string when there is
// none. The page itself must not be null.
QString PXPrintPreviewViewController::pageLabelText(const PXResizeQLImageView* page)
{
    for (ViewItem* sub : page->subviews()) {
        if (auto* label = dynamic_cast<PrintPageLabel*>(sub))
            return label->text();
    }
    return QString();
}

// Index 0 is word mode and any other index is map mode. The flag changes together with the visible
// view, so presses and printing go to the pages on screen.
void PXPrintPreviewViewController::segmentControlDidSelectedSegment(PXSegment*, qint64 index)
{
    m_isTextPrint = index == 0;
    m_imageScrollView->setHidden(index == 0);
    m_textImageScrollView->setHidden(index != 0);
    setPageCount(int(index != 0 ? m_printImageArr.size() : m_textImageArr.size()));
}

void PXPrintPreviewViewController::startPrintAction()
{
    // Closes before posting, so the close request comes ahead of any work observers do with the
    // pages. For map mode the reversed list is posted, first page first.
    if (QWidget* top = window())
        top->close();
    if (m_isTextPrint)
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("startTextPrint"),
                                                             QVariant::fromValue(m_textImageArr));
    else
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("startPrint"),
                                                             QVariant::fromValue(m_printImageArr));
}

void PXPrintPreviewViewController::helpAction()
{
    // A popup closes on a press outside it, and WA_DeleteOnClose then frees it, so each call makes
    // a new one and keeps no pointer.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new PXPopoverRootView(popover);
    root->setContentColor(QColor(Qt::white));
    auto* label = new QLabel(root);
    label->setWordWrap(true);
    const QString text = localized(
        "printHelp",
        "In order to make the printed content clear, Plexora has introduced smart page printing for you! The map "
        "will be divided into several associated sub-pictures when the content is too much, and each sub-picture "
        "will be printed separately; in addition, we will mark the page number on the printed script for easy "
        "browsing and management.");
    label->setText(text);
    label->setFont(PXWidgetResources::systemFont(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, grey(54));
    label->setPalette(palette);
    // The root adds a margin of 20 on each side: 240 + 40 = 280 wide. With h = 100 the label is
    // 120 high from y 20 and ends at 140 in a root 160 high.
    const double h = std::ceil(heightForTextLable(text, 240, 12));
    label->setGeometry(20, 20, 240, int(h) + 20);
    root->setGeometry(0, 0, 280, int(h) + 60);
    popover->resize(root->size());
    popover->move(m_helpBtn->mapToGlobal(QPoint(0, m_helpBtn->height())));
    popover->show();
}

PrintDocumentView* PXPrintPreviewViewController::currentDocument() const
{
    return m_isTextPrint ? m_textPrintView : m_printView;
}

// Takes the border off every page of the current mode before marking the one hit, so at most one
// page is marked. A press between pages therefore just clears the mark.
void PXPrintPreviewViewController::mouseDownAt(QPointF documentPoint, int clickCount)
{
    const QList<PXResizeQLImageView*>& pages = m_isTextPrint ? m_textImageViewArr : m_imageViewArr;
    PXResizeQLImageView* hit = nullptr;
    for (PXResizeQLImageView* page : pages) {
        page->setBorderWidth(0);
        if (page->frame().contains(documentPoint))
            hit = page;
    }
    if (!hit)
        return;
    hit->setBorderColor(QColor(188, 231, 253));
    hit->setBorderWidth(3);
    // Qt reports a double click as a press followed by a double-click event, so the hint has
    // already appeared by the time the preview opens.
    if (clickCount <= 1)
        guideForImageNode(documentPoint);
    else
        hit->openPreview();
}

void PXPrintPreviewViewController::guideForImageNode(QPointF documentPoint)
{
    const QString text = PXWidgetResources::localizedString(
        QStringLiteral("Press “space” key to preview the picture"), QStringLiteral("PXLocalize1_4.string"));
    PrintDocumentView* document = currentDocument();
    // One label is made on first use and then serves both modes; it moves to the other document
    // when a press comes after a switch.
    if (!m_signLabel)
        m_signLabel = new PrintHintLabel(text);
    if (m_signLabel->superview() != document)
        document->addSubview(m_signLabel);
    QLabel measure;
    const QSize size = PXTool::getSizeForTextField(&measure, text, PXWidgetResources::systemFont(12));
    const double width = std::trunc(std::max<double>(size.width(), 50));
    // The document is y up, so the hint reaches from about 5 below the press to 20 above it.
    m_signLabel->setFrame(NSView::integralRect(QRectF(documentPoint.x(), documentPoint.y() - 5, width, 25)));
    m_signLabel->setHidden(false);
    // Each press gets a new number, and a timer hides the hint only if its number is still the
    // latest. With presses at 0 and 800 ms and a duration of 1200, the timer at 1200 does nothing
    // and the one at 2000 hides the hint. Passing this as context drops the timer if the
    // controller is destroyed.
    const int generation = ++m_hintGeneration;
    QTimer::singleShot(s_hintDuration, this, [this, generation] {
        if (generation == m_hintGeneration)
            stopImageNodeGuide();
    });
}

void PXPrintPreviewViewController::stopImageNodeGuide()
{
    if (m_signLabel)
        m_signLabel->setHidden(true);
}

bool PXPrintPreviewViewController::isHintShown() const
{
    return m_signLabel && m_signLabel->isVisible();
}

QRectF PXPrintPreviewViewController::hintFrame() const
{
    return m_signLabel ? m_signLabel->frame() : QRectF();
}

int PXPrintPreviewViewController::implementedCallbacks() const
{
    return DidFinishChangeSize | MouseEntered | MouseExited;
}

// Watches left presses without consuming them: the event goes on to the base filter in every case,
// so the scroll view and the page items still receive it. Only the viewport of the mode on screen
// counts.
bool PXPrintPreviewViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    QGraphicsView* view = m_isTextPrint ? m_textImageScrollView : m_imageScrollView;
    if (watched != view->viewport())
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    PrintDocumentView* document = currentDocument();
    const QPointF scenePoint = view->mapToScene(mouse->position().toPoint());
    // Goes from viewport to scene to document item, and then to the document's y-up coordinates,
    // in which the page frames compared by mouseDownAt are given.
    const QPointF point = document->pointFromQt(document->mapFromScene(scenePoint));
    mouseDownAt(point, event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
    return QWidget::eventFilter(watched, event);
}
