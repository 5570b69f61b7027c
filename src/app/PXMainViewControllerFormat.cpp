// The format tab of the right panel: font size, family and face,
// alignment and the colours of the selected nodes, the map's background
// colour, the colour wells' panel, and the toolbar's undo and redo. Every
// node change goes through the canvas's node setters, which record their
// own undo steps and write the value through to the node's row.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "common/PXAnalytics.h"
#include "mapview/nodebase/PXMapNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QRegularExpression>

#include <limits>

#include <algorithm>

using namespace MainWindowUi;

namespace {

const QString kCategory = QStringLiteral("项目详情页");
// Font, alignment and node colour changes made with the tab's controls share this one event; the
// action text passed to report() beside it tells them apart.
const QString kFontEvent = QStringLiteral("修改字体-成功状态");

// The integer a title starts with ("12", " 14pt"), 0 when none.
qint64 leadingInteger(const QString &text)
{
    // Only a number at the very start counts, after optional blanks and a sign: " 14pt" gives 14
    // and "14.5" gives 14, while "pt14" does not match and gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 v = m.captured(1).toLongLong(&ok);
    if (ok)
        return v;
    // The match holds only a sign and digits, so a failed conversion means the number is out of
    // range. It then saturates towards its sign, and a later clamp still lands on the correct end
    // instead of treating a huge number as 0.
    return m.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                      : std::numeric_limits<qint64>::max();
}

// The index of the item a pop-up shows (-1 for none).
int selectedItemIndex(QObject *sender)
{
    // A null sender or one that is not a combo box gives -1, the same value an empty selection
    // has, so callers need a single range check.
    auto *pop = qobject_cast<QComboBox *>(sender);
    return pop ? pop->currentIndex() : -1;
}

} // namespace

// ---- set-up -----------------------------------------------------------------------

void PXMainViewController::configFormatActions()
{
    for (PXColorPickView *well : {textColorPick, backgroundColorPick, borderColorPick, mapColorPicker})
        well->setDelegate(this);
    alignmentSegmentControl->setDelegate(this);
    // The activated signal comes from a user's choice and not from setting the index in code, so
    // refilling the pop-ups to mirror a selection does not come back here as an edit.
    connect(fontSizeBtn, &QComboBox::activated, this, [this] { fontSizeBtnAction(fontSizeBtn); });
    connect(fontNamePopBtn, &QComboBox::activated, this, [this] { fontNameBtnAction(fontNamePopBtn); });
    connect(fontTypePopBtn, &QComboBox::activated, this, [this] { fontFaceBtnAction(fontTypePopBtn); });
}

// An edit handler calls this before it touches a node and returns at once on true. By then the
// control already shows the user's choice, so the refusal path reruns the selection handler to
// replace it.
bool PXMainViewController::formatEditRefused()
{
    if (!PXStore::refuseEdit())
        return false;
    // The tab shows the selection's format again.
    mapViewDidChangeSelectedNodes(m_mapView->selectedNodes());
    return true;
}

// Segment order and stored code differ: segments 0, 1 and 2 store 1, 3 and 2. An index outside
// these, such as -1 for no segment, stores 1.
int PXMainViewController::alignmentCodeOfSegment(qint64 segment)
{
    switch (segment) {
    case 1: return 3;
    case 2: return 2;
    default: return 1;
    }
}

// The inverse of alignmentCodeOfSegment, so both switches must change together: segment 1 stores
// code 3, and code 3 leads back to segment 1. An unknown code gives -1 and not the first segment.
qint64 PXMainViewController::segmentOfAlignmentCode(int code)
{
    switch (code) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    default: return -1;
    }
}

// ---- font ---------------------------------------------------------------------------

