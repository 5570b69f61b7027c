// Node view timings over stored maps of 1,000 and 10,000 nodes: building
// the views (loaders, look, measuring), re-applying a layout over the tree,
// a skin reset, and painting every node with its label into an image.
// Prints milliseconds, microseconds and bytes per node, and the growth of
// the per-node figures from the small map to the large one.
//
// Node commands on the canvas (slides ended at once, medians of three
// rounds that each leave the map as they found it): on a 1,000-node map
// with 100 nodes and maps, and on a 10,000-node map with 1,000: a paste of
// that many copied nodes, delete and undo of a subtree of that size,
// collapse-all and expand-all from the root, and the menu's state refresh
// with that many maps in the project; the layout pass alone beside them,
// and each command minus a layout pass with slides on the tree it left.

#include "common/PXSkinManager.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "model/PXPasteboard.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the work once, in the calling thread, and returns the elapsed milliseconds with their
// fraction. The steady clock is not affected by changes of the system time.
double millisOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentBytes()
{
    // The second field of statm is the number of resident pages, so it is multiplied by the page
    // size: 25,000 pages of 4,096 bytes are 102,400,000 bytes. The result is 0 if the file cannot
    // be opened or has too few fields.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

const char *kWords[] = {"force", "energy", "wave", "field", "charge", "mass", "time", "vector", "limit", "series"};

// A stored map of n nodes: 3 to 8 children per node, breadth first; one node
// in ten holds a formula.
PXMapModelPtr storedMap(int n, const QString &tag)
{
    // A fixed seed, so that each run with the same n draws the same child counts and the figures
    // of separate runs compare.
    std::mt19937 random(42);
    auto map = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("MAP-") + tag);
    map->PXMapBaseModel::setName(QStringLiteral("Bench"));
    map->PXMapBaseModel::setType(1);
    map->PXMapBaseModel::setWorkSpaceIdentifier(QStringLiteral("WS-") + tag);
    // Makes node i with its text, type and map, but without a parent; the loop below links it. The
    // identifier joins tag and i, so two maps in the same store need different tags.
    auto make = [&](int i, quint64 type) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("%1-%2").arg(tag).arg(i));
        QString text = QString::fromLatin1(kWords[i % 10]) + QLatin1Char(' ') + QString::number(i);
        // The formula's location is the index of the last of the two added spaces. Node 3 has the
        // text "field 3", 7 characters, which grows to 9, so the location is 8.
        if (i % 10 == 3) {
            text += QStringLiteral("  ");
            node->PXNodeBaseModel::setFormulaString(
                QStringLiteral(R"([{"formulaLatex":"x^2+y","formulaLocation":"%1"}])").arg(text.size() - 1));
        }
        node->PXNodeBaseModel::setNodeString(text);
        node->PXNodeBaseModel::setNodeType(type);
        node->PXNodeBaseModel::setAlignment(3);
        node->PXNodeBaseModel::setMapIdentifier(map->identifier());
        node->setMapModelLink(map);
        return node;
    };
    PXNodeModelPtr root = make(0, 0);
    QList<PXNodeModelPtr> queue{root};
    std::uniform_int_distribution<int> fanOut(3, 8);
    int count = 1;
    // The queue is read from the front by index while children are appended at its end, which
    // gives the breadth-first order. The count includes the root, so the loop ends with exactly n
    // nodes.
    for (qsizetype head = 0; count < n && head < queue.size(); ++head) {
        // A copy of the pointer rather than a reference, because appending to the queue below can
        // move its elements.
        PXNodeModelPtr parent = queue[head];
        QStringList ids;
        PXNodeModelList children;
        const int k = fanOut(random);
        // The second condition cuts the last family short: with two nodes still to make and k = 5,
        // only two children are added.
        for (int i = 0; i < k && count < n; ++i, ++count) {
            // The root has type 0, its direct children type 1 and all deeper nodes type 2.
            PXNodeModelPtr child = make(count, head == 0 ? 1 : 2);
            child->setParentNodeModel(parent);
            child->PXNodeBaseModel::setParentIdentifier(parent->identifier());
            ids.append(child->identifier());
            children.append(child);
            queue.append(child);
        }
        parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
        parent->setSubNodeModels(children);
    }
    map->setRootNodeModel(root);
    map->PXMapBaseModel::setRootNodeIdentifier(root->identifier());
    // The project holds a root folder, and the folder holds the map. Each link is set both as an
    // object and as an identifier.
    auto project = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("WS-") + tag);
    project->PXSpaceBaseModel::setName(QStringLiteral("Bench ") + tag);
    auto folder = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("ROOT-") + tag);
    folder->PXMapBaseModel::setName(QStringLiteral("Root"));
    folder->PXMapBaseModel::setWorkSpaceIdentifier(project->identifier());
    folder->PXMapBaseModel::setChildsIdentifiers(QStringList{map->identifier()});
    folder->setChildFileModels({map});
    map->setParentFileModel(folder);
    map->PXMapBaseModel::setParentIdentifier(folder->identifier());
    project->setRootFileModel(folder);
    project->PXSpaceBaseModel::setRootFileIdentifier(folder->identifier());
    // The whole project is saved in one transaction. The save has to come before the return,
    // because the callers read the node tree back from the database.
    PXSqliteModelManager::dataSaveinTransaction([&]() { project->saveDataToLocal(7); });
    // The maps reach their project weakly: keep it.
    static QList<std::shared_ptr<PXWorkSpaceModel>> projects;
    // The list is static, so the projects of all earlier maps also stay in memory until the
    // process ends.
    projects.append(project);
    folder->setWorkSpaceModel(project);
    return map;
}

