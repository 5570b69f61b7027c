/*
 * Flows map nodes down a stack of print pages and renders each page to an image. showNodeText
 * turns a node into a picture item or a formula label, placeItem puts it at the running height
 * pageTotalHeight and opens a new page on overflow, and getTextImageArr draws the finished pages.
 * pageNum, m_pageView, pageTotalHeight and totalHeight describe the current page together and must
 * advance together. The file name has to be set before the first page is made, and the title flag
 * before the node it applies to. m_placements records the layout alongside the items, without
 * taking part in drawing.
 */
#include "media/PXNewTextPrintView.h"

#include "math/MTFontManager.h"
#include "math/MTMathUILabel.h"
#include "media/PXTextPrintView.h"
#include "platform/Bundle.h"
#include "platform/Color.h"
#include "platform/NotificationCenter.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRichText.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <functional>

#include <algorithm>

namespace {

// Passed as the height when measuring, so that in practice the width alone limits the text.
constexpr double kUnboundedHeight = 9999999;
// Page tops lie 1265 + 20 = 1285 apart, so page 2 starts at 2570. placeItem adds the same 20 to
// totalHeight; the two gaps must stay equal or the document no longer ends with its last page.
constexpr double kPagePitch = PXNewTextPrintView::kPageHeight + 20;

// The document item: grey behind the pages, flipped so pages stack down.
class TextPrintDocument : public ViewItem {
public:
    bool isFlipped() const override { return true; }
};

// A picture (or the bullet) shown at its frame's size.
class TextPrintImageItem : public ViewItem {
public:
    explicit TextPrintImageItem(QImage image) : m_image(std::move(image)) {}
    bool isFlipped() const override { return true; }

protected:
    void drawRect(QPainter& painter) override
    {
        if (m_image.isNull())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds(), m_image);
    }

private:
    QImage m_image;
};

Color headerGrey()
{
    return Color::rgb(159 / 255.0, 159 / 255.0, 159 / 255.0);
}

// "Helvetica-Bold" at a size: the face the system resolves for that name.
FontRef helveticaBold(double size)
{
    return FontRef{QStringLiteral("Helvetica-Bold"), size};
}

} // namespace

PXNewTextPrintView::PXNewTextPrintView(const QRectF& frame)
{
    textFont = FontRef::systemFont(14);
    m_bullet = Bundle::image(QStringLiteral("dian"));
    m_scene = new QGraphicsScene();
    m_functionScrollView = new QGraphicsView(m_scene);
    // The geometry is set before configScrollView, which sizes the document from the view's width.
    m_functionScrollView->setGeometry(frame.toRect());
    configScrollView();
}

PXNewTextPrintView::~PXNewTextPrintView()
{
    // The view goes before the scene it shows. The scene then deletes the document item it was
    // given, together with that item's children.
    delete m_functionScrollView;
    delete m_scene;
}

void PXNewTextPrintView::configScrollView()
{
    m_functionScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_functionScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textPrintView = new TextPrintDocument();
    m_textPrintView->setBackgroundColor(QColor(230, 230, 230));
    m_scene->addItem(m_textPrintView);
    sizeDocument();
}

ViewItem* PXNewTextPrintView::textPrintView() const
{
    return m_textPrintView;
}

QSizeF PXNewTextPrintView::documentSize() const
{
    return m_textPrintView->size();
}

void PXNewTextPrintView::sizeDocument()
{
    m_textPrintView->setFrame(QRectF(0, 0, m_functionScrollView->width(), totalHeight));
    // The scene rectangle follows the document's frame, so it has to be set again whenever
    // totalHeight grows.
    m_scene->setSceneRect(m_textPrintView->frame());
}

PXFunctionLabel* PXNewTextPrintView::makeLabel(const QRectF& frame, quint64 alignment) const
{
    auto* label = new PXFunctionLabel(frame);
    label->setLineOffset(5);
    label->setXOffset(10);
    label->setYOffset(0);
    label->setDelegate(const_cast<PXNewTextPrintView*>(this));
    label->setAlignment(alignment);
    return label;
}

// Call this at most once, before the first node, since each call adds a page at the current
// number. When it is left out, showNodeText opens the first page itself.
void PXNewTextPrintView::showFileNameWithText(const QString& text)
{
    Q_UNUSED(text);
    getPageViewWithPageNum(pageNum);
}