void PXMainViewController::fontSizeBtnAction(QObject *sender)
{
    if (formatEditRefused())
        return;
    PXAnalytics::RecordEvent(kFontEvent);
    report(kCategory, QStringLiteral("调整字体大小"));
    auto *pop = qobject_cast<QComboBox *>(sender);
    const QString title = pop ? pop->currentText() : QString();
    m_mapView->undoGroupWithBlock([this, title] {
        // The size is held to 8 to 48: "14pt" gives 14 and "200" gives 48. An empty or non-numeric
        // title reads as 0 and so becomes 8.
        const qint64 size = std::clamp<qint64>(leadingInteger(title), 8, 48);
        // Stored even when no node is selected, because fontFaceBtnAction builds its font from
        // this size.
        m_fontSize = size;
        const QList<PXMapNode *> nodes = m_mapView->selectedNodes();
        if (nodes.isEmpty())
            return;
        if (nodes.size() == 1) {
            PXMapNode *node = nodes.first();
            // The setter takes a whole font, so the node's current font name is read back and
            // passed along with the new size.
            m_mapView->setNodeFont(node, FontRef{m_mapView->formatOfNode(node).fontName, double(size)});
            return;
        }
        // Several nodes: their rows are saved in one transaction and the map
        // is laid out once; undo and redo save the rows again.
        m_mapView->refresh(false, true);
        m_mapView->saveNodeRows(false, nodes);
        // The setters would otherwise write each node's row one by one. They run here with that
        // held off, between the two saveNodeRows calls and inside the two refresh calls; keep each
        // false call before the loop and its true call after it. The list is captured by
        // reference, so the block must run before this scope ends.
        PXSqliteModelManager::dataOperationWithoutDatabase([this, &nodes, size] {
            for (PXMapNode *node : nodes)
                m_mapView->setNodeFont(node, FontRef{m_mapView->formatOfNode(node).fontName, double(size)});
        });
        m_mapView->saveNodeRows(true, nodes);
        m_mapView->refresh(true, true);
    });
}

void PXMainViewController::fontNameBtnAction(QObject *sender)
{
    if (formatEditRefused())
        return;
    PXAnalytics::RecordEvent(kFontEvent);
    report(kCategory, QStringLiteral("改变字体名称"));
    const int index = selectedItemIndex(sender);
    const QList<PXMapNode *> nodes = m_mapView->selectedNodes();
    // The pop-up's index is used directly as an index into m_fontNames, so both must keep the same
    // order. An index outside the list takes the system font path, which leaves m_fontFamily and
    // the face list as they were.
    if (index < 0 || index >= m_fontNames.size()) {
        // No family: the system font at each node's own size.
        for (PXMapNode *node : nodes)
            m_mapView->setNodeFont(node, FontRef::systemFont(m_mapView->formatOfNode(node).pointSize));
        return;
    }
    const QString family = m_fontNames.at(index);
    // Going on with the family already chosen would put the nodes back to its first face, so
    // picking it again changes nothing.
    if (family == m_fontFamily)
        return;
    // fontFaceBtnAction looks its members up by this name, so it has to change together with the
    // face list refilled below.
    m_fontFamily = family;
    const QList<QVariantList> members = availableMembersOfFontFamily(family);
    fontTypePopBtn->clear();
    for (const QVariantList &member : members)
        if (member.size() > 1)
            fontTypePopBtn->addItem(faceNameOfMember(member));
    fontNamePopBtn->setTitle(family);
    // A family listing no members changes no node.
    if (members.isEmpty() || members.first().isEmpty())
        return;
    // A new family starts with its first listed member, whose first entry is the PostScript name.
    // Each node keeps its own point size: nodes at 12 and 20 stay at 12 and 20.
    const QString postScriptName = members.first().first().toString();
    m_mapView->undoGroupWithBlock([this, postScriptName] {
        for (PXMapNode *node : m_mapView->selectedNodes())
            m_mapView->setNodeFont(node, FontRef{postScriptName, m_mapView->formatOfNode(node).pointSize});
    });
}

void PXMainViewController::fontFaceBtnAction(QObject *sender)
{
    if (formatEditRefused())
        return;
    PXAnalytics::RecordEvent(kFontEvent);
    report(kCategory, QStringLiteral("改变字体粗细"));
    const int index = selectedItemIndex(sender);
    const QList<QVariantList> members = availableMembersOfFontFamily(m_fontFamily);
    if (index < 0 || index > members.size() - 1)
        return;
    // The font of the member's PostScript name; a member without one makes
    // no font.
    const QString postScriptName = members.at(index).isEmpty() ? QString() : members.at(index).first().toString();
    if (postScriptName.isEmpty())
        return;
    // One font serves the whole selection. Unlike the family handler, this applies m_fontSize to
    // each node, so with m_fontSize 14, nodes at 12 and 20 both become 14.
    const FontRef font{postScriptName, double(m_fontSize)};
    m_mapView->undoGroupWithBlock([this, font] {
        for (PXMapNode *node : m_mapView->selectedNodes())
            m_mapView->setNodeFont(node, font);
    });
}

