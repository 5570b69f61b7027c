/*
 * Builds a search result from one map and its matching nodes, holding the map weakly and the nodes
 * strongly.
 */
#include "model/PXSearchResult.h"

std::shared_ptr<PXSearchResult> PXSearchResult::resultWithMapModel(const PXMapModelPtr &map,
                                                                   const PXNodeModelList &nodes)
{
    auto result = std::make_shared<PXSearchResult>();
    result->m_mapModel = map;
    result->m_nodeModels = nodes;
    return result;
}
