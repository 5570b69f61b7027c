// Renders a sample map of about forty nodes on the canvas to PNG files:
// vertical with line types 0 to 3, horizontal, classical and zoomed out.
// Each picture is the window's view (what the user sees at the start point)
// and the whole canvas, drawn by the node views.

#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Builds a node in memory only; saving is left to sampleMap. The setters are called with the
// PXNodeBaseModel:: qualifier, which in C++ picks that class's version directly and skips virtual
// dispatch to an override. The node gets both the map's identifier and a link to the map object,
// so the map must already have its identifier.
PXNodeModelPtr makeNode(const QString &id, const QString &text, quint64 type, const PXMapModelPtr &map)
{
    auto n = PXNodeSqliteModel::modelWithIdentifier(id);
    n->PXNodeBaseModel::setNodeString(text);
    n->PXNodeBaseModel::setNodeType(type);
    n->PXNodeBaseModel::setMapIdentifier(map->identifier());
    n->setMapModelLink(map);
    return n;
}

// Adds children after the ones the parent already has, so it can be called more than once on one
// parent: "Limits" gets its three topics first and the annotation as a fourth later. Each link is
// kept twice, as identifiers and as model pointers, in both directions. The two lists grow in
// step, so the same index means the same child in both.
void attach(const PXNodeModelPtr &parent, const PXNodeModelList &children)
{
    QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
    PXNodeModelList models = parent->subNodeModels();
    for (const PXNodeModelPtr &c : children) {
        ids.append(c->identifier());
        models.append(c);
        c->setParentNodeModel(parent);
        c->PXNodeBaseModel::setParentIdentifier(parent->identifier());
    }
    parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
    parent->setSubNodeModels(models);
}

// Root, six main topics with three to six children each; an annotation, a
// picture, a collapsed node, formula text and a node linking a sub-map.
PXMapModelPtr sampleMap(quint64 layoutType, quint64 lineType)
{
    const QString id = QStringLiteral("MAP-%1-%2").arg(layoutType).arg(lineType);
    auto map = PXMapSqliteModel::modelWithIdentifier(id);
    map->PXMapBaseModel::setName(QStringLiteral("Calculus"));
    map->PXMapBaseModel::setType(1);
    map->PXMapBaseModel::setLayoutType(layoutType);
    map->PXMapBaseModel::setLineType(lineType);
    map->PXMapBaseModel::setSkinIndex(0);
    auto root = makeNode(id + QStringLiteral("-R"), QStringLiteral("Calculus"), 0, map);
    map->setRootNodeModel(root);
    map->PXMapBaseModel::setRootNodeIdentifier(root->identifier());
    const QList<QPair<QString, QStringList>> topics = {
        {QStringLiteral("Limits"), {QStringLiteral("epsilon-delta"), QStringLiteral("one-sided"), QStringLiteral("limit $\\lim_{x\\to0}\\frac{\\sin x}{x}=1$")}},
        {QStringLiteral("Derivatives"), {QStringLiteral("rules"), QStringLiteral("chain rule"), QStringLiteral("derivative $f'(x)$"), QStringLiteral("implicit"), QStringLiteral("higher order")}},
        {QStringLiteral("Integrals"), {QStringLiteral("Riemann sums"), QStringLiteral("area $\\int_a^b f\\,dx$"), QStringLiteral("substitution"), QStringLiteral("by parts")}},
        {QStringLiteral("Series"), {QStringLiteral("geometric"), QStringLiteral("Taylor"), QStringLiteral("ratio test"), QStringLiteral("root test"), QStringLiteral("power series"), QStringLiteral("series $\\sum a_n$")}},
        {QStringLiteral("Applications"), {QStringLiteral("optimisation"), QStringLiteral("related rates"), QStringLiteral("area")}},
        {QStringLiteral("Exam notes"), {QStringLiteral("formula sheet"), QStringLiteral("past papers"), QStringLiteral("sub-map: proofs")}},
    };
    PXNodeModelList mains;
    // One counter runs through topics and children alike, so identifiers stay unique within the
    // map: "Limits" is 1 and its children 2 to 4, "Derivatives" is 5 and its children 6 to 10.
    int n = 0;
    for (const auto &topic : topics) {
        auto main = makeNode(QStringLiteral("%1-%2").arg(id).arg(++n), topic.first, 1, map);
        PXNodeModelList kids;
        for (const QString &text : topic.second) {
            // "words $…$" stands for a node whose text ends in one formula,
            // stored as a formula record after the words.
            const qsizetype dollar = text.indexOf(u'$');
            // The text must end in a dollar sign and have at least one character between the first
            // dollar sign and that last one. A lone "$" or an empty "$$" therefore stays plain
            // text.
            const bool formula = dollar >= 0 && text.endsWith(u'$') && text.size() - dollar > 2;
            const QString words = formula ? text.left(dollar) : text;
            auto kid = makeNode(QStringLiteral("%1-%2").arg(id).arg(++n), words, 2, map);
            if (formula) {
                // For "derivative $f'(x)$" the first dollar sign is at index 11 and the size is
                // 18, so mid(12, 5) gives "f'(x)". The words kept are "derivative " with the
                // trailing space, and the location is their length, written as the string "11".
                QJsonObject record{{QStringLiteral("formulaLatex"), text.mid(dollar + 1, text.size() - dollar - 2)},
                                   {QStringLiteral("formulaLocation"), QString::number(words.size())}};
                kid->PXNodeBaseModel::setFormulaString(
                    QString::fromUtf8(QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact)));
            }
            kids.append(kid);
        }
        attach(main, kids);
        mains.append(main);
    }
    // An annotation, a picture, a collapsed subtree and a sub-map link.
    attach(mains[0], {makeNode(QStringLiteral("%1-note").arg(id), QStringLiteral("note: check continuity"), 3, map)});
    attach(mains[2], {makeNode(QStringLiteral("%1-pic").arg(id), QStringLiteral("graph"), 4, map)});
    // This is "Taylor", the second child of "Series". It gets its two children before it is marked
    // as hiding them.
    PXNodeModelPtr collapsed = mains[3]->subNodeModels().at(1);
    attach(collapsed, {makeNode(QStringLiteral("%1-t1").arg(id), QStringLiteral("e^x"), 2, map),
                       makeNode(QStringLiteral("%1-t2").arg(id), QStringLiteral("sin x"), 2, map)});
    collapsed->PXNodeBaseModel::setHideSubNode(true);
    mains[5]->subNodeModels().at(2)->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("SUB-MAP")});
    attach(root, mains);
    // Saving comes after the whole tree is linked and flagged, with the map and the root written
    // in one transaction.
    PXSqliteModelManager::dataSaveinTransaction([&] {
        map->saveDataToLocal(ST_CREATE);
        root->saveDataToLocal(ST_CREATE);
    });
    return map;
}

