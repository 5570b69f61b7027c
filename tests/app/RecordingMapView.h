/*
 * Stands in for the map canvas behind PXMapViewPort without doing any map work. Command overrides
 * append a line of text to `calls`, often with their arguments, while queries answer from public
 * fields that a test can set directly. A few setters store their value instead of logging it, or
 * do both, so a check has to look in the right place. The inline code only ever adds to the log,
 * so a test that compares the whole list for one step empties it first.
 */
#pragma once

// A recording canvas for the project window's tests: it shows the loaded
// map's name, keeps a selection of plain node views and records every
// command the window sends it (`calls`), so the window's routing can be
// driven and checked without layout, drawing or editing.

#include "app/PXMapViewPort.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

// A node view of the stand-in canvas: a frame, a type, a text and a format.
class RecordingNode : public PXMapNode
{
    Q_OBJECT
public:
    explicit RecordingNode(int nodeType = Normal, const QString &nodeText = {}, QObject *parent = nullptr);

    PXNodeFormat format;
    bool editing = false;
    bool showShareBtn = false;

    // The content fills the frame exactly, since no layout runs here: whatever frame a test gives
    // the node is the size reported back.
    QSizeF contentViewSize() const override { return frame().size(); }
    // These layout and drawing hooks are empty. Calling them changes no state and leaves no entry
    // in the canvas's log, so a test cannot tell from `calls` that they ran.
    void configContentRect(const QRectF &) override {}
    void showSubNodes() override {}
    void hideAllSubNodes() override {}
    void configShareBtn() override {}
    void refreshWithLayoutType(int) override {}
    void displayRefresh(bool, bool) override {}
    void beImagePath(const QString &) override {}
};

class RecordingMapView : public QWidget, public PXMapViewPort
{
    Q_OBJECT
public:
    explicit RecordingMapView(QWidget *parent = nullptr);

    // The canvas is its own widget, so the object shown in the window is also the one that
    // receives its commands.
    QWidget *widget() override { return this; }
    // Kept as a raw pointer without ownership, so the delegate must outlive its use here or be
    // replaced first. delegate() hands it back, which lets a test play the canvas's part and
    // report to the window.
    void setDelegate(PXMapViewCallbacks *delegate) override { m_delegate = delegate; }
    PXMapViewCallbacks *delegate() const { return m_delegate; }

    void loadMapModel(const PXMapModelPtr &map, int loadSource) override;
    void clearMap() override;
    // The flag reads the opposite way to the method's name: showLoading(true) takes the overlay
    // away and is logged as "hideLoading", showLoading(false) is logged as "showLoading".
    void showLoading(bool hide) override { record(hide ? QStringLiteral("hideLoading") : QStringLiteral("showLoading")); }
    PXMapModelPtr mapModel() const override { return m_map; }
    PXMapNode *rootNode() const override { return root; }
    // Stored without a log entry, as are the question-map and use-map flags below. Check these
    // through the getter or the fields, not through `calls`.
    void setPreviewMode(bool on) override { m_previewMode = on; }
    bool previewMode() const override { return m_previewMode; }
    void setQuestionMap(bool on) override { questionMap = on; }
    void setUseMap(bool on) override { useMap = on; }
    int layoutType() const override { return layout; }

    QList<PXMapNode *> selectedNodes() const override { return selection; }
    void setSelectedNodes(const QList<PXMapNode *> &nodes) override;
    PXMapNode *editNode() const override { return editing; }
    bool canMultiSelected() const override { return multiSelected; }
    // The editing commands here only log their name. Selection and nodes stay as they were, so a
    // test that needs the state after a cut or a paste has to set it up itself.
    void cut() override { record(QStringLiteral("cut")); }
    void copyNodes() override { record(QStringLiteral("copyNodes")); }
    void paste() override { record(QStringLiteral("paste")); }
    void selectAllNodes() override { record(QStringLiteral("selectAllNodes")); }
    void moveNodeWithDirection(int direction) override
    {
        record(QStringLiteral("moveNodeWithDirection:%1").arg(direction));
    }
    void undoGroupWithBlock(const std::function<void()> &block) override;
    // undo() and redo() do not change these two answers. A test sets `undoable` and `redoable`
    // itself to drive what the window enables.
    bool canUndo() const override { return undoable; }
    bool canRedo() const override { return redoable; }
    void undo() override { record(QStringLiteral("undo")); }
    void redo() override { record(QStringLiteral("redo")); }

    void zoomIn() override { record(QStringLiteral("zoomIn")); }
    void zoomOut() override { record(QStringLiteral("zoomOut")); }
    QImage getLayerShotIsPrint(bool isPrint) override;
    void print() override { record(QStringLiteral("print")); }
    // Each call replaces the pages kept from the one before. The entry holds their number and the
    // flag as 1 or 0: three images with isTextPrint true give "endPagePrintWithImages:3:1".
    void endPagePrintWithImages(const QList<QImage> &images, bool isTextPrint) override
    {
        printedImages = images;
        record(QStringLiteral("endPagePrintWithImages:%1:%2").arg(images.size()).arg(isTextPrint ? 1 : 0));
    }
    QList<QImage> printedImages;