// The four timings are totals in milliseconds for the whole tree; print() turns them into
// microseconds per node.
struct Figures {
    int nodes = 0;
    double build = 0, layout = 0, skin = 0, paint = 0;
    double bytesPerNode = 0;
};

// Stores a map, replaces its node tree by the one read back from the database, and then times four
// steps on the same view tree: build, layout, skin reset and paint. The order matters, since each
// later step works on the views the build made.
Figures run(int n, const QString &tag)
{
    Figures f;
    f.nodes = n;
    PXMapModelPtr map = storedMap(n, tag);
    PXNodeModelPtr root = map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db(), map);
    map->setRootNodeModel(root);

    // Taken after the records are loaded, so the difference covers the views and not the records.
    // It is growth of resident memory: pages that were already resident and get used again do not
    // show in it.
    const long before = residentBytes();
    std::unique_ptr<PXMapNodeView> view;
    f.build = millisOf([&] {
        // The cast gives null when the view made for the root is not a PXMapNodeView. The function
        // then returns with the layout, skin and paint figures at 0.
        view.reset(dynamic_cast<PXMapNodeView *>(PXNodeSqliteModel::getNodeFromNodeModel(root)));
    });
    f.bytesPerNode = double(residentBytes() - before) / n;
    if (!view)
        return f;
    f.layout = millisOf([&] { view->refreshWithLayoutType(1); });
    // value() hands back a default-made skin instead of failing when there is no entry 5.
    const PXSkinModel skin = PXSkinManager::shareManager()->skinModels().value(5);
    f.skin = millisOf([&] { view->resetPreferenceWithSkinModel(skin); });

    // All nodes are painted into this one small image, over each other, since the painter is not
    // moved to a node's place. The image is declared before the painter because it must outlive
    // it.
    QImage image(420, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    f.paint = millisOf([&] {
        // An explicit stack instead of recursion, so the depth of the tree does not load the call
        // stack.
        QList<PXMapNode *> stack{view.get()};
        while (!stack.isEmpty()) {
            // An unchecked cast: it relies on every view in the tree being a PXMapNodeView, of
            // which only the root was tested above.
            auto *node = static_cast<PXMapNodeView *>(stack.takeLast());
            // Saved and restored around each node, otherwise the shifts for the labels would add
            // up from node to node.
            painter.save();
            node->paint(&painter, nullptr, nullptr);
            // The label is painted by hand at its own position, because calling paint() directly
            // does not draw child items. A node may have no label.
            if (PXFunctionLabel *label = node->functionLabel()) {
                painter.translate(label->pos());
                label->paint(&painter, nullptr, nullptr);
            }
            painter.restore();
            for (PXMapNode *child : node->subNodes)
                stack.append(child);
        }
    });
    return f;
}

void print(const Figures &f)
{
    // Milliseconds times 1,000 over the node count give microseconds per node: 50 ms for 1,000
    // nodes are 50 us each. As a double, n also keeps the division from being cut to whole
    // numbers.
    const double n = f.nodes;
    std::printf("%6d nodes  build %8.1f ms (%6.1f us/node)  layout %8.1f ms (%6.1f us/node)  skin reset %7.1f ms "
                "(%5.2f us/node)  paint %7.1f ms (%5.2f us/node)  %8.0f bytes/node\n",
                f.nodes, f.build, 1000 * f.build / n, f.layout, 1000 * f.layout / n, f.skin, 1000 * f.skin / n,
                f.paint, 1000 * f.paint / n, f.bytesPerNode);
}

