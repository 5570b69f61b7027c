#pragma once

// A canvas in a shown window over a temporary store, with node views made
// through the registered factory, a recording delegate and animations that
// end at once.

#include "map_fixture.h"

#include "common/widgets/ViewItem.h"
#include "mapview/CanvasNodeOps.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXMapView.h"
#include "mapview/PXMapViewDelegate.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/WinReg.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

// A node view for the canvas tests: a scene item with a fixed-height content
// box as wide as its text. Stands in for the node views of the view layer.
class TestNodeView : public PXMapNode, public ViewItem
{
public:
    using PXMapNode::frame;
    using PXMapNode::superview;
    using PXMapNode::type;

    QSizeF contentViewSize() const override
    {
        if (type == Picture)
            return {80, 50};
        return {std::max(30.0, 7.0 * text.size()), 18};
    }
    void configContentRect(const QRectF &rect) override { contentRect = rect; }
    void setFrame(const QRectF &frame) override
    {
        PXMapNode::setFrame(frame);
        ViewItem::setFrame(frame);
    }
    bool isHidden() const override { return PXMapNode::isHidden(); }
    void setHidden(bool hidden) override
    {
        PXMapNode::setHidden(hidden);
        ViewItem::setHidden(hidden);
    }
    void showSubNodes() override
    {
        ++showSubNodesCalls;
        if (nodeSwitch())
            nodeSwitch()->setHideSubNode(false);
    }
    void hideAllSubNodes() override
    {
        ++hideAllSubNodesCalls;
        if (nodeSwitch())
            nodeSwitch()->setHideSubNode(true);
    }
    void configShareBtn() override {}
    void refreshWithLayoutType(int layoutType) override { setLayoutUtilWithLayoutType(*this, layoutType); }
    void displayRefresh(bool, bool) override {}
    void beImagePath(const QString &) override {}

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF box = rectToQt(contentRect.isNull() ? bounds() : contentRect);
        const bool selected = selectedLook;
        painter->setRenderHint(QPainter::Antialiasing, true);
        QColor fill = type == Root ? QColor(60, 110, 190) : type == Main ? QColor(200, 220, 245) : QColor(250, 250, 250);
        if (type == Annotation)
            fill = QColor(255, 245, 200);
        if (type == Picture)
            fill = QColor(210, 235, 210);
        painter->setBrush(fill);
        painter->setPen(QPen(selected ? QColor(240, 120, 0) : QColor(80, 80, 80), selected ? 2.5 : 1));
        painter->drawRoundedRect(box, 4, 4);
        painter->setPen(type == Root ? Qt::white : Qt::black);
        QFont font = painter->font();
        font.setPixelSize(11);
        painter->setFont(font);
        painter->drawText(box, Qt::AlignCenter, type == Picture ? QStringLiteral("[picture]") : text);
        if (nodeSwitch() && !nodeSwitch()->isHidden() && nodeSwitch()->hideSubNode()) {
            const QRectF s = rectToQt(nodeSwitch()->frame());
            painter->setBrush(Qt::white);
            painter->setPen(QColor(80, 80, 80));
            painter->drawEllipse(s);
            painter->drawText(s, Qt::AlignCenter, QStringLiteral("+"));
        }
    }

    QRectF contentRect;
    bool selectedLook = false;
    int showSubNodesCalls = 0;
    int hideAllSubNodesCalls = 0;
};

// Node operations that record, and mirror the selected flag into the
// test views' look.
class TestNodeOps : public RecordingNodeOps
{
public:
    void setSelected(PXMapNode *node, bool isSelected) override
    {
        RecordingNodeOps::setSelected(node, isSelected);
        if (auto *view = dynamic_cast<TestNodeView *>(node)) {
            view->selectedLook = isSelected;
            view->ViewItem::update();
        }
    }
};

