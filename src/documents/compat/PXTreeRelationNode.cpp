/*
 * Builds the node's dictionary, leaving out null, invalid or empty-list values; an identifier that
 * is empty but not null still gets its entry.
 */
#include "documents/compat/PXTreeRelationNode.h"

QVariantMap PXTreeRelationNode::jsonObject() const
{
    QVariantMap o;
    if (!identifier.isNull())
        o.insert(QStringLiteral("identifier"), identifier);
    if (relation.isValid())
        o.insert(QStringLiteral("relation"), relation);
    if (!rightRelationNodes.isEmpty())
        o.insert(QStringLiteral("rightRelationNodes"), rightRelationNodes);
    if (!leftRelationNodes.isEmpty())
        o.insert(QStringLiteral("leftRelationNodes"), leftRelationNodes);
    return o;
}
