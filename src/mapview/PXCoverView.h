#pragma once

// The overlay above the canvas: a root item of its own with the canvas's
// size and coordinates (y up), drawn above every node view. This holds the
// state the canvas drives: the hover buttons' visibility and hover state,
// the loading indicator, the group-name prompt, the drag mirror, and where
// the suggestion view and the insert-formula button lie.

#include "common/widgets/ViewItem.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

class VexaMacProgressHud;
class QWidget;

class PXCoverView : public QObject, public ViewItem
{
    Q_OBJECT
public:
    explicit PXCoverView(QObject *parent = nullptr);
    ~PXCoverView() override;

    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

    // ---- hover -------------------------------------------------------------
    bool inHover() const { return m_inHover; }
    // YES shows the hover buttons; NO hides them and clears the hover
    // rectangles.
    void setInHover(bool inHover);
    bool shareBtnHidden() const { return m_shareBtnHidden; }
    void setShareBtnHidden(bool hidden) { m_shareBtnHidden = hidden; }
    QRectF hoverRect() const { return m_hoverRect; }
    void setHoverRect(const QRectF &rect) { m_hoverRect = rect; }
    QRectF hoverContentRect() const { return m_hoverContentRect; }
    void setHoverContentRect(const QRectF &rect) { m_hoverContentRect = rect; }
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
    void setMirrorShown(bool shown) { m_mirrorShown = shown; }
    void hideMirrorView() { m_mirrorShown = false; }

    // ---- suggestion view and insert-formula button (canvas coordinates) -------
    bool suggestionViewShown() const { return m_suggestionShown; }
    QRectF suggestionViewFrame() const { return m_suggestionFrame; }
    void setSuggestionView(bool shown, const QRectF &frame)
    {
        m_suggestionShown = shown;
        m_suggestionFrame = frame;
    }
    bool formulaBtnShown() const { return m_formulaBtnShown; }
    QRectF formulaBtnFrame() const { return m_formulaBtnFrame; }
    void setFormulaBtn(bool shown, const QRectF &frame)
    {
        m_formulaBtnShown = shown;
        m_formulaBtnFrame = frame;
    }

private:
    bool m_inHover = false;
    bool m_shareBtnHidden = true;
    QRectF m_hoverRect;
    QRectF m_hoverContentRect;
    QPointer<QWidget> m_loadingHost;
    QPointer<VexaMacProgressHud> m_hud;
    bool m_loadingShown = false;
    bool m_groupPromptShown = false;
    bool m_mirrorShown = false;
    bool m_suggestionShown = false;
    QRectF m_suggestionFrame;
    bool m_formulaBtnShown = false;
    QRectF m_formulaBtnFrame;
};