// Adds a page with its header and makes it the current one. The file name is read here for each
// page, so a later setFileName changes only the pages still to come.
void PXNewTextPrintView::getPageViewWithPageNum(qint64 page)
{
    auto* view = new PXTextPrintView();
    view->setFrame(QRectF(0, kPagePitch * double(page), preWidth, preHeight));
    view->setBackgroundColor(QColor(Qt::white));
    m_textPrintView->addSubview(view);
    m_pageView = view;

    const FontRef font = FontRef::systemFont(12);
    const double fitWidth = originalWidth - leftGap - rightGap;

    const QString title = QStringLiteral("导图名称：%1").arg(m_fileName);
    PXFunctionLabel* titleLabel = makeLabel(QRectF(leftGap, 60, fitWidth, 15), 1);
    titleLabel->setFont(font);
    titleLabel->addTextCompWithText(title, font, headerGrey());
    const QSizeF titleSize = titleLabel->getRealSizeForFitSize(QSizeF(fitWidth, kUnboundedHeight));
    // The label is measured first, then centred with its bottom edge at 75. A title of 300 x 15
    // lands at x (894 - 300) / 2 = 297, y 80 - 15 - 5 = 60. The page number shares that bottom
    // edge but starts at a fixed x of 894 - 80 - 20 = 794.
    titleLabel->refreshFrame(QRectF((preWidth - titleSize.width()) / 2, 80 - titleSize.height() - 5,
                                    titleSize.width(), titleSize.height()));

    const QString number = QString::number(page + 1);
    PXFunctionLabel* numberLabel = makeLabel(QRectF(leftGap, 60, fitWidth, 15), 0);
    numberLabel->setFont(font);
    numberLabel->addTextCompWithText(number, font, headerGrey());
    const QSizeF numberSize = numberLabel->getRealSizeForFitSize(QSizeF(fitWidth, kUnboundedHeight));
    numberLabel->refreshFrame(QRectF(preWidth - leftGap - 20, 80 - numberSize.height() - 5, numberSize.width(),
                                     numberSize.height()));

    view->addSubview(titleLabel);
    view->addSubview(numberLabel);
    m_labels << titleLabel << numberLabel;
    m_pageViewArr.append(view);
    m_placements.append({PXTextPrintPlacement::Title, int(page), titleLabel->frame(), font, title, {}, {}});
    m_placements.append({PXTextPrintPlacement::PageNumber, int(page), numberLabel->frame(), font, number, {}, {}});
}

