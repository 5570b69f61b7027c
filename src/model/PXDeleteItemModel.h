#pragma once

// One entry of the local recycle bin: one row of t1_deleteList in the
// recycle database. The identifier is that of the recycled copy.

#include <QList>
#include <QString>

class PXDatabase;

class PXDeleteItemModel
{
public:
    enum ItemType : quint64 { Project = 0, Folder = 1, Map = 2 };

    PXDeleteItemModel() = default;

    static QString insertSqlString();
    static QString updateSqlString();

    // Every entry with a non-empty identifier, in row order.
    static QList<PXDeleteItemModel> loadDeleteItems();

    // Stores the entry (insert or update) through the recycle queue and
    // announces the change on a later turn of the main loop, also when the
    // write failed.
    void saveModel() const;
    // The same write on a connection the caller holds (inside a recycle
    // transaction); announces nothing. Returns whether the write succeeded.
    bool saveModelOnDatabase(PXDatabase *db) const;
    // Deletes the entry's row; announces the change only after success.
    bool deleteModel() const;

    // Posts "wasteItemRefreshNotice" through a queued main-loop call.
    static void postRefreshNotice();

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { m_identifier = v; }
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    quint64 itemType() const { return m_itemType; }
    void setItemType(quint64 v) { m_itemType = v; }
    QString sourceParentID() const { return m_sourceParentID; }
    void setSourceParentID(const QString &v) { m_sourceParentID = v; }
    QString sourceSpaceID() const { return m_sourceSpaceID; }
    void setSourceSpaceID(const QString &v) { m_sourceSpaceID = v; }

    QString className() const { return QStringLiteral("PXDeleteItemModel"); }

private:
    QString m_identifier;
    QString m_name;
    quint64 m_itemType = 0;
    QString m_sourceParentID;
    QString m_sourceSpaceID;
};
