// Maps heavy with formulas, opened as a student opens them: a ".plexora"
// document of N nodes, each carrying 200 inline formulas of 199 characters
// (a text of 200 placeholders), is handed to a first start of the
// application (`plexora doc.plexora`), which imports and opens it; then the
// application is started again on the same data folder, which opens the map
// from the store. For each start the bench prints the time until the map is
// shown with every node's label in place, the window's longest wait between
// two turns of its event loop, and the process's peak memory (VmHWM); or the
// words of the refusal when the document is refused at import.
//
// Each start runs in a child process of its own (so that each peak is its
// own), watched by the parent: a child over its memory cap or its time is
// stopped and said so. Several rounds print medians with the smallest and
// largest values.
// Usage: formula_map_bench [--nodes N[,N...]] [--rounds R] [--formulas F]
//                          [--length L] [--cap-mb MB] [--timeout-s S]
// Without options: the 100-node and the 500-node documents, 3 rounds, capped
// at 4,000 MB and 120 s a start.

#include "bench_canvas.h"
#include "bench_spread.h"
#include "formula_latex.h"

#include "app/AppDelegate.h"
#include "app/AppMain.h"
#include "app/PXMainViewController.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindow.h"
#include "documents/PXZipArchive.h"
#include "mapview/PXMapView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

struct Options
{
    QList<int> nodes{100, 500};
    int rounds = 3;
    int formulas = 200;
    int length = 199;
    qint64 capMb = 4000;
    int timeoutS = 120;
};

QJsonObject nodeObject(const QString &id, int type, const Options &o, int seed)
{
    QJsonArray formulas;
    for (int f = 0; f < o.formulas; ++f)
        formulas.append(QJsonObject{{QStringLiteral("formulaLatex"), formulaOf(seed + f, o.length)},
                                    {QStringLiteral("formulaLocation"), QString::number(f)}});
    return QJsonObject{{QStringLiteral("identifier"), id},
                       {QStringLiteral("nodeType"), type},
                       {QStringLiteral("nodeString"), QString(o.formulas, u' ')},
                       {QStringLiteral("formulaString"), formulas}};
}

// The document of `nodes` nodes (the root and its children); its path.
QString writeDocument(const QString &folder, int nodes, const Options &o)
{
    QJsonArray children;
    QJsonArray childIds;
    for (int n = 1; n < nodes; ++n) {
        const QString id = QStringLiteral("N%1").arg(n);
        children.append(nodeObject(id, 1, o, n));
        childIds.append(id);
    }
    QJsonObject root = nodeObject(QStringLiteral("N0"), 0, o, 0);
    root.insert(QStringLiteral("subNodeIdentifiers"), childIds);
    root.insert(QStringLiteral("rightNodeIDs"), childIds);
    root.insert(QStringLiteral("subNodeModels"), children);
    const QString name = QStringLiteral("Formulas %1").arg(nodes);
    const QJsonObject map{{QStringLiteral("identifier"), QStringLiteral("MAP")},
                          {QStringLiteral("type"), 1},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("rootNodeModel"), root}};
    const QString staging = folder + QStringLiteral("/staging-%1").arg(nodes);
    QDir().mkpath(staging);
    QFile json(staging + QStringLiteral("/json"));
    if (!json.open(QIODevice::WriteOnly))
        return {};
    json.write(QJsonDocument(map).toJson(QJsonDocument::Compact));
    json.close();
    const QString document = folder + QStringLiteral("/%1.plexora").arg(name);
    if (!PXZipArchive::createZipFileAtPath(document, staging))
        return {};
    QDir(staging).removeRecursively();
    return document;
}

qint64 statusKb(const QString &path, const char *field)
{
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The texts of the labels of every dialog that shows.
QStringList shownDialogTexts()
{
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QList<QDialog *> dialogs = top->findChildren<QDialog *>();
        if (auto *own = qobject_cast<QDialog *>(top))
            dialogs.append(own);
        for (QDialog *dialog : dialogs)
            if (dialog->isVisible())
                for (QLabel *label : dialog->findChildren<QLabel *>())
                    if (!label->text().isEmpty() && !texts.contains(label->text().simplified()))
                        texts.append(label->text().simplified());
    }
    return texts;
}

