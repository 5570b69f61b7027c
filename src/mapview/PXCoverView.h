#pragma once

// The overlay above the canvas: a root item of its own with the canvas's
// size and coordinates (y up), drawn above every node view. It shows the
// hover box and the two hover buttons of the node under the pointer, the
// insert-formula button above the edited node, the buttons' tip label, the
// drop sign and insertion mark, the drag mirror, the formula-suggestion
// popup, the knowledge popup, the first-use guide popovers, the loading
// indicator and a hidden group-name prompt. Its pieces are built when the
// canvas enters a window; a press that hits none of the visible ones falls
// through to the node views and the canvas beneath.

#include "common/widgets/ViewItem.h"
#include "mapview/PXCoverViewParts.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>


class PXMapView;
class PXPopover;
class PXSuggestionPopup;
class VexaMacProgressHud;

class PXCoverView : public QObject, public ViewItem, public NodeOverlay, private PXCoverButtonDelegate
{
    Q_OBJECT
public:
    explicit PXCoverView(PXMapView *mapView);
    ~PXCoverView() override;

    PXMapView *mapView() const;
    // Builds the pieces not built yet (the canvas calls it on entering a
    // window).
    void configShareSubViews();
    void viewDidMoveToWindow() { configShareSubViews(); }

    // ---- hover -------------------------------------------------------------
    QSizeF shareAddBtnSize() const override { return {15, 15}; }
    QSizeF shareLabelBtnSize() const override { return {15, 15}; }
    void setShareAddBtnOrigin(const QPointF &origin) override;
    void setShareLabelBtnOrigin(const QPointF &origin) override;
    QRectF shareAddBtnFrame() const override;
    QRectF shareLabelBtnFrame() const override;
    bool shareAddBtnShown() const override;
    bool shareLabelBtnShown() const override;
    bool inHover() const override { return m_inHover; }
    void setInHover(bool inHover) override;
    // Whether the hover buttons are hidden (YES before they exist).
    bool shareBtnHidden() const;
    void setShareBtnHidden(bool hidden) override;
    QRectF hoverRect() const { return m_hoverRect; }
    void setHoverRect(const QRectF &rect) override { m_hoverRect = rect; }
    QRectF hoverContentRect() const { return m_hoverContentRect; }
    void setHoverContentRect(const QRectF &rect) override;
    void showHoverView(bool hidden) override;
    // The hover box, or null before it is built.
    PXHitTestView *hoverView() const { return m_hoverView; }
    PXCoverButton *shareAddBtn() const { return m_shareAddBtn; }
    PXCoverButton *shareLabelBtn() const { return m_shareLabelBtn; }
    PXCoverButton *shareFormulaBtn() const { return m_shareFormulaBtn; }
    // The hover buttons' actions.
    void addBtnAction();
    void labelBtnAction();
    // Hides the hover buttons and forgets the hover (a map load does this).
    void resetHover();

    // ---- tip label -----------------------------------------------------------
    // Prepares the tip label with a text: 12-point, centred, at least 50
    // wide, 25 high.
    void configSignLabelWithText(const QString &text);
    PXCoverTextField *signLabel() const { return m_signLabel; }
    bool signLabelShown() const;
    // The insert-formula button's tip ("Formula selection(Ctrl+1)" on Linux).
    static QString formulaButtonTip();

    // ---- drop sign and insertion mark ---------------------------------------
    QSizeF shareSubSignSize() const override;
    void setShareSubSignFrame(const QRectF &frame) override;
    void setShareSubSignHidden(bool hidden) override;
    void setShareInsertSignHidden(bool hidden) override;
    QRectF shareSubSignFrame() const;
    bool shareSubSignHidden() const override;
    bool shareInsertSignHidden() const;
    PXCoverSign *shareSubSignView() const { return m_shareSubSignView; }
    PXCoverSign *shareInsertSignView() const { return m_shareInsertSignView; }

    // ---- guides -------------------------------------------------------------------
    void startUserGuideAtMoveStepWithNode(PXMapNode *node);
    void startUserGuideAtShareBtnStep() override;
    void finishUserGuide() override;
    void guideForImageNode(PXMapNode *node, const ViewEvent &event) override;
    void stopImageNodeGuide();
    PXPopover *mouseMovePop() const;
    PXPopover *addClickPop() const;
    PXPopover *labelClickPop() const;

