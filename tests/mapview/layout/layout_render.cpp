// Lays out sample maps with each engine and draws them to PNG files for a
// developer to look at: node frames (grey), content rectangles (blue),
// collapse switches (red), the root's more button (green) and connectors.
// Usage: layout_render <output folder>

#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cstdio>

namespace {

// Holds one laid-out map, and the constructor chosen decides how many passes it has had before it
// is drawn. render() runs no layout itself, so the passes made here are what it shows unless the
// caller adds another.
struct SampleMap {
    // A built map after one pass.
    SampleMap(int layoutType, void (*build)(StubMap &)) : map(layoutType)
    {
        build(map);
        map.layout();
    }
    explicit SampleMap(int layoutType) : map(layoutType)
    {
        StubNode *root = map.root();
        root->text = QStringLiteral("Root");
        root->setMoreBtnFrame(QRectF());
        StubNode *a = map.add(root, {90, 22});
        a->text = QStringLiteral("Main A");
        map.add(a, {70, 20})->text = QStringLiteral("A1");
        StubNode *a2 = map.add(a, {110, 40});
        a2->text = QStringLiteral("A2 tall");
        map.add(a2, {60, 20})->text = QStringLiteral("A2a");
        map.add(a2, {60, 20})->text = QStringLiteral("A2b");
        map.add(a, {50, 20})->text = QStringLiteral("A3");
        StubNode *b = map.add(root, {80, 22});
        b->text = QStringLiteral("Main B");
        // B's children carry types other than the default, so the images also show an annotation
        // and a picture; drawNode gives the picture its own fill colour.
        map.add(b, {90, 20}, PXMapNode::Annotation)->text = QStringLiteral("note");
        map.add(b, {80, 60}, PXMapNode::Picture)->text = QStringLiteral("picture");
        StubNode *c = map.add(root, {100, 22});
        c->text = QStringLiteral("Main C (collapsed)");
        map.add(c, {50, 20})->text = QStringLiteral("hidden 1");
        map.add(c, {50, 20})->text = QStringLiteral("hidden 2");
        // C is collapsed after its children are added and before either pass, so both passes see
        // it collapsed.
        map.collapse(c);
        StubNode *d = map.add(root, {60, 22});
        d->text = QStringLiteral("Main D");
        map.add(d, {40, 20})->text = QStringLiteral("D1");
        // Two passes, as a loaded map gets: the second sees the switches the first made.
        map.layout();
        map.layout();
    }
    StubMap map;
};

// Paints a node, then its children, so a child lies over its parent where they overlap. Returning
// early for a hidden node also leaves out everything below it.
void drawNode(QPainter &p, const QTransform &flip, PXMapNode *node)
{
    if (node->isHidden())
        return;
    const QRectF frame = node->frame();
    // Content, switch and button rectangles are relative to the node's frame, so the frame origin
    // is added before the flip. With a canvas 1000 high and a frame at (100, 200), a rectangle (5,
    // 3, 50, 10) becomes (105, 203, 50, 10) and lands at y 787 in the image.
    const auto local = [&](const QRectF &r) {
        return flip.mapRect(QRectF(frame.x() + r.x(), frame.y() + r.y(), r.width(), r.height()));
    };
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(flip.mapRect(frame));
    // The cast is unchecked: each node passed in must really be a StubNode.
    auto *stub = static_cast<StubNode *>(node);
    const QRectF content = local(stub->contentRect);
    p.fillRect(content, node->type == PXMapNode::Picture ? QColor(255, 230, 180) : QColor(200, 220, 255));
    p.setPen(Qt::black);
    p.drawText(content, Qt::AlignCenter, node->text);
    // A node may have no switch at all, hence the null test. The box is filled when the switch
    // hides its sub nodes and is only an outline otherwise.
    if (PXNodeSwitch *nodeSwitch = node->nodeSwitch(); nodeSwitch && !nodeSwitch->isHidden()) {
        p.setPen(QPen(QColor(200, 40, 40), 1));
        p.setBrush(nodeSwitch->hideSubNode() ? QColor(200, 40, 40) : QColor(Qt::transparent));
        p.drawRect(local(nodeSwitch->frame()));
    }
    if (node->hasMoreBtn()) {
        p.setPen(QPen(QColor(30, 150, 60), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(local(node->moreBtnFrame()));
    }
    // as_const keeps the loop from calling the non-const begin(), which would detach a shared Qt
    // container.
    for (PXMapNode *child : std::as_const(node->subNodes))
        drawNode(p, flip, child);
}

// Draws connectors first so that nodes cover their ends, then crops and saves. The result is that
// of save(), so a file that can't be written gives false.
bool render(SampleMap &sample, const QString &path)
{
    StubCanvas &canvas = sample.map.canvas;
    const QSizeF size = canvas.canvasSize;
    QImage image(size.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The one flip from the canvas's y-up space to the image's y-down space.
    const QTransform flip(1, 0, 0, -1, 0, size.height());
    for (const auto &layer : canvas.layers.sublayers()) {
        if (layer->isHidden())
            continue;
        QPen pen(layer->strokeColor(), layer->lineWidth());
        // A layer without a dash pattern keeps the pen's solid line.
        if (!layer->lineDashPattern().isEmpty()) {
            pen.setDashPattern(layer->lineDashPattern());
            pen.setDashOffset(layer->lineDashPhase());
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(flip.map(layer->path()));
    }
    drawNode(p, flip, sample.map.root());
    p.end();
    // Crop to the map with a margin.
    QRectF bounds;
    // Hidden nodes are not drawn, so they must not widen the crop. Uniting with the initial null
    // rectangle gives the first frame unchanged.
    for (PXMapNode *node : addToSelectedSet(*sample.map.root()))
        if (!node->isHidden())
            bounds = bounds.united(flip.mapRect(node->frame()));
    // Clipping to the image matters because copy() fills any area outside it with transparent
    // pixels. A map whose left edge is at 25 would start at -15 after the margin and is cut back
    // to 0.
    const QRect crop = bounds.adjusted(-40, -40, 40, 40).toAlignedRect().intersected(image.rect());
    return image.copy(crop).save(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is constructed, since that is when Qt picks its platform
    // plugin. It lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    bool ok = true;
    for (int lineType = 0; lineType <= 3; ++lineType) {
        SampleMap sample(0);
        // The constructor has already laid the map out, so a new line type needs the further pass
        // below before drawing.
        sample.map.canvas.stubRecords.mapLineType = lineType;
        sample.map.layout();
        // render() stands left of && so that it still runs after an earlier failure; one bad image
        // doesn't stop the others, yet ok stays false.
        ok = render(sample, folder + QStringLiteral("/layout_vertical_line%1.png").arg(lineType)) && ok;
    }
    SampleMap horizontal(1);
    ok = render(horizontal, folder + QStringLiteral("/layout_horizontal.png")) && ok;
    SampleMap classical(2);
    ok = render(classical, folder + QStringLiteral("/layout_classical.png")) && ok;
    // A map just loaded gets one pass.
    SampleMap loaded(2, buildThirtyNodeMap);
    ok = render(loaded, folder + QStringLiteral("/layout_classical_loaded.png")) && ok;
    std::printf("%s: layout images in %s\n", ok ? "done" : "failed", qPrintable(folder));
    return ok ? 0 : 1;
}
