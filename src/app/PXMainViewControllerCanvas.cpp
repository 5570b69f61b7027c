// What the project window does for each callback of its canvas: the format
// tab follows the selection, the zoom and undo buttons follow the canvas,
// map events go to the file-command controller, node pictures are saved,
// popovers are presented and two questions of the canvas answered.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "app/PXWindowServices.h"
#include "common/PXLogTextModel.h"
#include "common/grid/DWGridView.h"
#include "common/widgets/PXPopover.h"
#include "mapview/nodebase/PXMapNode.h"
#include "projects/PXColorPickView.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QApplication>
#include <QFontInfo>
#include <QPushButton>

#include <cmath>

using namespace MainWindowUi;

void PXMainViewController::mapViewDidChangeSelectedNodes(const QList<PXMapNode *> &nodes)
{
    const QList<QWidget *> nodeControls{fontSizeBtn,         fontNamePopBtn,  fontTypePopBtn,         textColorPick,
                                        backgroundColorPick, borderColorPick, alignmentSegmentControl};
    const QList<QWidget *> mapControls{mapColorPicker, globalFontName, globalFontSize, globalFontType};
    const bool any = !nodes.isEmpty();
    for (QWidget *w : nodeControls)
        w->setEnabled(any);
    for (QWidget *w : mapControls)
        w->setEnabled(!any);
    // The family and face a node's text is drawn in: its own font, or the
    // default font when it names none (or one not installed).
    auto familyAndFace = [](const PXNodeFormat &f) {
        QString family = f.familyName;
        if (family.isEmpty())
            family = QFontInfo(QApplication::font()).family();
        for (const QVariantList &member : availableMembersOfFontFamily(family))
            if (!member.isEmpty() && member.first().toString() == f.fontName)
                return std::make_pair(family, faceNameOfMember(member));
        QFont drawn;
        drawn.setFamilies({family});
        return std::make_pair(family, QFontInfo(drawn).styleName());
    };
    // The map's font shows in the map controls: its root's.
    if (PXMapNode *root = m_mapView->rootNode()) {
        const PXNodeFormat f = m_mapView->formatOfNode(root);
        const auto [family, mapFace] = familyAndFace(f);
        globalFontName->setTitle(family);
        globalFontType->setTitle(mapFace);
        const qint64 index = qint64(std::trunc(f.pointSize - 8));
        if (index >= 0 && index < globalFontSize->count())
            globalFontSize->setCurrentIndex(int(index));
    }
    if (!any)
        return;

    const PXNodeFormat first = m_mapView->formatOfNode(nodes.first());
    const auto [firstFamily, face] = familyAndFace(first);

    bool sameSize = true, sameText = true, sameBack = true, sameBorder = true, sameAlign = true, sameFamily = true,
         sameFace = true;
    for (PXMapNode *node : nodes) {
        const PXNodeFormat f = m_mapView->formatOfNode(node);
        sameSize = sameSize && f.pointSize == first.pointSize;
        sameText = sameText && f.textColor == first.textColor;
        sameBack = sameBack && f.backgroundColor == first.backgroundColor;
        sameBorder = sameBorder && f.borderColor == first.borderColor;
        sameAlign = sameAlign && f.alignment == first.alignment;
        if (f.familyName != first.familyName) {
            sameFamily = false;
            sameFace = false;
        } else if (f.fontName != first.fontName) {
            sameFace = false;
        }
    }

    if (sameSize) {
        const qint64 index = qint64(std::trunc(first.pointSize - 8));
        if (index >= 0 && index < fontSizeBtn->count()) {
            fontSizeBtn->setCurrentIndex(int(index));
            m_fontSize = qint64(first.pointSize);
        }
    } else {
        fontSizeBtn->setTitle(QString());
    }
    textColorPick->setCurrentColor(sameText ? first.textColor : QColor(Qt::white));
    backgroundColorPick->setCurrentColor(sameBack ? first.backgroundColor : QColor(Qt::white));
    borderColorPick->setCurrentColor(sameBorder ? first.borderColor : QColor(Qt::white));
    if (sameAlign) {
        switch (first.alignment) {
        case 1: alignmentSegmentControl->setSelectedIndex(0); break;
        case 3: alignmentSegmentControl->setSelectedIndex(1); break;
        case 2: alignmentSegmentControl->setSelectedIndex(2); break;
        default: break;
        }
    } else {
        alignmentSegmentControl->setSelectedIndex(-1);
    }
    fontTypePopBtn->setTitle(sameFace ? face : QStringLiteral(" "));
    if (sameFamily) {
        fontNamePopBtn->setTitle(firstFamily);
        m_fontFamily = firstFamily;
    } else {
        fontNamePopBtn->setTitle(QStringLiteral(" "));
    }
    setSegmentImage();
}

