// The formula bridge: palette symbols and suggestions into the edited node.

#include "mapview/PXMapView.h"

#include "formulaassist/PXAssociateTextInfo.h"
#include "formulaassist/PXAssociateTool.h"
#include "mapview/Logging.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/PXStoreSupport.h"

#include <QWidget>
#include <algorithm>

// Inserts a palette formula into the edited node along with the number the table holds for it, or
// 0 when the formula is not listed. The guards run first, so without an edited node the table is
// not even loaded.
void PXMapView::getLatexViewFormula(const QString &latex)
{
    if (!currentWindowIsActiveWindow() || !m_editNode || PXStore::refuseEdit())
        return;
    // Loaded on first use and kept. The empty hash is stored before the file is read, so a missing
    // or unreadable plist leaves an empty table that is not read again, and the lookup below then
    // gives 0.
    if (!m_moveforDic) {
        m_moveforDic = QHash<QString, qint64>();
        const QString path = Bundle::pathForResource(QStringLiteral("moveforList"), QStringLiteral("plist"));
        const QVariantMap table = path.isEmpty() ? QVariantMap() : PropertyList::readFile(path).toMap();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            m_moveforDic->insert(it.key(), it.value().toLongLong());
    }
    m_nodeOps->insertLatex(m_editNode, latex, m_moveforDic->value(latex, 0), QString(), false);
}

// Here the caller supplies the move count and the original text. The last argument is true, where
// the palette path passes false, and neither the active window nor the store is checked.
void PXMapView::insertLatex(const QString &latex, qint64 moves, const QString &originText)
{
    if (m_editNode)
        m_nodeOps->insertLatex(m_editNode, latex, moves, originText, true);
}

// The static is shared by all map views in the process. While it is empty,
// progressAssociatekeyword falls back to the default tool.
PXMapView::SuggestionRun &PXMapView::suggestionRun()
{
    static SuggestionRun run;
    return run;
}

// Passing an empty function brings the default tool back.
void PXMapView::setSuggestionRunForTesting(SuggestionRun run)
{
    suggestionRun() = std::move(run);
}

