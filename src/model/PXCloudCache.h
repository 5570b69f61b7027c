#pragma once

// The cache of cloud projects as the document model sees it. The cloud
// library registers its cache at start-up; until one is registered there is
// none, and maps held in the cloud cache load no nodes.

#include "model/PXNodeBaseModel.h"

#include <memory>

class PXCacheManager
{
public:
    virtual ~PXCacheManager();

    // The registered cache of the process, or none.
    static PXCacheManager *sharedPXCacheManager();
    static void registerSharedCacheManager(std::shared_ptr<PXCacheManager> cache);

    // A new list of the cached node records whose map identifier is the
    // map's, in the cache's order; empty when there are none.
    virtual PXNodeModelList getCacheNodeByMap(const PXMapModelPtr &map) = 0;
};
