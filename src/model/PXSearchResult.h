/*
 * Pairs a map with the nodes matched in it. The result owns its nodes but only observes the map,
 * so it does not itself keep the map alive.
 */
#pragma once

// One map of a text search with its nodes whose text matches.

#include "model/PXNodeBaseModel.h"

#include <memory>

class PXSearchResult
{
public:
    static std::shared_ptr<PXSearchResult> resultWithMapModel(const PXMapModelPtr &map,
                                                              const PXNodeModelList &nodes);

    // Null once the map's last owner has let go of it, so test it before use.
    PXMapModelPtr mapModel() const { return m_mapModel.lock(); }
    void setMapModel(const PXMapModelPtr &map) { m_mapModel = map; }
    const PXNodeModelList &nodeModels() const { return m_nodeModels; }
    PXNodeModelList &nodeModels() { return m_nodeModels; }
    void setNodeModels(const PXNodeModelList &nodes) { m_nodeModels = nodes; }

private:
    std::weak_ptr<PXMapSqliteModel> m_mapModel;
    PXNodeModelList m_nodeModels;
};

using PXSearchResultPtr = std::shared_ptr<PXSearchResult>;
using PXSearchResultList = QList<PXSearchResultPtr>;
