#pragma once
// What the in-memory caches of cloud maps (the cloud cache, the trash
// cache) share: the files below a map still to download, and opening a map
// (the cached map at once when its nodes are there, else one download of
// the map and the files below it that are still missing, then the cached
// map, or the map passed in with "500").
#include "cloud/MainThread_p.h"
#include "cloud/PreorderWalk.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeBaseModel.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace CloudCacheFetch {

using MapCompletion = std::function<void(const PXMapModelPtr &map, const QString &state)>;
using DownloadCompletion = std::function<void(const std::optional<QJsonObject> &data, const QString &state)>;

// Every file below the map whose nodes are not cached (`isCached(identifier)`
// false): depth first in child order, each file once, the map itself left out.
template <class IsCached>
PXMapModelList uncachedFilesBelow(const PXMapModelPtr &map, IsCached isCached)
{
    PXMapModelList out;
    if (!map)
        return out;
    walkPreorder(map, [](const PXMapModelPtr &m) { return static_cast<const PXMapBaseModel *>(m.get()); },
                 [&](const PXMapModelPtr &m) {
                     if (!m)
                         return PXMapModelList();
                     if (m != map && !isCached(m->identifier()))
                         out.append(m);
                     return m->childFileModels();
                 });
    return out;
}

// `Cache` has getCacheMap(identifier) and mapModeFileModels(map); `download`
// is called as download(maps, DownloadCompletion) and must answer once.
template <class Cache, class Download>
void getCacheMap(Cache *cache, const PXMapModelPtr &map, MapCompletion completion, Download download)
{
    CloudMain::run([cache, map, completion = std::move(completion), download = std::move(download)] {
        const QString ok = QStringLiteral("200");
        const QString failed = QStringLiteral("500");
        if (!map) {
            if (completion)
                completion(map, failed);
            return;
        }
        if (const PXMapModelPtr cached = cache->getCacheMap(map->identifier())) {
            if (completion)
                completion(cached, ok);
            return;
        }
        PXMapModelList list{map};
        list += cache->mapModeFileModels(map);
        download(list, DownloadCompletion([cache, map, completion, ok, failed](const std::optional<QJsonObject> &,
                                                                                const QString &state) {
            const PXMapModelPtr cached = cache->getCacheMap(map->identifier());
            if (!completion)
                return;
            if (state == ok && cached)
                completion(cached, ok);
            else
                completion(map, failed);
        }));
    });
}

} // namespace CloudCacheFetch
