#pragma once

// The view of one node on the canvas: the node-view base the engines and
// the document model see, shown as a scene item. It holds its text label or
// its picture view, its collapse switch, the more button of a sub-map's
// root and the sub-map sign; it mirrors the node record's attributes (load,
// view-only and user-edit forms), takes its look from the node type and the
// map's skin, sizes itself to its content, paints its background, selection
// border and text-selection backdrop, and writes every edit back.
//
// Geometry: the view is not flipped (origin bottom left, y up); its frame is
// in the canvas's space. The label is flipped. Every node view is a child
// item of the canvas's node container (a flat list); the view tree lives in
// supNode/subNodes.
//
// The view is made by registerNodeViews()' factory (PXMapNode::
// initWithNodeModel) or directly for a new node.

#include "common/widgets/PXResizeView.h"
#include "common/widgets/ViewItem.h"
#include "mapview/node/NodePictureView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Color.h"
#include "platform/FontRef.h"
#include "model/PXNodeBaseModel.h"
#include "formulawidgets/label/PXFunctionLabelDelegate.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Alert;
class NodeCanvas;
class QKeyEvent;
class PXFunctionLabel;
class QAction;
class QMenu;
struct NodeMenuItems;
class PXNodeSwitchView;
class PXSkinModel;
class UndoManager;

// A small image view (the sub-map sign, the more button).
class NodeImageItem : public ViewItem
{
public:
    explicit NodeImageItem(const QRectF &frame, QGraphicsItem *parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QString imageName() const { return m_name; }
    void setImageNamed(const QString &name);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool acceptsMouseDown() const override { return bool(m_action); }
    void mouseDown(const ViewEvent &event) override;
    void mouseUp(const ViewEvent &event) override;

protected:
    void drawRect(QPainter &painter) override;

private:
    QImage m_image;
    QString m_name;
    std::function<void()> m_action;
    bool m_pressed = false;
};

// The node's content view: it records the content rectangle (and the look
// its layer would have) and is never put on screen, so it is a plain record
// rather than a scene item. It is never resizable, so a finished resize
// changes nothing.
class NodeContentView
{
public:
    explicit NodeContentView(const QRectF &frame = QRectF()) : m_frame(frame) {}
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }
    double x() const { return m_frame.x(); }
    double y() const { return m_frame.y(); }
    double width() const { return m_frame.width(); }
    double height() const { return m_frame.height(); }
    QSizeF size() const { return m_frame.size(); }
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    bool isResizable() const { return false; }
    // The layer's look, kept once written (a picture node's selection).
    ViewLayer &layer() { return m_layer ? *m_layer : m_layer.emplace(); }
    const ViewLayer &layer() const
    {
        static const ViewLayer none;
        return m_layer ? *m_layer : none;
    }
    void finishResize() {}

private:
    QRectF m_frame;
    HeapOptional<ViewLayer> m_layer;
};

