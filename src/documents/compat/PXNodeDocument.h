/*
 * Pairs a plain model, changed on the spot by undoable setters, with side data read and written
 * under a mutex. Saving builds the package from the model and writes it to `path`; the setters do
 * not take the mutex when they change the model.
 */
#pragma once

// The older per-node package document: a folder holding the node's
// properties as JSON under "contentData". Setters register their inverse on
// the document's undo manager. Reading takes notes ("Text.txt") and meta data
// ("MetaData.plist") but not "contentData".

#include "documents/compat/PXDocumentPackage.h"
#include "documents/compat/PXNodeDocumentModel.h"
#include "platform/UndoManager.h"

#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class PXNodeViewInterface;
class PXTreeRelationNode;

class PXNodeDocument
{
public:
    static const QString kNodePackageType;

    // An empty `path` is accepted here, but save() returns false until one is set.
    explicit PXNodeDocument(const QString &path = QString());

    // Saves the package to `path`.
    bool save();

    quint64 nodeType() const { return model.nodeType; }
    void setNodeType(quint64 v);
    bool hideSubNode() const { return model.hideSubNode; }
    void setHideSubNode(bool v);
    QString nodeString() const { return model.nodeString; }
    void setNodeString(const QString &v);
    QString formulaString() const { return model.formulaString; }
    void setFormulaString(const QString &v);
    std::optional<FontRef> font() const { return model.font; }
    void setFont(const std::optional<FontRef> &v);
    std::optional<Color> textColor() const { return model.textColor; }
    void setTextColor(const std::optional<Color> &v);
    std::optional<Color> borderColor() const { return model.borderColor; }
    void setBorderColor(const std::optional<Color> &v);
    std::optional<Color> contentColor() const { return model.contentColor; }
    void setContentColor(const std::optional<Color> &v);
    QSizeF imageSize() const { return model.imageSize; }
    void setImageSize(const QSizeF &v);
    quint64 alignment() const { return model.alignment; }
    void setAlignment(quint64 v);

    // Switches undo registration off and on again; loads nothing.
    void loadDataFromNodeModel();

    PXDocumentPackage fileWrapperOfType(const QString &typeName);
    bool readFromFileWrapper(const PXDocumentPackage &package, const QString &typeName);

    // Owned by the document: the pointer is valid only while the document lives.
    UndoManager *undoManager() const { return m_undoManager.get(); }

    QString notes() const;
    void setNotes(const QString &v);
    QVariantMap metaDataDict() const;
    void setMetaDataDict(const QVariantMap &v);
    // Empty until a package has been read or built.
    std::optional<PXDocumentPackage> documentFileWrapper() const;
    QString pathUrl() const;
    void setPathUrl(const QString &v);
    QByteArray nodeJson() const;
    void setNodeJson(const QByteArray &v);

    QString identifier;
    QString path;
    QImage contentImage;
    // Open to direct changes, which skip the setters and so record no undo step.
    PXNodeDocumentModel model;
    // Not owned; QPointer turns null when the view is destroyed.
    QPointer<PXNodeViewInterface> node;
    std::shared_ptr<PXTreeRelationNode> nodeRelationNode;

private:
    // A QMutex is not recursive here, so a method holding it must not call another that locks it.
    mutable QMutex m_lock;
    QString m_notes;
    QVariantMap m_metaDataDict;
    std::optional<PXDocumentPackage> m_documentFileWrapper;
    QString m_pathUrl;
    QByteArray m_nodeJson;
    // The registered actions capture the document's `this`; owned here and declared last, the
    // manager is destroyed before the other fields.
    std::unique_ptr<UndoManager> m_undoManager;
};