// Counts the node itself and everything below it. Collapsed children count too, since the hide
// flag is not looked at: the sample map gives 35, that is the root, 6 topics, 24 children and the
// 4 nodes attached afterwards.
int countNodes(const PXNodeModelPtr &node)
{
    int total = 1;
    for (const PXNodeModelPtr &c : node->subNodeModels())
        total += countNodes(c);
    return total;
}

// An event at a canvas point, as the window would give it.
ViewEvent eventAt(PXMapView *canvas, const QPointF &canvasPoint, ViewEvent::Type type)
{
    ViewEvent event;
    event.type = type;
    // Canvas points have y growing upwards and scene points have it growing downwards, so y is
    // flipped by the canvas height: on a canvas 800 high, canvas y 100 becomes scene y 700. The
    // height is read at call time, so the map must be loaded first.
    event.scenePos = QPointF(canvasPoint.x(), canvas->ViewItem::size().height() - canvasPoint.y());
    event.locationInWindow = canvas->windowLocationForCanvasPoint(YUpPoint(canvasPoint));
    event.button = Qt::LeftButton;
    event.buttons = Qt::LeftButton;
    event.window = canvas->canvasWindow();
    return event;
}

// Walks the node tree with an explicit stack, taking the last child first, and returns the first
// node whose text matches exactly. The result is null if no text matches or if the match is not a
// PXMapNodeView. A map must be loaded, as the canvas's root node is read without a check.
PXMapNodeView *viewWithText(PXMapView *canvas, const QString &text)
{
    QList<PXMapNode *> stack{canvas->node()};
    while (!stack.isEmpty()) {
        PXMapNode *n = stack.takeLast();
        if (n->text == text)
            return dynamic_cast<PXMapNodeView *>(n);
        stack.append(n->subNodes);
    }
    return nullptr;
}

