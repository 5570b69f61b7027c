/*
 * Holds the process's one registered cache as a shared pointer and guards each access to it with a
 * mutex.
 */
#include "model/PXCloudCache.h"

#include <mutex>

namespace {
std::mutex &cacheMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<PXCacheManager> &registeredCache()
{
    static std::shared_ptr<PXCacheManager> cache;
    return cache;
}
} // namespace

PXCacheManager::~PXCacheManager() = default;

PXCacheManager *PXCacheManager::sharedPXCacheManager()
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    // The lock covers only this read; the raw pointer keeps nothing alive after a later
    // registration.
    return registeredCache().get();
}

void PXCacheManager::registerSharedCacheManager(std::shared_ptr<PXCacheManager> cache)
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    registeredCache() = std::move(cache);
}
