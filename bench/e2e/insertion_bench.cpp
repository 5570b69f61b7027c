// Insertions typed faster than a new node opens its editor, on the running
// application (offscreen unless QT_QPA_PLATFORM says otherwise), with a
// fixed gap between keys. By default: with one main topic selected, "Tab,
// a letter" again and again (a node every two keys: at 50 or 100 ms a key,
// faster than the 0.3 s a new node waits for its edit when nothing is typed
// for it), then Return; prints, for each gap, the nodes made, the letters
// kept, the processor time per insertion, and how long after the last key
// the last node's text was in the store (read from the database file, as a
// kill would leave it). Arguments: the number of insertions (default 300)
// and the gaps in milliseconds (default 100 and 50). With --frames first:
// "Tab, five letters, Return" at 50 ms a key (0.35 s a node) with the layout
// animation's every step painted (before) and with its frames paced to the
// screen (after), by turns on fresh projects, and the mean processor time
// per insertion of each.

#include "app/AppMain.h"
#include "app/PXMainViewController.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindow.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "mapview/nodebase/PXMapNode.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include "bench_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

// Runs the event loop for the time without spinning: the processor time
// measured is the application's own.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The nodes of the map whose stored text is the text, read from the
// database file itself through `db`, a read-only connection of the bench's
// own.
int storedCount(PXDatabase &db, const QString &mapIdentifier, const QString &text)
{
    if (!db.isOpen())
        return -1;
    PXResultSetPtr rs = db.executeQuery(
        QStringLiteral("select count(*) as n from t1_node where mapIdentifier = ? and nodeString = ?"),
        {mapIdentifier, text});
    return rs && rs->next() ? rs->intForColumn(QStringLiteral("n")) : -1;
}

void sendKey(QWindow *window, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
}

// One run on a fresh project: `count` insertions of "Tab, the word" (and
// Return after each when `returnEach`, else once after the last), with
// `gapMs` between keys. The processor time per insertion, or a negative
// number when the map did not open.
double run(int count, int gapMs, const QString &word, bool returnEach)
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    const PXWorkSpaceModelPtr project = BenchStore::newProject(QStringLiteral("Insertions %1").arg(gapMs));
    manager->setSpaceModels({project});
    BenchStore::addTopicsAndPoints(project->rootFileModel()->childFileModels().first(), 1, 0, 2);

    auto *controller = new PXMainViewController();
    auto *window = new PXWindow(controller);
    window->resize(1280, 800);
    controller->setSpaceModel(project);
    window->show();
    window->activateWindow();
    QElapsedTimer wait;
    wait.start();
    while (!controller->mapView()->rootNode() && wait.elapsed() < 10000)
        settle(10);
    settle(300);
    PXMapNode *root = controller->mapView()->rootNode();
    auto *adapter = dynamic_cast<PXMapViewAdapter *>(controller->mapView());
    if (!root || root->subNodes.isEmpty() || !adapter) {
        std::printf("the map did not open\n");
        return -1;
    }
    controller->mapView()->setSelectedNodes({root->subNodes.first()});
    const qsizetype before = root->subNodes.size();
    QWindow *qwindow = window->windowHandle();
    const auto gap = [gapMs] {
        if (gapMs > 0)
            settle(gapMs);
        else
            QCoreApplication::processEvents();
    };
    const QString mapId = controller->mapView()->mapModel()->identifier();
    // Opened once, before the clock starts: the polls below only query.
    PXDatabase store(QDir(qEnvironmentVariable("PLEXORA_HOME")).filePath(QStringLiteral("user.sqlite")));
    store.setReadOnly(true);
    store.open();
    const int storedBefore = storedCount(store, mapId, word);
    const std::clock_t cpu0 = std::clock();
    QElapsedTimer wall;
    wall.start();
    qint64 lastKeyMs = 0;
    for (int i = 0; i < count; ++i) {
        sendKey(qwindow, Qt::Key_Tab, QStringLiteral("\t"));
        for (const QChar ch : word) {
            gap();
            sendKey(qwindow, Qt::Key_A + (ch.unicode() - 'a'), QString(ch));
        }
        if (returnEach || i + 1 == count) {
            gap();
            sendKey(qwindow, Qt::Key_Return, QStringLiteral("\r"));
        }
        lastKeyMs = wall.elapsed();
        if (i + 1 < count)
            gap();
    }
    // Until the last node's text is in the store, and every kept key has acted.
    const PXEditStartKeyQueue *keys = adapter->canvas()->editStartKeys();
    wait.restart();
    double storedAfterS = -1;
    while (wait.elapsed() < count * 1000 + 10000) {
        if (storedAfterS < 0 && storedCount(store, mapId, word) - storedBefore >= count)
            storedAfterS = double(wall.elapsed() - lastKeyMs) / 1000.0;
        if (storedAfterS >= 0 && !controller->mapView()->editPending() && !controller->mapView()->editNode() &&
            keys->keptKeys() == 0)
            break;
        settle(10);
    }
    const double cpuMs = 1000.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    const qsizetype made = root->subNodes.size() - before;
    qsizetype letters = 0;
    for (qsizetype i = before; i < root->subNodes.size(); ++i)
        letters += root->subNodes[i]->text.size();
    std::printf("%d insertions at %d ms a key: %lld nodes made, %lld of %d letters kept, "
                "%.2f ms processor time per insertion (%.1f s on the clock)\n",
                count, gapMs, static_cast<long long>(made), static_cast<long long>(letters),
                count * int(word.size()),
                cpuMs / count, double(wall.elapsed()) / 1000.0);
    if (storedAfterS >= 0)
        std::printf("  last node stored %.2f s after the last key (keys typed for %.1f s)\n", storedAfterS,
                    double(lastKeyMs) / 1000.0);
    else
        std::printf("  the last node was not stored within %d s of the last key\n", count + 10);
    window->close();
    delete window;
    settle(50);
    return cpuMs / count;
}

double meanOf(const QList<double> &values)
{
    double sum = 0;
    for (const double v : values)
        sum += v;
    return values.isEmpty() ? 0 : sum / double(values.size());
}

// The same insertions with every step of the animation painted and with
// the paced frames, by turns.
int compareFrames(int count)
{
    constexpr int kRounds = 2;
    QList<double> times[2];
    for (int round = 0; round < kRounds; ++round)
        for (const bool paced : {false, true}) {
            PXMapView::setFramesPacedToScreen(paced);
            std::printf("%s: ", paced ? "paced frames" : "every step painted");
            const double ms = run(count, 50, QStringLiteral("abcde"), true);
            if (ms < 0)
                return 1;
            times[paced].append(ms);
        }
    PXMapView::setFramesPacedToScreen(true);
    const double before = meanOf(times[0]);
    const double after = meanOf(times[1]);
    std::printf("processor time per insertion at 0.35 s a node: before %.1f ms, after %.1f ms, after/before %.2f\n",
                before, after, before > 0 ? after / before : 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    installApplicationInterfaces();
    if (argc > 1 && qstrcmp(argv[1], "--frames") == 0)
        return compareFrames(argc > 2 ? std::max(1, atoi(argv[2])) : 100);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    QList<int> gaps;
    for (int i = 2; i < argc; ++i)
        gaps.append(std::max(0, atoi(argv[i])));
    if (gaps.isEmpty())
        gaps = {100, 50};
    for (const int gap : gaps)
        if (run(count, gap, QStringLiteral("k"), false) < 0)
            return 1;
    return 0;
}
