// Renders node views to PNG files: the five node types, selected or not,
// one with the sub-map sign, in each of the three layouts; and a main
// node's context menu as it opens normally, from the more-features button
// and while editing. Usage: node_render <output folder>.

#include "NodeFakes.h"

#include "common/PXSkinManager.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/PXMapNodeView.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// The setters are called through the base class by name, so an override in the stored model does
// not run. Links to parent, children and map are left to attach().
PXNodeModelPtr makeNode(const QString &id, const QString &text, quint64 type)
{
    auto n = PXNodeSqliteModel::modelWithIdentifier(id);
    n->PXNodeBaseModel::setNodeString(text);
    n->PXNodeBaseModel::setNodeType(type);
    return n;
}

// Links parent and children both ways, by identifier and by object. It replaces the parent's whole
// child list, so pass all children in one call. Only the children get the map link; the root's is
// set separately in sampleMap().
void attach(const PXNodeModelPtr &parent, const PXNodeModelList &children, const PXMapModelPtr &map)
{
    QStringList ids;
    for (const PXNodeModelPtr &c : children) {
        ids.append(c->identifier());
        c->setParentNodeModel(parent);
        c->PXNodeBaseModel::setParentIdentifier(parent->identifier());
        c->setMapModelLink(map);
    }
    parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
    parent->setSubNodeModels(children);
}

// One sample map: a root, a main node with a deeper child, an annotation
// and a picture; the deeper child links a sub-map.
PXMapModelPtr sampleMap(int layoutType)
{
    // The layout number is part of each identifier, so layout 1 gives MAP1, R1 and A1. Maps of
    // different layouts do not share identifiers, but two calls with the same layout do.
    auto map = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("MAP%1").arg(layoutType));
    map->setName(QStringLiteral("Physics"));
    map->PXMapBaseModel::setLayoutType(quint64(layoutType));
    map->PXMapBaseModel::setSkinIndex(2);
    auto root = makeNode(QStringLiteral("R%1").arg(layoutType), QStringLiteral("Physics"), 0);
    root->setMapModelLink(map);
    auto main = makeNode(QStringLiteral("A%1").arg(layoutType), QStringLiteral("Mechanics"), 1);
    auto deep = makeNode(QStringLiteral("B%1").arg(layoutType), QStringLiteral("Newton's laws  and more"), 2);
    // Counted from zero, position 15 in the text is the "a" of "and", right after the two spaces.
    deep->PXNodeBaseModel::setFormulaString(QStringLiteral(R"([{"formulaLatex":"F=ma","formulaLocation":"15"}])"));
    auto note = makeNode(QStringLiteral("C%1").arg(layoutType), QStringLiteral("Check the units"), 3);
    auto picture = makeNode(QStringLiteral("D%1").arg(layoutType), QString(), 4);
    // Only a size is given here and no image data, so the node has dimensions to lay out without a
    // file.
    picture->PXNodeBaseModel::setImageSize(QSizeF(80, 60));
    attach(root, {main, note, picture}, map);
    attach(main, {deep}, map);
    map->setRootNodeModel(root);
    return map;
}

