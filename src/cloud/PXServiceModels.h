#pragma once
// Transfer forms of projects ("tworkspaces"), maps and folders ("tfiles")
// and nodes ("tnodes") as the cloud service exchanges them, and the
// transfer models that carry them. Each form has one key table shared by
// the writer, the reader and the tests. Flags are written as 0 and 1,
// numbers as JSON numbers; text keys and lists only when they have a value.
#include "model/PXMapBaseModel.h"
#include "model/PXNodeBaseModel.h"
#include "model/PXSpaceBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class PXServiceMapModel;
class PXServiceNodeModel;
class PXWorkSpaceModel;
using PXServiceMapModelPtr = std::shared_ptr<PXServiceMapModel>;
using PXServiceNodeModelPtr = std::shared_ptr<PXServiceNodeModel>;

namespace PXServiceForms {

// Parses JSON text, a bare value allowed at the top: an array as it is, a
// text or an object wrapped in a one-element array; anything else nothing.
std::optional<QJsonArray> stringToJSON(const QString &text);
QStringList textList(const QJsonArray &array);

} // namespace PXServiceForms

class PXServiceSpaceModel : public PXSpaceBaseModel
{
public:
    static const QStringList &textKeys();   // written when not empty
    static const QStringList &numberKeys(); // always written (0 on transfer copies)

    // The project form of a project (through its plain copy).
    static QJsonObject formOf(const PXSpaceBaseModel &project);
    QJsonObject toJson() const { return formOf(*this); }
    static std::shared_ptr<PXServiceSpaceModel> fromJson(const QJsonObject &form);

    // A store project with identifier, root folder identifier, name and last
    // opened map; source type 3; no modify time.
    std::shared_ptr<PXWorkSpaceModel> sqliteModel() const;

    // The root folder read from "rootFileModel", when there was one.
    PXServiceMapModelPtr rootFileForm() const { return m_rootFileForm; }

    QString className() const override { return QStringLiteral("PXServiceSpaceModel"); }

private:
    PXServiceMapModelPtr m_rootFileForm;
};

class PXServiceMapModel : public PXMapBaseModel
{
public:
    static const QStringList &textKeys();
    static const QStringList &numberKeys();
    static inline const QString kChildsKey = QStringLiteral("childsIdentifiers");

    static QJsonObject formOf(const PXMapBaseModel &map);
    QJsonObject toJson() const { return formOf(*this); }
    static PXServiceMapModelPtr fromJson(const QJsonObject &form);

    // A store map or folder with the form's fields; source type 3.
    PXMapModelPtr sqliteModel() const;
    // The transfer copy of a map or folder (nothing for none).
    static PXServiceMapModelPtr createByModel(const PXMapBaseModel *model);
    // The row of t1_file with the identifier, or nothing.
    static PXServiceMapModelPtr modelWithIdentifier(const QString &identifier);

    // Flat lists, parent before children, depth first.
    static QList<PXServiceMapModelPtr> getMapModelsWithIdentifier(const QString &identifier);
    static QList<PXServiceMapModelPtr> getMapModelsWithSqliteModel(const PXMapModelPtr &model);
    static QList<PXServiceNodeModelPtr> getNodeModelsWithSqliteModel(const PXMapModelPtr &model);

    QString className() const override { return QStringLiteral("PXServiceMapModel"); }
};

class PXServiceNodeModel : public PXNodeBaseModel
{
public:
    static const QStringList &textKeys();
    static const QStringList &listKeys();
    static const QStringList &numberKeys();
    static const QStringList &colourKeys();
    // Local custom-width keys and their cloud names, in layout order.
    static const QList<std::pair<QString, QString>> &customWidthKeys();

    static QJsonObject formOf(const PXNodeBaseModel &node, const std::optional<QVariantMap> &mutiContentWidth);
    QJsonObject toJson() const { return formOf(*this, m_mutiContentWidth); }
    static PXServiceNodeModelPtr fromJson(const QJsonObject &form);

    // A store node with the form's fields (no picture); source type 3.
    PXNodeModelPtr sqliteModel() const;
    static PXServiceNodeModelPtr createByModel(const PXNodeBaseModel *model);
    static PXServiceNodeModelPtr modelWithIdentifier(const QString &identifier);

    static QList<PXServiceNodeModelPtr> getModelsWithIdentifier(const QString &identifier);
    static QList<PXServiceNodeModelPtr> getModelsWithSqliteModel(const PXNodeModelPtr &model);

    // JSON text to an object; a parse error writes "json解析失败：<error>".
    static std::optional<QJsonObject> dictionaryWithJsonString(const QString &text);
    // Custom widths between local and cloud keys (only keys present).
    static QVariantMap cloudWidths(const QVariantMap &local);
    static QVariantMap localWidths(const QVariantMap &cloud);

    QString imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QString &v) { m_imageUrl = v; }
    const std::optional<QVariantMap> &mutiContentWidth() const { return m_mutiContentWidth; }
    void setMutiContentWidth(const std::optional<QVariantMap> &v) { m_mutiContentWidth = v; }
    // Nested forms read from "subNodeModels".
    const QList<PXServiceNodeModelPtr> &subNodeForms() const { return m_subNodeForms; }

    QString className() const override { return QStringLiteral("PXServiceNodeModel"); }

private:
    QString m_imageUrl;
    std::optional<QVariantMap> m_mutiContentWidth;
    QList<PXServiceNodeModelPtr> m_subNodeForms;
};
