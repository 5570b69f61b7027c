// Start-up times of the built plexora, launched offscreen until its first
// window after the splash is exposed (PLEXORA_STARTUP_MARK), beside a bare
// Qt Widgets program launched the same way in the same run:
//   cold: 10 launches on a fresh home each, medians;
//   warm: 10 launches on a home of 100 projects of 10 maps of 200 nodes,
//         medians split by step (marks printed by plexora).
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 10;

// One run of a program. wallMs stays at -1 when the run failed, which is what the callers test;
// marks maps each printed step name to its time.
struct Launch
{
    double wallMs = -1;
    QHash<QString, double> marks;
};

// Starts the program with its own environment, waits for it to end and reads its marks. The wall
// time thus covers process creation, the run and the exit.
Launch launch(const QString &program, const QString &home)
{
    QProcess p;
    // A copy of this process's environment, so the settings below reach the launched program only.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PLEXORA_HOME"), home);
    env.insert(QStringLiteral("PLEXORA_STARTUP_MARK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    // Keeps error output apart from standard output, so that it cannot break up the mark lines.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    Launch out;
    // A program that cannot be started, runs past 60 seconds or exits with another code than 0 is
    // returned with wallMs still at -1.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    out.wallMs = double(t.nsecsElapsed()) / 1e6;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // A line such as "mark exposed 12.345" splits into three parts and is stored under
        // "exposed". Other output, and the empty piece after the last newline, fails the test and
        // is skipped.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "mark")
            out.marks.insert(QString::fromLatin1(parts[1]), parts[2].toDouble());
    }
    return out;
}

// With an even count the two middle values are averaged: for ten runs, those at indexes 4 and 5
// after sorting. No values give -1.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void fillHome(const QString &home, int projects, int maps, int nodes)
{
    // The home is changed before the shared manager is reset, so that the manager asked for next
    // belongs to this directory.
    qputenv("PLEXORA_HOME", home.toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    std::vector<PXWorkSpaceModelPtr> list;
    for (int p = 0; p < projects; ++p) {
        const PXWorkSpaceModelPtr project = PXWorkSpaceModel::modelWithIdentifier(PXStore::newIdentifier());
        project->initialDataWithSkinIndex(0, 0, 0);
        project->setName(QStringLiteral("Project %1").arg(p));
        project->saveDataToLocal(7);
        const PXMapModelPtr root = project->rootFileModel();
        // Starts at 1, so it runs nine times for maps = 10. The loop below then fills every child
        // of the root that has a root node, whichever step made it.
        for (int m = 1; m < maps; ++m)
            root->createSubModelWithType(1, QStringLiteral("Map %1").arg(m), 0, 0, 0, -1);
        for (const PXMapModelPtr &map : root->childFileModels()) {
            const PXNodeModelPtr top = map->rootNodeModel();
            if (!top)
                continue;
            PXSqliteModelManager::dataSaveinTransaction([&]() {
                PXNodeModelPtr parent = top;
                // The root counts as the first node, so 199 are added for nodes = 200. Every tenth
                // node becomes the next parent: 1 to 10 hang under the root, 11 to 20 under node
                // 10, and 191 to 199 under node 190, twenty levels below the root.
                for (int n = 1; n < nodes; ++n) {
                    auto node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
                    node->setMapIdentifier(map->identifier());
                    node->setNodeType(2);
                    node->setNodeString(QStringLiteral("node %1").arg(n));
                    parent->addSubNodeModel(node);
                    if (n % 10 == 0)
                        parent = node;
                }
                map->saveDataToLocal(7);
            });
        }
        list.push_back(project);
    }
    manager->setSpaceModels(list);
    // Lets events already queued run while this manager still exists; it is reset before plexora
    // is launched on the same home.
    QCoreApplication::processEvents();
    PXSqliteModelManager::resetSharedManagerForTesting();
}

void printLine(const char *what, double ours, double base)
{
    std::printf("%-36s plexora %8.1f ms   bare Qt %8.1f ms   ratio %.2f\n", what, ours, base,
                base > 0 ? ours / base : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    // PLEXORA_EXECUTABLE is a macro and has to expand to a string literal, as QStringLiteral takes
    // nothing else.
    const QString plexora = QStringLiteral(PLEXORA_EXECUTABLE);
    const QString baseline = dir + QStringLiteral("/startup_baseline");

    std::vector<double> coldOurs, coldBase, coldInner;
    for (int i = 0; i < kRuns; ++i) {
        // New directories in every round, removed at its end, so no launch finds anything left by
        // an earlier one.
        QTemporaryDir a, b;
        const Launch ours = launch(plexora, a.path());
        const Launch base = launch(baseline, b.path());
        // One failed launch ends the bench with code 1, so a wall time of -1 never enters a
        // median.
        if (ours.wallMs < 0 || base.wallMs < 0) {
            std::fprintf(stderr, "a launch failed\n");
            return 1;
        }
        coldOurs.push_back(ours.wallMs);
        coldBase.push_back(base.wallMs);
        coldInner.push_back(ours.marks.value(QStringLiteral("exposed"), -1));
    }
    std::printf("cold start, median of %d (fresh home each):\n", kRuns);
    printLine("  launch to first window exposed", median(coldOurs), median(coldBase));
    std::printf("  of which inside main: %.1f ms\n", median(coldInner));

    QTemporaryDir warmHome;
    QElapsedTimer fill;
    fill.start();
    fillHome(warmHome.path(), 100, 10, 200);
    std::printf("warm home filled (100 projects x 10 maps x 200 nodes) in %.1f s\n", double(fill.elapsed()) / 1000);
    const QStringList steps{QStringLiteral("application"), QStringLiteral("startUpObjects"),
                            QStringLiteral("mainWindow"), QStringLiteral("exposed")};
    QHash<QString, std::vector<double>> stepTimes;
    std::vector<double> warmOurs, warmBase;
    for (int i = 0; i < kRuns; ++i) {
        // Only plexora gets the filled home; the bare program reads nothing from it and has an
        // empty one.
        QTemporaryDir b;
        const Launch ours = launch(plexora, warmHome.path());
        const Launch base = launch(baseline, b.path());
        if (ours.wallMs < 0 || base.wallMs < 0) {
            std::fprintf(stderr, "a launch failed\n");
            return 1;
        }
        warmOurs.push_back(ours.wallMs);
        warmBase.push_back(base.wallMs);
        double previous = 0;
        // Marks count from the start of the program, so a step is the difference to the mark
        // before it, and the list must be in the order of time. Marks at 20, 50, 90 and 120 ms
        // give steps of 20, 30, 40 and 30. A missing mark takes the previous time: its step is 0
        // and its share falls to the next one.
        for (const QString &s : steps) {
            const double at = ours.marks.value(s, previous);
            stepTimes[s].push_back(at - previous);
            previous = at;
        }
    }
    std::printf("warm start to the first map, median of %d:\n", kRuns);
    printLine("  launch to first window exposed", median(warmOurs), median(warmBase));
    // Each step has its own median, so the printed steps need not add up to the median of the
    // whole.
    for (const QString &s : steps)
        std::printf("  step %-18s %8.1f ms\n", qPrintable(s), median(stepTimes[s]));
    return 0;
}
