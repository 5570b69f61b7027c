#pragma once

// Node views on a fresh store: skins loaded, node views registered, slides
// ended at once, and maps of stored nodes to load views from.

#include "map_fixture.h"

#include "NodeFakes.h"
#include "common/PXSkinManager.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

class NodeTest : public MapStoreTest
{
protected:
    void SetUp() override
    {
        MapStoreTest::SetUp();
        PXSkinManager::shareManager()->initData();
        UserDefaults::standard().removeObjectForKey(QStringLiteral("skinIndex"));
        PXMapNodeView::skinIndexChanged();
        registerNodeViews();
        PXMapNodeView::setAnimationsDisabled(true);
    }

    void TearDown() override
    {
        m_views.clear();
        MapStoreTest::TearDown();
    }

    // A stored map with a root and, under it, the given tree of
    // "id:type:text" specs ("parent>child" paths are not needed: `children`
    // lists ids under the root, `grand` ids under the first child).
    PXMapModelPtr storedMap(quint64 layoutType, qint64 skinIndex, const PXNodeModelList &mains,
                            const PXNodeModelList &deeper = {})
    {
        auto map = mapWithNodes(QStringLiteral("M"), QStringLiteral("Map"));
        map->setLayoutType(layoutType);
        map->setSkinIndex(skinIndex);
        PXNodeModelPtr root = map->rootNodeModel();
        attach(root, mains);
        if (!mains.isEmpty() && !deeper.isEmpty())
            attach(mains.first(), deeper);
        for (const PXNodeModelPtr &n : mains + deeper) {
            n->PXNodeBaseModel::setMapIdentifier(map->identifier());
            n->setMapModelLink(map);
        }
        m_project = savedProject({map});
        return map;
    }

    // The map's node tree read back from the store, and its view tree.
    PXMapNodeView *loadViews(const PXMapModelPtr &map)
    {
        PXNodeModelPtr root = map->getNodeModelfromDB(db(), map);
        map->setRootNodeModel(root);
        auto *view = dynamic_cast<PXMapNodeView *>(PXNodeSqliteModel::getNodeFromNodeModel(root));
        m_views.emplace_back(view);
        return view;
    }

    // A view of a bare record, owned by the test.
    PXMapNodeView *viewOf(const PXNodeModelPtr &model)
    {
        auto *view = PXMapNodeView::initWithNodeModel(model, false);
        m_views.emplace_back(view);
        return view;
    }

    static PXMapNodeView *child(PXMapNode *view, int i)
    {
        return dynamic_cast<PXMapNodeView *>(view->subNodes.value(i));
    }

    QVariant nodeColumn(const QString &col, const QString &id) { return column(db(), "t1_node", col, id); }

    PXWorkSpaceModelPtr m_project;
    std::vector<std::unique_ptr<PXMapNodeView>> m_views;
};
