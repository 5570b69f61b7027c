/*
 * Builds a map's package from its model and writes it to a folder. The setters change only the
 * model; fileWrapperOfType turns it into JSON entries inside a package kept between calls, and
 * saveToPath writes that package out. The type names travel along but do not alter what is
 * written.
 */
#include "documents/compat/PXMapDocument.h"

#include "documents/PXJsonWriter.h"
#include "documents/compat/PXNodeDocument.h"
#include "documents/compat/PXTreeRelationNode.h"

const QString PXMapDocument::kMapPackageType = QStringLiteral("com.plexora.map-package");
const QString PXMapDocument::kMapPackageSecondType = QStringLiteral("com.plexora.map-package.resaved");

PXMapDocument::PXMapDocument(const QString &path) : path(path) {}

// A document comes back even when opening fails, so `ok` is what tells the two cases apart; the
// result of saving back does not change it.
std::unique_ptr<PXMapDocument> PXMapDocument::initWithContentsOfURL(const QString &path, const QString &typeName,
                                                                    bool *ok)
{
    auto document = std::make_unique<PXMapDocument>();
    const std::optional<PXDocumentPackage> package = PXDocumentPackage::readFromPath(path);
    const bool opened = package && document->readFromFileWrapper(*package, typeName);
    if (ok)
        *ok = opened;
    if (opened)
        document->saveToPath(path, kMapPackageSecondType);
    return document;
}

bool PXMapDocument::saveToPath(const QString &target, const QString &typeName)
{
    return fileWrapperOfType(typeName).writeToPath(target);
}

bool PXMapDocument::save()
{
    if (!saveToPath(path, kMapPackageType))
        return false;
    for (const std::shared_ptr<PXNodeDocument> &node : nodeDocuments)
        if (node)
            node->save();
    return true;
}

// Compares first, then stores into the model. `value` is expanded twice, so it must have no side
// effects. These setters record no undo step.
#define PX_SET_IF_CHANGED(field, value) \
    if (model.field != (value))         \
        model.field = (value);

void PXMapDocument::setName(const QString &v) { PX_SET_IF_CHANGED(name, v) }
void PXMapDocument::setFileType(quint64 v) { PX_SET_IF_CHANGED(type, v) }
void PXMapDocument::setLineType(quint64 v) { PX_SET_IF_CHANGED(lineType, v) }
void PXMapDocument::setThemeType(quint64 v) { PX_SET_IF_CHANGED(themeType, v) }
void PXMapDocument::setLayoutType(quint64 v) { PX_SET_IF_CHANGED(layoutType, v) }
void PXMapDocument::setExpanded(bool v) { PX_SET_IF_CHANGED(expanded, v) }
void PXMapDocument::setSkinIndex(qint64 v) { PX_SET_IF_CHANGED(skinIndex, v) }

#undef PX_SET_IF_CHANGED

PXDocumentPackage PXMapDocument::fileWrapperOfType(const QString &)
{
    // Guards the kept package, which documentFileWrapper() reads too; the copy returned is made
    // before the lock is released.
    QMutexLocker locker(&m_lock);
    if (!m_documentFileWrapper)
        m_documentFileWrapper = PXDocumentPackage();
    // Each of the two entries is removed before it is built anew, so JSON that comes out empty
    // leaves no old entry behind.
    PXDocumentPackage &package = *m_documentFileWrapper;
    package.removeFileWrapper(QStringLiteral("contentData"));
    const QVariantMap content = model.jsonObject();
    if (!content.isEmpty())
        package.addRegularFile(QStringLiteral("contentData"), PXJsonWriter::write(content));
    package.removeFileWrapper(QStringLiteral("RelationData"));
    // Without a relation node the map is empty and "RelationData" is left out; mapRelationNode is
    // not written.
    const QVariantMap relation = nodeRelationNode ? nodeRelationNode->jsonObject() : QVariantMap();
    if (!relation.isEmpty())
        package.addRegularFile(QStringLiteral("RelationData"), PXJsonWriter::write(relation));
    return package;
}

bool PXMapDocument::readFromFileWrapper(const PXDocumentPackage &, const QString &)
{
    return true;
}

std::optional<QByteArray> PXMapDocument::dataOfType(const QString &, int *status) const
{
    if (status)
        *status = kUnimplementedStatus;
    return std::nullopt;
}

bool PXMapDocument::readFromData(const QByteArray &, const QString &, int *status)
{
    if (status)
        *status = kUnimplementedStatus;
    return false;
}

std::optional<PXDocumentPackage> PXMapDocument::documentFileWrapper() const
{
    QMutexLocker locker(&m_lock);
    return m_documentFileWrapper;
}
