#pragma once

// A relation node of the older package documents. Nothing creates one, so
// the documents' relation fields stay empty.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class PXTreeRelationNode
{
public:
    QString identifier;
    QVariant relation;
    QVariantList rightRelationNodes;
    QVariantList leftRelationNodes;

    // "identifier", "relation", "rightRelationNodes", "leftRelationNodes";
    // absent values give no entry.
    QVariantMap jsonObject() const;
};
