#pragma once

// The canvas of one project window: shows one map at a time as the root item
// of a QGraphicsScene (y up, scene y = H - canvas y), with the connectors
// beneath the node views and the overlay (PXCoverView, a root item of its
// own) above both; the scene's view is a PXClipView. The canvas owns the
// selection, the map's undo manager and its grouping, the zoom, the format
// codes and skin, the structure edits, the context menu, the local event
// monitor and the clipboard watch, and reports to its window through
// PXMapViewDelegate.

#include "common/widgets/Alert.h"
#include "mapview/CanvasNodeOps.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXMapBaseView.h"
#include "mapview/PXMapViewDelegate.h"
#include "mapview/layout/LayoutCanvas.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "mapview/layout/ShapeLayer.h"
#include "model/PXNodeBaseModel.h"
#include "model/PXNodeIndex.h"
#include "platform/NotificationCenter.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class PXClipView;
class PXWorkSpaceModel;
class QGraphicsScene;
class QMenu;
class QAction;
class QTimer;
class QVariantAnimation;
class QWindow;
class QEvent;
class QGraphicsSceneMouseEvent;
class UndoManager;
class ConnectorItem;
class PXAssociateTextInfo;

// The back and forward history of one project window, as the canvas uses it.
// The project side registers how to reach a project's history; without a
// registration a map change records nothing.
struct PXMapHistoryLists
{
    std::function<PXMapModelList()> previousFiles;
    std::function<void(const PXMapModelList &)> setPreviousFiles;
    std::function<PXMapModelList()> laterFiles;
    std::function<void(const PXMapModelList &)> setLaterFiles;
    std::function<PXMapModelPtr()> currentFile;
    std::function<void(const PXMapModelPtr &)> setCurrentFile;
};
using PXMapHistoryAccess =
    std::function<std::optional<PXMapHistoryLists>(const std::shared_ptr<PXWorkSpaceModel> &project)>;

class PXMapView : public PXMapBaseView, public NodeCanvas, public LayoutRecords
{
    Q_OBJECT
public:
    // A canvas with its scene, overlay and observers, event monitor and menu
    // (what loading the window's interface gives). The scroll view is made
    // too; the caller puts it into its window.
    explicit PXMapView(QObject *parent = nullptr);
    ~PXMapView() override;


    // ---- parts -----------------------------------------------------------
    QGraphicsScene *scene() const { return m_scene; }
    PXClipView *clipView() const { return m_clipView; }
    PXCoverView *coverView() const override { return m_coverView; }
    CanvasNodeOps &nodeOps() const { return *m_nodeOps; }
    // The node views install their operations here.
    void setNodeOps(std::shared_ptr<CanvasNodeOps> ops);
    static void setMapHistoryAccess(PXMapHistoryAccess access);

    PXMapViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(PXMapViewDelegate *delegate) { m_delegate = delegate; }
    // The node views' side of the delegate, or null without a delegate.
    NodeCanvasDelegate *canvasDelegate() const override;

    // ---- NodeCanvas ----------------------------------------------------------
    QRectF selectedRect() const override { return m_selectedRect; }
    void addPreDeleteNode(PXMapNode *node) override { preDeleteNodes.append(node); }
    ViewItem *nodeContainer() const override { return const_cast<PXMapView *>(this); }
    void loadDataWithMapModel(const PXMapModelPtr &map, int loadSource) override
    {
        loadDataWithMapModel(map, quint64(loadSource));
    }
    void progressAssociatekeyword(const PXAssociateTextInfo &info) override;
    void canvasMouseDown(const ViewEvent &event) override;
    void canvasMouseDragged(const ViewEvent &event) override;
    void canvasMouseUp(const ViewEvent &event) override;

    // ---- LayoutCanvas ------------------------------------------------------
    PXMapNode *node() const override { return PXMapBaseView::node(); }
    PXMapNode *dragNode() const override { return m_dragNode; }
    void setDragNode(PXMapNode *node) override { m_dragNode = node; }
    bool isQuestionMap() const override { return m_isQuestionMap; }
    void setIsQuestionMap(bool on) { m_isQuestionMap = on; }
    void setNodeInsertEnable(bool enable) override { m_nodeInsertEnable = enable; }
    bool nodeInsertEnable() const { return m_nodeInsertEnable; }
    bool disableFreshLayout() const override { return m_disableFreshLayout; }
    void setDisableFreshLayout(bool on) { m_disableFreshLayout = on; }
    int layoutType() const override { return int(m_layoutType); }
    bool printMode() const override { return m_printMode; }
    void setPrintMode(bool on) { m_printMode = on; }
    QColor lineColor() const override { return m_lineColor; }
    QSizeF size() const override { return ViewItem::size(); }
    QSizeF getContentSize() const override;
    void setNewSize(const QSizeF &size) override;
    QObject *scrollView() const override;
    QList<PXMapNode *> selectedNodes() const override { return m_selectedNodes; }
    void setSelectedNodes(const QList<PXMapNode *> &nodes) override;
    void selectPressedNodes(const QList<PXMapNode *> &nodes) override;
    bool shareAddBtnVisible() const override;
    PXMapNode *nearestNode() const override { return m_nearestNode; }
    void setNearestNode(PXMapNode *node) override { m_nearestNode = node; }
    double nearestDistance() const override { return m_nearestDistance; }
    void setNearestDistance(double distance) override { m_nearestDistance = distance; }
    ShapeLayerHost &connectorLayer() override { return m_connectors; }
    void beginAnimationGroup() override;
    void commitAnimationGroup() override;
    LayoutRecords &records() override { return *this; }

