// Every placed position of a varied map, in each layout, through a series of
// edits, compared with a reference file written by an earlier build: any
// change to the engines must leave every frame, measure and connector as it
// was. Set PLEXORA_WRITE_LAYOUT_REFERENCE to a file name to write a new one.

#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdint>

namespace {

// Deterministic on every platform (the standard distributions are not).
class Sequence
{
public:
    int next(int low, int high)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return low + int((m_state >> 33) % std::uint64_t(high - low + 1));
    }

private:
    std::uint64_t m_state = 20261215u;
};

QString number(double v)
{
    return QString::number(v, 'g', 17);
}

QString rect(const QRectF &r)
{
    return number(r.x()) + ' ' + number(r.y()) + ' ' + number(r.width()) + ' ' + number(r.height());
}

QString size(const QSizeF &s)
{
    return number(s.width()) + ' ' + number(s.height());
}

// One line per node in pre-order: frame, layout rectangle, measures, switch,
// content rectangle and connector path.
void record(StubMap &map, const QString &step, QStringList &out)
{
    QList<PXMapNode *> pending{map.root()};
    int index = 0;
    out << step + QStringLiteral(" canvas ") + size(map.canvas.canvasSize);
    while (!pending.isEmpty()) {
        auto *node = static_cast<StubNode *>(pending.takeLast());
        for (qsizetype i = node->subNodes.size() - 1; i >= 0; --i)
            pending.append(node->subNodes[i]);
        const PXNodeLayoutState &s = node->layoutState;
        QString line = step + ' ' + QString::number(index++);
        line += QStringLiteral(" f ") + rect(node->frame()) + QStringLiteral(" n ") + rect(node->newRect());
        line += QStringLiteral(" t ") + size(s.totalSize) + QStringLiteral(" s ") + size(s.subTotalSize);
        line += QStringLiteral(" g ") + number(s.gap) + QStringLiteral(" d ") + number(s.defaultPosition.x()) + ' '
            + number(s.defaultPosition.y());
        line += QStringLiteral(" h ") + number(s.firstSubNodeHeight) + ' ' + number(s.lastSubNodeHeight) + ' '
            + number(s.firstLeftSubNodeHeight) + ' ' + number(s.lastLeftSubNodeHeight) + ' '
            + size(s.rightTotalSize) + ' ' + size(s.leftTotalSize) + QStringLiteral(" o ")
            + QString::number(s.orientation);
        line += QStringLiteral(" c ") + rect(node->contentRect);
        if (const PXNodeSwitch *sw = node->nodeSwitch())
            line += QStringLiteral(" w ") + rect(sw->frame()) + (sw->isHidden() ? " hidden" : " shown");
        if (node->hasMoreBtn())
            line += QStringLiteral(" m ") + rect(node->moreBtnFrame());
        if (const ShapeLayer *layer = node->lineLayer.get()) {
            line += layer->isHidden() ? QStringLiteral(" L hidden") : QStringLiteral(" L");
            line += QStringLiteral(" dash ") + QString::number(layer->lineDashPattern().size());
            const QPainterPath &path = layer->path();
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                line += ' ' + QString::number(int(e.type)) + ':' + number(e.x) + ',' + number(e.y);
            }
        }
        out << line;
    }
}

// Root with seven main nodes; subtrees of mixed depth and fan-out, content
// sizes from tiny to wide, annotations and pictures, one main node with a
// row wide enough to widen the vertical gap, and one chain six deep.
void buildVariedMap(StubMap &map, Sequence &seq, QList<StubNode *> &all)
{
    all << map.root();
    map.root()->setMoreBtnFrame(QRectF());
    QList<StubNode *> frontier;
    for (int m = 0; m < 7; ++m) {
        StubNode *main = map.add(map.root(), QSizeF(seq.next(10, 160), seq.next(14, 50)));
        all << main;
        frontier << main;
    }
    for (int i = 0; i < 14; ++i)
        all << map.add(frontier[1], QSizeF(seq.next(140, 180), 20));
    StubNode *chain = frontier[6];
    for (int i = 0; i < 6; ++i)
        all << (chain = map.add(chain, QSizeF(seq.next(20, 90), seq.next(16, 40))));
    for (int level = 0; level < 3; ++level) {
        QList<StubNode *> next;
        for (StubNode *parent : std::as_const(frontier)) {
            if (parent == frontier.value(1) && level == 0)
                continue;
            const int children = seq.next(0, 3);
            for (int c = 0; c < children; ++c) {
                const int kind = seq.next(0, 9);
                const int type = kind == 0 ? PXMapNode::Annotation : kind == 1 ? PXMapNode::Picture : -1;
                StubNode *child = map.add(parent, QSizeF(seq.next(2, 220), seq.next(10, 90)), type);
                all << child;
                next << child;
            }
        }
        frontier = next;
    }
}