// Source and target rectangles have the same size, so the scene is drawn at scale 1. The fill is
// needed because a new QImage holds uninitialised pixels.
QImage renderScene(QGraphicsScene &scene, const QRectF &area)
{
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(248, 249, 252));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("render");
    QDir().mkpath(outDir);
    QTemporaryDir home;
    // The store's home is pointed at the temporary folder before the shared manager is reset and
    // before any model is made. The folder is removed when main returns.
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    PXSkinManager::shareManager()->initData();
    registerNodeViews();
    // With slides ended at once, frames have their final values when the images are painted.
    PXMapNodeView::setAnimationsDisabled(true);
    QTextStream out(stdout);

    // Indexed by layout number, so the order of the names must follow the numbering used by the
    // layouts.
    const char *layoutNames[] = {"vertical", "horizontal", "classical"};
    for (int layout = 0; layout < 3; ++layout) {
        for (bool selected : {false, true}) {
            PXMapModelPtr map = sampleMap(layout);
            auto *root = dynamic_cast<PXMapNodeView *>(PXNodeSqliteModel::getNodeFromNodeModel(map->rootNodeModel()));
            if (!root)
                return 1;
            // Lives for one pass of the loop. The root is deleted at the end of the pass, while
            // the canvas and its scene still exist.
            RecordingCanvas canvas;
            canvas.map = map;
            canvas.type = layout;
            canvas.canvasSize = QSizeF(900, 500);
            canvas.container->setFrame(QRectF(0, 0, 900, 500));
            canvas.show(root);
            root->refreshWithLayoutType(layout);
            // Walks the tree with an explicit stack, taking the last entry and pushing its
            // children. Signs and selection are set here, before the layout below, so that it sees
            // each node's final state.
            QList<PXMapNode *> stack{root};
            while (!stack.isEmpty()) {
                auto *v = dynamic_cast<PXMapNodeView *>(stack.takeLast());
                v->showVisiableNode(true);
                if (v->type == PXMapNode::Normal)
                    v->setContainedMap(true);
                if (selected)
                    v->isSelected(true);
                for (PXMapNode *c : v->subNodes)
                    stack.append(c);
            }
            updateLayoutWithOrigin(*root, QPointF(0, 0), false);
            // Runs posted work before any position is read or painted.
            QCoreApplication::processEvents();
            if (qEnvironmentVariableIsSet("NODE_RENDER_DEBUG")) {
                QList<PXMapNode *> all{root};
                while (!all.isEmpty()) {
                    auto *v = dynamic_cast<PXMapNodeView *>(all.takeLast());
                    out << v->text << ' ' << v->frame().x() << ',' << v->frame().y() << ' ' << v->frame().width()
                        << 'x' << v->frame().height() << " scene " << v->scenePos().x() << ',' << v->scenePos().y()
                        << (v->scene() ? " in scene" : " off scene") << " label " << v->functionLabel()->frame().x() << ','
                        << v->functionLabel()->frame().width() << " cw " << v->contentWidth() << " switch "
                        << (v->nodeSwitch() ? v->nodeSwitch()->frame().x() : -1) << '\n';
                    for (PXMapNode *c : v->subNodes)
                        all.append(c);
                }
            }
            // Starts empty and grows by union, so it ends as the smallest rectangle around all
            // node views.
            QRectF area;
            QList<PXMapNode *> all{root};
            while (!all.isEmpty()) {
                auto *v = dynamic_cast<PXMapNodeView *>(all.takeLast());
                area |= v->sceneBoundingRect();
                for (PXMapNode *c : v->subNodes)
                    all.append(c);
            }
            // The margin of 30 on each side adds 60 to both dimensions: an area of 400 by 200
            // becomes an image of 460 by 260.
            const QImage image = renderScene(canvas.scene, area.adjusted(-30, -30, 30, 30));
            // Layout 1 with selection gives nodes_horizontal_selected.png; without selection the
            // middle part is empty.
            const QString file = QStringLiteral("%1/nodes_%2%3.png")
                                     .arg(outDir, QLatin1String(layoutNames[layout]),
                                          selected ? QStringLiteral("_selected") : QString());
            if (!image.save(file))
                return 1;
            out << file << '\n';
            delete root;
        }
    }

    // The menu of a main node with a child, popped up as a right press would.
    {
        // A new map and canvas, so nothing selected or marked in the loop above shows up in the
        // menus.
        PXMapModelPtr map = sampleMap(2);
        auto *root = dynamic_cast<PXMapNodeView *>(PXNodeSqliteModel::getNodeFromNodeModel(map->rootNodeModel()));
        RecordingCanvas canvas;
        canvas.map = map;
        canvas.type = 2;
        canvas.show(root);
        root->refreshWithLayoutType(2);
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
        // The main node comes first because sampleMap() lists it first under the root.
        auto *main = dynamic_cast<PXMapNodeView *>(root->subNodes.first());
        // The modes run in turn on the same node, so state set by one is still there for the next.
        // Editing comes last and is ended only after the loop.
        const struct { const char *name; int mode; } modes[] = {{"normal", 0}, {"more", 1}, {"editing", 2}};
        for (const auto &m : modes) {
            if (m.mode == 1)
                main->setMoreBtnClicked(true);
            else if (m.mode == 2) {
                main->becomeEditing();
                // While editing, the item states are refreshed directly instead of through
                // menuForEvent().
                main->configMenuItemState();
            } else
                main->menuForEvent(ViewEvent());
            QMenu *menu = main->menu();
            // popup() returns at once, unlike exec(), so the open menu can be grabbed and then
            // hidden from here.
            menu->popup(QPoint(10, 10));
            QCoreApplication::processEvents();
            const QString file = QStringLiteral("%1/node_menu_%2.png").arg(outDir, QLatin1String(m.name));
            if (!menu->grab().save(file))
                return 1;
            out << file << '\n';
            menu->hide();
        }
        // Editing is closed before the view that holds it is deleted.
        main->endEditing();
        delete root;
    }
    return 0;
}
