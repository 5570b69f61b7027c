// The formula bridge: palette symbols and suggestions into the edited node.

#include "mapview/PXMapView.h"

#include "formulaassist/PXAssociateTextInfo.h"
#include "formulaassist/PXAssociateTool.h"
#include "mapview/Logging.h"
#include "mapview/PXCoverView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

void PXMapView::getLatexViewFormula(const QString &latex)
{
    if (!currentWindowIsActiveWindow() || !m_editNode)
        return;
    if (!m_moveforDic) {
        m_moveforDic = QHash<QString, qint64>();
        const QString path = Bundle::pathForResource(QStringLiteral("moveforList"), QStringLiteral("plist"));
        const QVariantMap table = path.isEmpty() ? QVariantMap() : PropertyList::readFile(path).toMap();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            m_moveforDic->insert(it.key(), it.value().toLongLong());
    }
    m_nodeOps->insertLatex(m_editNode, latex, m_moveforDic->value(latex, 0), QString(), false);
}

void PXMapView::insertLatex(const QString &latex, qint64 moves, const QString &originText)
{
    if (m_editNode)
        m_nodeOps->insertLatex(m_editNode, latex, moves, originText, true);
}

void PXMapView::progressAssociatekeyword(const PXAssociateTextInfo &info)
{
    if (UserDefaults::standard().boolForKey(QStringLiteral("CloseRazeri")))
        return;
    qCDebug(lcMapView).noquote() << QStringLiteral("progressAssociatekeywordStart:%1").arg(info.associateText());
    PXAssociateTool *tool = PXAssociateTool::defaultTool();
    tool->generateAssociateResultWithText(info.associateText(), [&](const QStringList &suggestions) {
        qCDebug(lcMapView).noquote() << QStringLiteral("progressAssociatekeywordEnd:%1").arg(info.associateText());
        PXMapNode *edited = m_editNode;
        const bool show = edited && !suggestions.isEmpty();
        if (!show) {
            m_coverView->setSuggestions({}, QRectF());
            return;
        }
        QStringList shown;
        QHash<QString, QString> match;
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
        const QRectF node = edited->frame();
        QRectF frame(QPointF(node.x(), node.y() + node.height()), m_coverView->suggestionViewSizeFor(shown));
        if (frame.right() > ViewItem::size().width())
            setNewSize(QSizeF(frame.right() + 50, ViewItem::size().height()));
        if (frame.top() + frame.height() > ViewItem::size().height())
            frame.moveTo(node.x() - frame.width(), node.y() + node.height() - frame.height());
        m_coverView->setSuggestions(shown, frame);
    });
}
