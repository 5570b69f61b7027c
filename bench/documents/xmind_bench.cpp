// What an XMind import costs by its number of topics: a generated file of
// one sheet whose root holds `fan-out` topics, each holding the rest in
// equal shares, is unpacked, read into dictionaries, converted to a map and
// stored, as the import command does (the conversion in parts of 500
// topics). Prints each step in milliseconds for several sizes: a cost
// linear in the topics doubles with them.
// Usage: xmind_bench [fan-out] [largest topic count]  (defaults 1 and 100000:
// one main topic holding all others, the widest list a file can hold)
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "documents/compat/PXXMindImport.h"
#include "model/PXDocumentProjects.h"
#include "store/PXSqliteModelManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// "content.xml" of one sheet: the root, `fanOut` main topics, and the other
// topics shared among them.
QByteArray contentXml(int topics, int fanOut)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0">)"
                     R"(<sheet id="s"><title>Sheet</title><topic id="r"><title>Root</title><children><topics type="attached">)";
    const int below = std::max(0, topics - 1 - fanOut);
    for (int m = 0; m < fanOut; ++m) {
        xml += "<topic><title>Main " + QByteArray::number(m) + "</title>";
        const int share = below / fanOut + (m < below % fanOut ? 1 : 0);
        if (share > 0) {
            xml += R"(<children><topics type="attached">)";
            for (int i = 0; i < share; ++i)
                xml += "<topic><title>t" + QByteArray::number(i) + "</title></topic>";
            xml += "</topics></children>";
        }
        xml += "</topic>";
    }
    xml += "</topics></children></topic></sheet></xmap-content>";
    return xml;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    const int fanOut = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    const int largest = argc > 2 ? std::max(10, atoi(argv[2])) : 100000;
    PXSqliteModelManager::shareManager();
    std::printf("%8s %10s %10s %10s %10s %10s %10s\n", "topics", "unzip", "read", "convert", "save", "total",
                "ms/1000");
    for (int topics = 12500; topics <= largest; topics *= 2) {
        QTemporaryDir files;
        QDir().mkpath(files.filePath(QStringLiteral("src")));
        QFile content(files.filePath(QStringLiteral("src/content.xml")));
        if (!content.open(QIODevice::WriteOnly) || content.write(contentXml(topics, fanOut)) < 0)
            return 1;
        content.close();
        const QString file = files.filePath(QStringLiteral("big.xmind"));
        if (!PXZipArchive::createZipFileAtPath(file, files.filePath(QStringLiteral("src"))))
            return 1;

        PXZipPath staging;
        PXZipPath::Scope scope(&staging);
        QElapsedTimer clock;
        clock.start();
        const QString folder = staging.createTempPath();
        if (!PXZipArchive::unzipFileAtPath(file, folder))
            return 1;
        const qint64 unzipped = clock.elapsed();
        const auto dictionary = PXXMindImport::contentDictionaryOfFolder(folder);
        const qint64 read = clock.elapsed();
        if (!dictionary)
            return 1;
        PXXMindImport::Conversion conversion(*dictionary, QStringLiteral("big"));
        // In the parts the window's import takes between its events.
        while (!conversion.step(500)) {
        }
        const PXMapModelPtr map = conversion.result();
        const qint64 converted = clock.elapsed();
        staging.cleanTempPath();
        if (!map)
            return 1;
        if (!PXSqliteModelManager::dataSaveinTransactionChecked([&]() { map->saveDataToLocal(ST_UNKNOWN); }))
            return 1;
        const qint64 saved = clock.elapsed();
        std::printf("%8d %10lld %10lld %10lld %10lld %10lld %10.1f\n", topics, unzipped, read - unzipped,
                    converted - read, saved - converted, saved, double(saved) * 1000.0 / topics);
    }
    return 0;
}
