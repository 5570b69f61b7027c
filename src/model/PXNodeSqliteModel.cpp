#include "model/PXNodeSqliteModel.h"

PXNodeModelPtr PXNodeSqliteModel::modelWithIdentifier(const QString &identifier)
{
    auto model = std::make_shared<PXNodeSqliteModel>();
    model->initWithIdentifier(identifier);
    return model;
}

PXNodeModelPtr PXNodeSqliteModel::modelWithResult(const PXResultSet &rs)
{
    auto model = std::make_shared<PXNodeSqliteModel>();
    model->initWithResult(rs);
    return model;
}

bool PXNodeSqliteModel::checkContentIdentifierValidateForIdentifiers(const QVariantList &identifiers) const
{
    return PXNodeBaseModel::checkContentIdentifierValidateForIdentifiers(identifiers);
}
