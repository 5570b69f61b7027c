/*
 * Carries a node's properties from undoable setters into a package folder. A setter records the
 * old value and changes the model; fileWrapperOfType turns the model into "contentData" inside the
 * package kept from the last read or build, and save writes that out. Notes, meta data, path URL
 * and node JSON live outside the model, behind a mutex and without undo.
 */
#include "documents/compat/PXNodeDocument.h"

#include "documents/PXJsonWriter.h"
#include "model/PXNodeViewInterface.h"
#include "documents/compat/PXTreeRelationNode.h"
#include "platform/PropertyList.h"

const QString PXNodeDocument::kNodePackageType = QStringLiteral("com.plexora.node-package");

PXNodeDocument::PXNodeDocument(const QString &path) : path(path), m_undoManager(std::make_unique<UndoManager>())
{
    // A new document starts with these two entries; reading a package with "MetaData.plist"
    // replaces the whole dictionary.
    m_metaDataDict.insert(QStringLiteral("disclosedKey"), true);
    m_metaDataDict.insert(QStringLiteral("value2"), QStringLiteral("someText"));
}

bool PXNodeDocument::save()
{
    return fileWrapperOfType(kNodePackageType).writeToPath(path);
}

// Each setter registers itself with the old value, then stores the new one.
#define PX_UNDOABLE_SETTER(Setter, field, Type)                                        \
    void PXNodeDocument::Setter(Type v)                                                \
    {                                                                                  \
        if (model.field == v)                                                          \
            return;                                                                    \
        const auto old = model.field;                                                  \
        m_undoManager->registerUndo(this, [this, old]() { Setter(old); });             \
        model.field = v;                                                               \
    }

// An equal value returns before registering, so it adds no undo step. Undo runs the same setter,
// which registers the value it replaces: alignment 0 set to 2 registers setAlignment(0), and
// running that registers setAlignment(2). The old value is captured as a copy because the field is
// overwritten right after.
PX_UNDOABLE_SETTER(setNodeType, nodeType, quint64)
PX_UNDOABLE_SETTER(setHideSubNode, hideSubNode, bool)
PX_UNDOABLE_SETTER(setNodeString, nodeString, const QString &)
PX_UNDOABLE_SETTER(setFormulaString, formulaString, const QString &)
PX_UNDOABLE_SETTER(setFont, font, const std::optional<FontRef> &)
PX_UNDOABLE_SETTER(setTextColor, textColor, const std::optional<Color> &)
PX_UNDOABLE_SETTER(setBorderColor, borderColor, const std::optional<Color> &)
PX_UNDOABLE_SETTER(setContentColor, contentColor, const std::optional<Color> &)
PX_UNDOABLE_SETTER(setAlignment, alignment, quint64)

#undef PX_UNDOABLE_SETTER

void PXNodeDocument::setImageSize(const QSizeF &v)
{
    // The == of QSizeF is fuzzy; comparing the sides directly lets very small changes through.
    if (model.imageSize.width() == v.width() && model.imageSize.height() == v.height())
        return;
    const QSizeF old = model.imageSize;
    m_undoManager->registerUndo(this, [this, old]() { setImageSize(old); });
    model.imageSize = v;
}

void PXNodeDocument::loadDataFromNodeModel()
{
    m_undoManager->disableUndoRegistration();
    m_undoManager->enableUndoRegistration();
}

PXDocumentPackage PXNodeDocument::fileWrapperOfType(const QString &)
{
    QMutexLocker locker(&m_lock);
    if (!m_documentFileWrapper)
        m_documentFileWrapper = PXDocumentPackage();
    // A reference into the kept package, so entries that came from a read, such as "Text.txt", are
    // written back beside the new "contentData".
    PXDocumentPackage &package = *m_documentFileWrapper;
    package.removeFileWrapper(QStringLiteral("contentData"));
    const QVariantMap content = model.jsonObject();
    if (!content.isEmpty())
        package.addRegularFile(QStringLiteral("contentData"), PXJsonWriter::write(content));
    return package;
}

bool PXNodeDocument::readFromFileWrapper(const PXDocumentPackage &package, const QString &)
{
    QMutexLocker locker(&m_lock);
    // An entry that is missing leaves the present value alone.
    if (package.hasEntry(QStringLiteral("Text.txt")))
        m_notes = QString::fromUtf8(package.entries.value(QStringLiteral("Text.txt")));
    // A property list that does not hold a dictionary gives an empty map.
    if (package.hasEntry(QStringLiteral("MetaData.plist")))
        m_metaDataDict = PropertyList::fromByteArray(package.entries.value(QStringLiteral("MetaData.plist"))).toMap();
    m_documentFileWrapper = package;
    return true;
}

QString PXNodeDocument::notes() const
{
    // The copy is made while the lock is held, so the caller can go on using it after another
    // thread stores new text.
    QMutexLocker locker(&m_lock);
    return m_notes;
}

void PXNodeDocument::setNotes(const QString &v)
{
    QMutexLocker locker(&m_lock);
    m_notes = v;
}

QVariantMap PXNodeDocument::metaDataDict() const
{
    QMutexLocker locker(&m_lock);
    return m_metaDataDict;
}

void PXNodeDocument::setMetaDataDict(const QVariantMap &v)
{
    QMutexLocker locker(&m_lock);
    m_metaDataDict = v;
}

std::optional<PXDocumentPackage> PXNodeDocument::documentFileWrapper() const
{
    QMutexLocker locker(&m_lock);
    return m_documentFileWrapper;
}

QString PXNodeDocument::pathUrl() const
{
    QMutexLocker locker(&m_lock);
    return m_pathUrl;
}

void PXNodeDocument::setPathUrl(const QString &v)
{
    QMutexLocker locker(&m_lock);
    m_pathUrl = v;
}

QByteArray PXNodeDocument::nodeJson() const
{
    QMutexLocker locker(&m_lock);
    return m_nodeJson;
}

void PXNodeDocument::setNodeJson(const QByteArray &v)
{
    QMutexLocker locker(&m_lock);
    m_nodeJson = v;
}
