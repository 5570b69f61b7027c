/*
 * Logs the canvas's delegate callbacks as short strings, and gives each test a live canvas to
 * drive with real mouse events. SetUp installs settings shared by the whole process (animations
 * off, a node view factory, the window order) and TearDown resets them, so a derived fixture that
 * overrides either must still call it. A test saves a map with savedMap, acts through clickAt and
 * moveTo, then checks the delegate's log, the node views or the stored columns.
 */
#pragma once

// A canvas in a shown window over a temporary store, with node views made
// through the registered factory, a recording delegate and animations that
// end at once.

#include "map_fixture.h"
#include "TestNodeView.h"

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
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

// Each callback adds one entry to calls, in the order received: a number, then a colon and the
// details if there are any. Selecting nodes with the texts A and B gives "1:A,B", and an empty
// selection gives "1:".
class RecordingDelegate : public PXMapViewDelegate
{
public:
    // Operations count as supported unless a test puts their integer value in ignored. The
    // callbacks don't look at that set, so one that is called regardless is still logged.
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
        // A scale of 1.5 is logged as "2:1.5", and 1.0 as "2:1".
        calls.append(QStringLiteral("2:%1").arg(scale));
    }
    void mapViewDidChangeUndoManager() override { calls.append(QStringLiteral("9")); }
    void changeRightMenuState() override { calls.append(QStringLiteral("12")); }
    void mapViewPresenntPop(PXMapView *, QWidget *pop, QObject *, const QRectF &rect, int edge) override
    {
        calls.append(QStringLiteral("11:%1").arg(edge));
        // pops and popRects grow together, so the same index in both belongs to the same call. The
        // widgets are plain pointers and nothing here keeps them alive.
        pops.append(pop);
        popRects.append(rect);
    }
    bool mapViewDidFormulaKeyboardClickedByPoint(PXMapView *, YDownPoint windowLocation) override
    {
        calls.append(QStringLiteral("14"));
        // With the default empty paletteRect this is false for every point; a test sets the
        // rectangle, in window coordinates, to claim clicks.
        return paletteRect.contains(windowLocation.point());
    }
    void mapViewStartLoad(PXMapView *, const PXMapModelPtr &map, quint64 source) override
    {
        calls.append(QStringLiteral("15:%1:%2").arg(map->name()).arg(source));
    }

    QStringList calls;
    QList<QWidget *> pops;
    QList<QRectF> popRects;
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
        // The factory ignores its three flags and links both ways: the view holds the model and
        // the model is told its view. It must be in place before a map's node views are made.
        PXMapNode::setNodeViewFactory([](std::shared_ptr<PXNodeSqliteModel> model, bool, bool, bool) -> PXMapNode * {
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
        // The delegate is a member of the fixture, so it outlives the canvas, which TearDown
        // deletes.
        canvas->setDelegate(&delegate);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        window->show();
        // Handles the pending show and layout events, so the canvas has its real size before the
        // test body runs.
        QApplication::processEvents();
        // Comes after show() because windowHandle() is null until the native window exists.
        WinReg::setOrderForTesting({window->windowHandle()});
    }

    void TearDown() override
    {
        // The order holds this window's handle, so it is emptied before the window goes. The
        // canvas is then deleted while the window that hosts its clip view still stands.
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
        // With grand = 2, a main with id "a" and text "A" gets children "a.1" and "a.2" with the
        // texts "A.1" and "A.2".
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
        // project is replaced on each call, so after two maps it refers to the project of the
        // second.
        project = savedProject({map});
        PXSqliteModelManager::dataSaveinTransaction([&] { map->rootNodeModel()->saveDataToLocal(ST_CREATE); });
        return map;
    }

    TestNodeView *viewOf(const QString &id) const
    {
        // The cast holds because the factory from SetUp makes only TestNodeView objects; a null
        // result stays null.
        return static_cast<TestNodeView *>(canvas->getMapNodeById(id));
    }

    QString stored(const QString &id, const QString &col)
    {
        // Reads the database row rather than the model, so it shows what was really saved.
        return column(db(), QStringLiteral("t1_node"), col, id).toString();
    }

    static QString ids(const QStringList &list) { return PXNodeBaseModel::identifierListText(list); }

    // The window location (y down) of a canvas point.
    QPoint windowLocation(const QPointF &canvasPoint) const
    {
        // Rounds to the nearest whole pixel, as mouse events take integer positions.
        return canvas->windowLocationForCanvasPoint(YUpPoint(canvasPoint)).point().toPoint();
    }
    // A click and a pointer move through the window.
    void clickAt(const QPointF &canvasPoint, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, modifiers, windowLocation(canvasPoint));
        // The location is worked out again for the release, so it follows the canvas point if the
        // press scrolled the canvas.
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, modifiers, windowLocation(canvasPoint));
    }
    void moveTo(const QPointF &canvasPoint)
    {
        QTest::mouseMove(window->windowHandle(), windowLocation(canvasPoint));
    }

    int hValue() const { return canvas->clipView()->horizontalScrollBar()->value(); }
    int vValue() const { return canvas->clipView()->verticalScrollBar()->value(); }

    std::unique_ptr<QWidget> window;
    PXMapView *canvas = nullptr;
    std::shared_ptr<TestNodeOps> ops;
    RecordingDelegate delegate;
    PXWorkSpaceModelPtr project;
};