// The edits between passes: resized content, added children, a collapse and
// an expand, a node removed.
void edit(StubMap &map, Sequence &seq, QList<StubNode *> &all, int round)
{
    for (int i = 0; i < 6; ++i) {
        StubNode *node = all[seq.next(0, int(all.size()) - 1)];
        node->content = QSizeF(seq.next(5, 240), seq.next(10, 70));
    }
    for (int i = 0; i < 3; ++i) {
        StubNode *parent = all[seq.next(0, int(all.size()) - 1)];
        all << map.add(parent, QSizeF(seq.next(20, 120), seq.next(12, 30)));
    }
    StubNode *collapse = all[seq.next(1, int(all.size()) - 1)];
    if (!collapse->subNodes.isEmpty() && round % 2 == 0)
        map.collapse(collapse);
    for (StubNode *node : std::as_const(all))
        if (node != map.root() && node->nodeSwitch() && node->nodeSwitch()->hideSubNode() && round % 2 == 1) {
            node->showSubNodes();
            break;
        }
    // A leaf leaves the tree (its connector stays detached-and-hidden).
    for (qsizetype i = all.size() - 1; i > 0; --i) {
        StubNode *node = all[i];
        if (node->subNodes.isEmpty() && node->supNode() && node->supNode() != map.root()) {
            if (node->lineLayer)
                node->lineLayer->setHidden(true);
            PXMapNode *parent = node->supNode();
            parent->subNodes.removeOne(node);
            all.removeAt(i);
            break;
        }
    }
}

QStringList placements()
{
    QStringList out;
    for (int layoutType : {0, 1, 2}) {
        // Line types change the vertical connectors only.
        for (int lineType : {0, 2}) {
            if (layoutType != 0 && lineType != 0)
                continue;
            Sequence seq;
            StubMap map(layoutType);
            map.canvas.stubRecords.mapLineType = lineType;
            QList<StubNode *> all;
            buildVariedMap(map, seq, all);
            const QString name = QStringLiteral("L%1/%2").arg(layoutType).arg(lineType);
            map.layout();
            map.layout();
            record(map, name + QStringLiteral(" loaded"), out);
            for (int round = 0; round < 4; ++round) {
                edit(map, seq, all, round);
                const bool animate = round >= 2;
                map.layout(animate);
                if (animate)
                    finishAnimations(map.root());
                record(map, name + QStringLiteral(" edit%1").arg(round), out);
            }
            // One subtree laid out in place after its content grew.
            StubNode *main = all[1];
            main->content = QSizeF(main->content.width() + 37, main->content.height() + 11);
            updateNodeLayoutWithAnimate(*main, false);
            record(map, name + QStringLiteral(" subtree"), out);
            // The same map switched to the next layout.
            map.setLayoutType((layoutType + 1) % 3);
            map.layout();
            map.layout();
            record(map, name + QStringLiteral(" switched"), out);
        }
    }
    return out;
}

TEST(PlacementReference, EveryPositionMatchesTheReference)
{
    const QStringList lines = placements();
    if (const QByteArray target = qgetenv("PLEXORA_WRITE_LAYOUT_REFERENCE"); !target.isEmpty()) {
        QFile file(QString::fromLocal8Bit(target));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTextStream(&file) << lines.join('\n') << '\n';
        GTEST_SKIP() << "reference written to " << target.constData();
    }
    QFile file(QStringLiteral(LAYOUT_TEST_DATA "/placements.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing " << qPrintable(file.fileName());
    const QStringList expected = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), expected.size());
    int differing = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == expected[i])
            continue;
        if (++differing <= 5)
            ADD_FAILURE() << "line " << i + 1 << "\n  expected: " << qPrintable(expected[i])
                          << "\n  actual:   " << qPrintable(lines[i]);
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
