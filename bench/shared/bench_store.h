#pragma once
// Filling a fresh store for the file-side benches (trash_bench, tree_bench).
#include "model/PXNodeBaseModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QString>

namespace BenchStore {

// A new project with that name, stored.
PXWorkSpaceModelPtr newProject(const QString &name);

// Puts `count` nodes ("node 0", "node 1", ...) under the map's root node and
// stores the map; a map without a root node is left as it is.
void addRootChildren(const PXMapModelPtr &map, int count);

} // namespace BenchStore