// Cuts the text at each formula's location and skips the one character standing there. For "a#b"
// with a formula at 1 the runs are "a", the formula and "b". Without usable formulas the whole
// text is one run, and an empty text gives none.
QList<PXTextPrintRun> PXNewTextPrintView::textRuns(const QString& text, const QString& formulaString)
{
    const QList<PXTextPrintRun> whole = text.isEmpty() ? QList<PXTextPrintRun>{}
                                                       : QList<PXTextPrintRun>{{false, text}};
    if (formulaString.isEmpty() || formulaString == QStringLiteral("[]"))
        return whole;
    // Location text to LaTeX, a later record replacing an earlier one.
    const QMap<QString, QString> byLocation = PXFormulaModel::locationMapFromJsonText(formulaString);
    QList<std::pair<qint64, QString>> formulas;
    for (auto it = byLocation.cbegin(); it != byLocation.cend(); ++it) {
        const std::optional<qint64> location = PXFormulaModel::locationValue(it.key());
        if (location)
            formulas.append({*location, it.value()});
    }
    if (formulas.isEmpty())
        return whole;
    // The map is ordered by its keys as text, where "10" comes before "2"; the walk below needs
    // ascending numbers. Equal locations keep the map's order.
    std::stable_sort(formulas.begin(), formulas.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const qint64 length = text.size();
    QList<PXTextPrintRun> runs;
    qint64 previous = -1;
    for (const auto& [location, latex] : formulas) {
        // A location past the end puts the formula after all the text, and a negative one puts it
        // before the first character without skipping any.
        const qint64 d = std::clamp<qint64>(location, 0, length);
        const qint64 from = previous + 1;
        // Nothing is added between formulas at neighbouring or equal locations, so no empty text
        // runs appear.
        if (previous < d && from < d)
            runs.append({false, text.mid(from, d - from)});
        runs.append({true, latex});
        // The unclamped location is kept, so after a formula beyond the end the check below finds
        // no text left over.
        previous = location;
    }
    if (previous + 1 < length)
        runs.append({false, text.mid(std::max<qint64>(previous + 1, 0))});
    return runs;
}

void PXNewTextPrintView::setFormulaFonts(PXFunctionLabel* label, const FontRef& font, QList<double>& sizes)
{
    // The label made each formula as on the canvas (its editor, inset and
    // empty slots hidden); the pages typeset them in their own math font,
    // two points above the text.
    const double size = font.pointSize + 2;
    // One font serves all formulas of the label. When it can't be had, each editor keeps the font
    // it has and still gets the new size and colour.
    const std::shared_ptr<MTFont> mathFont =
        MTFontManager::fontManager()->fontWithName(QStringLiteral("texgyretermes-math"), size);
    for (const PXFormulaInfoPtr& info : label->formulas()) {
        MTEditableMathLabel_Mac* editor = info->formulaEditor().get();
        if (!editor)
            continue;
        if (mathFont)
            editor->label()->setFont(mathFont);
        // The editor keeps its label one point above the size it is given.
        editor->changeFontSize(size - 1);
        editor->changeTextColor(Color::rgb(0, 0, 0));
        // Formulas without an editor were skipped above, so this list can be shorter than the
        // label's formula list.
        sizes.append(size);
    }
}

// Turns one node into an item and places it below the previous one. A picture wins over the text,
// which is then not printed. The title flag is read but not cleared here, so the caller must
// switch it off after the title node or the following nodes are set as titles too.
void PXNewTextPrintView::showNodeText(const QString& nodeString, const QString& formulaString,
                                      const QImage& contentImage, int tier, const QSizeF& imageSize,
                                      bool isMainNode)
{
    m_isMainNode = isMainNode;
    if (!m_pageView)
        getPageViewWithPageNum(pageNum);

    if (!contentImage.isNull()) {
        auto* picture = new TextPrintImageItem(contentImage);
        picture->setFrame(QRectF(0, 0, imageSize.width(), imageSize.height()));
        const QRectF frame = placeItem(picture, tier, imageSize, 0);
        // pageNum is read after placeItem, which may have moved the item to a new page.
        m_placements.append({PXTextPrintPlacement::Picture, int(pageNum), frame, {}, {}, {}, {}});
        if (m_isMainNode && !m_isMainTitle)
            addBullet(frame);
        return;
    }

    QString text = nodeString;
    // The title case is tested first, so a node that is both title and first-level gets the
    // brackets and 20 points, and no bullet.
    if (m_isMainTitle) {
        textFont = helveticaBold(20);
        text = QStringLiteral("[%1]").arg(nodeString);
    } else if (m_isMainNode) {
        textFont = helveticaBold(15);
        text = QStringLiteral("\n%1").arg(nodeString);
    } else {
        textFont = FontRef::systemFont(13);
    }
    // The runs count positions in the stored text; the brackets or the
    // leading line break are runs of their own around them.
    QList<PXTextPrintRun> runs = textRuns(nodeString, formulaString);
    QString prefix;
    if (m_isMainTitle) {
        runs.prepend({false, QStringLiteral("[")});
        runs.append({false, QStringLiteral("]")});
        prefix = QStringLiteral("[");
    } else if (m_isMainNode) {
        runs.prepend({false, QStringLiteral("\n")});
        prefix = QStringLiteral("\n");
    }

    // The text is loaded into the label as the canvas loads a node's text,
    // its formulas moved past the prefix: one layout of text and formulas
    // (the space around a formula, its baseline on the text's) for screen
    // and paper.
    QMap<QString, QString> formulas;
    if (formulaString != QStringLiteral("[]")) {
        const QMap<QString, QString> stored = PXFormulaModel::locationMapFromJsonText(formulaString);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const std::optional<qint64> location = PXFormulaModel::locationValue(it.key().trimmed());
            // Both prefixes are one character long, so a formula stored at 3 moves to 4 in a title
            // or first-level node and stays at 3 elsewhere. Negative locations count as 0, and
            // when two records end up at the same place the later one in key order replaces the
            // earlier.
            if (location)
                formulas.insert(PXFormulaModel::locationText(std::max<qint64>(*location, 0) + prefix.size()),
                                it.value());
        }
    }
    QString loaded = prefix + nodeString;
    if (m_isMainTitle)
        loaded += QStringLiteral("]");

    PXFunctionLabel* label = makeLabel(QRectF(0, 0, originalWidth, kUnboundedHeight), 0);
    label->setFont(textFont);
    label->setForegroundColor(Color::rgb(0, 0, 0));
    label->setText(loaded, formulas);
    label->generateDrawComponents();
    QList<double> formulaSizes;
    // The print fonts go in before the label is measured, so that the fitted size counts the
    // formulas as they will be printed.
    setFormulaFonts(label, textFont, formulaSizes);
    // Each tier narrows the text by its indent: at tier 2 this is 894 - 50 - 80 - 80 = 684.
    const double fitWidth = originalWidth - spaceGap * tier - leftGap - rightGap;
    const QSizeF fitted = label->getRealSizeForFitSize(QSizeF(fitWidth, kUnboundedHeight));
    const QRectF frame = placeItem(label, tier, fitted, 5);
    m_labels.append(label);
    m_placements.append({PXTextPrintPlacement::Text, int(pageNum), frame, textFont, text, runs, formulaSizes});
    if (m_isMainNode && !m_isMainTitle)
        addBullet(frame);
}