// The sender is ignored; the chosen segment is read from the control itself.
void PXMainViewController::alignmentSegmentAction(QObject *)
{
    if (formatEditRefused())
        return;
    PXAnalytics::RecordEvent(kFontEvent);
    report(kCategory, QStringLiteral("改变对齐方式"));
    setSegmentImage();
    const int code = alignmentCodeOfSegment(alignmentSegmentControl->selectedIndex());
    for (PXMapNode *node : m_mapView->selectedNodes())
        m_mapView->setNodeAlignment(node, code);
}

// ---- colours ------------------------------------------------------------------------

void PXMainViewController::colorPickViewDidSelectedColor(PXColorPickView *view, const QColor &color)
{
    // The component test comes first, so a colour without four components is dropped before the
    // edit check can refuse anything or reset the tab.
    if (!PXColorPickView::hasFourComponents(color) || formatEditRefused())
        return;
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    // Only the first selected node is tested, and while it is being edited the pick is dropped for
    // every well, the map's background included.
    if (!selected.isEmpty() && m_mapView->nodeIsEditing(selected.first()))
        return;
    m_mapView->undoGroupWithBlock([this, view, color] {
        const QList<PXMapNode *> nodes = m_mapView->selectedNodes();
        // Shared by the three node wells: it records the event, reports the action and calls the
        // given canvas setter on each selected node. The setter is a member pointer, so another
        // node colour needs only one more branch below.
        auto nodeColour = [&](const QString &action, void (PXMapViewPort::*setter)(PXMapNode *, const QColor &)) {
            PXAnalytics::RecordEvent(kFontEvent);
            report(kCategory, action);
            for (PXMapNode *node : nodes)
                (m_mapView.get()->*setter)(node, color);
        };
        if (view == textColorPick)
            nodeColour(QStringLiteral("改变节点字体颜色"), &PXMapViewPort::setNodeTextColor);
        else if (view == backgroundColorPick)
            nodeColour(QStringLiteral("改变节点背景颜色"), &PXMapViewPort::setNodeContentColor);
        else if (view == borderColorPick)
            nodeColour(QStringLiteral("改变节点边框颜色"), &PXMapViewPort::setNodeBorderColor);
        else if (view == mapColorPicker)
            m_mapView->setBackColor(color);
    });
}

void PXMainViewController::didSelectedColorPickView(PXColorPickView *view)
{
    if (!view)
        return;
    // Only the well used last toggles; another well always opens its panel. Clicking A, A, then B
    // shows A, hides A, then shows B, provided no panel was closed by other means.
    if (view == activeColorPick) {
        if (view->colorPanelDidPopOver())
            view->hideColorPenel();
        else
            view->showColorPanel();
    } else {
        view->showColorPanel();
    }
    activeColorPick = view;
}

void PXMainViewController::borderColorPickerAction(QObject *sender)
{
    const QList<PXMapNode *> nodes = m_mapView->selectedNodes();
    // The edit check stands last, so nothing is refused and the tab is not reloaded when there is
    // no node or sender to work with.
    if (nodes.isEmpty() || !sender || formatEditRefused())
        return;
    report(kCategory, QStringLiteral("改变节点边框颜色"));
    const QColor color = sender->property("color").value<QColor>();
    for (PXMapNode *node : nodes)
        m_mapView->setNodeBorderColor(node, color);
}

void PXMainViewController::contentColorPickerAction(QObject *sender)
{
    const QList<PXMapNode *> nodes = m_mapView->selectedNodes();
    if (nodes.isEmpty() || !sender || formatEditRefused())
        return;
    report(kCategory, QStringLiteral("改变节点背景颜色"));
    // The colour is read from the sender's "color" property, so the sender need not be of a
    // particular widget class.
    const QColor color = sender->property("color").value<QColor>();
    for (PXMapNode *node : nodes)
        m_mapView->setNodeContentColor(node, color);
}

// ---- undo and redo ----------------------------------------------------------------------

void PXMainViewController::undoBtnAction(QObject *sender)
{
    if (!currentWindowIsActiveWindow())
        return;
    // A null sender marks a call that did not come from the button: the undo still runs, but no
    // click is reported.
    if (sender)
        report(kCategory, QStringLiteral("点击undo按钮"));
    m_mapView->undo();
    undoChangeNotification();
}

void PXMainViewController::redoBtnAction(QObject *sender)
{
    if (!currentWindowIsActiveWindow())
        return;
    if (sender)
        report(kCategory, QStringLiteral("点击redo按钮"));
    // The canvas moves first and the notification follows, as in undoBtnAction, so whatever it
    // updates sees the state after the redo.
    m_mapView->redo();
    undoChangeNotification();
}
