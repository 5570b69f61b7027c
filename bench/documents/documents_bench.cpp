// Map document figures on a fresh home.
//  - Pictures: a generated 5,000-node map with 200 picture nodes (1024 x 768
//    JPEGs) is exported and imported, and each step is printed beside a
//    plain libzip pack or unpack of the same staged files done in the same
//    run.
//  - Import to the map on screen: a 10,000-node map as it is after an open
//    (side lists on every parent, some formulas and annotations) is exported
//    once; then, in several rounds, its file is imported as the window's
//    import command does and the map opened on a canvas to its first paint,
//    phase by phase: unzip, JSON read (parse and the copy under new
//    identifiers), store write, open (view build, layout and display), the
//    queued work and the first paint. Prints each round and the medians with
//    their spread.
// The open of a large map runs in slices between the window's events, as in
// the application; --one-call opens every map in one call instead.
// Usage: documents_bench [--import-only] [--one-call] [--rounds N] [node count]

#include "bench_canvas.h"
#include "documents/PXDocumentCopy.h"
#include "model/PXDocumentProjects.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "platform/HeapPages.h"
#include "platform/WinReg.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Measures map documents in two parts. The first builds a picture map and times the steps of an
// export and an import one by one, next to plainPack and plainUnpack on the same files, then the
// whole operation through PXWorkSpaceDocument. The second, importToScreenRounds, exports one map
// and runs importToFirstPaint on that file several times, collecting wall and processor times per
// phase. The staging folder, the picture counters and the current project list are shared state,
// so main clears or sets them between steps.
constexpr int kNodes = 5000;
constexpr int kPictures = 200;

// Returns encoded bytes, not an image, so that buildMap can write them to the picture file and
// decode the same bytes for the node's picture in memory. The drawing depends on the seed alone.
QByteArray pictureBytes(int seed)
{
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1024, 768);
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 200, 220));
    g.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 120, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i) {
        p.setPen(QColor::fromHsv((seed + i) * 13 % 360, 255, 255));
        p.drawEllipse(QPoint((seed * 131 + i * 47) % 1024, (seed * 71 + i * 29) % 768), 20 + i, 10 + i);
    }
    // Ends the painting before the image is read for encoding.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 75);
    return bytes;
}

PXMapModelPtr buildMap()
{
    PXMapModelPtr map;
    // The models are built with the database left out of it, and the result comes back through the
    // captured map.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        map->setType(1);
        map->setName(QStringLiteral("Bench map"));
        PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->setNodeType(0);
        root->setNodeString(QStringLiteral("root"));
        map->setRootNodeModel(root);
        map->setRootNodeIdentifier(root->identifier());
        root->setMapModel(map);
        root->setMapIdentifier(map->identifier());
        QDir().mkpath(PXStore::homeDirectory() + QStringLiteral("/image"));
        PXNodeModelPtr parent = root;
        int pictures = 0;
        for (int i = 1; i < kNodes; ++i) {
            // 4999 / 200 is 24 in whole numbers, so nodes 24, 48 and so on up to 4800 get
            // pictures. That makes 200; the second condition stops the multiples after 4800 from
            // adding more.
            const bool picture = i % ((kNodes - 1) / kPictures) == 0 && pictures < kPictures;
            PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            n->setNodeType(picture ? 4 : 2);
            n->setNodeString(QStringLiteral("node text %1 \u25A1").arg(i));
            n->setFormulaString(QStringLiteral(R"([{"formulaLatex":"x^{%1}","formulaLocation":"12"}])").arg(i));
            n->setTextColor(Color::rgb(0.2, 0.4, 0.6));
            n->setFont(FontRef{QStringLiteral("Serif"), 13});
            if (picture) {
                const QByteArray bytes = pictureBytes(pictures++);
                QFile f(n->imagePath());
                f.open(QIODevice::WriteOnly);
                f.write(bytes);
                f.close();
                n->setImageSize(QSizeF(1024, 768));
                n->setContentImage(QImage::fromData(bytes));
            }
            // Nodes 1 to 20 go under the root, and node 20 becomes the parent of 21 to 40. The
            // last change of parent is at node 4980, the 249th.
            parent->addSubNodeModel(n);
            // A chain of ten-node levels, 250 deep: within the depth a
            // document may have.
            if (i % 20 == 0)
                parent = n;
        }
    });
    return map;
}

