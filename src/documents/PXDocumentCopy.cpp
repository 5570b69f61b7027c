/*
 * Carries decoded node pictures around a tree copy: they are lifted out of the read tree into a
 * hash keyed by node identifier, then set on the copied nodes by matching each copy's source
 * identifier. Both directions share one walk over maps and nodes. Taking has to come before the
 * copy and giving after it, with the hash as the only link between them. Two process-wide atomic
 * counters record decodes and encodes.
 */
#include "documents/PXDocumentCopy.h"

#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipPath.h"
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <vector>

namespace {

std::atomic<int> g_decodes{0};
std::atomic<int> g_encodes{0};

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Empty bytes are refused so that an existing picture file is not replaced by an empty one.
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, bytes);
}

} // namespace

namespace PXDocumentCopy {

namespace {

// Every node of the map, its sub-maps and child maps once, on an explicit
// stack: a node before its children, children in order, a node's sub-maps
// after its subtree's nodes were queued.
template <typename Visit>
void walkNodes(const PXMapModelPtr &map, QSet<const void *> &seen, const Visit &visit)
{
    struct Item
    {
        PXMapModelPtr map;
        PXNodeModelPtr node;
    };
    std::vector<Item> stack{{map, nullptr}};
    while (!stack.empty()) {
        const Item item = std::move(stack.back());
        stack.pop_back();
        if (item.map) {
            // Objects are recognised by address, so a map reached twice, or from within itself, is
            // entered once and the walk ends.
            if (seen.contains(item.map.get()))
                continue;
            seen.insert(item.map.get());
            const PXMapModelList children = item.map->childFileModels();
            for (qsizetype i = children.size() - 1; i >= 0; --i)
                stack.push_back({children.at(i), nullptr});
            stack.push_back({nullptr, item.map->rootNodeModel()});
            continue;
        }
        const PXNodeModelPtr &node = item.node;
        if (!node || seen.contains(node.get()))
            continue;
        seen.insert(node.get());
        visit(node);
        const PXMapModelList subs = node->contentMapModels();
        for (qsizetype i = subs.size() - 1; i >= 0; --i)
            stack.push_back({subs.at(i), nullptr});
        const PXNodeModelList children = node->subNodeModels();
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            stack.push_back({nullptr, children.at(i)});
    }
}

} // namespace

DocumentPictures takeDocumentPictures(const PXMapModelPtr &read)
{
    DocumentPictures pictures;
    QSet<const void *> seen;
    walkNodes(read, seen, [&](const PXNodeModelPtr &node) {
        if (node->contentImage().isNull())
            return;
        // When two nodes share an identifier, the first picture met is kept; the later node still
        // has its own cleared below.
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
        // The copy has an identifier of its own, so the hash is searched with the identifier its
        // source had in the document.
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
        // Reached when no staged file exists, or it could not be read or was empty; only then is
        // the picture encoded and counted.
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