PXMapView *canvasOfFirstWindow(AppDelegate &delegate)
{
    if (delegate.openedSpaceModels().empty())
        return nullptr;
    const PXWorkSpaceModelPtr project = delegate.openedSpaceModels().front();
    auto *window = project ? qobject_cast<PXWindow *>(project->window().data()) : nullptr;
    auto *controller = window ? qobject_cast<PXMainViewController *>(window->contentViewController()) : nullptr;
    auto *adapter = controller ? dynamic_cast<PXMapViewAdapter *>(controller->mapView()) : nullptr;
    return adapter ? adapter->canvas() : nullptr;
}

// One start in this process: with the document (a first start) or without
// (a later start on the same data folder). Prints one line for the parent:
// "shown <ms> <longest wait ms> <peak MB> <nodes>", or "refused <ms> <peak
// MB> <words>", or "none <ms> <peak MB>" when the start had no map to open.
int runStart(int argc, char **argv, const QString &document)
{
    QApplication app(argc, argv);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start(10);
    bool launched = false;
    std::unique_ptr<AppRun> run =
        startApplication(document.isEmpty() ? QStringList() : QStringList{document}, {}, [&launched](AppDelegate &d) {
            QObject::connect(&d, &AppDelegate::mainWindowLoaded, &d, [&launched] { launched = true; });
        });
    QString refused;
    int views = 0;
    bool none = false;
    QElapsedTimer noMapSince;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        PXMapView *canvas = run && run->delegate ? canvasOfFirstWindow(*run->delegate) : nullptr;
        if (canvas && canvas->node() && canvas->mapModel() && !canvas->opening() && !canvas->comingMapModel() &&
            canvas->labelsLater() == 0) {
            // The labels told on the map's last turn join on the next.
            QCoreApplication::processEvents();
            views = benchSubtreeSize(canvas->node());
            break;
        }
        const QStringList texts = shownDialogTexts();
        if (!texts.isEmpty()) {
            refused = texts.join(QLatin1Char(' '));
            break;
        }
        // Launched without a map: a refusal says so on a later turn.
        if (launched && (!canvas || (!canvas->opening() && !canvas->comingMapModel() && !canvas->mapModel()))) {
            if (!noMapSince.isValid())
                noMapSince.start();
            if (noMapSince.elapsed() > 3000) {
                none = true;
                break;
            }
        }
    }
    const qint64 shown = clock.elapsed();
    longest = std::max(longest, clock.elapsed() - last);
    const qint64 peakMb = statusKb(QStringLiteral("/proc/self/status"), "VmHWM:") / 1024;
    if (none)
        std::printf("none %lld %lld\n", shown, peakMb);
    else if (refused.isEmpty())
        std::printf("shown %lld %lld %lld %d\n", shown, longest, peakMb, views);
    else
        std::printf("refused %lld %lld %s\n", shown, peakMb, qPrintable(refused));
    std::fflush(stdout);
    // The process ends without tearing the windows down.
    std::_Exit(0);
}

// What the starts of one kind gave over the rounds.
struct Starts
{
    BenchSpread shown, longest, peak;
    int views = 0;
    QStringList others; // refusals, stops, starts without a map
    void print(const char *what) const
    {
        if (!shown.values.empty())
            std::printf("  %-12s shown after %s (%d nodes), longest wait of the window %s, peak memory %s\n", what,
                        qPrintable(shown.text("ms")), views, qPrintable(longest.text("ms")),
                        qPrintable(peak.text("MB")));
        for (const QString &other : others)
            std::printf("  %-12s %s\n", what, qPrintable(other));
        std::fflush(stdout);
    }
};