// The overlay at work on the vertical map: a hovered node with both buttons
// and a tip label, the drop sign over a prospective parent, a drag mirror,
// a marquee.
int renderInteractions(const QString &out)
{
    int failures = 0;
    // Indexed by step, so the names, the loop bound and the branches below must keep the same
    // order and count.
    const char *names[] = {"overlay_hover", "overlay_drop_sign", "overlay_mirror", "overlay_marquee"};
    for (int step = 0; step < 4; ++step) {
        // Each step gets its own window, canvas and map, so the overlay state set by one step does
        // not show in the next picture.
        QWidget window;
        window.resize(1000, 700);
        auto *canvas = new PXMapView();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        window.show();
        QApplication::processEvents();
        // windowHandle() is null until the native window exists, which is why the window is shown
        // first.
        WinReg::setOrderForTesting({window.windowHandle()});
        const PXMapModelPtr map = sampleMap(0, 0);
        canvas->loadDataWithMapModel(map, 1);
        QApplication::processEvents();
        PXCoverView *cover = canvas->coverView();
        // The variable names do not match the texts: derivatives holds the "Integrals" node,
        // integrals holds "Series", and rules holds "substitution", a child of "Integrals".
        PXMapNodeView *derivatives = viewWithText(canvas, QStringLiteral("Integrals"));
        PXMapNodeView *integrals = viewWithText(canvas, QStringLiteral("Series"));
        PXMapNodeView *rules = viewWithText(canvas, QStringLiteral("substitution"));
        if (!derivatives || !integrals || !rules) {
            ++failures;
            delete canvas;
            continue;
        }
        if (step == 0) {
            derivatives->configShareBtn();
            QApplication::processEvents();
            cover->shareAddBtn()->mouseEntered(ViewEvent());
        } else if (step == 1) {
            // The dragged node is set before the pointer enters the other node, so that the enter
            // event arrives with a drag under way.
            canvas->setDragNode(rules);
            ViewEvent entered;
            entered.type = ViewEvent::MouseEntered;
            entered.trackingArea = integrals->contentViewArea();
            integrals->mouseEntered(entered);
        } else if (step == 2) {
            // The content frame is relative to its node, so the node's own origin is added before
            // the mirror is shifted by 70 and -50 from the real content.
            const QRectF content = rules->contentView()->frame().translated(rules->frame().topLeft());
            cover->setNodeMirrorViewWithNode(rules, content.translated(70, -50));
        } else {
            const QRectF d = derivatives->frame();
            // In these upward coordinates QRectF's top() is the smallest y, the lower edge. With a
            // frame at (200, 300) and 100 wide, the press is at (160, 330) and the drag ends at
            // (310, 240), so the marquee starts left of the node and crosses its lower part.
            const QPointF start(d.left() - 40, d.top() + 30);
            canvas->setNodeTouched(false);
            canvas->canvasMouseDown(eventAt(canvas, start, ViewEvent::MouseDown));
            canvas->canvasMouseDragged(eventAt(canvas, QPointF(d.center().x() + 60, d.y() - 60), ViewEvent::MouseDragged));
        }
        // The mirror's label draws its copy a turn or two later.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
        const QImage view = canvas->clipView()->viewport()->grab().toImage();
        const QString path = QStringLiteral("%1/%2.png").arg(out, QString::fromLatin1(names[step]));
        if (!view.save(path))
            ++failures;
        std::printf("%s\n", names[step]);
        // The order list refers to this pass's window, a local, so it is emptied before the window
        // is destroyed.
        WinReg::setOrderForTesting({});
        delete canvas;
    }
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("canvas_render");
    QDir().mkpath(out);
    QTemporaryDir home;
    // The data home is pointed at a temporary directory before the shared manager is reset and
    // before any model is made. QTemporaryDir removes the directory when main returns.
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    PXMapView::setAnimationsEnabled(false);
    // Must come before the first canvas loads a map, because viewWithText and the drawing rely on
    // nodes being view objects. The factory is cleared again at the end of main.
    registerNodeViews();

    // One row per picture, and each row writes two files, the view and the whole canvas. Only the
    // last row zooms, by two steps, after its map is loaded.
    struct Picture
    {
        const char *name;
        quint64 layout;
        quint64 line;
        int zoomOutSteps;
    } pictures[] = {
        {"vertical_line0", 0, 0, 0}, {"vertical_line1", 0, 1, 0}, {"vertical_line2", 0, 2, 0},
        {"vertical_line3", 0, 3, 0}, {"horizontal", 1, 0, 0},     {"classical", 2, 0, 0},
        {"vertical_zoomed_out", 0, 0, 2},
    };
    int failures = 0;
    for (const Picture &p : pictures) {
        QWidget window;
        window.resize(1000, 700);
        auto *canvas = new PXMapView();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        window.show();
        QApplication::processEvents();
        WinReg::setOrderForTesting({window.windowHandle()});

        const PXMapModelPtr map = sampleMap(p.layout, p.line);
        canvas->loadDataWithMapModel(map, 1);
        for (int i = 0; i < p.zoomOutSteps; ++i)
            canvas->zoomOut();
        QApplication::processEvents();

        const QImage view = canvas->clipView()->viewport()->grab().toImage();
        const QSizeF size = canvas->ViewItem::size();
        QImage whole(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels and the scene may not paint every one, so the
        // background is filled first.
        whole.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is saved. Source and target
            // rectangles are equal, so one scene unit maps to one pixel.
            QPainter painter(&whole);
            canvas->scene()->render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
        }
        const QString viewPath = QStringLiteral("%1/%2_view.png").arg(out, QString::fromLatin1(p.name));
        const QString wholePath = QStringLiteral("%1/%2_canvas.png").arg(out, QString::fromLatin1(p.name));
        // Counts at most one failure per picture; the canvas image is only saved once the view
        // image has been.
        if (!view.save(viewPath) || !whole.save(wholePath))
            ++failures;
        std::printf("%s: %d nodes, canvas %.0f x %.0f, scroll (%d, %d), zoom %.3f\n", p.name,
                    countNodes(map->rootNodeModel()), size.width(), size.height(),
                    canvas->clipView()->horizontalScrollBar()->value(),
                    canvas->clipView()->verticalScrollBar()->value(), canvas->zoomScale());
        WinReg::setOrderForTesting({});
        delete canvas;
    }
    failures += renderInteractions(out);
    PXMapNode::setNodeViewFactory({});
    std::printf("PNG files in %s\n", qPrintable(out));
    // The exit code reflects files that could not be saved and sample nodes that were not found.
    // The pictures are not compared with anything, so their look has to be judged by eye.
    return failures == 0 ? 0 : 1;
}
