#pragma once
// A diagnostic trace of editing operations: while switched on, every
// reported operation becomes one row of a CSV file in the home folder, and
// the file always holds the most recent rows. Switched off at creation;
// every operation does nothing while it is off.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

class PXFunctionOpHistory {
public:
    using Row = QMap<QString, QString>;

    PXFunctionOpHistory();

    // The one trace the editors of the process report to.
    static PXFunctionOpHistory& sharedPXFunctionOpHistory();

    // Column names in file order.
    static const QStringList& columns();
    // The home folder, the local time as "YYYY_MMM_dd_HH_mm_ss" and ".csv".
    static QString defaultPathName();
    // "ClassName(0x1a2b3c4d)": the class and the low 32 bits of the address;
    // empty without an object.
    static QString objectID(const QObject* object);

    bool bEnable() const { return m_bEnable; }
    void setBEnable(bool on) { m_bEnable = on; }
    const QString& pathName() const { return m_pathName; }
    void setPathName(const QString& path) { m_pathName = path; }
    qint64 maxHistory() const { return m_maxHistory; }
    void setMaxHistory(qint64 v) { m_maxHistory = v; }
    const QList<Row>& listData() const { return m_listData; }

    void addHistory(const QObject* object, const QString& subID, quint64 type, quint64 location, quint64 length,
                    const QString& oldData = {}, const QString& tempData = {}, const QString& newData = {});
    // Rewrites the file with the header and the buffered rows; false when
    // there is no file name or it cannot be written.
    bool writeToFile();
    // Opens the folder of the file in the file browser (switched on only).
    void openHistory();

    // How a folder is shown; the desktop's file browser by default.
    using FolderOpener = std::function<void(const QString& folder)>;
    void setFolderOpener(FolderOpener opener) { m_folderOpener = std::move(opener); }

private:
    bool m_bEnable;
    QString m_pathName;
    qint64 m_maxHistory = 40;
    QList<Row> m_listData;
    FolderOpener m_folderOpener;
};