// k is the size asked for, while pasted and subtree hold the number of nodes really taken, which
// can differ from k. The per-node figures divide by the real numbers.
struct CommandFigures {
    int nodes = 0, k = 0, pasted = 0, subtree = 0;
    double paste = 0, remove = 0, undo = 0, collapse = 0, expand = 0, menu = 0, layout = 0;
    // A layout pass with slides (ended at once), as each command runs one,
    // timed alone on the tree the command left. It makes no new connector
    // lines, so it is a lower bound of the command's own pass (a paste's
    // pass draws the lines of every pasted node).
    double pasteLayout = 0, removeLayout = 0, undoLayout = 0, collapseLayout = 0, expandLayout = 0;
};

// Counts the node itself and everything below it, so a leaf gives 1.
int subtreeSize(PXMapNode *node)
{
    int count = 0;
    QList<PXMapNode *> stack{node};
    while (!stack.isEmpty()) {
        PXMapNode *n = stack.takeLast();
        ++count;
        stack.append(n->subNodes);
    }
    return count;
}

// The node whose subtree size is closest to k.
PXMapNode *subtreeOfAbout(PXMapNode *root, int k)
{
    // Stays null when the root has no children, since the search starts below the root and never
    // returns the root itself.
    PXMapNode *best = nullptr;
    int bestGap = 1 << 30;
    QList<PXMapNode *> stack(root->subNodes);
    while (!stack.isEmpty()) {
        PXMapNode *n = stack.takeLast();
        // The subtree is counted anew for every node visited, which is slow on a deep tree; both
        // calls in runCommands are therefore kept outside the timed work. With k = 100, sizes of
        // 90 and 108 have gaps of 10 and 8, and 108 is chosen. On equal gaps the node found first
        // stays.
        const int gap = std::abs(subtreeSize(n) - k);
        if (gap < bestGap) {
            best = n;
            bestGap = gap;
        }
        stack.append(n->subNodes);
    }
    return best;
}

