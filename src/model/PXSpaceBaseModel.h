#pragma once

// A project: one row of t1_workspace, its root folder and its storage
// operations. PXWorkSpaceModel adds the window, the map history and the
// write-through setters.

#include "model/PXNodeBaseModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>

class PXDatabase;
class PXDeleteItemModel;
class PXResultSet;
class PXWorkSpaceModel;

class PXSpaceBaseModel : public std::enable_shared_from_this<PXSpaceBaseModel>
{
public:
    static constexpr quint64 kSourceTypeNew = std::numeric_limits<quint64>::max();

    PXSpaceBaseModel();
    virtual ~PXSpaceBaseModel();

    void initWithIdentifier(const QString &identifier);
    void initWithResult(const PXResultSet &rs);

    // A plain base-class project with the identifier, root folder
    // identifier, name and last opened map of the given one.
    static std::shared_ptr<PXSpaceBaseModel> createByModel(const PXSpaceBaseModel &model);
    // A new project under a new identifier with a deep copy of the tree.
    std::shared_ptr<PXWorkSpaceModel> copySelf();

    // Keyed archive: name, root folder identifier, identifier.
    QByteArray archivedData() const;
    static std::shared_ptr<PXSpaceBaseModel> modelWithArchivedData(const QByteArray &data);
    // Properties the project file writer never writes or reads.
    static QStringList jsonExcludedProperties();

    // ---- saving ------------------------------------------------------------
    bool saveDataWithDB(PXDatabase *db, quint64 saveType);
    void saveDataToLocal(quint64 saveType);
    void saveDataToLocalWithID(const QString &mapIdentifier, quint64 saveType);
    void saveDataToDelete();

    // ---- removing ----------------------------------------------------------
    // Moves the project into the local recycle bin: the copy and its entry
    // go in together in one recycle transaction, and only then is the
    // project removed. Returns false (and keeps the project) on failure.
    bool deleteModel();
    void removeModel();
    void deleteNewLayoutModel() { removeModel(); }
    PXDeleteItemModel deleteItemWithIdentifier(const QString &identifier) const;
    PXDeleteItemModel deleteItemWithPrefix(const QString &prefix) const;

    // ---- look-ups ----------------------------------------------------------
    bool existInDataBase(PXDatabase *db) const;
    bool existInLocalDB() const;
    bool existInDeleteDB() const;
    PXMapModelPtr getSubModel(const QString &identifier) const;
    std::optional<PXMapModelList> getAllSubModels() const;

    // ---- modify time -------------------------------------------------------
    void refreshModifyTimeAndSave(bool save);
    void changeModifyTimeTo(const QString &time);

    // ---- fields ------------------------------------------------------------
    bool shouldUpdateData() const { return m_shouldUpdateData; }
    void setShouldUpdateData(bool on) { m_shouldUpdateData = on; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { m_identifier = v; }
    QString rootFileIdentifier() const { return m_rootFileIdentifier; }
    virtual void setRootFileIdentifier(const QString &v) { m_rootFileIdentifier = v; }
    QString name() const { return m_name; }
    virtual void setName(const QString &v) { m_name = v; }
    PXMapModelPtr rootFileModel() const { return m_rootFileModel; }
    void setRootFileModel(const PXMapModelPtr &v) { m_rootFileModel = v; }
    QString lastOpenFileID() const { return m_lastOpenFileID; }
    virtual void setLastOpenFileID(const QString &v) { m_lastOpenFileID = v; }
    QString modifyTime() const { return m_modifyTime; }
    void setModifyTime(const QString &v) { m_modifyTime = v; }
    quint64 sourceType() const { return m_sourceType; }
    void setSourceType(quint64 v) { m_sourceType = v; }

    virtual QString className() const { return QStringLiteral("PXSpaceBaseModel"); }

protected:
    // The steps of deleteModel after the copy was made.
    bool moveCopyToRecycleBin(const std::shared_ptr<PXSpaceBaseModel> &copy);

private:
    bool m_shouldUpdateData = false;
    bool m_logDebug = false;
    QString m_identifier;
    QString m_rootFileIdentifier;
    QString m_name;
    PXMapModelPtr m_rootFileModel;
    QString m_lastOpenFileID;
    QString m_modifyTime;
    quint64 m_sourceType = 0;
};

using PXSpaceModelPtr = std::shared_ptr<PXSpaceBaseModel>;