// A plain libzip pack of every file below a folder, deflated.
bool plainPack(const QString &folder, const QString &zipPath)
{
    int error = 0;
    // Truncating makes the pack start from an empty archive even when the file exists.
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString file = it.next();
        // Only names the file as a source. libzip reads it when the archive is closed, so the
        // staged files must stay in place until then.
        zip_source_t *src = zip_source_file(z, QFile::encodeName(file).constData(), 0, -1);
        // Names are relative to the packed folder, so the archive keeps the folder's own layout.
        // The archive takes over the source once the entry is added.
        const zip_int64_t index =
            zip_file_add(z, base.relativeFilePath(file).toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        // Level 0 asks libzip for its default deflate level, not for no compression.
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // The reading, compressing and writing happen in this call, so a timing of the pack has to
    // include it.
    return zip_close(z) == 0;
}

// A plain libzip unpack into a folder, without any checks.
bool plainUnpack(const QString &zipPath, const QString &folder)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!z)
        return false;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        const QString target = folder + QLatin1Char('/') + name;
        // Creates the folders on the way to the entry, since the archive may list a file without a
        // separate entry for its folder.
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QFile out(target);
        out.open(QIODevice::WriteOnly);
        char buffer[65536];
        zip_int64_t n;
        // The loop ends on 0 at the end of the entry and on a negative result for an error.
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.write(buffer, n);
        zip_fclose(f);
    }
    // Nothing was changed, so the archive is dropped without being written back.
    zip_discard(z);
    return true;
}

// A project list kept in memory for the import through PXWorkSpaceDocument. It has one project,
// represented by a plain string, and one root model, so the overrides ignore the project they are
// given. The root must be set before an import uses it.
class BenchProjects : public PXDocumentProjects
{
public:
    PXMapModelPtr root;
    QVariantList list;
    QVariantList spaceModels() const override { return list; }
    void initData() override {}
    void setSpaceModels(const QVariantList &projects) override { list = projects; }
    bool addMapModel(const QVariant &, const PXMapModelPtr &map) override
    {
        // Replaces the root's children instead of adding to them, so the root holds the last map
        // added. Models and identifiers are set together to stay in step.
        root->setChildFileModels({map});
        root->setChildsIdentifiers(QStringList{map->identifier()});
        return true;
    }
    QString lastOpenFileID(const QVariant &) const override { return QString(); }
    void removeMapModel(const QVariant &, const PXMapModelPtr &, const QString &) override
    {
        root->setChildFileModels({});
        root->setChildsIdentifiers(QStringList());
    }
    QVariant spaceWithMapModel(const PXMapModelPtr &) override { return QStringLiteral("project"); }
    void saveDataToLocalWithID(const QVariant &, const QString &id, quint64 type) override
    {
        // Saves the root's own record first, then the one map with this identifier. An identifier
        // that is not found leaves it at the root.
        root->save(type);
        if (PXMapModelPtr map = root->searchMapModelWithMapIdentifier(id))
            map->saveDataToLocal(type);
    }
    void saveDataToLocal(const QVariant &, quint64 type) override { root->saveDataToLocal(type); }
};

double ms(QElapsedTimer &t)
{
    // Taken from nanoseconds to keep fractions of a millisecond, which elapsed() would cut off. It
    // does not restart the timer.
    return t.nsecsElapsed() / 1e6;
}

void line(const char *what, double ours, double plain)
{
    // A plain time of 0 means that there is nothing to compare with. This also keeps the ratio
    // from dividing by zero.
    if (plain > 0)
        std::printf("%-34s %9.1f ms   plain libzip %9.1f ms   ratio %5.2f\n", what, ours, plain, ours / plain);
    else
        std::printf("%-34s %9.1f ms\n", what, ours);
}