    // ---- LayoutRecords -------------------------------------------------------
    bool hasParentModel(const PXMapNode &node) const override;
    bool hideSubNode(const PXMapNode &node) const override;
    void setHideSubNode(PXMapNode &node, bool hide) override;
    int lineType(const PXMapNode &node) const override;
    bool lineTypeReadsRecord() const override { return true; }
    void addRightSubNodeModel(PXMapNode &parent, PXMapNode &child) override;
    void addLeftSubNodeModel(PXMapNode &parent, PXMapNode &child) override;

    // ---- animations ------------------------------------------------------------
    // Off: a committed group ends at once (tests, the node views' switch).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();
    // On (the default), an animation paints its frames paced to the
    // screen: one every other refresh of the screen the view is on (30 a
    // second on a 60 Hz screen); off, every step of the player paints (a
    // bench compares the two). Each painted frame shows the animation as it
    // stands at its own time, and the end is always painted (a step closer
    // to the end than a refresh is left for the end). On, the player moves
    // on at those frames only, and the node views also draw leanly
    // (`PXMapNodeView::setLeanDrawing`).
    static void setFramesPacedToScreen(bool paced);
    static bool framesPacedToScreen();
    bool animationRunning() const;
    // Tests: the paced player moves only where the caller sets it while held,
    // and on to its end from there once let go.
    void holdPacedPlayerForTesting(bool held);
    // Ends a running animation at its end values.
    void finishAnimation() override;
    // The path a connector shows now (mid-animation or its own).
    QPainterPath drawnPath(const ShapeLayer *layer) const;

    // ---- fields ----------------------------------------------------------------
    PXMapModelPtr mapModel() const override { return m_mapModel.lock(); }
    bool isLoaded() const { return m_isLoaded; }
    quint64 lineType() const { return m_lineType; }
    quint64 themeType() const { return m_themeType; }
    PXMapNode *editNode() const override { return m_editNode; }
    // The edited node's keys come through the canvas's view, which takes
    // the keyboard focus when an edit starts.
    void setEditNode(PXMapNode *node) override;
    PXEditStartKeyQueue *editStartKeys() const override { return m_editStartKeys.get(); }
    PXMapNode *hoverNode() const override { return m_hoverNode; }
    void setHoverNode(PXMapNode *node) override { m_hoverNode = node; }
    PXMapNode *preDragEndNode() const override { return m_preDragEndNode; }
    void setPreDragEndNode(PXMapNode *node) override { m_preDragEndNode = node; }
    bool nodeTouched() const override { return m_nodeTouched; }
    void setNodeTouched(bool on) override { m_nodeTouched = on; }
    bool inDragging() const { return m_inDragging; }
    void setInDragging(bool on)
    {
        m_inDragging = on;
        if (!on)
            m_dragEvent.reset();
    }
    bool canMultiSelected() const override { return m_canMultiSelected; }
    bool inGrouping() const { return m_inGrouping; }
    bool previewMode() const { return m_previewMode; }
    bool isResizing() const override { return m_isResizing; }
    void setIsResizing(bool on) override { m_isResizing = on; }
    double zoomScale() const { return m_zoomScale; }
    QSizeF scrollViewSize() const { return m_scrollViewSize; }
    qint64 pasteboardChangeCount() const { return m_pasteboardChangeCount; }
    QColor backColor() const override { return m_backColor; }
    QImage backImage() const { return m_backImage; }
    QList<PXMapNode *> preDeleteNodes;
    // Read by the node views; never set by the canvas.
    bool isNewlayout = false;
    QPointer<PXMapNode> borderNode;
    bool isShowUseMap = false;
    QPointer<PXMapNode> classifyNode;

