// Layout timings over generated maps: a full pass, the measure alone, a
// re-layout after one edit and the print-mode measure, per layout type.
// Prints milliseconds, nanoseconds per node and the growth per tenfold size.

#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millis(const std::function<void()> &work, int repeats)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = std::min(best, ms);
    }
    return best;
}

QSizeF contentSize(std::mt19937 &random)
{
    std::uniform_int_distribution<int> width(30, 200);
    std::uniform_int_distribution<int> height(16, 60);
    return QSizeF(width(random), height(random));
}

// Balanced: every node gets 3 to 8 children, breadth first, until n nodes.
void buildBalanced(StubMap &map, int n, std::mt19937 &random)
{
    std::uniform_int_distribution<int> fanOut(3, 8);
    QList<PXMapNode *> queue{map.root()};
    int count = 1;
    for (qsizetype head = 0; count < n && head < queue.size(); ++head) {
        const int children = fanOut(random);
        for (int i = 0; i < children && count < n; ++i, ++count)
            queue.append(map.add(queue[head], contentSize(random)));
    }
}

// Wide: 20 main nodes sharing the rest as leaves.
void buildWide(StubMap &map, int n, std::mt19937 &random)
{
    QList<PXMapNode *> mains;
    for (int i = 0; i < 20 && i + 1 < n; ++i)
        mains.append(map.add(map.root(), contentSize(random)));
    for (int i = 21; i < n; ++i)
        map.add(mains[i % mains.size()], contentSize(random));
}

void buildChain(StubMap &map, int n, std::mt19937 &random)
{
    PXMapNode *node = map.root();
    for (int i = 1; i < n; ++i)
        node = map.add(node, contentSize(random));
}

StubNode *someLeaf(PXMapNode *node)
{
    while (!node->subNodes.isEmpty())
        node = node->subNodes[node->subNodes.size() / 2];
    return static_cast<StubNode *>(node);
}

struct Row {
    double ms = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *typeNames[] = {"vertical", "horizontal", "classical"};
    const struct { const char *name; void (*build)(StubMap &, int, std::mt19937 &); } shapes[] = {
        {"balanced", buildBalanced}, {"wide", buildWide}, {"chain", buildChain}};
    std::map<std::string, double> previous;   // timing at the previous size, per line

    std::printf("%-10s %-9s %7s  %-22s %10s %9s %7s\n", "layout", "shape", "nodes", "step", "ms", "ns/node",
                "x10");
    for (int n : {1000, 10000, 100000}) {
        for (int type = 0; type < 3; ++type) {
            for (const auto &shape : shapes) {
                if (std::string(shape.name) == "chain" && n != 1000)
                    continue;
                std::mt19937 random(20261214u + unsigned(n) + unsigned(type));
                StubMap map(type);
                shape.build(map, n, random);
                map.canvas.canvasSize = {1000, 800};
                const int repeats = n >= 100000 ? 3 : 10;
                const auto report = [&](const char *step, double ms) {
                    const std::string key = std::string(typeNames[type]) + shape.name + step;
                    char growth[32] = "";
                    if (previous.count(key))
                        std::snprintf(growth, sizeof growth, "%.1f", ms / previous[key]);
                    previous[key] = ms;
                    std::printf("%-10s %-9s %7d  %-22s %10.3f %9.1f %7s\n", typeNames[type], shape.name, n, step, ms,
                                ms * 1e6 / n, growth);
                };

                map.layout(false);   // first pass makes switches and layers
                report("full pass", millis([&] { map.layout(false); }, repeats));
                PXLayoutUtil &engine = *map.root()->layoutUtil;
                report("measure", millis([&] { engine.getTotalSizeForNode(map.root(), false); }, repeats));
                StubNode *leaf = someLeaf(map.root());
                report("edit: leaf resized", millis([&] {
                           leaf->content = QSizeF(leaf->content.width() + 1, leaf->content.height());
                           map.layout(false);
                       }, repeats));
                PXMapNode *parent = leaf->supNode() ? leaf->supNode() : map.root();
                report("edit: child added", millis([&] {
                           map.add(parent, {50, 20});
                           map.layout(false);
                       }, repeats));

                if (n <= 10000) {
                    map.canvas.printing = true;
                    engine.printMode = true;
                    int rounds = 0;
                    const double ms = millis([&] {
                        for (PXMapNode *node : addToSelectedSet(*map.root()))
                            node->setEnough(false);
                        getTotalSize(*map.root(), &rounds);
                    }, 1);
                    report("print measure", ms);
                    std::printf("%-10s %-9s %7d  %-22s %10d cuts %zd\n", typeNames[type], shape.name, n,
                                "print rounds", rounds, size_t(engine.enoughNodes.size()));
                    map.canvas.printing = false;
                    engine.printMode = false;
                }
            }
        }
    }
    return 0;
}
