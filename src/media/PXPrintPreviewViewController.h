#pragma once
// The print preview: the outline ("word") pages and the map pages of one
// print job, two columns of page views per mode, a switch between the
// modes, a page count, help and Print. Each page is also written to a page
// file in the Documents folder, which its preview window shows.
//
// The controller's own layout is top-down like Qt; the two document views
// hold their pages in y-up frames (ViewItem) inside graphics scenes.
#include <QLabel> // PXSegment's header needs the complete label type

#include "common/widgets/PXSegment.h"
#include "media/YEResizeImageView.h"

#include <QImage>
#include <QList>
#include <QWidget>

class PXResizeQLImageView;
class QGraphicsScene;
class QGraphicsView;
class QPushButton;
class QToolButton;
class PrintDocumentView;
class PrintHintLabel;

class PXPrintPreviewViewController : public QWidget,
                                     public YEResizeImageViewDelegate,
                                     public PXSegmentDelegate {
    Q_OBJECT
public:
    // imageArr: map pages as the canvas delivers them, last page first;
    // textImageArr: word pages, first page first.
    PXPrintPreviewViewController(const QList<QImage>& imageArr, const QList<QImage>& textImageArr,
                                 QWidget* parent = nullptr);
    ~PXPrintPreviewViewController() override;

    // How long the hint stays (1.2 s); tests shorten it.
    static void setHintDuration(int milliseconds);

    QList<QImage> imageArr() const { return m_imageArr; }
    QList<QImage> textImageArr() const { return m_textImageArr; }
    QList<QImage> printImageArr() const { return m_printImageArr; }
    bool isTextPrint() const { return m_isTextPrint; }
    QLabel* topPrintLabel() const { return m_topPrintLabel; }
    QLabel* pageNumLabel() const { return m_pageNumLabel; }
    QPushButton* printButton() const { return m_printButton; }
    QToolButton* helpBtn() const { return m_helpBtn; }
    PXSegment* segmentController() const { return m_segmentController; }
    QGraphicsView* imageScrollView() const { return m_imageScrollView; }
    QGraphicsView* textImageScrollView() const { return m_textImageScrollView; }
    QRectF printViewFrame() const;
    QRectF textPrintViewFrame() const;
    QList<PXResizeQLImageView*> imageViewArr() const { return m_imageViewArr; }
    QList<PXResizeQLImageView*> textImageViewArr() const { return m_textImageViewArr; }
    bool isHintShown() const;
    QRectF hintFrame() const;
    // The page-number text of a page view.
    static QString pageLabelText(const PXResizeQLImageView* page);

    // The page file of a page index for the mode being laid out.
    QString pageFilePath(int index) const;
    // Writes the page file of the index atomically; false when it failed.
    bool SaveImageToLocal(const QImage& image, int index) const;
    // Deletes the page file of the index when it exists.
    void removeImage(int index) const;

    // Text extent in the bold system font of the size, in a box 1000 wide
    // (or high) and the given other side.
    static double widthForTextLable(const QString& text, double height, double fontSize);
    static double heightForTextLable(const QString& text, double width, double fontSize);

    void segmentControlDidSelectedSegment(PXSegment* control, qint64 index) override;
    // Closes the window and posts the current mode's pages for printing.
    void startPrintAction();
    void helpAction();
    // A press in the current mode's document view (y up) with its click count.
    void mouseDownAt(QPointF documentPoint, int clickCount);

    int implementedCallbacks() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void setPageCount(int pages);
    void setTextImageView(const QList<QImage>& pages);
    void setImageView(const QList<QImage>& pages);
    void layOutPages(const QList<QImage>& pages, PrintDocumentView* document, QGraphicsView* scrollView,
                     QList<PXResizeQLImageView*>& views);
    void guideForImageNode(QPointF documentPoint);
    void stopImageNodeGuide();
    PrintDocumentView* currentDocument() const;

    QList<QImage> m_imageArr;
    QList<QImage> m_textImageArr;
    QList<QImage> m_printImageArr;
    bool m_isTextPrint = false;
    QLabel* m_topPrintLabel = nullptr;
    QLabel* m_pageNumLabel = nullptr;
    QPushButton* m_printButton = nullptr;
    QToolButton* m_helpBtn = nullptr;
    PXSegment* m_segmentController = nullptr;
    QGraphicsView* m_imageScrollView = nullptr;
    QGraphicsView* m_textImageScrollView = nullptr;
    QGraphicsScene* m_printScene = nullptr;
    QGraphicsScene* m_textPrintScene = nullptr;
    PrintDocumentView* m_printView = nullptr;
    PrintDocumentView* m_textPrintView = nullptr;
    QList<PXResizeQLImageView*> m_imageViewArr;
    QList<PXResizeQLImageView*> m_textImageViewArr;
    PrintHintLabel* m_signLabel = nullptr;
    int m_hintGeneration = 0;
};
