#pragma once
// The outline ("word") print pages of a map: portrait pages of 894 x 1265
// points on which every node is one indented paragraph in tree order (its
// text with inline formulas typeset, or its picture), under a header with
// the map's name and the page number.
//
// The caller feeds the nodes one by one in depth-first pre-order, then asks
// for the page images, which are also posted as "textPrintEnd". The pages
// are flipped view items (y down from each page's top left) stacked in one
// document item of a scene that is never shown; each page is rendered into
// one QImage.
#include "platform/FontRef.h"
#include "formulawidgets/label/PXFunctionLabelDelegate.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class PXFunctionLabel;
class PXTextPrintView;
class QGraphicsScene;
class QGraphicsView;
class ViewItem;

// One run of an item's text: plain text, or a formula's LaTeX.
struct PXTextPrintRun {
    bool isFormula = false;
    QString text;
    bool operator==(const PXTextPrintRun&) const = default;
};

// What the builder placed, in the order it placed it; frames in the page's
// numbers (y down from the page's top left).
struct PXTextPrintPlacement {
    enum Kind { Title, PageNumber, Text, Picture, Bullet };
    Kind kind = Text;
    int page = 0;
    QRectF frame;
    FontRef font;                 // Title, PageNumber, Text
    QString text;                 // the printed text (brackets, line break included)
    QList<PXTextPrintRun> runs;   // Text
    QList<double> formulaSizes;   // Text: the point size of each formula view
};

class PXNewTextPrintView : public PXFunctionLabelDelegate {
public:
    static constexpr double kPageWidth = 894;
    static constexpr double kPageHeight = 1265;

    explicit PXNewTextPrintView(const QRectF& frame = QRectF(0, 0, kPageWidth, kPageHeight));
    ~PXNewTextPrintView() override;
    PXNewTextPrintView(const PXNewTextPrintView&) = delete;
    PXNewTextPrintView& operator=(const PXNewTextPrintView&) = delete;

    // ---- fields ----------------------------------------------------------
    double leftGap = 80;
    double rightGap = 80;
    double topGap = 120;
    double bottomGap = 60;
    double spaceGap = 25;
    double originalWidth = kPageWidth;
    double originalHeight = kPageHeight - 120 - 60;
    double spaceHeight = 10;
    double preWidth = kPageWidth;
    double preHeight = kPageHeight;
    qint64 pageNum = 0;
    double pageTotalHeight = 120;
    double totalHeight = kPageHeight;
    FontRef textFont;

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }
    bool isMainTitle() const { return m_isMainTitle; }
    void setIsMainTitle(bool on) { m_isMainTitle = on; }
    bool isMainNode() const { return m_isMainNode; }

    // The document item holding the pages, and the pages in order.
    ViewItem* textPrintView() const;
    QList<PXTextPrintView*> pageViewArr() const { return m_pageViewArr; }
    QGraphicsView* functionScrollView() const { return m_functionScrollView; }
    QSizeF documentSize() const;

    // ---- building ----------------------------------------------------------
    // Starts page 0; the text is not used.
    void showFileNameWithText(const QString& text);
    // Adds one node: its picture when it has one, else its text with its
    // formulas. `tier` is the node's depth; `isMainNode` marks a first-level
    // node.
    void showNodeText(const QString& nodeString, const QString& formulaString, const QImage& contentImage,
                      int tier, const QSizeF& imageSize, bool isMainNode);
    // Renders every page (894 x 1265, RGB32) and posts "textPrintEnd" with
    // the list of images.
    QList<QImage> getTextImageArr();
    // One page as an image.
    QImage viewToImage(const PXTextPrintView* page) const;

    // The runs of a node text with its stored formula list: the text around
    // each formula, the formulas in ascending location order; the
    // placeholder character of each formula is not printed.
    static QList<PXTextPrintRun> textRuns(const QString& text, const QString& formulaString);

    // Everything placed so far.
    const QList<PXTextPrintPlacement>& placements() const { return m_placements; }

private:
    void configScrollView();
    void getPageViewWithPageNum(qint64 page);
    PXFunctionLabel* makeLabel(const QRectF& frame, quint64 alignment) const;
    // The label's formulas in the pages' math font at the text's size + 2.
    static void setFormulaFonts(PXFunctionLabel* label, const FontRef& font, QList<double>& sizes);
    // Places an item of the size at the tier, breaking the page when it
    // does not fit; returns the item's frame.
    QRectF placeItem(ViewItem* item, int tier, QSizeF size, double frameExtra);
    void addBullet(const QRectF& itemFrame);
    void sizeDocument();

    QString m_fileName;
    bool m_isMainTitle = false;
    bool m_isMainNode = false;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_functionScrollView = nullptr;
    ViewItem* m_textPrintView = nullptr;
    PXTextPrintView* m_pageView = nullptr;
    QList<PXTextPrintView*> m_pageViewArr;
    QList<PXFunctionLabel*> m_labels;
    QList<PXTextPrintPlacement> m_placements;
    QImage m_bullet;
};
