#pragma once

// The overlay above the canvas: a root item of its own with the canvas's
// size and coordinates (y up), drawn above every node view. This holds the
// state the canvas drives: the hover buttons' visibility and hover state,
// the loading indicator, the group-name prompt, the drag mirror, and where
// the suggestion view and the insert-formula button lie.

#include "common/widgets/ViewItem.h"
#include "mapview/node/NodeCanvas.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <algorithm>

class VexaMacProgressHud;
#include <QWidget>

class PXCoverView : public QObject, public ViewItem, public NodeOverlay
{
    Q_OBJECT
public:
    explicit PXCoverView(QObject *parent = nullptr);
    ~PXCoverView() override;

    // ---- hover -------------------------------------------------------------
    QSizeF shareAddBtnSize() const override { return {15, 15}; }
    QSizeF shareLabelBtnSize() const override { return {15, 15}; }
    void setShareAddBtnOrigin(const QPointF &origin) override { m_addBtnOrigin = origin; }
    void setShareLabelBtnOrigin(const QPointF &origin) override { m_labelBtnOrigin = origin; }
    QPointF shareAddBtnOrigin() const { return m_addBtnOrigin; }
    QPointF shareLabelBtnOrigin() const { return m_labelBtnOrigin; }
    bool inHover() const override { return m_inHover; }
    // YES shows the hover buttons; NO hides them and clears the hover
    // rectangles.
    void setInHover(bool inHover) override;
    bool shareBtnHidden() const { return m_shareBtnHidden; }
    void setShareBtnHidden(bool hidden) override { m_shareBtnHidden = hidden; }
    QRectF hoverRect() const { return m_hoverRect; }
    void setHoverRect(const QRectF &rect) override { m_hoverRect = rect; }
    QRectF hoverContentRect() const { return m_hoverContentRect; }
    void setHoverContentRect(const QRectF &rect) override
    {
        m_hoverContentRect = rect;
        m_hoverViewHidden = false;
    }
    void showHoverView(bool hidden) override { m_hoverViewHidden = hidden; }
    bool hoverViewHidden() const { return m_hoverViewHidden; }

    // ---- drop sign and insertion mark ---------------------------------------
    // (text width + 10) x 30 for the localized "child_node".
    QSizeF shareSubSignSize() const override;
    void setShareSubSignFrame(const QRectF &frame) override { m_subSignFrame = frame; }
    void setShareSubSignHidden(bool hidden) override { m_subSignHidden = hidden; }
    void setShareInsertSignHidden(bool hidden) override { m_insertSignHidden = hidden; }
    QRectF shareSubSignFrame() const { return m_subSignFrame; }
    bool shareSubSignHidden() const { return m_subSignHidden; }
    bool shareInsertSignHidden() const { return m_insertSignHidden; }

    // ---- guides, mirror, formula button, palette ------------------------------
    void finishUserGuide() override { m_guideStep = 0; }
    void startUserGuideAtShareBtnStep() override { m_guideStep = 2; }
    void guideForImageNode(PXMapNode *, const ViewEvent &) override {}
    int guideStep() const { return m_guideStep; }
    void setNodeMirrorViewWithNode(PXMapNode *node, const QRectF &rect) override;
    void setShareFormulaBtnHidden(bool hidden) override { m_formulaBtnShown = !hidden; }
    void showFormulaBtnAboveNode(PXMapNode *node) override;
    // Post "showLatexView" / "closeLatexView".
    void showLatexView() override;
    void hideLatexView() override;
    // Hides the add buttons and forgets the hover (a map load does this).
    void resetHover();

    // ---- loading indicator --------------------------------------------------
    // The widget the indicator covers (the widget holding the scroll view).
    void setLoadingHost(QWidget *host) { m_loadingHost = host; }
    void showLoading(bool show);
    bool loadingShown() const { return m_loadingShown; }

    // ---- group-name prompt ---------------------------------------------------
    bool groupPromptShown() const { return m_groupPromptShown; }
    void setGroupPromptShown(bool shown) { m_groupPromptShown = shown; }
    void hideGroupPrompt() { m_groupPromptShown = false; }

    // ---- drag mirror -----------------------------------------------------------
    bool mirrorShown() const { return m_mirrorShown; }
    QRectF mirrorFrame() const { return m_mirrorFrame; }
    void hideMirrorView() override { m_mirrorShown = false; }

    // ---- suggestion view and insert-formula button (canvas coordinates) -------
    bool suggestionViewShown() const { return m_suggestionShown; }
    QRectF suggestionViewFrame() const { return m_suggestionFrame; }
    void setSuggestionView(bool shown, const QRectF &frame)
    {
        m_suggestionShown = shown;
        m_suggestionFrame = frame;
    }
    // The suggestions shown (first page of five) and the popup's frame; an
    // empty list hides it.
    void setSuggestions(const QStringList &latex, const QRectF &frame)
    {
        m_suggestions = latex;
        setSuggestionView(!latex.isEmpty(), frame);
    }
    QStringList suggestions() const { return m_suggestions; }
    // The popup's size for a list: rows of 28 for the first page of five,
    // 260 wide.
    static QSizeF suggestionViewSizeFor(const QStringList &latex)
    {
        return {260, 28.0 * std::min<qsizetype>(latex.size(), 5)};
    }
    bool formulaBtnShown() const { return m_formulaBtnShown; }
    QRectF formulaBtnFrame() const { return m_formulaBtnFrame; }
    void setFormulaBtn(bool shown, const QRectF &frame)
    {
        m_formulaBtnShown = shown;
        m_formulaBtnFrame = frame;
    }

private:
    QPointF m_addBtnOrigin;
    QPointF m_labelBtnOrigin;
    bool m_hoverViewHidden = false;
    QRectF m_subSignFrame;
    bool m_subSignHidden = true;
    bool m_insertSignHidden = true;
    int m_guideStep = 0;
    QRectF m_mirrorFrame;
    bool m_inHover = false;
    bool m_shareBtnHidden = true;
    QRectF m_hoverRect;
    QRectF m_hoverContentRect;
    QPointer<QWidget> m_loadingHost;
    QPointer<VexaMacProgressHud> m_hud;
    bool m_loadingShown = false;
    bool m_groupPromptShown = false;
    bool m_mirrorShown = false;
    QStringList m_suggestions;
    bool m_suggestionShown = false;
    QRectF m_suggestionFrame;
    bool m_formulaBtnShown = false;
    QRectF m_formulaBtnFrame;
};
