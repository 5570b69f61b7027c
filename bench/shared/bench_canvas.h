#pragma once

#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

// A canvas bench's start once the application object is made: a fresh
// temporary home with its own store, layout animations off (a bench turns
// them on where it measures them), the node views registered.
struct BenchCanvasHome
{
    QTemporaryDir dir;

    BenchCanvasHome()
    {
        qputenv("PLEXORA_HOME", dir.path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
        PXMapView::setAnimationsEnabled(false);
        registerNodeViews();
    }
};

// A shown window whose only content is a new canvas, made the front window
// before the canvas takes its size, as an opened project window is.
struct BenchCanvasWindow
{
    QWidget window;
    PXMapView *canvas = new PXMapView();

    explicit BenchCanvasWindow(QSize size)
    {
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas->clipView());
        window.winId();
        WinReg::setOrderForTesting({window.windowHandle()});
        window.show();
        QApplication::processEvents();
    }
};

// The number of node views in the subtree of `node`, itself included.
inline int benchSubtreeSize(PXMapNode *node)
{
    int count = 0;
    std::vector<PXMapNode *> stack{node};
    while (!stack.empty()) {
        PXMapNode *n = stack.back();
        stack.pop_back();
        ++count;
        for (PXMapNode *child : n->subNodes)
            stack.push_back(child);
    }
    return count;
}
