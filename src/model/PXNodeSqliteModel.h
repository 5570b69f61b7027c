#pragma once

// The stored node record: every node record the document model makes. Its
// write-through setters override the stored-field setters of the base.

#include "model/PXNodeBaseModel.h"

class PXNodeSqliteModel : public PXNodeBaseModel
{
public:
    PXNodeSqliteModel() = default;

    // A record with a fresh identifier's defaults (source type all bits set).
    static PXNodeModelPtr modelWithIdentifier(const QString &identifier);
    // A record read from a t1_node row.
    static PXNodeModelPtr modelWithResult(const PXResultSet &rs);

    bool checkContentIdentifierValidateForIdentifiers(const QVariantList &identifiers) const override;
    QString className() const override { return QStringLiteral("PXNodeSqliteModel"); }
};