// Milliseconds of processor time the calling thread has used.
double threadCpuMs()
{
    timespec ts{};
    // Covers the calling thread alone; work done on other threads shows up in the wall times but
    // not here.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A map of `count` nodes as it is after an open: 3 to 8 children a node,
// texts of 5 to 20 letters, one node in 25 with an inline formula, one in 20
// an annotation; the root's children split between its sides, every other
// parent's children on its right side.
PXMapModelPtr buildOpenedMap(int count)
{
    // The seed depends on the count alone, so the same count gives the same map and runs can be
    // compared.
    QRandomGenerator random(7u + quint32(count));
    auto text = [&random]() {
        // The upper bound is exclusive, giving 5 to 20 characters. Each sixth one is a space, at
        // index 5, 11 and 17.
        const int length = random.bounded(5, 21);
        QString t;
        for (int i = 0; i < length; ++i)
            t.append(i % 6 == 5 ? QLatin1Char(' ') : QLatin1Char(char('a' + random.bounded(26))));
        return t;
    };
    PXMapModelPtr map;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        map->setType(1);
        map->setName(QStringLiteral("Import bench map"));
        int made = 0;
        auto make = [&](quint64 type) {
            PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            n->setNodeType(type);
            n->setAlignment(PXMapNodeView::defaultAlignmentForType(int(type)));
            QString t = text();
            // Matches nodes 3, 28, 53 and so on. Two spaces are added to the text and the formula
            // is placed at the last index: a text of 10 characters becomes 12, and the location is
            // 11.
            if (made % 25 == 3) {
                t += QStringLiteral("  ");
                n->setFormulaString(QStringLiteral(R"([{"formulaLatex":"x^{%1}+\\frac{a}{b}","formulaLocation":"%2"}])")
                                        .arg(made)
                                        .arg(t.size() - 1));
            }
            n->setNodeString(t);
            // Counts the root too, and drives both the formula spacing and the limit in the loop
            // below.
            ++made;
            return n;
        };
        PXNodeModelPtr root = make(0);
        map->setRootNodeModel(root);
        map->setRootNodeIdentifier(root->identifier());
        root->setMapModel(map);
        root->setMapIdentifier(map->identifier());
        std::vector<PXNodeModelPtr> frontier{root};
        size_t next = 0;
        while (made < count && next < frontier.size()) {
            // A copy, not a reference, because adding children to the frontier can move its
            // elements.
            const PXNodeModelPtr parent = frontier[next++];
            // Gives 3 to 8 children, cut to what is still missing so that the map does not
            // overshoot the count. With 9,997 of 10,000 made, a draw of 7 becomes 3.
            const int children = std::min(int(random.bounded(3, 9)), count - made);
            for (int i = 0; i < children; ++i) {
                const bool annotation = random.bounded(100) < 5;
                const PXNodeModelPtr child = make(annotation ? 3 : parent == root ? 1 : 2);
                parent->addSubNodeModel(child);
                // The root's children alternate, the first one going right: of five, numbers 0, 2
                // and 4 are on the right and 1 and 3 on the left. Each child is also in the full
                // child list.
                if (parent == root && i % 2 == 1)
                    parent->addLeftSubNodeModel(child);
                else
                    parent->addRightSubNodeModel(child);
                // Annotations never enter the frontier, so they stay leaves.
                if (!annotation)
                    frontier.push_back(child);
            }
        }
    });
    return map;
}

// Wall milliseconds of each phase and, beside them, the thread's processor
// milliseconds (on a loaded machine the second shows the work itself).
struct ImportPhases
{
    double unzip = 0, read = 0, store = 0, open = 0, queued = 0, paint = 0, whole = 0, wholeCpu = 0;
    double unzipCpu = 0, readCpu = 0, storeCpu = 0, openCpu = 0, queuedCpu = 0, paintCpu = 0;
    // Node views counted on the canvas after the paint. It stays 0 when the import fails, which
    // the caller sees as a mismatch.
    int nodes = 0;
};