    // ---- drag mirror ------------------------------------------------------------------
    void setNodeMirrorViewWithNode(PXMapNode *node, const QRectF &rect) override;
    void setupMirrorLabelWithNode(PXMapNode *node);
    void hideMirrorView() override;
    PXNodeMirrorView *mirrorView() const { return m_mirrorView; }
    bool mirrorShown() const;
    QRectF mirrorFrame() const;
    PXMapNode *mirrorNode() const { return m_mirrorNode; }

    // ---- insert-formula button and symbol palette --------------------------------------
    void setShareFormulaBtnHidden(bool hidden) override;
    void showFormulaBtnAboveNode(PXMapNode *node) override;
    bool formulaBtnShown() const;
    QRectF formulaBtnFrame() const;
    // Whether the shown button covers a canvas point.
    bool formulaBtnContains(YUpPoint canvasPoint) const;
    PXMapNode *selectNode() const { return m_selectNode; }
    void insertEmptyLatex();
    void showLatexView() override;
    void hideLatexView() override;
    void isKeepOutNode();

    // ---- suggestion popup ------------------------------------------------------------
    // The popup, made on first use.
    PXSuggestionPopup *matchView();
    bool suggestionViewShown() const;
    QRectF suggestionViewFrame() const;
    // The popup -> canvas seam: the popup's frame in canvas points, whether
    // the shown popup covers a canvas point, and its origin put at a canvas
    // point.
    YUpRect suggestionViewFrameInCanvas() const;
    bool suggestionViewContains(YUpPoint canvasPoint) const;
    void setSuggestionViewOrigin(YUpPoint canvasPoint);
    void matchFormulaViewWithLate(const QString &latex);
    void associativeButton(const QString &latex);

    // ---- knowledge popup, group prompt, loading ----------------------------------------
    ViewItem *knowledgeView();
    ViewItem *creatGroupView() const { return m_creatGroupView; }
    PXCreatGroupView *creatTextView() const { return m_creatTextView; }
    void creatGroup();
    void completeGroupCreat(PXCreatGroupView *sender, const QString &text);
    void ungroupCreation(PXCreatGroupView *sender);
    // The bar or the prompt shows.
    bool groupPromptShown() const;
    void hideGroupPrompt();

    // The widget the indicator covers (the widget holding the scroll view).
    void setLoadingHost(QWidget *host) { m_loadingHost = host; }
    void showLoading(bool show);
    bool loadingShown() const;
    VexaMacProgressHud *loadView() const;

private:
    void buttonMouseDidEnteredWithEvent(PXCoverButton *button) override;
    void buttonMouseDidExitedWithEvent(PXCoverButton *button) override;
    void buttonIsHidden(PXCoverButton *button, bool hidden) override;
    void presentPop(PXPopover *pop, const QRectF &rectInOverlay, int edge);
    void installHoverMonitor();

    QPointer<PXMapView> m_mapView;
    quint64 m_keyMonitor = 0;
    bool m_inHover = false;
    QRectF m_hoverRect;
    QRectF m_hoverContentRect;
    PXHitTestView *m_hoverView = nullptr;
    PXCoverButton *m_shareAddBtn = nullptr;
    PXCoverButton *m_shareLabelBtn = nullptr;
    PXCoverButton *m_shareFormulaBtn = nullptr;
    PXCoverTextField *m_signLabel = nullptr;
    PXCoverSign *m_shareSubSignView = nullptr;
    PXCoverSign *m_shareInsertSignView = nullptr;
    PXNodeMirrorView *m_mirrorView = nullptr;
    QPointer<PXMapNode> m_mirrorNode;
    QPointer<PXMapNode> m_selectNode;
    PXSuggestionPopup *m_matchView = nullptr;
    ViewItem *m_knowledgeView = nullptr;
    ViewItem *m_creatGroupView = nullptr;
    PXCreatGroupView *m_creatTextView = nullptr;
    QPointer<PXPopover> m_mouseMovePop;
    QPointer<PXPopover> m_addClickPop;
    QPointer<PXPopover> m_labelClickPop;
    QPointer<QWidget> m_loadingHost;
    QPointer<VexaMacProgressHud> m_loadView;
};
