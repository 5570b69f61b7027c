#pragma once

// The layout pass over a node tree and the arrow-key navigation, as
// functions over a node view and its canvas. Node views and the canvas
// forward their operations of the same names here.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>

class PXMapNode;
class LayoutCanvas;

// Full pass on the root (the point is ignored); on any other node only the
// hover buttons are refreshed.
void updateLayoutWithOrigin(PXMapNode &node, const QPointF &origin, bool animate);
// The full pass without animation in two steps, for a large map opened in
// parts: the measure of the tree, then the canvas size, the placement and
// the connectors from that measure (nothing may change the tree between).
// With `timeUp`, a step's walk stops when it answers true (the step answers
// false) and the next call goes on from there; true once the step is done.
bool measureLayoutFromRoot(PXMapNode &root, const std::function<bool()> &timeUp = {});
bool placeMeasuredLayoutFromRoot(PXMapNode &root, const std::function<bool()> &timeUp = {});
// Lays out one subtree in place; on the root, runs the full pass.
void updateNodeLayoutWithAnimate(PXMapNode &node, bool animate);
// Measures the map from the root; in print mode also cuts it into pages
// (the number of cutting rounds run goes to `rounds` when given).
QSizeF getTotalSize(PXMapNode &root, int *rounds = nullptr);
// Redraws the connectors of the node's subtree in the canvas's line colour.
void configLineNodeWithAnimate(PXMapNode &node, bool animate);
// Records a 0.3 s ease-out move of the node by the offset.
void addAnimationWithPositon(PXMapNode &node, const QPointF &offset);
// The first node up the parent chain that has no parent.
PXMapNode *getRootNode(PXMapNode &node);
// The scroll view enclosing the node's canvas, or null.
QObject *getScrollView(const PXMapNode &node);

// Gives the node the engine of the layout type (0, 1, 2) that the views of
// its record's map share, unless it holds that one already; a node of no map
// keeps any engine of the type it holds, else takes the one views of no map
// share. Other codes change nothing.
void setLayoutUtilWithLayoutType(PXMapNode &node, int layoutType);

// Arrow-key directions.
enum PXMoveDirection { PXMoveLeft = 0, PXMoveRight = 1, PXMoveDown = 2, PXMoveUp = 3 };
// Direction for a Qt arrow key, -1 for any other key.
int moveDirectionForKey(int qtKey);

// Moves the selection to the nearest node in the direction.
void moveNodeWithDirection(LayoutCanvas &canvas, int direction);
// Offers this node and its descendants as nearest candidates to the selected node.
void minDistanceWithNode(PXMapNode &node, PXMapNode &selected, int direction);
// Offers one node as the nearest candidate at a distance.
void setNearestNodeForNode(PXMapNode &node, double distance);
// Angle in degrees of (end - start) against (100, 0); negative below; NaN
// when the points coincide.
double angleForStartPoint(const QPointF &start, const QPointF &end);
// The node followed by its descendants in pre-order, collapsed ones
// included; empty for a node that is not on a canvas.
QList<PXMapNode *> addToSelectedSet(PXMapNode &node);
