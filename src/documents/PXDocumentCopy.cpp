#include "documents/PXDocumentCopy.h"

#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipPath.h"
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>

namespace {

std::atomic<int> g_decodes{0};
std::atomic<int> g_encodes{0};

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, bytes);
}

} // namespace

namespace PXDocumentCopy {

namespace {

template <typename Visit>
void walkNodes(const PXMapModelPtr &map, QSet<const void *> &seen, const Visit &visit)
{
    if (!map || seen.contains(map.get()))
        return;
    seen.insert(map.get());
    std::function<void(const PXNodeModelPtr &)> walk = [&](const PXNodeModelPtr &node) {
        if (!node || seen.contains(node.get()))
            return;
        seen.insert(node.get());
        visit(node);
        for (const PXNodeModelPtr &child : node->subNodeModels())
            walk(child);
        for (const PXMapModelPtr &sub : node->contentMapModels())
            walkNodes(sub, seen, visit);
    };
    walk(map->rootNodeModel());
    for (const PXMapModelPtr &child : map->childFileModels())
        walkNodes(child, seen, visit);
}

} // namespace

DocumentPictures takeDocumentPictures(const PXMapModelPtr &read)
{
    DocumentPictures pictures;
    QSet<const void *> seen;
    walkNodes(read, seen, [&](const PXNodeModelPtr &node) {
        if (node->contentImage().isNull())
            return;
        if (!pictures.contains(node->identifier()))
            pictures.insert(node->identifier(), node->contentImage());
        node->PXNodeBaseModel::setContentImage(QImage());
    });
    return pictures;
}

void giveDocumentPictures(const PXMapModelPtr &copy, const DocumentPictures &pictures)
{
    if (pictures.isEmpty())
        return;
    QSet<const void *> seen;
    walkNodes(copy, seen, [&](const PXNodeModelPtr &node) {
        const auto it = pictures.constFind(node->sourceIdentifier());
        if (it == pictures.constEnd())
            return;
        QByteArray bytes;
        const QString staged = PXZipPath::sharePath()->getImagePath(node->sourceIdentifier());
        if (!staged.isEmpty() && QFileInfo::exists(staged)) {
            QFile file(staged);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        if (bytes.isEmpty()) {
            bytes = PXSqliteModelManager::imageCompressToData(*it, false);
            ++g_encodes;
        }
        writeBytes(node->imagePath(), bytes);
        node->PXNodeBaseModel::setContentImage(*it);
    });
}

PictureCounts pictureCounts()
{
    return {g_decodes.load(), g_encodes.load()};
}

void resetPictureCounts()
{
    g_decodes = 0;
    g_encodes = 0;
}

void countDecode()
{
    ++g_decodes;
}

} // namespace PXDocumentCopy