class RecordingDelegate : public PXMapViewDelegate
{
public:
    bool respondsTo(Operation operation) const override { return !ignored.contains(int(operation)); }
    void mapViewDidChangeSelectedNodes(PXMapView *, const QList<PXMapNode *> &nodes) override
    {
        QStringList texts;
        for (PXMapNode *n : nodes)
            texts.append(n->text);
        calls.append(QStringLiteral("1:") + texts.join(u','));
    }
    void mapViewDidChangeScale(PXMapView *, double scale) override
    {
        calls.append(QStringLiteral("2:%1").arg(scale));
    }
    void mapViewDidChangeUndoManager() override { calls.append(QStringLiteral("9")); }
    void changeRightMenuState() override { calls.append(QStringLiteral("12")); }
    bool mapViewDidFormulaKeyboardClickedByPoint(PXMapView *, const QPointF &point) override
    {
        calls.append(QStringLiteral("14"));
        return paletteRect.contains(point);
    }
    void mapViewStartLoad(PXMapView *, const PXMapModelPtr &map, quint64 source) override
    {
        calls.append(QStringLiteral("15:%1:%2").arg(map->name()).arg(source));
    }

    QStringList calls;
    QSet<int> ignored;
    QRectF paletteRect;
};

class CanvasTest : public MapStoreTest
{
protected:
    void SetUp() override
    {
        MapStoreTest::SetUp();
        PXMapView::setAnimationsEnabled(false);
        PXMapNode::setNodeViewFactory([](std::shared_ptr<PXNodeSqliteModel> model, bool, bool) -> PXMapNode * {
            auto *view = new TestNodeView;
            view->nodeModel = model;
            view->text = model->nodeString();
            view->type = int(model->nodeType());
            model->setNode(view);
            return view;
        });
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        canvas = new PXMapView();
        ops = std::make_shared<TestNodeOps>();
        canvas->setNodeOps(ops);
        canvas->setDelegate(&delegate);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        window->show();
        QApplication::processEvents();
        WinReg::setOrderForTesting({window->windowHandle()});
    }

    void TearDown() override
    {
        WinReg::setOrderForTesting({});
        delete canvas;
        window.reset();
        PXMapNode::setNodeViewFactory({});
        PXMapView::setAnimationsEnabled(true);
        PXMapView::setMapHistoryAccess({});
        MapStoreTest::TearDown();
    }

    // A saved map "M" in project "WS": a root and the given main texts, each
    // main with `grand` children "<text>.<n>".
    PXMapModelPtr savedMap(const QString &id, const QStringList &mains, int grand = 0, quint64 layoutType = 0)
    {
        auto map = mapWithNodes(id, QStringLiteral("Map ") + id, mains);
        map->PXMapBaseModel::setLayoutType(layoutType);
        if (grand > 0) {
            for (const PXNodeModelPtr &main : map->rootNodeModel()->subNodeModels()) {
                PXNodeModelList kids;
                for (int i = 1; i <= grand; ++i) {
                    auto kid = node(main->identifier() + QStringLiteral(".%1").arg(i),
                                    main->nodeString() + QStringLiteral(".%1").arg(i));
                    kid->PXNodeBaseModel::setMapIdentifier(id);
                    kid->setMapModelLink(map);
                    kids.append(kid);
                }
                attach(main, kids);
            }
        }
        for (const PXNodeModelPtr &n : map->rootNodeModel()->allSubNode())
            n->PXNodeBaseModel::setMapIdentifier(id);
        project = savedProject({map});
        PXSqliteModelManager::dataSaveinTransaction([&] { map->rootNodeModel()->saveDataToLocal(ST_CREATE); });
        return map;
    }

    TestNodeView *viewOf(const QString &id) const
    {
        return static_cast<TestNodeView *>(canvas->getMapNodeById(id));
    }

    QString stored(const QString &id, const QString &col)
    {
        return column(db(), QStringLiteral("t1_node"), col, id).toString();
    }

    static QString ids(const QStringList &list) { return PXNodeBaseModel::identifierListText(list); }

    int hValue() const { return canvas->clipView()->horizontalScrollBar()->value(); }
    int vValue() const { return canvas->clipView()->verticalScrollBar()->value(); }

    std::unique_ptr<QWidget> window;
    PXMapView *canvas = nullptr;
    std::shared_ptr<TestNodeOps> ops;
    RecordingDelegate delegate;
    PXWorkSpaceModelPtr project;
};