void PXMainViewController::setSegmentImage()
{
    // The alignment control shows the pressed image of its selected segment
    // through its highlighted items.
    alignmentSegmentControl->update();
}

void PXMainViewController::mapViewDidChangeScale(double scale)
{
    if (scale >= 1.0) {
        zoomInBtn->setEnabled(false);
    } else if (scale < 0.1) {
        zoomOutBtn->setEnabled(false);
    } else {
        zoomInBtn->setEnabled(true);
        zoomOutBtn->setEnabled(true);
    }
}

void PXMainViewController::mapViewDidCreateMapModel(const PXMapModelPtr &map)
{
    m_mainEvent->mapViewDidCreateMapModel(map);
}

void PXMainViewController::mapViewDidAddMapModel(const PXMapModelPtr &map)
{
    m_mainEvent->mapViewDidAddMapModel(map);
}

void PXMainViewController::mapViewDidSelectedMapModel(const PXMapModelPtr &map, const QString &nodeIdentifier)
{
    PXNodeModelPtr node;
    if (map && !nodeIdentifier.isEmpty())
        node = map->searchResultForNodeWithIdentfier(nodeIdentifier).value(0);
    m_mainEvent->mapViewDidSelectedMapModel(map, node);
}

void PXMainViewController::mapViewDeleteMapModel(const PXMapModelPtr &map)
{
    m_mainEvent->mapViewDeleteMapModel(map);
}

void PXMainViewController::mapViewDidChangeUndoManager()
{
    undoBtn->setEnabled(m_mapView->canUndo());
    redoBtn->setEnabled(m_mapView->canRedo());
    // The layout grid selects the item of the canvas's layout (its list is
    // never filled, so there is none to select).
    const qint64 layout = m_mapView->layoutType();
    if (layout >= 0 && quint64(layout) < layoutListView->numberOfItems())
        layoutListView->selectItemAtIndex(layout);
}

QString PXMainViewController::pictureSaveName(const QString &nodeText, int)
{
    // A node without text (a picture, or any other) is offered unnamed.
    QString name = nodeText.isEmpty() ? QStringLiteral("未命名") : nodeText;
    if (name.size() > 16) {
        name = name.left(15);
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

void PXMainViewController::mapViewDidFinishAreaShotForNode(PXMapNode *node, const QImage &image)
{
    saveWithImage(image, pictureSaveName(node ? node->text : QString(), node ? node->type : 0));
}

void PXMainViewController::mapViewPresentPop(QWidget *content, QWidget *view, const QRectF &anchor, int edge)
{
    auto *popover = new PXPopover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setBehavior(PXPopover::Behavior::ApplicationDefined);
    popover->setContentView(content);
    popover->showRelativeToRect(anchor, view ? view : m_mapView->widget(), PXPopover::Edge(edge));
}

void PXMainViewController::changeRightMenuState()
{
    hideRightMenuAction();
}

void PXMainViewController::mapViewDidChangeName(const QString &name)
{
    const PXMapModelPtr map = m_mapView->mapModel();
    if (name.isEmpty() || !map || !map->node())
        return;
    // The item shows its map record's name: the record takes it (the root
    // has given it already when the name came from its text).
    if (map->name() != name)
        map->setName(name);
    map->node()->setName(name);
    m_mainEvent->reloadFileListView();
}

bool PXMainViewController::mapViewDidFormulaKeyboardClickedByPoint(YDownPoint windowLocation)
{
    if (!latexView->isVisible())
        return false;
    return latexView->rect().contains(latexView->mapFrom(window(), windowLocation.point().toPoint()));
}

void PXMainViewController::mapViewStartLoad(const PXMapModelPtr &map, int loadSource)
{
    if (!map)
        return;
    PXLogTextModel::sharedLogTextModel()->logText(QStringLiteral("mapView startLoad id:%1 name:%2 source:%3")
                                                      .arg(map->identifier(), map->name())
                                                      .arg(loadSource));
    PXWindowServices::current().mapViewLoadChange(this, map);
}