// One import of the document at `file`, as the window's import command runs
// it (unzip into the staging folder, read the "json" entry with write-through
// off, save the map in one transaction with save type 2), then the map opened
// on a fresh canvas in a shown window to its first paint.
ImportPhases importToFirstPaint(const QString &file)
{
    ImportPhases out;
    // Created before the clocks start, so setting up the window is not part of the figures.
    BenchCanvasWindow front(QSize(1280, 800));
    PXMapView *canvas = front.canvas;

    QElapsedTimer whole, t;
    const double cpuStart = threadCpuMs();
    whole.start();
    PXZipPath staging;
    PXZipPath::Scope scope(&staging);
    const QString folder = staging.createTempPath();
    t.start();
    double cpu = threadCpuMs();
    const bool unzipped = PXZipArchive::unzipFileAtPath(file, folder);
    out.unzip = ms(t);
    out.unzipCpu = threadCpuMs() - cpu;
    cpu = threadCpuMs();
    PXMapModelPtr built;
    t.restart();
    // If the unzip fails, built stays null, the store step is skipped, and the function returns
    // below with no nodes.
    if (unzipped) {
        QFile f(folder + QStringLiteral("/json"));
        const QByteArray json = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        PXSqliteModelManager::dataOperationWithoutDatabase([&] { built = readMapModelFromJson(json); });
    }
    out.read = ms(t);
    out.readCpu = threadCpuMs() - cpu;
    cpu = threadCpuMs();
    t.restart();
    // A save that fails also clears built, so an unsaved map is never opened and timed.
    if (built && !PXSqliteModelManager::dataSaveinTransactionChecked([&] { built->saveDataToLocal(2); }))
        built = nullptr;
    out.store = ms(t);
    out.storeCpu = threadCpuMs() - cpu;
    // Falls between two phases: its time is in the whole but in none of the parts, so the parts
    // add up to less than the whole.
    staging.cleanTempPath();
    if (!built) {
        WinReg::setOrderForTesting({});
        return out;
    }
    t.restart();
    cpu = threadCpuMs();
    canvas->loadDataWithMapModel(built, 1);
    // A large map opens in slices that the event loop drives: the open ends
    // when the last slice has run (bounded, should a slice never come).
    QElapsedTimer bound;
    bound.start();
    // Each pass handles events for about 5 ms and then checks again whether the open has finished.
    // The wait is part of the open phase.
    while (canvas->opening() && bound.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    out.open = ms(t);
    out.openCpu = threadCpuMs() - cpu;
    t.restart();
    cpu = threadCpuMs();
    // Delivers what is already posted to the application's objects, so that this work is not
    // counted in the paint.
    QCoreApplication::sendPostedEvents();
    out.queued = ms(t);
    out.queuedCpu = threadCpuMs() - cpu;
    t.restart();
    cpu = threadCpuMs();
    // repaint() paints before it returns, whereas update() would only ask for a paint later,
    // outside the timing.
    canvas->clipView()->viewport()->repaint();
    out.paint = ms(t);
    out.paintCpu = threadCpuMs() - cpu;
    out.whole = ms(whole);
    out.wholeCpu = threadCpuMs() - cpuStart;
    out.nodes = canvas->node() ? benchSubtreeSize(canvas->node()) : 0;
    WinReg::setOrderForTesting({});
    delete canvas;
    return out;
}

// Takes a copy because it sorts. With an even number of values it returns the upper of the middle
// two, so 1, 2, 3, 4 gives 3; with none it returns 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void importToScreenRounds(int count, int rounds)
{
    const PXMapModelPtr map = buildOpenedMap(count);
    PXWorkSpaceDocument exporter;
    exporter.setMapModel(map);
    // The process number keeps runs side by side from sharing a file. It lies outside the
    // temporary home, so it is removed by hand at the end.
    const QString file = QDir::tempPath() + QStringLiteral("/plexora-import-bench-%1.plexora").arg(QCoreApplication::applicationPid());
    if (!exporter.writeToURL(file, QString())) {
        std::printf("EXPORT FAILED\n");
        return;
    }
    std::printf("\nimport to the map on screen: %d nodes, document %lld bytes, %d rounds (ms)\n", count,
                qint64(QFileInfo(file).size()), rounds);
    std::printf("  %-6s %8s %8s %8s %8s %8s %8s %9s %9s\n", "round", "unzip", "read", "store", "open", "queued",
                "paint", "whole", "CPU");
    std::vector<double> unzip, read, store, open, queued, paint, whole, cpu;
    std::vector<double> unzipCpu, readCpu, storeCpu, openCpu, queuedCpu, paintCpu;
    for (int r = 0; r < rounds; ++r) {
        const ImportPhases p = importToFirstPaint(file);
        // A round that does not show the full map would give a misleading time, so the rounds stop
        // here. Earlier rounds are still summed up, and with none the rows print nothing.
        if (p.nodes != count) {
            std::printf("  round %d: %d node views on the canvas, not %d\n", r + 1, p.nodes, count);
            break;
        }
        std::printf("  %-6d %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %9.1f %9.1f\n", r + 1, p.unzip, p.read, p.store, p.open,
                    p.queued, p.paint, p.whole, p.wholeCpu);
        unzip.push_back(p.unzip);
        read.push_back(p.read);
        store.push_back(p.store);
        open.push_back(p.open);
        queued.push_back(p.queued);
        paint.push_back(p.paint);
        whole.push_back(p.whole);
        cpu.push_back(p.wholeCpu);
        unzipCpu.push_back(p.unzipCpu);
        readCpu.push_back(p.readCpu);
        storeCpu.push_back(p.storeCpu);
        openCpu.push_back(p.openCpu);
        queuedCpu.push_back(p.queuedCpu);
        paintCpu.push_back(p.paintCpu);
    }
    // Wall and processor medians are worked out separately, so the two on one row may come from
    // different rounds.
    auto row = [](const char *what, const std::vector<double> &v, const std::vector<double> &c) {
        if (v.empty())
            return;
        std::printf("  %-16s median %8.1f ms   (min %.1f, max %.1f)   CPU median %8.1f ms   (min %.1f, max %.1f)\n", what,
                    median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), median(c),
                    *std::min_element(c.begin(), c.end()), *std::max_element(c.begin(), c.end()));
    };
    row("unzip", unzip, unzipCpu);
    row("JSON read", read, readCpu);
    row("store write", store, storeCpu);
    row("open", open, openCpu);
    row("queued work", queued, queuedCpu);
    row("first paint", paint, paintCpu);
    row("whole", whole, cpu);
    std::printf("  target: whole <= 1000 ms\n");
    QFile::remove(file);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A resource folder already set in the environment wins over the one built in.
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    // As the application does at its start.
    HeapPages::adviseLargePages();
    QApplication app(argc, argv);
    // Set before any map is opened, and it holds for both parts of the bench.
    PXMapView::setAnimationsEnabled(false);
    registerNodeViews();
    bool importOnly = false;
    int rounds = 5;
    int importNodes = 10000;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--import-only") == 0)
            importOnly = true;
        else if (qstrcmp(argv[i], "--one-call") == 0)
            PXMapView::setOpenInSlicesEnabled(false);
        else if (qstrcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (const int n = QString::fromLocal8Bit(argv[i]).toInt(); n > 0)
            importNodes = n;
    }
    if (importOnly) {
        importToScreenRounds(importNodes, rounds);
        return 0;
    }

    std::printf("building a %d-node map with %d pictures...\n", kNodes, kPictures);
    PXMapModelPtr map = buildMap();
    PXZipPath *zipPath = PXZipPath::sharePath();

    // ---- export -------------------------------------------------------------
    QElapsedTimer t;
    // No staging folder is wanted for the first JSON run. The same call is made again after
    // createTempPath(), and the difference is printed as the cost of the picture copies: 50 ms and
    // then 250 ms would give 200 ms.
    zipPath->cleanTempPath();
    t.start();
    const QByteArray jsonOnly = PXJsonMapper::jsonDataForMap(map);
    const double jsonMs = ms(t);

    const QString staging = zipPath->createTempPath();
    t.restart();
    const QByteArray json = PXJsonMapper::jsonDataForMap(map);
    const double jsonAndCopiesMs = ms(t);
    // The JSON joins the picture copies in the staging folder, so both packers get the same
    // complete set of files. Writing it is not timed.
    QFile jf(staging + QStringLiteral("/json"));
    jf.open(QIODevice::WriteOnly);
    jf.write(json);
    jf.close();

    const QString ourZip = home.path() + QStringLiteral("/ours.plexora");
    t.restart();
    PXZipArchive::createZipFileAtPath(ourZip, staging);
    const double zipMs = ms(t);
    const QString plainZip = home.path() + QStringLiteral("/plain.zip");
    t.restart();
    plainPack(staging, plainZip);
    const double plainZipMs = ms(t);
    // The whole export below must prepare its own staging, not find the files of the separate
    // steps.
    zipPath->cleanTempPath();

    PXWorkSpaceDocument exporter;
    exporter.setMapModel(map);
    const QString exported = home.path() + QStringLiteral("/export.plexora");
    t.restart();
    const bool exportedOk = exporter.writeToURL(exported, QString());
    const double exportMs = ms(t);

    std::printf("\nexport (JSON %lld bytes, archive %lld bytes)\n", qint64(jsonOnly.size()),
                qint64(QFileInfo(exported).size()));
    line("  JSON", jsonMs, 0);
    line("  picture copies", jsonAndCopiesMs - jsonMs, 0);
    line("  zip", zipMs, plainZipMs);
    // Compared with the plain pack alone, so the ratio also carries the JSON and the picture
    // copies.
    line("  whole export", exportMs, plainZipMs);
    if (!exportedOk)
        std::printf("  EXPORT FAILED\n");

    // ---- import -------------------------------------------------------------
    const QString unpackStaging = zipPath->createTempPath();
    t.restart();
    PXZipArchive::unzipFileAtPath(exported, unpackStaging);
    const double unzipMs = ms(t);
    const QString plainFolder = home.path() + QStringLiteral("/plain-unpack");
    t.restart();
    // Unpacks the same archive as the step above, into a folder of its own.
    plainUnpack(exported, plainFolder);
    const double plainUnzipMs = ms(t);

    // Reset after the unzip, so the counts cover parsing, copying and saving.
    PXDocumentCopy::resetPictureCounts();
    QFile in(unpackStaging + QStringLiteral("/json"));
    in.open(QIODevice::ReadOnly);
    const QByteArray read = in.readAll();
    PXMapModelPtr parsed, copy;
    t.restart();
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { parsed = PXJsonMapper::mapFromJsonData(read); });
    const double readMs = ms(t);
    t.restart();
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        parsed->buildContentMapModel(parsed);
        // The pictures are taken off the parsed map before it is copied and handed to the copy
        // once its relationships are built. Both calls belong around the copy, in this order.
        const PXDocumentCopy::DocumentPictures pictures = PXDocumentCopy::takeDocumentPictures(parsed);
        copy = PXMapSqliteModel::modelWithModel(parsed);
        copy->buildRelationship();
        PXDocumentCopy::giveDocumentPictures(copy, pictures);
    });
    const double copyMs = ms(t);
    t.restart();
    PXSqliteModelManager::dataSaveinTransaction([&]() { copy->saveDataToLocal(ST_IMPORT); });
    const double saveMs = ms(t);
    // Kept now because the counters are reset again before the whole import.
    const PXDocumentCopy::PictureCounts partCounts = PXDocumentCopy::pictureCounts();
    zipPath->cleanTempPath();

    auto projects = std::make_shared<BenchProjects>();
    projects->root = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    projects->root->setName(QStringLiteral("Bench project"));
    projects->list = {QStringLiteral("project")};
    // The project list must be in place before readFromURL, and its root is already set at this
    // point.
    PXDocumentProjects::setCurrent(projects);
    PXDocumentCopy::resetPictureCounts();
    PXWorkSpaceDocument importer;
    t.restart();
    const bool importedOk = importer.readFromURL(exported, QString());
    const double importMs = ms(t);
    const PXDocumentCopy::PictureCounts counts = PXDocumentCopy::pictureCounts();

    std::printf("\nimport\n");
    line("  unzip", unzipMs, plainUnzipMs);
    line("  read JSON", readMs, 0);
    line("  deep copy (with picture files)", copyMs, 0);
    line("  save", saveMs, 0);
    line("  whole import", importMs, plainUnzipMs);
    if (!importedOk)
        std::printf("  IMPORT FAILED\n");
    // The first pair comes from the whole import and the second from the separate steps, which
    // shows whether both treat the pictures alike.
    std::printf("  picture decodes per import: %d, encodes: %d (steps alone: %d, %d)\n", counts.decodes,
                counts.encodes, partCounts.decodes, partCounts.encodes);
    std::printf("\ntargets on 2 cores: export <= 3000 ms, import <= 5000 ms\n");
    // Withdraws the project list before the rounds, which save their map directly and do not use
    // it.
    PXDocumentProjects::setCurrent(nullptr);

    importToScreenRounds(importNodes, rounds);
    return 0;
}