// Runs one start in a child process on the data folder, watching its
// memory and time, and adds what it gave.
void watchStart(const QString &home, const QString &document, const Options &o, Starts &starts)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLEXORA_HOME"), home);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("--start")};
    if (!document.isEmpty())
        arguments << QStringLiteral("--document") << document;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted(10000)) {
        starts.others.append(QStringLiteral("could not be started"));
        return;
    }
    const QString status = QStringLiteral("/proc/%1/status").arg(child.processId());
    QElapsedTimer clock;
    clock.start();
    qint64 peakKb = 0;
    QByteArray out;
    while (!child.waitForFinished(50)) {
        out += child.readAllStandardOutput();
        child.readAllStandardError();
        peakKb = std::max(peakKb, statusKb(status, "VmHWM:"));
        const bool overMemory = peakKb / 1024 > o.capMb;
        const bool overTime = clock.elapsed() > qint64(o.timeoutS) * 1000;
        if (overMemory || overTime) {
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(10000);
            starts.others.append(QStringLiteral("stopped after %1 ms at %2 MB, its map not shown (%3)")
                                     .arg(clock.elapsed())
                                     .arg(peakKb / 1024)
                                     .arg(overMemory ? QStringLiteral("over the memory cap")
                                                     : QStringLiteral("over the time")));
            return;
        }
    }
    out += child.readAllStandardOutput();
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.value(0) == "shown" && f.size() >= 5) {
            starts.shown.values.push_back(f[1].toDouble());
            starts.longest.values.push_back(f[2].toDouble());
            starts.peak.values.push_back(f[3].toDouble());
            starts.views = f[4].toInt();
        } else if (f.value(0) == "refused" && f.size() >= 4) {
            starts.others.append(QStringLiteral("refused after %1 ms, peak memory %2 MB: %3")
                                     .arg(QString::fromLatin1(f[1]), QString::fromLatin1(f[2]),
                                          QString::fromUtf8(line.mid(f[0].size() + f[1].size() + f[2].size() + 3))));
        } else if (f.value(0) == "none" && f.size() >= 3) {
            starts.others.append(QStringLiteral("no map to open (peak memory %1 MB)").arg(QString::fromLatin1(f[2])));
        }
    }
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (qstrcmp(argv[i], "--nodes") == 0) {
            o.nodes.clear();
            for (const QString &n : value.split(QLatin1Char(',')))
                o.nodes.append(std::max(1, n.toInt()));
        } else if (qstrcmp(argv[i], "--rounds") == 0) {
            o.rounds = std::max(1, value.toInt());
        } else if (qstrcmp(argv[i], "--formulas") == 0) {
            o.formulas = std::max(0, value.toInt());
        } else if (qstrcmp(argv[i], "--length") == 0) {
            o.length = std::max(1, value.toInt());
        } else if (qstrcmp(argv[i], "--cap-mb") == 0) {
            o.capMb = std::max(100, value.toInt());
        } else if (qstrcmp(argv[i], "--timeout-s") == 0) {
            o.timeoutS = std::max(1, value.toInt());
        }
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);
    if (argc >= 2 && qstrcmp(argv[1], "--start") == 0) {
        const QString document = argc >= 4 && qstrcmp(argv[2], "--document") == 0 ? QString::fromLocal8Bit(argv[3])
                                                                                     : QString();
        return runStart(argc, argv, document);
    }
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    for (const int nodes : o.nodes) {
        QTemporaryDir files;
        const QString document = writeDocument(files.path(), nodes, o);
        if (document.isEmpty()) {
            std::printf("the document of %d nodes could not be made\n", nodes);
            continue;
        }
        std::printf("%d nodes x %d formulas x %d characters (%lld kB document), %d rounds:\n", nodes, o.formulas,
                    o.length, QFileInfo(document).size() / 1024, o.rounds);
        std::fflush(stdout);
        Starts first, next;
        for (int round = 0; round < o.rounds; ++round) {
            QTemporaryDir home;
            watchStart(home.path(), document, o, first);
            watchStart(home.path(), QString(), o, next);
            // A refused or stopped start is not tried again.
            if (!first.others.isEmpty() || !next.others.isEmpty())
                break;
        }
        first.print("first start");
        next.print("next start");
    }
    return 0;
}
