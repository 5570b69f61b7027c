// The storage manager's map document operations: JSON and XMind
// conversions. They are the manager's by name and the documents library's
// work; only callers that link the documents library can call them.

#include "store/PXSqliteModelManager.h"

#include "documents/PXDocumentWorkSpace.h"
#include "documents/PXJsonMapper.h"
#include "documents/compat/PXXMindImport.h"
#include "model/PXDocumentProjects.h"
#include "documents/compat/PXXMindImport.h"

// The leading :: picks the free function. Without it the name would find this member and call
// itself without end.
std::shared_ptr<PXMapSqliteModel> PXSqliteModelManager::readMapModelFromJson(const QByteArray &json)
{
    return ::readMapModelFromJson(json);
}

// Hands back the mapper's result, so a caller can tell a failed write.
bool PXSqliteModelManager::writeMapModelToJson(const std::shared_ptr<PXMapSqliteModel> &model, const QString &path)
{
    return PXJsonMapper::writeMapModelToJson(model, path);
}

// Returns nothing, so unlike writeMapModelToJson() it gives the caller no sign of failure.
void PXSqliteModelManager::writeSpaceModelToJson(const std::shared_ptr<PXWorkSpaceModel> &space)
{
    PXDocumentWorkSpace::writeSpaceModelToJson(space);
}

// The import's result goes through unwrap() to become the shared workspace model that this
// signature promises.
std::shared_ptr<PXWorkSpaceModel> PXSqliteModelManager::getSpaceModelFromXMindDic(const QVariantMap &dictionary,
                                                                                  const QString &name)
{
    return PXDocumentWorkSpaceProjects::unwrap(PXXMindImport::getSpaceModelFromXMindDic(dictionary, name));
}

// Needs no unwrap(), since the import already returns the map model type used here.
std::shared_ptr<PXMapSqliteModel> PXSqliteModelManager::getMapModelFromXMindDic(const QVariantMap &dictionary,
                                                                                const QString &name)
{
    return PXXMindImport::getMapModelFromXMindDic(dictionary, name);
}

// Takes one sheet and no name, unlike getMapModelFromXMindDic().
std::shared_ptr<PXMapSqliteModel> PXSqliteModelManager::getMapModelFromDic(const QVariantMap &sheet)
{
    return PXXMindImport::getMapModelFromDic(sheet);
}

// Passes nodeType on as given, without checking it here.
std::shared_ptr<PXNodeSqliteModel> PXSqliteModelManager::getNodeModelFromDic(const QVariantMap &topic,
                                                                            quint64 nodeType)
{
    return PXXMindImport::getNodeModelFromDic(topic, nodeType);
}