    // ---- loading (map canvas) ----------------------------------------------------
    void loadDataWithMapModel(const PXMapModelPtr &map, quint64 loadSource);
    // Readies the heap for the node views of the tree below `root` before a
    // load builds them (large pages, room ahead).
    static void prepareHeapForNodeViews(const PXNodeBaseModel &root);
    // The map whose open began and never ended (the process died or was
    // stopped while building or laying it out), kept in the user defaults
    // so that the next start does not open it again by itself; empty when
    // every open ended.
    static QString unfinishedOpen();
    static void forgetUnfinishedOpen();
    void loadDataWithMapModel(const PXMapModelPtr &map, quint64 loadSource, const PXNodeModelPtr &selectedNode);
    // The load proper, with a tag for the log lines.
    void loadDataWithMapModel(const PXMapModelPtr &map, const QString &log);
    void loadDataWithOperation(const PXMapModelPtr &map, const PXNodeModelPtr &selectedNode);

    // ---- opening a large map in slices ------------------------------------------
    // A map whose view tree is large (kSliceNodes nodes, or kSliceDepth
    // levels) or whose nodes carry many formulas (kSliceFormulas in all:
    // each is typeset and given its editor as its node's view is made)
    // opens in slices that the event loop drives, each bounded in time,
    // with its progress and a Cancel over the canvas; a smaller map opens
    // at once. A new load or clearMap ends a running open.
    static constexpr qsizetype kSliceNodes = 2000;
    static constexpr qsizetype kSliceDepth = 200;
    static constexpr qsizetype kSliceFormulas = 1000;
    static bool opensInSlices(const PXNodeBaseModel &root);
    // Off: every map opens in one call (benches and tests compare the two).
    static void setOpenInSlicesEnabled(bool on);
    // Whether an open runs in slices now, and the map it opens.
    bool opening() const;
    PXMapModelPtr openingMapModel() const;
    // Ends the running open: its views are dropped and the canvas shows no
    // map. The map stays marked as never opened: the next start does not
    // open it by itself.
    void cancelOpen();
    // The slices the running or the last open in slices took.
    int openSlices() const { return m_openSlices; }
    // The steps of an open in slices, in order: the view tree is built, put
    // on the canvas (joined, fonts, measured, placed, into the container),
    // shown (selection and scroll, visibility, skin) and finished.
    enum class OpenPhase { None, Build, Attach, Fonts, Measure, Place, Container, Show, Visibility, Skin, Finish };
    OpenPhase openPhase() const;
    // Node views that add their label, picture and sign after the map shows,
    // a slice at a time (an open in slices leaves them for later).
    qsizetype labelsLater() const { return qsizetype(m_labelsLater.size()) - m_labelsLaterDone; }
    // The progress panel of the running open (with its Cancel), or null.
    QWidget *openProgressView() const;
    // The map a load requested and not yet shown will show: the map of the
    // last request while a deferred half waits, else the map opening in
    // slices; null when no load is under way.
    PXMapModelPtr comingMapModel() const;
    // A load is under way: keys typed meanwhile wait for its map.
    bool mapComing() const;
    // Runs the work once the canvas shows the map: at once when it shows it
    // already, after the load when the canvas is on its way to it (a load
    // request shows its map a moment later, a large map once its open in
    // slices is done); never when another map comes instead, and then
    // `dropped` runs (at once when the map is neither shown nor coming).
    void whenMapShows(const PXMapModelPtr &map, std::function<void()> work, std::function<void()> dropped = {});
    void showLoadingOperation();
    void hideLoadingOperation();
    void clearMap();
    // Shows no map: an edit ends (and is stored), the views leave, nothing
    // stays selected and no undo step is left to act; keys and clicks then
    // find nothing to work on, also those kept for a map that was on its
    // way. A load shows a map again.
    void showNoMap();
    void configFileMGWithModel(const PXMapModelPtr &map);
    void displayNode();
    void displayWithoutSkin();
    void visibleNodeInRect(PXMapNode *node, const QRectF &visibleRect);
    qint64 getSkinIndex(qint64 storedIndex);
    qint64 getOldSkinIndex(qint64 listIndex) const;
    void setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode);
    UndoManager *undoMG() override;
    void setPreviewMode(bool on);
    void getAllSubNodes(const PXNodeModelPtr &model, QStringList &subNodes);
    void getSubNodesOutWithUncategorizeNode(const PXNodeModelPtr &node, const PXNodeModelPtr &root,
                                            QStringList &subNodes);
    PXNodeModelPtr loadWithIdentifier(const QString &identifier, const PXMapModelPtr &map);
    // The view of the node record in the shown tree, or null.
    PXMapNode *getMapNodeById(const QString &identifier) const;
    // Makes the node the only selection and reveals it.
    void showSelectedNode(PXMapNode *node);
    void revealNode(PXMapNode *node) override { showSelectedNode(node); }
    // The canvas entered a window: applies the shown map's skin.
    void viewDidMoveToWindow();

    // ---- selection, grouping, clipboard -------------------------------------------
    // The overlay -> canvas seam: the overlay has the canvas's size and
    // origin, and both count y upwards.
    YUpPoint convertToCoverViewForMapPoint(YUpPoint point) const override;
    YUpPoint convertFromCoverViewToMapPoint(YUpPoint point) const;
    void scrollToNewRect(const QRectF &newRect, const QRectF &oldRect) override;
    // Scrolls as little as needed to show the rectangle (canvas coordinates)
    // with 30 points around it, as far as the canvas reaches.
    void scrollRectToVisible(const QRectF &rect) override;
    // Puts the node's view above every other node view (the last one put
    // there stays above until another is).
    void bringNodeToFront(PXMapNode *node) override;
    PXMapNode *frontNode() const { return m_frontNode; }
    void undoGroupWithBlock(const std::function<void()> &block) override;
    QList<PXMapNode *> &getAllNodes(PXMapNode *node, QList<PXMapNode *> &nodes);
    void deleteNodes() override;
    void deleteSelectNodes();
    void copyNodes() override;
    void cut() override;
    void paste();
    void warningAlertWithTitle(const QString &text);
    // The alert the canvas showed last, while it is up.
    Alert *shownAlert() const { return m_shownAlert; }
    QString quickLookURLForNode(PXMapNode *node) const;

    // ---- structure edits ---------------------------------------------------------
    void removeNode(PXMapNode *node);
    void showNode(PXMapNode *node);
    void mapNodeAddSubNodes(PXMapNode *parent, const QList<PXMapNode *> &nodes) override;
    void mapNodeAddSubNode(PXMapNode *parent, PXMapNode *child);
    void mapNodeRemoveSubNodes(PXMapNode *parent, const QList<PXMapNode *> &nodes);
    void mapNodeRemoveSubNode(PXMapNode *parent, PXMapNode *child);
    void mapNodeAddSubNode(PXMapNode *parent, PXMapNode *child, bool refreshUIEnable);
    void mapNodeInsertSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index);
    void mapNodeMoveSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index);
    void mapNodeTmpMoveSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index);
    void mapNodeAddLeftSubNode(PXMapNode *root, PXMapNode *child);
    void mapNodeAddRightSubNode(PXMapNode *root, PXMapNode *child);
    void mapNodeRemoveLeftOrRightSubNode(PXMapNode *root, PXMapNode *child);
    // The side a new child of the root takes: (left index, right index).
    static PXNodeIndex rootSideIndex(const PXMapNode *root, qint64 totalIndex);

    // ---- format --------------------------------------------------------------------
    void setFormatIndex(qint64 index);
    void setLayoutType(quint64 code);
    void setLineType(quint64 code);
    void setThemeType(quint64 code);
    void setBackColor(const QColor &color);
    void setBackImage(const QImage &image);
    void setLineColor(const QColor &color);

    // ---- zoom and scrolling --------------------------------------------------------------
    void zoomIn();
    void zoomOut();
    void setZoomScale(double scale);
    void resetZoom();
    void setZoom(double scale);
    PXClipView *getScrollView() const { return m_clipView; }
    void contentBoundsDidChange();
    bool currentWindowIsActiveWindow() const;
    QRectF adjustScroll(const QRectF &proposed) const { return proposed; }
    // The visible canvas rectangle, y up.
    QRectF visibleRect() const override;
    // While frames are paced, a layout pass lands the slides that pass
    // farther than twice the view's width or height from the visible
    // rectangle (the player that paints every step plays them all); a
    // landed slide whose way the view comes over before the animation ends
    // is played from there on.
    bool landsNodeSlide(PXMapNode *node, const QRectF &from, const QRectF &to) override;
    bool landsConnectorSlide(PXMapNode *node, const QPainterPath &path) override;
    // Scrolls to the start point of the current layout (or the given one).
    void scrollToStartPoint();

    // ---- menu, monitor, clipboard watch -------------------------------------------------------
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    QMenu *menu() const { return m_menu; }
    void initialMenu();
    void addRecoverLostNode();
    void removeRecoverLostNode();
    QAction *findLossNodeItem() const { return m_findLossNodeItem; }
    void findLossNodes();
    void hideAllChild();
    void showAllChild();
    void selectAllNodes();
    void changeRightMenuState();
    void windowDidBecomeKey();
    void updatePasteboardChangeCount();
    // Whether a press at the window location lies on the window's symbol
    // palette (the delegate's answer; no when it does not answer).
    bool isPointInFormulaKeyboard(YDownPoint windowLocation) const;
    // The monitor's work for one event of the canvas's window (exposed for
    // the window's own routing; the installed monitor calls it).
    void monitorEvent(QEvent *event);
    // The window holding the scroll view, or null.
    QWindow *canvasWindow() const;

    // ---- drag and drop, marquee, panning ------------------------------------------------
    static PXNodeIndex nodeIndexForNode(const PXMapNode *node);
    void dragWithEvent();
    void refresh(bool refresh, bool inUndo);
    std::optional<PXNodeIndex> srcNodeIndex() const { return m_srcNodeIndex; }
    bool isChanged() const { return m_isChanged; }
    ViewItem *selectionOverlay() const { return m_selectionOverlay; }
    bool rightMouseDragged() const { return m_rightMouseDragged; }
    void mouseDown(const ViewEvent &event) override { canvasMouseDown(event); }
    void mouseDragged(const ViewEvent &event) override { canvasMouseDragged(event); }
    void mouseUp(const ViewEvent &event) override { canvasMouseUp(event); }
    void rightMouseDown(const ViewEvent &event) override;
    void rightMouseDraggedEvent(const ViewEvent &event);
    void rightMouseUp(const ViewEvent &event);
    bool acceptsMouseDown() const override { return true; }
    // One auto-scroll step for a point of the scroll view (y down), in whole
    // points: the steps for x and y.
    static QPoint autoScrollStep(const QPointF &scrollViewPoint, const QSizeF &scrollViewSize);

    // ---- formula bridge ------------------------------------------------------------------
    void getLatexViewFormula(const QString &latex);
    void insertLatex(const QString &latex, qint64 moves, const QString &originText);
    // The canvas -> window seam, the one place where the canvas's y-up
    // points meet the window's y-down locations: a window location as a
    // canvas point, and back.
    YUpPoint canvasPointForWindowPoint(YDownPoint windowLocation) const;
    // The suggestion service's run (the shared service unless a test sets
    // its own; an empty function restores it).
    using SuggestionHandler = std::function<void(const QStringList &)>;
    using SuggestionRun = std::function<void(const QString &text, const SuggestionHandler &handler)>;
    static void setSuggestionRunForTesting(SuggestionRun run);
    YDownPoint windowLocationForCanvasPoint(YUpPoint canvasPoint) const;
    // A canvas point in the window's content counted from its bottom edge.
    YUpPoint windowPointForCanvasPoint(YUpPoint canvasPoint) const;

    // Analytics texts of the zoom commands.
    static QString zoomCategory();

    // ---- map images (PXMapViewImage.cpp) -------------------------------------------------
    // The backing scale of the pictures: the primary screen's device pixel
    // ratio unless a test set one (0 restores the screen's).
    static double backingScale();
    static void setBackingScaleForTesting(double scale);
    // The whole map cropped for export (NO) or for the current print page
    // (YES), turned by -90 degrees when taller than wide; null on failure,
    // after the failure alert. Clears the selection.
    QImage getLayerShotIsPrint(bool isPrint) override;
    // The crop rectangles (y up, canvas coordinates, integral) for a
    // snapshot of the canvas size; the print crop updates pdfNodeArr and
    // lastMapNode of a classical map.
    QRectF exportCropRect() const;
    QRectF printCropRect();
    // The crop of the canvas at the rectangle: s times its size, empty
    // (transparent) or filled with the canvas background.
    QImage clipImageToFitSize();
    QImage clipPrintImageToFitSize();
    // A bitmap of trunc(s * width) x trunc(s * height) pixels (ARGB, device
    // pixel ratio s); null when it cannot be made.
    static QImage contextBitmapImageRep(const QString &label, const QSizeF &size);
    QImage createWhiteImageWithSize(const QSizeF &size) const;
    void getLastSubNods(PXMapNode *node);
    void getLastMapNodeOfPXMapLayoutTypeMind(PXMapNode *node);
    // The page image with the mark in its top-right corner; null for an
    // empty image.
    static QImage addPageMarkToImage(const QImage &image, const QImage &mark);
    // The canvas at the rectangle (y up), one pixel per point.
    QImage getLayerShotAtRect(const QRectF &rect) override;
    // A picture of any item and its children at the backing scale.
    static QImage getLayerShotWithPage(QGraphicsItem *view);
    // Counter-clockwise degrees.
    static QImage roateSourceImage(const QImage &image, double degrees);
    // A rectangle of the canvas (y up) in Qt item coordinates (y down).
    QRectF canvasRectToItem(const QRectF &rect) const;

    // ---- paged printing (PXMapViewImagePrint.cpp) -------------------------------------------
    // Prints what the PDF of endPagePrintWithImages holds: the file, the
    // pages and whether they are landscape. The application's (the default,
    // restored by an empty runner) asks the print dialog.
    using PrintRunner = std::function<void(const QString &pdfPath, const QList<QImage> &pages, bool landscape)>;
    static void setPrintRunner(PrintRunner runner);
    // Where endPagePrintWithImages writes its PDF.
    static QString printFilePath();
    void print();
    QList<PXMapNode *> paixuNew(const QList<PXMapNode *> &pageRoots);
    QList<PXMapNode *> paixu(PXMapNode *node, const QList<PXMapNode *> &pageRoots);
    void pagePrintWithKeyNodes(const QList<PXMapNode *> &keyNodes, int index, const QList<QImage> &images);
    void getNodeAllSubNods(PXMapNode *node);
    void setPageTitleToNode(PXMapNode *node, qint64 pageNumber, PXMapNode *pageRoot);
    void isLeftNode(PXMapNode *node, PXMapNode *root);
    static double widthForTextLable(const QString &text, double height, double fontSize);
    static QImage creatPageImage(qint64 pageNumber);
    void removeAllPageLabel();
    // Writes the A4 PDF of the images and hands it to the print runner.
    bool endPagePrintWithImages(const QList<QImage> &images, bool isTextPrint);
    QList<PXMapNode *> nodeNewPageArr;
    QList<PXMapNode *> pageArr;
    QList<QPointer<QObject>> pageTextFieldArr;
    QList<PXMapNode *> nodeArr;
    bool isLeft = false;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void frameDidChange(const QRectF &oldFrame) override;
    void subviewWillMove(ViewItem *subview) override;
    bool groupsSubview(const ViewItem *view) const override;
    const ViewItem *subviewGroupNeighbour(const ViewItem *view) const override;
    void drawRect(QPainter &painter) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    struct OpenInSlices;
    void beginOpenInSlices(const PXMapModelPtr &map, const PXNodeModelPtr &rootModel, const QString &mapName,
                           quint64 start);
    void scheduleOpenSlice();
    void runOpenSlice();
    void finishOpenInSlices();
    // One slice of the steps after the build; true when the map shows.
    bool runOpenPhase(const QElapsedTimer &clock);
    // After the layout pass of a map's open: the root selected, its own
    // connector off the canvas, the content-map mark, the start scroll.
    void selectAndScrollToOpenedRoot(PXMapNode *root);
    void scheduleLabelsLater();
    // Drops a running open and the views it made; the canvas is left as it is.
    // `leaveCanvas`: a tree already going on the canvas leaves it first (not
    // while the canvas itself goes).
    void abandonOpen(bool leaveCanvas = true);
    // Runs the work once the map being opened shows (at once when no open runs).
    void whenOpenShows(std::function<void()> work);
    void selectWhenShown(const PXNodeModelPtr &selectedNode);
    // The works waiting for their map to show, and their run once a load
    // is done: each runs when its map shows, waits while its map is still
    // coming, and is dropped otherwise.
    struct MapShowWork
    {
        std::weak_ptr<PXMapSqliteModel> map;
        std::function<void()> work;
        std::function<void()> dropped;
    };
    std::vector<MapShowWork> m_whenMapShows;
    void runWhenMapShows();
    void letKeysActOnShownMap(); // once no load is under way
    // The selection; `reveal` scrolls a single node partly out of sight
    // into view.
    void selectNodes(const QList<PXMapNode *> &nodes, bool reveal);
    // Shows the built tree: display, pictures, preview mode, the finish line.
    void showLoadedMap(const QString &mapName, quint64 start);
    // The parts of showing a map after its tree is on the canvas, laid out
    // and made visible: the skin and the loaded notice, then the pictures,
    // preview mode and the finish line.
    void displaySkinAndTell();
    void finishShowing(const QString &mapName, quint64 start);
    void observe();
    void rebuildSceneRect();
    void layoutFromRoot(bool animate);
    // The canvas's undo steps go to `undo` from now on (a grouping still
    // open on the last manager ends there); the delegate is told.
    void useUndoManager(std::shared_ptr<UndoManager> undo);
    void askDeleteConfirmation();
    bool descendantOf(PXMapNode *node, const QList<PXMapNode *> &ancestors) const;
    void removeSelection(bool evenHiddenLabel);
    void startAnimation();
    // The whole view repaints at the next frame; the scene skips its walk
    // over the items changed until then.
    void repaintWhole();
    void stepAnimation(double progress);
    void endAnimation();
    void updateConnectors();
    static PXMapHistoryAccess &historyAccess();
    static SuggestionRun &suggestionRun();
    void installMonitor();
    QWidget *hostWidget() const;

    QGraphicsScene *m_scene = nullptr;
    PXClipView *m_clipView = nullptr;
    PXCoverView *m_coverView = nullptr;
    ConnectorItem *m_connectorItem = nullptr;
    ShapeLayerHost m_connectors;
    std::shared_ptr<CanvasNodeOps> m_nodeOps;
    PXMapViewDelegate *m_delegate = nullptr;

    std::weak_ptr<PXMapSqliteModel> m_mapModel;
    bool m_isLoaded = false;
    std::shared_ptr<OpenInSlices> m_open;
    int m_openSlices = 0;
    std::vector<QPointer<PXMapNode>> m_labelsLater;
    qsizetype m_labelsLaterDone = 0;
    // How many nodes a slice takes between two looks at its clock.
    qsizetype m_labelsPerCheck = 16;
    std::weak_ptr<PXMapSqliteModel> m_lastRequestedMap;
    int m_deferredLoads = 0;
    std::shared_ptr<UndoManager> m_undoMG;
    bool m_inGrouping = false;
    QList<PXMapNode *> m_selectedNodes;
    bool m_canMultiSelected = false;
    QPointer<PXMapNode> m_editNode;
    std::unique_ptr<PXEditStartKeyQueue> m_editStartKeys;
    QPointer<PXMapNode> m_hoverNode;
    bool m_nodeTouched = false;
    QPointer<PXMapNode> m_nearestNode;
    QPointer<PXMapNode> m_frontNode;
    double m_nearestDistance = 0;
    QPointer<PXMapNode> m_dragNode;
    QPointer<PXMapNode> m_preDragEndNode;
    bool m_inDragging = false;
    bool m_nodeInsertEnable = false;
    double m_zoomScale = 1.0;
    QSizeF m_scrollViewSize;
    qint64 m_pasteboardChangeCount = 0;
    QColor m_backColor;
    QImage m_backImage;
    QColor m_lineColor;
    bool m_previewMode = false;
    bool m_printMode = false;
    bool m_isResizing = false;
    bool m_disableFreshLayout = false;
    bool m_isQuestionMap = false;
    QRectF m_selectedRect;
    QPointer<Alert> m_shownAlert;
    QPointF m_lastTouchPoint;
    QPointF m_dragStartPoint;
    ViewItem *m_selectionOverlay = nullptr;
    std::optional<ViewEvent> m_dragEvent;
    std::optional<PXNodeIndex> m_srcNodeIndex;
    bool m_isChanged = false;
    bool m_rightMouseDragged = false;
    bool m_scrollingForDrag = false;
    QPointF m_rightDraggedPoint;
    std::optional<QHash<QString, qint64>> m_moveforDic;
    void dragStep();
    void autoScroll(const QPointF &scrollViewPoint);
    QPointF scrollViewPoint(const ViewEvent &event) const;
    std::unique_ptr<NodeCanvasDelegate> m_canvasDelegate;

    QMenu *m_menu = nullptr;
    QAction *m_selectedAllItem = nullptr;
    QAction *m_hideAllChildItem = nullptr;
    QAction *m_showAllChildItem = nullptr;
    QAction *m_rightMenuStateItem = nullptr;
    QAction *m_findLossNodeItem = nullptr;
    quint64 m_keyMonitor = 0;

    int m_animationDepth = 0;
    QVariantAnimation *m_animation = nullptr;
    // While frames are paced the player stands paused, and this timer moves
    // it on at each frame the screen shows, by the time passed since the last
    // (`m_frameClock`): the event loop wakes for those frames and the end
    // only, not at every tick of the animation timer. Held (tests), the
    // player stays where it was set.
    QTimer *m_frameTimer = nullptr;
    QElapsedTimer m_frameClock;
    bool m_pacedPlayerHeld = false;
    // Where slides are seen, kept through a layout pass's animation group:
    // nothing scrolls the view within the pass but a resize of the canvas,
    // which forgets it.
    QRectF m_slidesSeenIn;
    bool m_slidesSeenInKnown = false;
    // Whether a slide over `way` (the canvas area it passes over) is seen.
    bool seesSlideOver(const QRectF &way);
    // The slides a layout pass landed (the node views at their frames, the
    // connectors at their paths), noted while the pass runs and kept while
    // its animation plays; those the view comes over are played from there.
    struct LandedMove
    {
        PXMapNode *node;
        QPointF translation;
        QRectF sweep;
    };
    // A landed connector keeps the path it left as its previous path.
    struct LandedPath
    {
        PXMapNode *node;   // whose connector it is
        const ShapeLayer *key;
        QRectF reach;      // holds both paths' strokes
    };
    std::vector<LandedMove> m_landingMoves;
    std::vector<LandedPath> m_landingPaths;
    std::vector<LandedMove> m_landedMoves;
    std::vector<LandedPath> m_landedPaths;
    QRectF m_landedView;   // the view the landed slides were last checked for
    void playLandedSlidesInView();
    void advancePacedPlayer();
    void scheduleNextFrame();
    struct RunningMove
    {
        RunningMove(PXMapNode *n, const QPointF &t)
            : node(n), translation(t), sweep(sweepOf(n->frame(), t))
        {
        }
        // A landed slide played from its end: the view stands at its end
        // frame, and its steps move it back by the part still to go.
        RunningMove(PXMapNode *n, const QPointF &t, const QRectF &way) : node(n), translation(t), sweep(way), base(1.0)
        {
        }
        PXMapNode *node;   // alive unless the player heard it go
        QPointF translation;
        // The canvas area the view passes over, from where it is to where
        // it goes, with room for its parts around it (switch, signs, glow):
        // noted at the start, since the view keeps its frame until the end.
        QRectF sweep;
        // The progress at which the view stands at its frame: 0 for a view
        // left at its start, 1 for a landed one.
        double base = 0.0;
        bool stepped = false;   // a step gave its view a transform
        // The node's view, found at the first step.
        ViewItem *item()
        {
            if (!m_found) {
                m_item = dynamic_cast<ViewItem *>(node);
                m_found = true;
            }
            return m_item;
        }
        static QRectF sweepOf(const QRectF &from, const QPointF &translation)
        {
            return from.united(from.translated(translation)).adjusted(-40, -40, 40, 40);
        }
        // The view's transform at `progress` (y up on the canvas, y down
        // for the item).
        QTransform transformAt(double progress) const
        {
            const double by = progress - base;
            return QTransform::fromTranslate(translation.x() * by, -translation.y() * by);
        }

    private:
        ViewItem *m_item = nullptr;
        bool m_found = false;
    };
    struct RunningPath
    {
        std::weak_ptr<ShapeLayer> layer;
        const ShapeLayer *key;
        QPainterPath from;
        QPainterPath to;
        QRectF reach;  // holds every step's stroke
    };
    // The running animation of a connector, or null.
    const RunningPath *runningPath(const ShapeLayer *layer) const;
    // While an animation plays: the connectors whose reach crosses the
    // view, in drawing order, each with its running path (or null); found
    // again when the view moved or a connector was added, removed, hidden,
    // shown or given a path. Null while no animation plays.
    struct LayerInView
    {
        std::shared_ptr<ShapeLayer> layer;
        const RunningPath *running;
    };
    const std::vector<LayerInView> *connectorsInView() const;
    mutable std::vector<LayerInView> m_layersInView;
    mutable QRectF m_layersView;
    mutable quint64 m_layersChanges = 0;
    mutable bool m_layersInViewKnown = false;
    // The same for layers taken in drawing order, `next` the running path
    // the next one is likely to have (0 at the first layer).
    const RunningPath *runningPath(const ShapeLayer *layer, size_t &next) const;
    // Repaints where the running connectors were drawn at progress `from`
    // and are drawn at `to`, and nothing between: the view is a grid of
    // tiles, and a connector marks the tiles along its two strokes, so a
    // long line repaints a strip along itself rather than its rectangle.
    // The rectangles of the moving node views where they were drawn and
    // where they go (scene space) repaint with them.
    void updateMovesBetween(const std::vector<RunningPath> &paths, const std::vector<QRectF> &nodeRects,
                            double from, double to);
    // Where a moving node view and its parts draw, at the progress `drawn`
    // and at `to` (scene space).
    void noteMovedRects(RunningMove &move, double drawn, double to);
    std::vector<QRectF> m_movedRects;   // room kept for the rectangles above
    // The part of the view (its pixels) the last step asked to repaint and
    // the progress it asked for: the running connectors at that progress
    // lie inside it.
    QRegion m_stepRegion;
    double m_stepRegionProgress = -1;
    double m_animationProgress = 1.0;
    bool m_animationStepped = false;   // a step set the moving items' transforms
    // The player's time (ms) of the last step that took effect, and the
    // least time from one painted frame to the next while frames are paced.
    int m_lastFrameTime = 0;
    double m_frameSpacing = 0;
    // While frames are paced: the screen's time from one refresh to the next.
    double m_refreshSpacing = 0;
    // Milliseconds between two painted frames for the screen the view is on.
    double pacedFrameSpacing() const;
    // Milliseconds from one refresh of that screen to the next.
    double screenRefreshSpacing() const;
    int m_movesBeforeFrame = 0;        // subviews moved since the event loop last turned
    bool m_playing = false;            // the moves are live (node views going are noted)
    size_t m_goneFrom = 0;             // node views noted gone before this player started
    void startPlaying();
    void stopPlaying();
    std::vector<RunningMove> m_moves;
    std::vector<RunningPath> m_paths;
    // The moves whose way crosses the view, for the view they were found
    // for: the steps look again only when the view moved.
    std::vector<size_t> m_movesInView;
    QRectF m_movesView;
    bool m_inViewKnown = false;
    // The running connectors whose reach crosses the view, for the view
    // (the connector item's space) they were found for.
    std::vector<size_t> m_pathsInView;
    QRectF m_pathsView;
    bool m_pathsKnown = false;
    std::vector<quint8> m_tiles;   // the marked tiles of the view, row by row
    // The view at the animation's start or its last step.
    QRectF m_stepView;
    void repaintWholeAfterViewMoved();
    static void keepPictureWhileMoving(QGraphicsItem *item, bool keep);
    // Scrolls the canvas rectangle into view with 30 points around it.
    void revealWithMargin(const QRectF &rect);
    mutable QHash<const ShapeLayer *, size_t> m_pathIndex;   // made when first needed
    friend class ConnectorItem;
};