// Sets up one map on a real canvas in a shown window, then times each command in three rounds and
// the menu refresh after them. A round undoes its paste, undoes its delete and expands what it
// collapsed, so the next one meets the same tree.
CommandFigures runCommands(int n, int k, const QString &tag)
{
    CommandFigures f;
    f.nodes = n;
    f.k = k;
    PXMapModelPtr map = storedMap(n, tag);
    map->setRootNodeModel(map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db()));
    // These k maps go into the same folder as the map under test and serve the menu figure at the
    // end.
    for (int i = 0; i < k; ++i) {
        auto other = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("%1-map-%2").arg(tag).arg(i));
        other->PXMapBaseModel::setName(QStringLiteral("Map %1").arg(i));
        other->PXMapBaseModel::setType(1);
        map->parentFileModel()->addSubModel(other);
    }

    QWidget window;
    window.resize(1200, 800);
    auto *canvas = new PXMapView();
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas->clipView());
    window.show();
    // Lets the pending show and resize events run, so the canvas has its place in the window
    // before the map is loaded.
    QApplication::processEvents();
    // windowHandle() is null until the window has a native handle, which is why this follows
    // show().
    WinReg::setOrderForTesting({window.windowHandle()});
    canvas->loadDataWithMapModel(map, 1);
    auto *root = dynamic_cast<PXMapNodeView *>(canvas->node());
    if (!root)
        return f;
    // The pass without slides, timed once on the freshly loaded tree. The passes in the rounds use
    // slides.
    f.layout = millisOf([&] { updateLayoutWithOrigin(*root, QPointF(0, 0), false); });

    // Paste: a subtree of about k nodes copied, pasted under the first main node.
    PXMapNode *source = subtreeOfAbout(root, k);
    // The subtree is copied to the board once; every round pastes this same content, so one count
    // serves all rounds.
    f.pasted = subtreeSize(source);
    PXPasteboard::shareBoard()->addMapNode(QList<PXMapNode *>{source}, 0);
    auto *target = dynamic_cast<PXMapNodeView *>(root->subNodes.first());
    // Lays out the tree as it stands at the moment of the call, so it has to be called directly
    // after the command it is compared with.
    const auto slidingPass = [&] { return millisOf([&] { updateLayoutWithOrigin(*root, QPointF(0, 0), true); }); };
    // Three rounds, each leaving the map as it found it; medians of each.
    constexpr int kRounds = 3;
    std::vector<double> paste, pasteLayout, remove, removeLayout, undo, undoLayout, collapse, collapseLayout, expand,
        expandLayout;
    for (int round = 0; round < kRounds; ++round) {
        paste.push_back(millisOf([&] { target->paste(); }));
        pasteLayout.push_back(slidingPass());
        // This undo is not timed. It must come before the next subtree is picked, or the search
        // could choose among the pasted nodes and the tree would grow with each round.
        canvas->undoMG()->undo();   // the paste goes again

        // Delete and undo of a subtree of about k nodes.
        auto *doomed = dynamic_cast<PXMapNodeView *>(subtreeOfAbout(root, k));
        // The node is picked again in every round, so no pointer to a view is kept across a delete
        // and its undo.
        f.subtree = subtreeSize(doomed);
        canvas->setSelectedNodes({doomed});
        remove.push_back(millisOf([&] { doomed->deleteNode(); }));
        removeLayout.push_back(slidingPass());
        // This undo brings the deleted subtree back and is itself one of the measured commands.
        undo.push_back(millisOf([&] { canvas->undoMG()->undo(); }));
        undoLayout.push_back(slidingPass());

        collapse.push_back(millisOf([&] { root->hideAllChild(); }));
        collapseLayout.push_back(slidingPass());
        // Besides being measured, it opens the tree again for the next round.
        expand.push_back(millisOf([&] { root->showAllChild(); }));
        expandLayout.push_back(slidingPass());
    }
    // Takes the vector by value, so sorting leaves the caller's order alone. For 7, 5 and 9 the
    // sorted middle, index 1, is 7. The vector must not be empty.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    f.paste = median(paste);
    f.pasteLayout = median(pasteLayout);
    f.remove = median(remove);
    f.removeLayout = median(removeLayout);
    f.undo = median(undo);
    f.undoLayout = median(undoLayout);
    f.collapse = median(collapse);
    f.collapseLayout = median(collapseLayout);
    f.expand = median(expand);
    f.expandLayout = median(expandLayout);

    // The menu's refresh (its submenus made anew), the median of five.
    root->menu();
    // menu() was called once before this without timing, which keeps the first making of the menu
    // out of the samples.
    std::vector<double> menus;
    for (int i = 0; i < 5; ++i)
        menus.push_back(millisOf([&] { root->configMenuItemState(); }));
    std::sort(menus.begin(), menus.end());
    // Index 2 is the middle of the five sorted samples.
    f.menu = menus[2];
    // The window is a local and is destroyed on return, so it is taken out of the order list
    // first.
    WinReg::setOrderForTesting({});
    // Deleted by hand while the window that shows its clip view still exists.
    delete canvas;
    return f;
}

