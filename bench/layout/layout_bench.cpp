// Layout timings over generated maps: a full pass, the measure alone, a
// re-layout after one edit and the print-mode measure, per layout type.
// Prints milliseconds, nanoseconds per node and the growth per tenfold size;
// or, given an older build of itself, the medians of both builds.

#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"
#include "platform/HeapPages.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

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

// Whether the maps' node views are made in the order the application's open
// makes them: depth first, each view before its children (the view tree
// builder makes a view when it enters its record). Otherwise they are made
// as earlier builds of this bench made them, which an older build compared
// with makes them too: balanced breadth first, wide the leaves in turns
// over the main nodes. The trees are the same.
bool g_appOrder = false;

// Balanced: every node gets 3 to 8 children, given breadth first, until n
// nodes. The tree and its sizes are the same in either order of making.
void buildBalanced(StubMap &map, int n, std::mt19937 &random)
{
    std::uniform_int_distribution<int> fanOut(3, 8);
    if (!g_appOrder) {
        QList<PXMapNode *> queue{map.root()};
        int count = 1;
        for (qsizetype head = 0; count < n && head < queue.size(); ++head) {
            const int children = fanOut(random);
            for (int i = 0; i < children && count < n; ++i, ++count)
                queue.append(map.add(queue[head], contentSize(random)));
        }
        return;
    }
    // The shape first, in the same draws: each node's content and children
    // by its breadth-first index.
    struct Shape
    {
        QSizeF content;
        std::vector<int> children;
    };
    std::vector<Shape> shapes(1);
    for (size_t head = 0; shapes.size() < size_t(n) && head < shapes.size(); ++head) {
        const int children = fanOut(random);
        for (int i = 0; i < children && shapes.size() < size_t(n); ++i) {
            shapes[head].children.push_back(int(shapes.size()));
            shapes.push_back(Shape{contentSize(random), {}});
        }
    }
    // Then the views, depth first, each made when the walk enters it (a
    // parent's children thus join it in order).
    std::vector<std::pair<int, PXMapNode *>> stack;
    for (auto it = shapes[0].children.rbegin(); it != shapes[0].children.rend(); ++it)
        stack.emplace_back(*it, map.root());
    while (!stack.empty()) {
        const auto [index, parent] = stack.back();
        stack.pop_back();
        const Shape &shape = shapes[size_t(index)];
        PXMapNode *view = map.add(parent, shape.content);
        for (auto it = shape.children.rbegin(); it != shape.children.rend(); ++it)
            stack.emplace_back(*it, view);
    }
}

