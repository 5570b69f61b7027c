#pragma once

// The older per-map package document: a folder holding the map's properties
// as JSON under "contentData" (and its relation node under "RelationData"),
// saved together with one node package per node. Nothing in the application
// creates these documents any more.

#include "documents/compat/PXDocumentPackage.h"
#include "documents/compat/PXMapDocumentModel.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class PXNodeDocument;
class PXTreeRelationNode;

class PXMapDocument
{
public:
    // Type names of the packages; registered nowhere.
    static const QString kMapPackageType;
    static const QString kMapPackageSecondType;
    // The status of an operation the documents do not implement.
    static constexpr int kUnimplementedStatus = -4;

    explicit PXMapDocument(const QString &path = QString());
    // Opens the package at path and saves it straight back under the second
    // type name; `ok` tells whether opening succeeded.
    static std::unique_ptr<PXMapDocument> initWithContentsOfURL(const QString &path, const QString &typeName,
                                                                bool *ok = nullptr);

    // Saves the package to `path`; when that succeeded, saves every node
    // document in list order; after a failure none.
    bool save();

    QString name() const { return model.name; }
    void setName(const QString &v);
    quint64 fileType() const { return model.type; }
    void setFileType(quint64 v);
    quint64 lineType() const { return model.lineType; }
    void setLineType(quint64 v);
    quint64 themeType() const { return model.themeType; }
    void setThemeType(quint64 v);
    quint64 layoutType() const { return model.layoutType; }
    void setLayoutType(quint64 v);
    bool expanded() const { return model.expanded; }
    void setExpanded(bool v);
    qint64 skinIndex() const { return model.skinIndex; }
    void setSkinIndex(qint64 v);

    // Builds the package: "contentData" (and "RelationData" when the
    // relation node has any JSON) replaced, other entries kept.
    PXDocumentPackage fileWrapperOfType(const QString &typeName);
    // Accepts any package; reads nothing.
    bool readFromFileWrapper(const PXDocumentPackage &package, const QString &typeName);
    // Flat-file forms are not supported: both fail with kUnimplementedStatus.
    std::optional<QByteArray> dataOfType(const QString &typeName, int *status) const;
    bool readFromData(const QByteArray &data, const QString &typeName, int *status);
    void saveNodeDocument() {}

    std::optional<PXDocumentPackage> documentFileWrapper() const;

    QString path;
    QList<std::shared_ptr<PXNodeDocument>> nodeDocuments;
    PXMapDocumentModel model;
    std::shared_ptr<PXTreeRelationNode> nodeRelationNode;
    std::shared_ptr<PXTreeRelationNode> mapRelationNode;

private:
    bool saveToPath(const QString &path, const QString &typeName);

    mutable QMutex m_lock;
    std::optional<PXDocumentPackage> m_documentFileWrapper;
};
