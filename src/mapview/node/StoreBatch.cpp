#include "mapview/node/StoreBatch.h"

#include "store/PXSqliteModelManager.h"

void inOneStoreTransaction(const std::function<void()> &block)
{
    bool ran = false;
    PXSqliteModelManager::dataSaveinTransaction([&] {
        ran = true;
        block();
    });
    // Without a store the manager does not run the block: run it here.
    if (!ran)
        block();
}