class PXMapNodeView : public PXMapNode,
                      public ViewItem,
                      public PXFunctionLabelDelegate,
                      public NodePictureViewDelegate
{
    Q_OBJECT
public:
    // The node type code (the scene item's type() stays Qt's).
    using PXMapNode::type;

    // ---- construction (structure) -----------------------------------------
    explicit PXMapNodeView(const QRectF &frame = QRectF());
    ~PXMapNodeView() override;
    // The view of a stored node: loads font, colours, picture size,
    // alignment, text and formulas from the record.
    static PXMapNodeView *initWithNodeModel(const PXNodeModelPtr &model, bool isQuestionMap,
                                            bool measuredLater = false);

    void loadFontInfo();
    void loadColorInfo();
    void loadImage();
    void loadAlignmentInfo();
    void loadTextFormulaContent();
    void loadImageURL(unsigned options);
    void loadAllImageURL();

    void configSubviews();
    void configImgView();
    void addFuncationLabel();
    void showVisiableNode(bool now);
    void configSwitchNode();
    ViewItem *createMoreBtn();
    void configMoreBtn();
    void setIsContentMapNode(bool flag);
    bool isContentMapNode() const { return m_isContentMapNode; }
    void setLayoutUtilWithLayoutType(int layoutType);

    bool isVisualInMapView() const;
    static QImage resizeImage(const QImage &image, QSizeF size);
    // The image scaled to the width, its height in proportion, both rounded down.
    static QImage resizeImage(const QImage &image, double withLimitWidth);

    // ---- PXMapNode -----------------------------------------------------------
    QRectF frame() const override { return ViewItem::frame(); }
    // Each component cut toward zero; the frame, newRect and the parts follow.
    void setFrame(const QRectF &frame) override;
    void beFrame(const QRectF &frame);
    void setNewRect(const QRectF &rect, bool updateUI = false) override;
    bool isHidden() const override { return ViewItem::isHidden(); }
    void setHidden(bool hidden) override { ViewItem::setHidden(hidden); }
    void setSuperview(QObject *view) override;
    // Stores the children and refreshes the collapse switch.
    void setSubNodes(const QList<PXMapNode *> &nodes) override;
    QSizeF contentViewSize() const override;
    void layoutParts(const void *(&parts)[kLayoutParts]) const override;
    void configContentRect(const QRectF &rect) override;
    PXNodeSwitch *nodeSwitch() const override;
    PXNodeSwitch *createNodeSwitch(const QRectF &frame) override;
    bool hasMoreBtn() const override { return m_moreBtn != nullptr; }
    QRectF moreBtnFrame() const override;
    void setMoreBtnFrame(const QRectF &frame) override;
    bool suppressesAnimation() const override { return m_ignoreAnimate; }
    bool landsSlide(const QRectF &from, const QRectF &to) override;
    void animationDidStop(const QString &animationType) override;
    void prefetchForMove(bool parts) const override;
    void setType(int nodeType) override;
    void setContainedMap(bool contained) override;
    void beImagePath(const QString &path) override;
    void showSubNodes() override;
    void hideAllSubNodes() override;
    void configShareBtn() override;
    void refreshWithLayoutType(int layoutType) override;
    void displayRefresh(bool rebuild, bool updateUI) override;

    // ---- attributes (write-back) ---------------------------------------------
    void initFont(const FontRef &font) { beFont(font, false); }
    void beFont(const FontRef &font, bool update);
    void setFont(const FontRef &font);
    void beTextColor(const std::optional<Color> &color);
    void setTextColor(const std::optional<Color> &color);
    void beText(const QString &text, bool update);
    void initAlignment(quint64 code) { beAlignment(code); }
    void beAlignment(quint64 code);
    void setAlignment(quint64 code);
    void initBorderColor(const std::optional<Color> &color) { beBorderColor(color); }
    void beBorderColor(const std::optional<Color> &color);
    void setBorderColor(const std::optional<Color> &color);
    void initContentColor(const std::optional<Color> &color) { beContentColor(color); }
    void beContentColor(const std::optional<Color> &color);
    void setContentColor(const std::optional<Color> &color);
    void beContentImage(const QImage &image);
    void setContentImage(const QImage &image);
    void initImageSize(const QSizeF &size) { beImageSize(size, false); }
    void beImageSize(QSizeF size, bool update);
    void setImageSize(const QSizeF &size);
    void beContentWidth(double width) { m_contentWidth = width; }
    void setContentWidth(double width, bool update);
    double getDefaultWidth() const;
    QSizeF getNodeImageSize() const { return m_imageSize + QSizeF(22, 22); }
    void downLoadContentImage();
    void configCaretDrakColorState();
    void setIsEditing(bool editing);
    void isSelected(bool selected);
    void configSelectedAppearanceForState(bool selected);
    void setPreviewMode(bool preview);
    void setOrientation(int code);
    // The default alignment of a node type: 1 annotation and picture, 3 otherwise.
    static quint64 defaultAlignmentForType(int nodeType);

    // ---- look by type and skin ----------------------------------------------
    void initType(int nodeType, bool shouldUpdateUI);
    void beType(int nodeType, bool shouldUpdateUI);
    void refreshNodeType(int nodeType);
    static qint64 getSkinIndex(qint64 storedIndex);
    static bool isNullColor(const std::optional<Color> &color) { return !color.has_value(); }
    static Color getTextColor(const std::optional<Color> &color);
    void resetPreferenceWithSkinModel(const PXSkinModel &skin);
    void configPreferenceWithSkinModel(const PXSkinModel &skin);
    void clearColorAttributeWithUndoEnable(bool enable);

    // ---- sizing and the label host ---------------------------------------------
    void updateFrameWithContentWidth(double width, bool updateUI, bool withCallOnce);
    void refreshFontWithSubNodeFresh(bool subtree, bool updateFont);
    void refreshFontWithSubNodeFresh2(bool subtree, bool updateFont);
    void changeSkinWithRefreshFontWithSubNodeFresh(bool subtree, bool updateFont);
    double getFontSizeWithLayoutUtil(int nodeLevel);
    void configContentWidthWithLayoutType(int layoutType);
    double contentWidthWithLayoutType(int layoutType) const;
    void layoutWithContentWidth(qint64 width);
    void getAllLatexs(const QString &formulaText);
    // The stored formula list of a label (compact JSON).
    static QString formulaStringForLabel(const PXFunctionLabel &label);
    // Location text to LaTeX from a stored formula list.
    static QMap<QString, QString> formulaDataFromString(const QString &formulaText);
    // The layout key of the per-layout widths ("" for other codes).
    static QString customWidthKey(int layoutType);

    // PXResizeViewDelegate (the label's width drag)
    void adjustWidthWithMaxWidth(double width, bool isRight) override;
    void didFinishChangeWidthWithDisplayNeeds(bool needsDisplay) override;
    // Also NodePictureViewDelegate's: the pointer over an edge zone of the
    // label or a handle of the picture (a press there does not drag the node).
    void mouseEntered() override;
    void mouseExited() override;
    // While a handle is under the pointer (and through its drag) the node and
    // its group stop holding that the node's parts stay within its frame.
    void letPartsPassTheFrame(bool pass);
    // NodePictureViewDelegate
    void didFinishChangeSize(const QSizeF &size) override;
    // PXFunctionLabelDelegate
    bool respondsTo(Method method) const override;
    void functionLabel(PXFunctionLabel *label, const QList<QRectF> &renderBackSelectionWithRect) override;
    void clearSelectionOfFunctionLabel(PXFunctionLabel *label) override;
    void formulaTextDidChanged(PXFunctionLabel *label) override;
    void functionLabelEndEditing(PXFunctionLabel *label) override;
    bool functionLabelShouldBreakLineWithEnterAction(PXFunctionLabel *label) override;
    void functionLabel(PXFunctionLabel *label, const PXAssociateTextInfo &associateWithInfo) override;
    void showLatexViewForFunctionLabel(PXFunctionLabel *label) override;
    void hideLatexViewForFunctionLabel(PXFunctionLabel *label) override;

    // ---- mouse ---------------------------------------------------------------------
    void mouseDown(const ViewEvent &event) override;
    void mouseUp(const ViewEvent &event) override;
    void mouseDragged(const ViewEvent &event) override;
    void mouseEntered(const ViewEvent &event) override;
    void mouseExited(const ViewEvent &event) override;
    void mouseMoved(const ViewEvent &event) override;
    // Evaluates the presses gathered since the last evaluation.
    void handleClicks();
    // Immediate handling of one press: switch, sub-map sign, selection, hover buttons.
    void clickedWithEvent(const ViewEvent &event);
    // Presses gathered for the next evaluation.
    int pendingClicks() const { return m_interaction ? int(m_interaction->clickEvents.size()) : 0; }

    // ---- tree mutation -----------------------------------------------------------
    void addSubNode(PXMapNodeView *child);
    void addToMapView(NodeCanvas *canvas);
    void showAtView(NodeCanvas *canvas, bool hidden);
    // showAtView without the container: the nodes that joined the canvas
    // are appended to `attached` in the order showAtView would have put
    // them into the container (parents first), for the caller to put them
    // there later (after the layout pass: views not yet in the scene move
    // without the scene's bookkeeping).
    void attachTree(NodeCanvas *canvas, bool hidden, std::vector<PXMapNode *> &attached);
    // showAtView for this node alone, a step of a walk that puts a tree on
    // the canvas a part at a time: the node joins the canvas and its
    // connectors (and its container too with `intoContainer`). Answers
    // whether the walk goes on into its children, and whether they are
    // hidden then.
    bool attachAtView(NodeCanvas *canvas, bool intoContainer, bool hidden, bool &childrenHidden);
    // The node's view goes into the canvas's container.
    void addToContainer(NodeCanvas *canvas);
    void remove();
    void removeFromSuperNode();
    void removeForUI();
    void removeFromRightOrLeft(NodeCanvas *canvas = nullptr);
    void addToRightForSuperNode(PXMapNodeView *parent, qsizetype index, NodeCanvas *canvas);
    void addToLeftForSuperNode(PXMapNodeView *parent, qsizetype index, NodeCanvas *canvas);
    void addToSuperNode(PXMapNodeView *parent, qsizetype index, NodeCanvas *canvas);
    void refreshUIForRemoveState(NodeCanvas *canvas = nullptr);
    void removeWithoutUndo();
    void leaveUndoWithManager(UndoManager *manager);
    void undoRemove();

    // ---- commands ----------------------------------------------------------------
    // A new child of the type (a picture child takes the image), stored,
    // shown and selected in one undo step; none on read-only maps and annotations.
    PXNodeModelPtr createSubNodeWithType(int nodeType, const QImage &image);
    void newSubNode();
    void newSubLabel();
    void becomeEditing();
    void endEditing();
    // The node's edit starts later (a new node's 0.3 s after its creation,
    // a new map's root once the map is shown): keys typed in between wait
    // for its editor on the canvas's edit-start key queue. A student who
    // types ahead does not wait: with keys kept for it, the edit starts on
    // the next turn of the event loop instead.
    void startEditLater(int delayMs);
    // A key was kept for this node's edit: a start that waits for its time
    // comes on the next turn (a double click's still waits for its presses
    // to be told apart).
    void keysWaitForEdit();
    // How long a new node waits for its edit when no key waits for it:
    // 0.3 s. Stories lengthen it, as a slow clock, to tell the roads apart.
    static int newNodeEditDelayMs();
    static void setNewNodeEditDelayMs(int ms);
    // Keys typed from now on wait for this node's editor.
    void editStartPending();
    // Whether this node still waits for its deferred edit (on the map).
    bool waitsForEdit() const;
    // The deferred edit starts now; the keys kept for it follow.
    void startPendingEdit();
    // The deferred edit starts, takes the keys kept for it and ends at
    // once, for when something else happens first (another node is made).
    // Without kept keys no edit starts.
    void commitPendingEdit();
    // The deferred edit is given up; kept keys go to the canvas.
    void cancelPendingEdit();
    // The node's text and formula list (the stored JSON form) set as one
    // user edit: the inverse goes on the canvas's undo manager, the label
    // shows them, the record stores them and the map is laid out again.
    void setTextAndFormulas(const QString &newText, const QString &formulaList);
    void hideAllChild();
    void showAllChild();
    bool hideAllChildNode();
    bool showAllChildNode();
    // The collapse switch's click: toggles collapsed and expanded (no undo).
    void nodeSwitchAction();
    // Clears the stored collapsed flag only.
    void showSubNodes2();
    // A picture child from an image file the user picks.
    void createImageSubNode();
    // A picture child of the image: shown from a copy 300 wide when wider,
    // the unscaled image stored as the child's picture file.
    void createImageSubNodeWithImage(const QImage &image);
    void deleteCommand();   // the menu's delete: analytics, then deleteNode
    void deleteNode();
    void copySelf();
    void copyNode();
    void cut();
    void paste();
    // Starts loading the pictures of the view and its descendants.
    static void newNodeLoadImageURL(PXMapNodeView *view);
    void insertFormula();
    void rotateImage();
    void anticRotateImage();
    // Turns the picture by the angle (counter-clockwise, degrees); no undo.
    void imageRotated(float angle);
    // Saves the subtree as a ".plexora" document (leaves export nothing).
    void exportCommand();
    void changeRightMenuState();
    void warningAlertWithTitle(const QString &message);
    void infoAlertWithTitle(const QString &message);

    // ---- context menu ------------------------------------------------------------------
    // The node's menu, built on first use with every item in its initial state.
    QMenu *menu();
    void initialMenu();
    // The menu for a right press, its states refreshed; none on read-only maps.
    QMenu *menuForEvent(const ViewEvent &event);
    // Pops the menu up at the event (the overlay's more-features button).
    void popMenuWithEvent(const ViewEvent &event);
    // YES refreshes the states in the reduced set of the more-features button.
    void setMoreBtnClicked(bool clicked);
    void configMenuItemState();
    // Submenus, made anew on each call; null where the node has none.
    QMenu *openSubMenu();
    QMenu *addSubMenu();
    QMenu *exportMenu();
    QMenu *propertyMenu();
    void findLossNode();
    // A right press: the menu at the press, else the canvas's handling.
    void rightMouseDown(const ViewEvent &event) override;

    QAction *createSubnodeItem();
    QAction *createSubmarkItem();
    QAction *imageItem();
    QAction *clockRotateImageItem();
    QAction *anticlockRotateImageItem();
    QAction *createSubmapItem();
    QAction *makeItem();
    QAction *addItem();
    QAction *openItem();
    QAction *hideAllChildItem();
    QAction *showAllChildItem();
    QAction *formulaItem();
    QAction *shotItem();
    QAction *imageCopyItem();
    QAction *cutItem();
    QAction *copyItem();
    QAction *pasteItem();
    QAction *deleteItem();
    QAction *propertyItem();
    QAction *findLossItem();

    // Taking a photo into a picture child: with a phone, or with a USB
    // camera. The photo windows belong to the pictures library; the window
    // that shows the node installs the handler that opens them.
    QAction *phonePhotoItem();
    QAction *cameraPhotoItem();
    enum class PhotoSource { Phone, UsbCamera };
    using TakePhotoHandler = std::function<void(PXMapNodeView &node, PhotoSource source)>;
    static void setTakePhotoHandler(TakePhotoHandler handler);
    void takePhoto();
    void takePhotoWithUsbCamera();

    // The subtree picture commands ("Export_As_Image", "Copy Screenshot to
    // clipboard") belong to the map pictures; they install their handler.
    enum class SubtreeImage { AreaShot, ImageCopy };
    using SubtreeImageHandler = std::function<void(PXMapNodeView &node, SubtreeImage command)>;
    static void setSubtreeImageHandler(SubtreeImageHandler handler);

    // ---- sub-maps ----------------------------------------------------------------------
    // A new empty map linked to the node, named after its text.
    void createContentMapModel();
    // Moves the children into a new linked map (no undo).
    void createSubNodeToContentMapModel();
    // Links an existing map of the project (taken from another node if linked there).
    void addContentMapModel(const PXMapModelPtr &map);
    void addMenuAction(QAction *entry);
    void openMenuAction(QAction *entry);
    // The more button of a linked map's root: back to the linking node.
    void moreBtnAction();

    // Renames the map's file-tree item after the root's text (installed by
    // the file tree; none by default).
    using MapItemRenamer = std::function<void(const PXMapModelPtr &map, const QString &name)>;
    static void setMapItemRenamer(MapItemRenamer renamer);
    // Forget the parsed "skinIndex" mapping (after the default changed).
    static void skinIndexChanged();
    // The placeholder picture at a size.
    static QImage placeholderImage(const QSizeF &size);

    // ---- subtree images (PXMapNodeViewImage.cpp) ----------------------------
    // The picture of this node's subtree on its canvas; null without one.
    QImage getAreaImage();
    // The whole-point canvas rectangle that picture covers, for a node that
    // is not the root (the root's picture is the whole canvas).
    QRectF areaImageRect();
    // Hides every connector outside the node's subtree, and its own, from
    // this node down through expanded nodes; showLine() shows them again.
    void hideLineBesideNode(PXMapNode *node);
    void showLine();
    // Hands the subtree picture to the window, or puts it on the clipboard.
    void areaShot();
    void imageCopy();

    // ---- drawing and queries -------------------------------------------------
    // The background over a rectangle (corner radius as a float) and the
    // outline 2 points outside it with corners of radius 3.
    static QPainterPath borderFillPath(const QRectF &rect, float radius);
    static QPainterPath borderOutlinePath(const QRectF &rect);
    // Selection rectangles (y up, top line first) cut so that lines never
    // overlap, moved into node coordinates.
    static QList<QRectF> backdropRects(const QList<QRectF> &rects, const QPointF &labelOrigin);
    // The glow's path (empty without a glow).
    QPainterPath shadowPath() const;
    void drawBorderInLayer(QPainter &painter, const QColor &color, const QRectF &rect) const;
    void shaperLayer();
    static QPainterPath CGPathFromPath(const QPainterPath &path);
    void findNode(const PXNodeModelPtr &target, QList<PXMapNode *> &listNode);
    // The root label's glow, or null.
    ViewItem *shadowLayer() const { return m_shadowLayer; }

    // ---- fields ----------------------------------------------------------------
    NodeCanvas *canvas() const;
    PXMapNodeView *supNodeView() const;
    const NodeContentView *contentView() const { return &m_contentView; }
    PXFunctionLabel *functionLabel() const { return m_functionLabel; }
    NodePictureView *contentImgView() const { return m_contentImgView; }
    ViewItem *moreBtn() const { return m_moreBtn; }
    // The sub-map sign, made on first use: until the node links a sub-map
    // or someone asks for it, the node keeps only its frame and whether it
    // has joined the node.
    NodeImageItem *signContentMapView() const;

    FontRef font() const { return m_font; }
    std::optional<Color> textColor() const { return m_textColor; }
    std::optional<Color> borderColor() const { return m_borderColor; }
    std::optional<Color> contentColor() const { return m_contentColor; }
    quint64 alignment() const { return m_alignment; }
    QString formulaStr() const { return m_formulaStr; }
    QImage contentImage() const { return m_contentImage; }
    QSizeF imageSize() const { return m_imageSize; }
    // RGB 180/216/253 of 255, opaque: the same for every node.
    static Color selectColor() { return Color::rgb(180.0 / 255, 216.0 / 255, 253.0 / 255, 1); }

    double topGap = 0, leftGap = 0;
    double contentWidth() const { return m_contentWidth; }
    double lastLabelWidth = 152;
    QSizeF minLabelSize;
    QSizeF currentLabelSize;
    QSizeF lastLabelSize;
    QPointF lastTouchPoint;
    QRectF oldRect;
    QList<QRectF> selectRects;
    QPainterPath path;

    bool isEditing() const { return m_isEditing; }
    bool isSelectedState() const { return m_isSelected; }
    bool isShowBorder() const { return m_isShowBorder; }
    bool previewMode() const { return m_previewMode; }
    bool isInitModel() const { return m_isInitModel; }
    bool dragging = false;
    bool isResizing = false;
    bool inAdjustWidth = false;
    bool hasShowShareBtn = false;
    bool moreBtnClicked = false;
    bool isDragFront = false;
    bool isRemoved = false;
    bool willRemoved = false;
    bool ignoreAnimate() const { return m_ignoreAnimate; }
    void setIgnoreAnimate(bool on) { m_ignoreAnimate = on; }
    int orientation() const { return layoutState.orientation; }

    // Whether the node's mouse-up and drag monitors are installed (from the
    // construction until the destruction; they act from the turn after the
    // construction).
    bool monitorsInstalled() const;
    // The node's two pointer areas (over its bounds and over its content
    // rect), made when first needed: a read of them, or the pointer over
    // the node. From then on they follow every frame change.
    TrackingArea *trackingArea() const;
    TrackingArea *contentViewArea() const;

    // Ends every running slide at once (tests, benches) when switched on.
    static void setAnimationsDisabled(bool disabled);
    static bool animationsDisabled();
    // The cheaper drawing of the canvas's paced frames (on by default): the
    // root label's glow drawn from a picture made once per size and place
    // in device pixels, a border of no colour not stroked. Off, every paint
    // draws them afresh.
    static void setLeanDrawing(bool lean);
    static bool leanDrawing();

    // ViewItem
    void updateTrackingAreas() override;
    void trackingAreasNeeded() override;
    bool acceptsMouseDown() const override { return true; }

protected:
    void drawRect(QPainter &painter) override;
    void frameDidChange(const QRectF &oldFrame) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // withPicture false: a view without a picture view (the view of a
    // stored text node).
    PXMapNodeView(const QRectF &frame, bool withPicture);
    // showAtView (null `attached`) or attachTree.
    void attachSubtree(NodeCanvas *canvas, bool hidden, std::vector<PXMapNode *> *attached);
    // What the parts (switch, content, label, picture, sign) were last placed
    // for: a frame of the same size with the same state places them alike.
    struct PlacedParts
    {
        QSizeF size;
        const void *engine = nullptr;
        const PXMapNode *parent = nullptr;
        const QObject *canvas = nullptr;
        bool rightOfParent = false;
        bool hasChildren = false;
        bool picture = false;
        const void *nodeSwitch = nullptr;
        const void *moreBtn = nullptr;
        const void *sign = nullptr;
        const void *label = nullptr;
        const void *pictureView = nullptr;
        double leftGap = 0;
        double topGap = 0;
        QRectF contentRect;
        QRectF labelFrame;
        QRectF pictureFrame;
    };
    PlacedParts currentParts(const QSizeF &size) const;
    bool partsPlacedFor(const QSizeF &size) const;
    std::optional<PlacedParts> m_placedParts;
    // The items that held the node's parts within their shape until a handle
    // came under the pointer.
    std::vector<QGraphicsItem *> m_partsHeldBy;
    // Counts the hovers this node ended for a drag or a removal: a
    // placement of its hover buttons asked for before one of them is void.
    quint64 m_hoverEnds = 0;
    // Places the overlay's hover box and buttons around the node as it
    // stands now.
    void placeHoverButtons(NodeCanvas *canvas);

    void initData();
    QPointF canvasPointOf(const ViewEvent &event) const;
    void openContentMapFromSign(const ViewEvent &event);
    void relayoutKeepingInView(const std::function<bool()> &change);
    UndoManager *undoManagerOf(NodeCanvas *canvas) const;
    void registerOnCanvas(NodeCanvas *canvas, std::function<void(PXMapNodeView &)> action);
    bool isPicture() const;
    bool isRootNode() const;
    int currentLayoutType() const;
    void renameAfterRootText();
    void refreshOneWithLayoutType(int layoutType);
    void refreshFontsOfSubtree(bool subtree, bool updateFont, bool measure);
    void refreshOneFont(bool updateFont, bool measure);
    friend class NodeMonitorHub;
    void configMonitor();
    void removeMonitors();
    void monitoredMouseUp();
    void monitoredDrag();
    int nodeLevelFromModel() const;
    int nodeLevelFromViews() const;
    void applyLevelGaps(int level);
    // Registers an undo of this node on the canvas's manager (none without a canvas).
    void registerUndo(std::function<void(PXMapNodeView &)> action);
    void writeModel(const std::function<void(PXNodeSqliteModel &)> &write, bool switchOn);
    void layoutMapWithoutAnimation();
    NodeMenuItems &items();
    // Shows the alert in a popover at the node's content (deleted unshown
    // when the node is on no visible view).
    void showAlertAtNode(Alert *alert, std::function<void(qint64)> completion);

    NodeContentView m_contentView;                   // records the content rect; never shown
    PXFunctionLabel *m_functionLabel = nullptr;      // child item
    NodePictureView *m_contentImgView = nullptr;     // child item, or not yet added
    std::unique_ptr<NodePictureView> m_pendingImgView;   // made, not yet added
    PXNodeSwitchView *m_nodeSwitch = nullptr;
    NodeImageItem *m_moreBtn = nullptr;
    NodeImageItem *m_signContentMapView = nullptr;
    ViewItem *m_shadowLayer = nullptr;
    std::unique_ptr<PXFunctionLabel> m_pendingLabel;  // made, not yet added
    std::unique_ptr<NodeImageItem> m_pendingSign;
    QRectF m_signFrame;            // the sign's frame, made or not
    NodeImageItem *makeSign();
    // Whether a point of the node lies on the sign as a subview.
    bool onJoinedSign(QPointF point) const;

    FontRef m_font;
    std::optional<Color> m_textColor;
    std::optional<Color> m_borderColor;
    std::optional<Color> m_contentColor;
    quint64 m_alignment = 0;
    QString m_formulaStr;
    // What only presses and edits keep: made by the first of them, so a
    // node never pressed or edited holds none of it.
    struct Interaction {
        // The label's text and formula list when the edit started: the end
        // of the edit registers its undo step against them.
        QString textAtEditStart;
        QString formulasAtEditStart;
        bool contentAtEditStartKept = false;
        // The presses gathered for one click evaluation.
        QList<ViewEvent> clickEvents;
    };
    Interaction &interaction();
    std::unique_ptr<Interaction> m_interaction;
    QImage m_contentImage;
    QSizeF m_imageSize;
    double m_contentWidth = 0;

    bool m_isContentMapNode = false;
    bool m_isEditing = false;
    bool m_isSelected = false;
    bool m_isShowBorder = false;
    bool m_previewMode = false;
    bool m_isInitModel = false;
    // While the record loads for a caller that measures the view afterwards
    // (initWithNodeModel's `measuredLater`): a refresh of the label before it has
    // text is left out.
    bool m_measureLeftToCaller = false;
    bool m_ignoreAnimate = false;
    bool m_glowPending = false;
    bool m_areasNeeded = false;   // the pointer areas were needed once (m_areas)
    bool m_buildPictureView = true;   // the constructor makes the picture view
    bool m_inConstructor = false;
    bool m_signJoins = false;      // the sign, once made, is a subview (m_signFrame)
    bool m_hasFont = false;        // m_font was set
    bool m_editPending = false;
    bool m_editStartTimed = false;     // the pending start waits for a time (startEditLater)
    bool m_editStartSoon = false;      // keys wait: it starts on the next turn
    quint32 m_editStartTicket = 0;     // names the latest pending start; a stale timer does nothing
    std::unique_ptr<NodeMenuItems> m_menuItems;

    // The pointer areas, once needed (most nodes never meet the pointer).
    struct Areas {
        std::shared_ptr<TrackingArea> bounds;    // trackingArea
        std::shared_ptr<TrackingArea> content;   // contentViewArea
    };
    std::unique_ptr<Areas> m_areas;
    qsizetype m_monitorSlot = -1; // place among the monitored nodes; -1 when none
};

// Installs the node views as the views the document model makes, and runs
// every undo and redo group with its stored writes in one transaction.
void registerNodeViews();