void PXMapView::progressAssociatekeyword(const PXAssociateTextInfo &info)
{
    if (UserDefaults::standard().boolForKey(QStringLiteral("CloseRazeri")))
        return;
    qCDebug(lcMapView).noquote() << QStringLiteral("progressAssociatekeywordStart:%1").arg(info.associateText());
    PXAssociateTool *tool = PXAssociateTool::defaultTool();
    const auto run = suggestionRun() ? suggestionRun()
                                     : SuggestionRun([tool](const QString &text, const SuggestionHandler &handler) {
                                           tool->generateAssociateResultWithText(text, handler);
                                       });
    // The handler captures the locals of this call by reference, so a run, including one set for
    // testing, has to call it before it returns.
    run(info.associateText(), [&](const QStringList &suggestions) {
        qCDebug(lcMapView).noquote() << QStringLiteral("progressAssociatekeywordEnd:%1").arg(info.associateText());
        PXMapNode *edited = m_editNode;
        const bool show = edited && !suggestions.isEmpty();
        PXSuggestionPopup *popup = m_coverView->matchView();
        ViewItem *view = popup->view();
        popup->removeFunctionView();
        if (!show) {
            view->setHidden(true);
            return;
        }
        const QRectF node = edited->frame();
        view->setHidden(false);
        // Canvas y grows upward, so y + height is the node's top edge: a node at y 100 with height
        // 40 puts the popup's origin at 140.
        m_coverView->setSuggestionViewOrigin(YUpPoint(node.x(), node.y() + node.height()));
        QStringList shown;
        QHash<QString, QString> match;
        // The tool's table is keyed by the raw suggestion, but the popup shows the text after
        // substitution. Each entry is therefore copied under its new text, and entries without a
        // suggestion in this run drop out when the table is replaced.
        const QHash<QString, QString> previous = tool->matchLatexDic();
        for (const QString &suggestion : suggestions) {
            QString result = suggestion;
            if (!info.replaceLatex().isEmpty() && suggestion.contains(QStringLiteral("$$StructBox$$")))
                result.replace(QStringLiteral("$$StructBox$$"), info.replaceLatex());
            shown.append(result);
            if (previous.contains(suggestion))
                match.insert(result, previous.value(suggestion));
        }
        tool->setMatchLatexDic(match);
        shown.removeAll(QStringLiteral("association"));
        // The rule tables can give one formula in two spellings ("\alpha"
        // and "α"), and putting the structure in can make two suggestions
        // one: each is listed once.
        shown = suggestionsListedOnce(shown);
        popup->addLatexArr(shown);
        popup->getViewSize();
        const QRectF frame = m_coverView->suggestionViewFrameInCanvas().rect();
        // The canvas grows to the right to hold the popup plus 50: a popup at x 900, 300 wide, on
        // a canvas 1000 wide makes it 1250. The height is left as it is.
        if (frame.x() + frame.width() > ViewItem::size().width())
            setNewSize(QSizeF(frame.x() + frame.width() + 50, ViewItem::size().height()));
        QPointF origin = frame.topLeft();
        // Past the canvas top, the popup goes to the left of the node with their top edges level.
        // For a node at (400, 560) with height 40 and a popup of 200 by 150, the origin becomes
        // (200, 450), and both tops are at 600.
        if (frame.y() + frame.height() > ViewItem::size().height())
            origin = QPointF(node.x() - frame.width(), node.y() + node.height() - frame.height());
        // Then within the part of the canvas the window shows (the panes
        // beside it must not cut it): moved sideways to fit, and below the
        // node when there is no room above it; never over the node's lines.
        const YUpRect visible = flipped(
            YDownRect(m_clipView->mapToScene(m_clipView->viewport()->rect()).boundingRect()), ViewItem::size().height());
        // In this y-up rectangle top() is the lowest visible y and bottom() the highest, the
        // reverse of how they look on screen.
        const QRectF area = visible.rect();
        // If the view cannot hold the popup and the node's height together, the origin found so
        // far stands. The width test also keeps the clamp's lower bound from exceeding its upper
        // one.
        if (area.width() >= frame.width() && area.height() >= frame.height() + node.height()) {
            const bool beside = origin.x() + frame.width() <= node.x();
            origin.setX(std::clamp(origin.x(), area.left(), area.right() - frame.width()));
            // Clamping can push a popup from the left into the node. With the node at x 150 and a
            // popup 200 wide, x goes from -50 to 0 and the right edge to 200, so it moves above
            // the node instead.
            if (beside && origin.x() + frame.width() > node.x())
                origin = QPointF(origin.x(), node.y() + node.height());
            if (origin.y() + frame.height() > area.bottom() || origin.y() < area.top()) {
                // y grows upward: above the node's top edge, else below its
                // bottom edge.
                // When neither fits, the side with more room, never over
                // the node.
                const double above = node.y() + node.height();
                const double below = node.y() - frame.height();
                const bool aboveFits = above + frame.height() <= area.bottom();
                const bool belowFits = below >= area.top();
                const bool moreRoomAbove = area.bottom() - above >= node.y() - area.top();
                // With a visible range of 0 to 500, a node at y 200 with height 40 and a popup 300
                // high, neither side fits. The room is 260 above and 200 below, so the popup goes
                // above, at 240.
                origin.setY(aboveFits ? above : belowFits || !moreRoomAbove ? below : above);
            }
        }
        if (origin != frame.topLeft())
            m_coverView->setSuggestionViewOrigin(YUpPoint(origin));
    });
}

// The canvas fills the scene from its origin: a scene point (y down) is the
// canvas point counted from the canvas's top edge.
YUpPoint PXMapView::canvasPointForWindowPoint(YDownPoint windowLocation) const
{
    QWidget *top = m_clipView->window();
    // The point is rounded to whole pixels here, so a trip through windowLocationForCanvasPoint
    // and back can differ by a fraction.
    const QPoint inViewport = m_clipView->viewport()->mapFrom(top, windowLocation.point().toPoint());
    const YDownPoint scenePoint(m_clipView->mapToScene(inViewport));
    return flipped(scenePoint, ViewItem::size().height());
}

YDownPoint PXMapView::windowLocationForCanvasPoint(YUpPoint canvasPoint) const
{
    const YDownPoint scenePoint = flipped(canvasPoint, ViewItem::size().height());
    const QPoint inViewport = m_clipView->mapFromScene(scenePoint.point());
    return YDownPoint(QPointF(m_clipView->viewport()->mapTo(m_clipView->window(), inViewport)));
}

// Same place as windowLocationForCanvasPoint, but with y counted up from the window's bottom edge.
YUpPoint PXMapView::windowPointForCanvasPoint(YUpPoint canvasPoint) const
{
    return flipped(windowLocationForCanvasPoint(canvasPoint), m_clipView->window()->height());
}
