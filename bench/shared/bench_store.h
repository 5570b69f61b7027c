#pragma once
// Filling a fresh store for the benches.
#include "model/PXNodeBaseModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QString>
#include <QTemporaryDir>

class QRandomGenerator;

namespace BenchStore {

// The offscreen platform and a fresh PLEXORA_HOME for as long as this
// lives; made before the application object.
class FreshHome
{
public:
    FreshHome();

private:
    QTemporaryDir m_dir;
};

// A new project with that name, stored.
PXWorkSpaceModelPtr newProject(const QString &name);
// The same, made the store's only project.
PXWorkSpaceModelPtr newOnlyProject(const QString &name);

// Puts `count` nodes ("node 0", "node 1", ...) under the map's root node and
// stores the map; a map without a root node is left as it is.
void addRootChildren(const PXMapModelPtr &map, int count);

// Adds `topics` main topics ("Topic t") under the map's root, each with up to
// `pointsPerTopic` points ("Point t.c"), never more than `maxNodes` nodes in
// all (the root counts), and stores them in one transaction. Returns the
// node count, the root included.
int addTopicsAndPoints(const PXMapModelPtr &map, int topics, int pointsPerTopic, int maxNodes);

// A node text of 5 to 20 lower-case letters and spaces.
QString randomText(QRandomGenerator &random);

} // namespace BenchStore