// Places the item at the running height, then checks whether that overran the page. The check runs
// once, so an item taller than a page is moved to the top of a new one and is not split.
QRectF PXNewTextPrintView::placeItem(ViewItem* item, int tier, QSizeF size, double frameExtra)
{
    const double x = leftGap + spaceGap * tier;
    const double w = size.width();
    const double h = size.height();
    auto place = [&](double y) {
        // The extra height enlarges the frame alone. The running height advances by h +
        // spaceHeight, so a text's extra 5 points use up half of the 10 point gap below it.
        const QRectF frame(x, y, w, h + frameExtra);
        if (auto* label = dynamic_cast<PXFunctionLabel*>(item))
            label->refreshFrame(frame);
        else
            item->setFrame(frame);
    };
    place(pageTotalHeight);
    pageTotalHeight += h + spaceHeight;
    // The limit is 1085 + 120 = 1205, with the gap after the item counted in. At 1150 an item 50
    // high reaches 1210, so it is placed again at 120 on the next page and the running height
    // becomes 180.
    if (pageTotalHeight > originalHeight + topGap) {
        pageTotalHeight = topGap;
        place(pageTotalHeight);
        pageTotalHeight += h + spaceHeight;
        ++pageNum;
        getPageViewWithPageNum(pageNum);
        // The second page brings this to 1265 + 1285 = 2550, exactly where that page ends.
        totalHeight += preHeight + 20;
    }
    // The item is attached after the possible break, when m_pageView is the page it belongs to.
    m_pageView->addSubview(item);
    sizeDocument();
    return item->frame();
}

// Call this right after placeItem, while the item's page is still the current one. For an item at
// (105, 120) the bullet is the 8 x 8 square at (97, 150), just left of it.
void PXNewTextPrintView::addBullet(const QRectF& itemFrame)
{
    auto* bullet = new TextPrintImageItem(m_bullet);
    bullet->setFrame(QRectF(itemFrame.x() - 8, itemFrame.y() + 30, 8, 8));
    m_pageView->addSubview(bullet);
    m_placements.append({PXTextPrintPlacement::Bullet, int(pageNum), bullet->frame(), {}, {}, {}, {}});
}

QImage PXNewTextPrintView::viewToImage(const PXTextPrintView* page) const
{
    QImage image(int(preWidth), int(preHeight), QImage::Format_RGB32);
    // A null image means it could not be allocated; it is handed back as it is, because a painter
    // cannot work on it.
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(1);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Rules and marks stay on whole pixels; text and formulas smooth their own.
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page and its items only, each under its parent, in stacking order:
    // the cost of a page is that of its own items.
    const std::function<void(const QGraphicsItem*, const QTransform&)> paintTree =
        [&](const QGraphicsItem* item, const QTransform& at) {
            // Returning here leaves out the item's children as well.
            if (!item->isVisible())
                return;
            painter.save();
            painter.setTransform(at);
            QStyleOptionGraphicsItem option;
            option.exposedRect = item->boundingRect();
            option.rect = option.exposedRect.toAlignedRect();
            const_cast<QGraphicsItem*>(item)->paint(&painter, &option, nullptr);
            // The state is restored before the children are painted, so pens, clips or transforms
            // set by a parent do not reach them.
            painter.restore();
            QList<QGraphicsItem*> children = item->childItems();
            std::stable_sort(children.begin(), children.end(),
                             [](const QGraphicsItem* a, const QGraphicsItem* b) { return a->zValue() < b->zValue(); });
            for (const QGraphicsItem* child : std::as_const(children))
                paintTree(child, child->itemTransform(item) * at);
        };
    // The page starts from the identity, so its own offset in the document, such as 1285 for the
    // second page, does not push it off the image.
    paintTree(page, QTransform());
    return image;
}

QList<QImage> PXNewTextPrintView::getTextImageArr()
{
    // Each label lays out and frames its formula views once before drawing.
    for (PXFunctionLabel* label : std::as_const(m_labels))
        label->drawRect();
    QList<QImage> images;
    images.reserve(m_pageViewArr.size());
    for (const PXTextPrintView* page : std::as_const(m_pageViewArr))
        images.append(viewToImage(page));
    // The notification carries the same list that is returned. With no pages the list is empty and
    // is posted all the same.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("textPrintEnd"),
                                                         QVariant::fromValue(images));
    return images;
}