void print(const CommandFigures &f)
{
    // Paste is divided by the nodes pasted, delete and undo by the size of the subtree, collapse
    // and expand by the whole map, and the menu by the k added maps.
    std::printf("%6d nodes, %4d maps: layout pass %7.1f ms | paste %4d nodes %7.1f ms (%5.1f us/node) | delete %4d "
                "nodes %7.1f ms (%5.1f us/node), undo %7.1f ms (%5.1f us/node) | collapse all %7.1f ms (%5.2f "
                "us/node), expand all %7.1f ms (%5.2f us/node) | menu states %6.2f ms (%5.2f us/map)\n",
                f.nodes, f.k, f.layout, f.pasted, f.paste, 1000 * f.paste / f.pasted, f.subtree, f.remove,
                1000 * f.remove / f.subtree, f.undo, 1000 * f.undo / f.subtree, f.collapse,
                1000 * f.collapse / f.nodes, f.expand, 1000 * f.expand / f.nodes, f.menu, 1000 * f.menu / f.k);
    // The command and the pass alone are timed separately, so a small difference can come out
    // negative.
    std::printf("        minus a second layout pass with slides (that pass alone): paste %7.1f ms (%7.1f) | delete %7.1f ms "
                "(%7.1f) | undo %7.1f ms (%7.1f) | collapse all %7.1f ms (%7.1f) | expand all %7.1f ms (%7.1f)\n",
                f.paste - f.pasteLayout, f.pasteLayout, f.remove - f.removeLayout, f.removeLayout,
                f.undo - f.undoLayout, f.undoLayout, f.collapse - f.collapseLayout, f.collapseLayout,
                f.expand - f.expandLayout, f.expandLayout);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which loads the platform plugin. Unlike a
    // default, it replaces a value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line buffering makes each result appear as soon as it is printed, also when the output goes
    // to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "commands" runs only the node commands.
    const bool commandsOnly = argc > 1 && std::strcmp(argv[1], "commands") == 0;
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    // Called after the home variable is set, so the manager used from here on is made with the
    // temporary folder in place.
    PXSqliteModelManager::resetSharedManagerForTesting();
    PXSkinManager::shareManager()->initData();
    // Comes before the first view is built, since run() and runCommands() both expect the views to
    // be PXMapNodeView.
    registerNodeViews();
    PXMapNodeView::setAnimationsDisabled(true);

    if (!commandsOnly) {
        // A warm-up whose figures are dropped: costs that arise only on first use fall here and
        // not on the 1,000-node map.
        run(200, QStringLiteral("warm"));
        const Figures small = run(1000, QStringLiteral("s"));
        const Figures large = run(10000, QStringLiteral("l"));
        print(small);
        print(large);
        // Compares the cost per node: 50 ms for 1,000 nodes and 600 ms for 10,000 are 0.05 and
        // 0.06 ms each, a growth of 1.2. A value of 1 means the time rises in step with the node
        // count.
        auto growth = [](double a, double b, int na, int nb) { return (b / nb) / (a / na); };
        std::printf("per-node growth 1,000 -> 10,000: build %.2fx  layout %.2fx  skin reset %.2fx  paint %.2fx\n",
                    growth(small.build, large.build, small.nodes, large.nodes),
                    growth(small.layout, large.layout, small.nodes, large.nodes),
                    growth(small.skin, large.skin, small.nodes, large.nodes),
                    growth(small.paint, large.paint, small.nodes, large.nodes));
    }

    UserDefaults::standard().setBool(QStringLiteral("IgnoreNodeDeleteMessage"), true);
    PXMapView::setAnimationsEnabled(false);
    // The warm-up for the commands, also with its result dropped.
    runCommands(300, 30, QStringLiteral("cwarm"));
    const CommandFigures smallCommands = runCommands(1000, 100, QStringLiteral("cs"));
    print(smallCommands);
    const CommandFigures largeCommands = runCommands(10000, 1000, QStringLiteral("cl"));
    print(largeCommands);
    // Each command is divided by its own count, because the subtree found in the large map need
    // not be exactly ten times the one in the small map.
    auto per = [](double ms, int count) { return ms / count; };
    std::printf("per-node/map growth small -> large: paste %.2fx  delete %.2fx  undo %.2fx  collapse all %.2fx  "
                "expand all %.2fx  menu states %.2fx\n",
                per(largeCommands.paste, largeCommands.pasted) / per(smallCommands.paste, smallCommands.pasted),
                per(largeCommands.remove, largeCommands.subtree) / per(smallCommands.remove, smallCommands.subtree),
                per(largeCommands.undo, largeCommands.subtree) / per(smallCommands.undo, smallCommands.subtree),
                per(largeCommands.collapse, largeCommands.nodes) / per(smallCommands.collapse, smallCommands.nodes),
                per(largeCommands.expand, largeCommands.nodes) / per(smallCommands.expand, smallCommands.nodes),
                per(largeCommands.menu, largeCommands.k) / per(smallCommands.menu, smallCommands.k));
    // Takes the layout pass off before dividing. A command of 120 ms with a pass of 20 ms over
    // 1,000 nodes leaves 0.1 ms per node; 12 ms with a pass of 4 ms over 100 nodes leaves 0.08, so
    // the growth is 1.25.
    const auto without = [](double ms, double pass, int count) { return (ms - pass) / count; };
    // The first three arguments belong to the large map and the last three to the small one, each
    // as command time, pass time and count.
    const auto growth = [&](double ls, double lp, int lc, double ss, double sp, int sc) {
        return without(ls, lp, lc) / without(ss, sp, sc);
    };
    const CommandFigures &L = largeCommands;
    const CommandFigures &S = smallCommands;
    std::printf("the same minus the second pass: paste %.2fx  delete %.2fx  undo %.2fx  collapse all %.2fx  "
                "expand all %.2fx (targets: <= 1.2x; each <= 150 ms besides its pass; menu states <= 16 ms)\n",
                growth(L.paste, L.pasteLayout, L.pasted, S.paste, S.pasteLayout, S.pasted),
                growth(L.remove, L.removeLayout, L.subtree, S.remove, S.removeLayout, S.subtree),
                growth(L.undo, L.undoLayout, L.subtree, S.undo, S.undoLayout, S.subtree),
                growth(L.collapse, L.collapseLayout, L.nodes, S.collapse, S.collapseLayout, S.nodes),
                growth(L.expand, L.expandLayout, L.nodes, S.expand, S.expandLayout, S.nodes));
    return 0;
}
