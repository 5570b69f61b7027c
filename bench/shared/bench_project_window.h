#pragma once
// The project window the file-side benches drive the file commands through:
// it holds the project, the tree's root item, the host view and the tab bar,
// and notes the selected map and the map on the canvas.
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QImage>

#include <memory>

class BenchProjectWindow : public PXProjectWindow
{
public:
    PXWorkSpaceModelPtr spaceModel() const override { return project; }
    PXMapModelPtr selectedMapModel() const override { return selected; }
    void setSelectedMapModel(const PXMapModelPtr &map) override { selected = map; }
    PXMapModelPtr canvasMapModel() const override { return canvas; }
    void loadMapOnCanvas(const PXMapModelPtr &map, int) override { canvas = map; }
    bool currentWindowIsActiveWindow() const override { return true; }
    QWidget *projectWindowView() const override { return view; }
    std::shared_ptr<PXTreeNode> rootItem() const override { return root; }
    bool windowPreviewMode() const override { return false; }
    void setWindowPreviewMode(bool) override {}
    void setWindowTitleText(const QString &) override {}
    void endFileSearch() override {}
    PXLabelBarInterface *tabBar() const override { return bar; }
    void selectCanvasNode(const PXNodeModelPtr &) override {}
    void editCanvasRootNodeOnceShown(const PXMapModelPtr &, int, quint64) override {}
    QImage canvasPicture() override { return {}; }
    void setCanvasContentMapRoot(const PXNodeModelPtr &, bool) override {}
    void clearCanvasMap() override { canvas.reset(); }
    void saveCanvasPicture(const QImage &) override {}
    QLineEdit *projectNameField() const override { return nullptr; }
    void projectWasRenamed(const QString &) override {}

    PXWorkSpaceModelPtr project;
    std::shared_ptr<PXTreeNode> root;
    PXMapModelPtr selected, canvas;
    QWidget *view = nullptr;
    PXLabelBarInterface *bar = nullptr;
};
