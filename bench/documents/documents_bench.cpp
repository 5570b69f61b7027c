// Map document figures on a fresh home: a generated 5,000-node map with 200
// picture nodes (1024 x 768 JPEGs) is exported and imported, and each step is
// printed beside a plain libzip pack or unpack of the same staged files done
// in the same run.

#include "documents/PXDocumentCopy.h"
#include "model/PXDocumentProjects.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>

namespace {

constexpr int kNodes = 5000;
constexpr int kPictures = 200;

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
            parent->addSubNodeModel(n);
            if (i % 10 == 0)
                parent = n;
        }
    });
    return map;
}

// A plain libzip pack of every file below a folder, deflated.
bool plainPack(const QString &folder, const QString &zipPath)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString file = it.next();
        zip_source_t *src = zip_source_file(z, QFile::encodeName(file).constData(), 0, -1);
        const zip_int64_t index =
            zip_file_add(z, base.relativeFilePath(file).toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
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
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QFile out(target);
        out.open(QIODevice::WriteOnly);
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.write(buffer, n);
        zip_fclose(f);
    }
    zip_discard(z);
    return true;
}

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
        root->save(type);
        if (PXMapModelPtr map = root->searchMapModelWithMapIdentifier(id))
            map->saveDataToLocal(type);
    }
    void saveDataToLocal(const QVariant &, quint64 type) override { root->saveDataToLocal(type); }
};

double ms(QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

void line(const char *what, double ours, double plain)
{
    if (plain > 0)
        std::printf("%-34s %9.1f ms   plain libzip %9.1f ms   ratio %5.2f\n", what, ours, plain, ours / plain);
    else
        std::printf("%-34s %9.1f ms\n", what, ours);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);

    std::printf("building a %d-node map with %d pictures...\n", kNodes, kPictures);
    PXMapModelPtr map = buildMap();
    PXZipPath *zipPath = PXZipPath::sharePath();

    // ---- export -------------------------------------------------------------
    QElapsedTimer t;
    zipPath->cleanTempPath();
    t.start();
    const QByteArray jsonOnly = PXJsonMapper::jsonDataForMap(map);
    const double jsonMs = ms(t);

    const QString staging = zipPath->createTempPath();
    t.restart();
    const QByteArray json = PXJsonMapper::jsonDataForMap(map);
    const double jsonAndCopiesMs = ms(t);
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
    plainUnpack(exported, plainFolder);
    const double plainUnzipMs = ms(t);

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
        const PXDocumentCopy::DocumentPictures pictures = PXDocumentCopy::takeDocumentPictures(parsed);
        copy = PXMapSqliteModel::modelWithModel(parsed);
        copy->buildRelationship();
        PXDocumentCopy::giveDocumentPictures(copy, pictures);
    });
    const double copyMs = ms(t);
    t.restart();
    PXSqliteModelManager::dataSaveinTransaction([&]() { copy->saveDataToLocal(ST_IMPORT); });
    const double saveMs = ms(t);
    const PXDocumentCopy::PictureCounts partCounts = PXDocumentCopy::pictureCounts();
    zipPath->cleanTempPath();

    auto projects = std::make_shared<BenchProjects>();
    projects->root = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    projects->root->setName(QStringLiteral("Bench project"));
    projects->list = {QStringLiteral("project")};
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
    std::printf("  picture decodes per import: %d, encodes: %d (steps alone: %d, %d)\n", counts.decodes,
                counts.encodes, partCounts.decodes, partCounts.encodes);
    std::printf("\ntargets on 2 cores: export <= 3000 ms, import <= 5000 ms\n");
    PXDocumentProjects::setCurrent(nullptr);
    return 0;
}