    QPointF canvasPointFromWindow(const QPointF &windowPoint) const override;
    bool containsWindowPoint(const QPointF &windowPoint) const override;

    bool nodeIsEditing(PXMapNode *node) const override;
    // The entry is built from the node's text, so the node must not be null here. Nothing is
    // created: a node with the text "A" yields "newSubNode:A" and keeps its children as they are.
    // The other overrides that log node->text need a node in the same way.
    void newSubNode(PXMapNode *node) override { record(QStringLiteral("newSubNode:") + node->text); }
    void newSubLabel(PXMapNode *node) override { record(QStringLiteral("newSubLabel:") + node->text); }
    void becomeEditing(PXMapNode *node) override;
    void endEditing(PXMapNode *node) override;
    void removeFromSuperNode(PXMapNode *node) override { record(QStringLiteral("removeFromSuperNode:") + node->text); }
    void showTextLabel(PXMapNode *node) override { record(QStringLiteral("showTextLabel:") + node->text); }
    bool hasShowShareBtn(PXMapNode *node) const override;
    PXNodeFormat formatOfNode(PXMapNode *node) const override;

    // Format setters: applied to the node's format and recorded as
    // "<setter>:<node text>:<value>".
    void setNodeFont(PXMapNode *node, const FontRef &font) override;
    void setNodeAlignment(PXMapNode *node, int code) override;
    void setNodeTextColor(PXMapNode *node, const QColor &color) override;
    void setNodeContentColor(PXMapNode *node, const QColor &color) override;
    void setNodeBorderColor(PXMapNode *node, const QColor &color) override;
    // HexArgb puts the alpha byte first, so opaque red is logged as "setBackColor:#ffff0000".
    void setBackColor(const QColor &color) override
    {
        backColor = color;
        record(QStringLiteral("setBackColor:") + color.name(QColor::HexArgb));
    }
    void refresh(bool on, bool inUndo) override
    {
        record(QStringLiteral("refresh:%1:%2").arg(on ? 1 : 0).arg(inUndo ? 1 : 0));
    }
    // Only the number of nodes is logged, not which ones: true with three nodes gives
    // "saveNodeRows:1:3".
    void saveNodeRows(bool flag, const QList<PXMapNode *> &nodes) override
    {
        record(QStringLiteral("saveNodeRows:%1:%2").arg(flag ? 1 : 0).arg(nodes.size()));
    }
    int lineType() const override { return line; }
    void setFormatIndex(qint64 index) override;
    // Stores the value as well as logging it, so a later lineType() answers with the new line
    // type.
    void setLineType(int lineType) override
    {
        line = lineType;
        record(QStringLiteral("setLineType:%1").arg(lineType));
    }
    void setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode) override;
    // With an offset of 100, list position 3 comes back as 103. With the default offset of 0 the
    // position is returned unchanged.
    qint64 getOldSkinIndex(qint64 listIndex) const override { return listIndex + storedSkinOffset; }
    void showSelectedNode(PXMapNode *node) override { record(QStringLiteral("showSelectedNode:") + node->text); }
    void loadMapModelSelectingNode(const PXMapModelPtr &map, int loadSource, const PXNodeModelPtr &node) override;

    bool matchViewVisible() const override { return matchVisible; }
    void hideMatchView() override { record(QStringLiteral("hideMatchView")); }
    void selectFormula(int keyCode) override { record(QStringLiteral("selectFormula:%1").arg(keyCode)); }
    void insertEmptyLatex() override { record(QStringLiteral("insertEmptyLatex")); }
    void showLatexView() override { record(QStringLiteral("showLatexView")); }
    // A default QRectF contains no point, so this and the next query answer false until a test
    // gives the rectangles a size.
    bool creatTextViewContains(const QPointF &p) const override { return creatTextRect.contains(p); }
    bool creatGroupViewContains(const QPointF &p) const override { return creatGroupRect.contains(p); }
    void hideCreateViews() override { record(QStringLiteral("hideCreateViews")); }
    // Ignores the node and logs the shorter "startUserGuide", not the method's own name.
    void startUserGuideAtMoveStepWithNode(PXMapNode *) override { record(QStringLiteral("startUserGuide")); }

    // State the tests set.
    QList<PXMapNode *> selection;
    // Like the entries of `selection`, these are unowned pointers. A test that deletes a node has
    // to reset the fields that point at it, or the getters hand out a dangling pointer.
    PXMapNode *editing = nullptr;
    PXMapNode *root = nullptr;
    bool multiSelected = false;
    bool undoable = false;
    bool redoable = false;
    bool matchVisible = false;
    bool questionMap = false;
    bool useMap = false;
    int layout = 0;
    int line = 0;
    QColor backColor;
    // What getOldSkinIndex adds to a list position.
    qint64 storedSkinOffset = 0;
    QImage shot;
    QRectF creatTextRect;
    QRectF creatGroupRect;

    // Entries stand in call order, so comparing the whole list checks the order of commands as
    // well as their presence.
    QStringList calls;
    void record(const QString &call) { calls.append(call); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PXMapViewCallbacks *m_delegate = nullptr;
    PXMapModelPtr m_map;
    bool m_previewMode = false;
};
