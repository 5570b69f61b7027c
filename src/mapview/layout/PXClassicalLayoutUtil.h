#pragma once

#include "mapview/layout/PXLayoutUtil.h"

// Layout type 2, the two-sided mind map: the root in the middle of the
// canvas, its children in a right and a left column, every deeper subtree
// growing away from the root on its own side. Main nodes are centred on
// their children; deeper nodes rest on an underline.
class PXClassicalLayoutUtil : public PXLayoutUtil
{
    PX_LAYOUT_ENGINE(PXClassicalLayoutUtil, 2)

public:
    // Places a column of children to the right of X0 (origin = (X0, top)).
    void mapNodeLayoutRightNodes(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin,
                                 bool animate);
    // Places a column of children whose right edge is at X0.
    void mapNodeLayoutLeftNodes(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin,
                                bool animate);

    // Vertical step of a deeper connector for dy = start y - end y.
    static double connectorStep(double dy);
    // How far beyond the two rectangles it joins a connector's path can
    // reach at most.
    double connectorMargin() const;

private:
    void layoutColumn(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin, bool animate,
                      bool leftSide);
    // Places one node and appends the origins of the children to place
    // after it, in order.
    void placeNode(PXMapNode *node, const QPointF &origin, bool animate, std::vector<Placement> &children);
    // The origins of the children of a node just placed, from the sizes its
    // view and theirs hold, in order (none where it does not go into them).
    void viewChildOrigins(PXMapNode *node, LayoutCanvas *canvas, std::vector<Placement> &children);
    // The origins of a column of children, in order.
    void columnOrigins(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin, bool leftSide,
                       std::vector<Placement> &out) const;
    // What a column's step reads of one child: its frame's width and
    // height, its measured total height and its first and last heights.
    struct ColumnChild
    {
        double width, height, total, firstH, lastH;
    };
    // The origins of a column of `count` children of a node of depth class
    // `depth` whose frame is `nodeH` high with its bottom at `nodeY`: the
    // column starts at `origin` (its top, at its left edge, or at its right
    // one for a column left of the node) and the node's first height is
    // `parentFirst`. `child(i)` answers child i's sizes (ColumnChild);
    // `place(i, origin)` takes its origin, in order.
    template <class Child, class Place>
    void stepColumn(int depth, double nodeH, double nodeY, const QPointF &origin, bool leftSide, double parentFirst,
                    qsizetype count, Child &&child, Place &&place) const;
    // The top of a root's column: `cy` is the root's centre line, `total`
    // its measured height, `sideTotal` the height of that column's side
    // with the root, `first` and `last` the column's first and last heights.
    double rootColumnTop(double cy, double total, double first, double last, double sideTotal) const;
    // The start of a non-root node's column of children (see stepColumn),
    // from its rectangle, depth class, measured height and first and last
    // heights: right of the node, or left of it with `leftSide`.
    static QPointF childColumnStart(const QRectF &rect, int depth, double total, double first, double last,
                                    bool leftSide);
    // Whether a non-root node's children stand left of it: it lies left of
    // the map's root (the canvas's, or the top of its parent chain).
    static bool childrenOnLeft(PXMapNode *node, const QRectF &rect, LayoutCanvas *canvas);

    // The measure walked with a stack (print mode, and walks in slices).
    QSizeF walkedMeasure(PXMapNode *top, bool shouldCut);

    // One node of the tree read into a flat array, breadth first: a node's
    // children lie next to each other after it (a root's right column, then
    // its left one), so the measure runs backwards over the array and the
    // placement forwards, each view read once for its sizes and written once
    // with them. An entry fills one cache line: a node's children follow
    // those of the nodes before it, so where they start is counted along the
    // placement (m_treeInner keeps it for the measure); what only a node
    // whose measure goes into its children has, and what only the placement
    // writes, lie in arrays of their own.
    struct alignas(64) TreeNode
    {
        TreeNode(PXMapNode *node, const PXMapNode *parent, qint8 depth, bool measured, bool firstChild)
            : node(node), depth(depth), measured(measured), firstChild(firstChild), parentNode(parent)
        {
        }