// Wide: 20 main nodes sharing the rest as leaves.
void buildWide(StubMap &map, int n, std::mt19937 &random)
{
    QList<PXMapNode *> mains;
    if (!g_appOrder) {
        for (int i = 0; i < 20 && i + 1 < n; ++i)
            mains.append(map.add(map.root(), contentSize(random)));
        for (int i = 21; i < n; ++i)
            map.add(mains[i % mains.size()], contentSize(random));
        return;
    }
    // The same draws, then each main node followed by its leaves.
    std::vector<QSizeF> mainSizes;
    for (int i = 0; i < 20 && i + 1 < n; ++i)
        mainSizes.push_back(contentSize(random));
    std::vector<std::vector<QSizeF>> leaves(mainSizes.size());
    for (int i = 21; i < n; ++i)
        leaves[size_t(i) % leaves.size()].push_back(contentSize(random));
    for (size_t m = 0; m < mainSizes.size(); ++m) {
        PXMapNode *main = map.add(map.root(), mainSizes[m]);
        for (const QSizeF &leaf : leaves[m])
            map.add(main, leaf);
    }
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


struct Options {
    QList<int> sizes{1000, 10000, 100000};
    bool passOnly = false;      // only the full pass and the measure
    int repeats = 0;            // 0: 10, or 3 at 100,000 nodes
    QString against;            // an older build of this bench to compare with
    int rounds = 5;
    QStringList layouts;        // only these layouts (vertical, horizontal, classical); empty: all
    QStringList shapes;         // only these map shapes; empty: all
};

// Runs the rows of one build of the bench.
void runRows(const Options &options)
{
    const char *typeNames[] = {"vertical", "horizontal", "classical"};
    const struct { const char *name; void (*build)(StubMap &, int, std::mt19937 &); } shapes[] = {
        {"balanced", buildBalanced}, {"wide", buildWide}, {"chain", buildChain}};
    std::map<std::string, double> previous;   // timing at the previous size, per line

    std::printf("%-10s %-9s %7s  %-22s %10s %9s %7s\n", "layout", "shape", "nodes", "step", "ms", "ns/node",
                "x10");
    for (int n : options.sizes) {
        for (int type = 0; type < 3; ++type) {
            if (!options.layouts.isEmpty() && !options.layouts.contains(QLatin1String(typeNames[type])))
                continue;
            for (const auto &shape : shapes) {
                if (std::string(shape.name) == "chain" && n != 1000)
                    continue;
                if (!options.shapes.isEmpty() && !options.shapes.contains(QLatin1String(shape.name)))
                    continue;
                std::mt19937 random(20261214u + unsigned(n) + unsigned(type));
                StubMap map(type);
                shape.build(map, n, random);
                map.canvas.canvasSize = {1000, 800};
                const int repeats = options.repeats > 0 ? options.repeats : n >= 100000 ? 3 : 10;
                const auto report = [&](const char *step, double ms) {
                    const std::string key = std::string(typeNames[type]) + shape.name + step;
                    char growth[32] = "";
                    if (previous.count(key))
                        std::snprintf(growth, sizeof growth, "%.1f", ms / previous[key]);
                    previous[key] = ms;
                    std::printf("%-10s %-9s %7d  %-22s %10.3f %9.1f %7s\n", typeNames[type], shape.name, n, step, ms,
                                ms * 1e6 / n, growth);
                    std::fflush(stdout);
                };

                map.layout(false);   // first pass makes switches and layers
                report("full pass", millis([&] { map.layout(false); }, repeats));
                PXLayoutUtil &engine = *map.root()->layoutUtil;
                report("measure", millis([&] { engine.getTotalSizeForNode(map.root(), false); }, repeats));
                if (options.passOnly)
                    continue;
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
}

// The timing rows of one run of a bench build, by row name.
std::map<QString, double> timedRows(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    std::map<QString, double> rows;
    if (!process.waitForFinished(600000)) {
        std::fprintf(stderr, "%s did not finish\n", qPrintable(program));
        process.kill();
        return rows;
    }
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n');
    static const QRegularExpression row(
        QStringLiteral(R"(^(\S+)\s+(\S+)\s+(\d+)\s+(.+?)\s+([0-9.]+)\s+[0-9.]+\s*[0-9.]*$)"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch() && !line.contains(QLatin1String("print rounds")))
            rows[QStringLiteral("%1 %2 %3  %4").arg(m.captured(1), -10).arg(m.captured(2), -9).arg(m.captured(3), 7)
                     .arg(m.captured(4), -20)] = m.captured(5).toDouble();
    }
    return rows;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

// Median, lowest and highest run of one row.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return {};
    return {n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]), values.front(), values.back()};
}

// Runs this build and an older one in turn, `rounds` times each, and prints
// per row the medians (with the lowest and highest run) and their ratio.
int compare(const QString &self, const Options &options, const QStringList &rowArguments,
            const QStringList &olderArguments)
{
    std::map<QString, std::vector<double>> before, after;
    for (int round = 0; round < options.rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
        // Alternate which build goes first.
        for (int which = 0; which < 2; ++which) {
            const bool old = (which == 0) == (round % 2 == 0);
            const auto rows =
                old ? timedRows(options.against, olderArguments) : timedRows(self, rowArguments);
            for (const auto &[name, ms] : rows)
                (old ? before : after)[name].push_back(ms);
        }
    }
    std::printf("medians of %d interleaved runs each; ms, [lowest..highest]\n", options.rounds);
    std::printf("%-51s %26s %26s %8s\n", "row", "before", "after", "speed-up");
    for (const auto &[name, values] : after) {
        const auto it = before.find(name);
        if (it == before.end())
            continue;
        const Spread b = spreadOf(it->second);
        const Spread a = spreadOf(values);
        char bText[64], aText[64];
        std::snprintf(bText, sizeof bText, "%9.3f [%.3f..%.3f]", b.median, b.low, b.high);
        std::snprintf(aText, sizeof aText, "%9.3f [%.3f..%.3f]", a.median, a.low, a.high);
        std::printf("%-51s %26s %26s %7.2fx\n", qPrintable(name), bText, aText, a.median > 0 ? b.median / a.median : 0);
    }
    return 0;
}

} // namespace

// Usage: layout_bench [--nodes N,N...] [--pass-only] [--repeats R] [--app-order]
//                     [--layouts vertical,horizontal,classical] [--shapes balanced,wide,chain]
//                     [--against OLD_LAYOUT_BENCH [--rounds K]]
// With --against, runs this build and the older one K times each in turn and
// prints both medians of every row they share.
int main(int argc, char **argv)
{
    // As the application does at its start, with room for the largest map.
    HeapPages::adviseLargePages(std::size_t(1) << 30);
    QCoreApplication app(argc, argv);
    Options options;
    QStringList rowArguments;
    QStringList olderArguments;     // the same rows, as an older build (without --layouts and --shapes) takes them
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (arg == QLatin1String("--nodes")) {
            options.sizes.clear();
            for (const QString &n : value.split(','))
                options.sizes.append(n.toInt());
            rowArguments << arg << value;
            olderArguments << arg << value;
            ++i;
        } else if (arg == QLatin1String("--app-order")) {
            g_appOrder = true;
            rowArguments << arg;
        } else if (arg == QLatin1String("--pass-only")) {
            options.passOnly = true;
            rowArguments << arg;
            olderArguments << arg;
        } else if (arg == QLatin1String("--repeats")) {
            options.repeats = value.toInt();
            rowArguments << arg << value;
            olderArguments << arg << value;
            ++i;
        } else if (arg == QLatin1String("--layouts") || arg == QLatin1String("--shapes")) {
            (arg == QLatin1String("--layouts") ? options.layouts : options.shapes) = value.split(',');
            rowArguments << arg << value;
            ++i;
        } else if (arg == QLatin1String("--against")) {
            options.against = value;
            ++i;
        } else if (arg == QLatin1String("--rounds")) {
            options.rounds = std::max(1, value.toInt());
            ++i;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(arg));
            return 2;
        }
    }
    if (!options.against.isEmpty())
        return compare(app.applicationFilePath(), options, rowArguments, olderArguments);
    runRows(options);
    return 0;
}