        PXMapNode *node;
        qint32 count = 0;           // its children in the array
        qint8 depth;                // depthClass (as its parent in the array sees it until it is read)
        quint8 canvas = 0;          // its canvas: 0 none, k m_treeCanvases[k - 1], kUnlistedCanvas its view's
        bool measured : 1;          // false below a node cut off for print: placed from its view's sizes
        bool firstChild : 1;        // the first of its parent's children
        bool hasParent : 1 = false; // its view has a parent view
        bool ownParent : 1 = false; // that parent is its parent in the array
        bool canvasRoot : 1 = false;
        bool into : 1 = false;      // the measure went into its children
        bool placesChildren : 1 = false; // the placement goes into them
        bool reached : 1 = false;   // the placement goes to it
        bool connect : 1 = false;   // and draws its connector
        bool stored : 1 = false;    // its sizes are in its view (a leaf's, as it is read)
        // Set by the walks before they are read:
        union {
            const PXMapNode *parentNode;    // its parent's view in the array, until the read
            double width;                   // its frame's, as the measure set it
        };
        double height = 0;
        double totalW = 0, totalH = 0;      // the measure's sizes
        double firstH = 0, lastH = 0;
    };
    static_assert(sizeof(TreeNode) == 64);
    static constexpr quint8 kUnlistedCanvas = 255;
    // Of a node the measure goes into: where its children start in m_tree,
    // the size of their block and, a root's, its sizes in m_rootSizes. Left
    // unset for the other nodes.
    struct TreeInner
    {
        TreeInner() {}
        qint32 first;
        qint32 rootSizes;
        double subW, subH;
    };
    // Where the placement puts a node, and its parent's laid-out x.
    struct TreePlace
    {
        TreePlace() {}
        double x, y, parentX;
    };
    // What the measure gives a root besides the sizes of every node.
    struct RootSizes
    {
        qint32 rightCount = 0;      // its children in its right column, which come first
        double leftFirst = 0, leftLast = 0;
        QSizeF rightSub, leftSub, rightTotal, leftTotal;
    };
    // Reads the tree below `top` into m_tree, each measured node taking its
    // frame as the walked measure's step into it does.
    void readTree(PXMapNode *top);
    // The sizes of every measured node of m_tree, children before parents
    // (a leaf's are known as it is read).
    void measureReadTree();
    void measureLeaf(TreeNode &entry, bool rootType) const;
    // Writes the sizes of measured node `i` into its view's layout state.
    void storeTreeSizes(size_t i);
    // The canvas of a measured node, as the read found it.
    LayoutCanvas *treeCanvas(const TreeNode &entry)
    {
        if (entry.canvas == 0)
            return nullptr;
        if (entry.canvas == kUnlistedCanvas)
            return canvasOf(entry.node);
        return m_treeCanvases[entry.canvas - 1];
    }
    // The slot of a canvas a read node lies on (see TreeNode::canvas).
    quint8 treeCanvasSlot(LayoutCanvas *canvas);
    // Places m_tree from its top forwards as placeSubtree does, drawing the
    // connectors as it goes with `lines`.
    void placeReadTree(bool animate, const ConnectorWalk *lines);
    // The origins of a node's children in m_tree from their sizes there.
    void treeColumnOrigins(const TreeNode &entry, const QRectF &rect, double nodeH, size_t from, qint32 n,
                           const QPointF &origin, bool leftSide, double parentFirst);
    // The rectangle a connector's path stays within, from the two
    // rectangles it joins (unknown for rectangles not finite or of negative
    // size), and the rectangle of the nodes a placement placed so far.
    struct Hull
    {
        double left = 0, right = 0, bottom = 0, top = 0;
        bool empty = true;
        void add(const QRectF &r)
        {
            if (empty) {
                left = r.left(), right = r.right(), bottom = r.top(), top = r.bottom();
                empty = false;
                return;
            }
            left = std::min(left, r.left());
            right = std::max(right, r.right());
            bottom = std::min(bottom, r.top());
            top = std::max(top, r.bottom());
        }
    };
    struct ConnectorReach
    {
        ConnectorReach(const QRectF &from, const QRectF &to, double margin);
        bool within(const Hull &hull) const
        {
            return known && !hull.empty && left >= hull.left && right <= hull.right && bottom >= hull.bottom
                && top <= hull.top;
        }
        double left, right, bottom, top;
        bool known;
    };
    enum class TreeWalk { Read, Place };
    // Asks the memory for what a walk over m_tree reads of the views some
    // entries ahead of entry `i`.
    void prefetchTreeAhead(size_t i, TreeWalk walk, bool layers) const;

    std::vector<TreeNode> m_tree;
    std::vector<TreeInner> m_treeInner;     // by index in m_tree
    std::vector<TreePlace> m_treePlace;     // by index in m_tree
    // The first kFlatCanvases canvases the read met, in their slots' order
    // (the nodes on others are asked theirs).
    std::vector<LayoutCanvas *> m_treeCanvases;
    LayoutCanvas *m_lastTreeCanvas = nullptr;
    quint8 m_lastTreeSlot = 0;
    // The measured nodes of m_tree whose measure goes into their children,
    // in its order.
    std::vector<qint32> m_inner;
    std::vector<RootSizes> m_rootSizes;
    // While set, m_tree is in use: a measure or pass started meanwhile walks.
    bool m_treeBusy = false;
    // Counts the measures started (a pass placing from m_tree checks that
    // none ran while the canvas took its size).
    quint64 m_measures = 0;
};
