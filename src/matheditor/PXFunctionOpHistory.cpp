/*
 * Buffers reported edit operations in memory and rewrites the whole CSV file from that buffer
 * after each one, rather than appending. addHistory builds a row keyed by column name and calls
 * writeToFile, which looks each field up through columns(), so both must spell the names alike.
 * The switch and the path are separate state: collecting rows needs the switch, writing them needs
 * both.
 */
#include "matheditor/PXFunctionOpHistory.h"

#include "common/PXDateUtil.h"
#include "matheditor/MTCaretInfo.h"
#include "platform/CsvWriter.h"
#include "platform/Folders.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

namespace {
// The trace's state when it is made. Developers switch it on here.
constexpr bool kEnabledAtCreation = false;
}

// The path is chosen here only when the trace starts switched on. After a later setBEnable(true)
// it stays empty until setPathName, and rows then gather in memory without a file.
PXFunctionOpHistory::PXFunctionOpHistory() : m_bEnable(kEnabledAtCreation)
{
    m_listData.reserve(40);
    if (m_bEnable) {
        m_pathName = defaultPathName();
        qCInfo(lcMathEditor).noquote() << QStringLiteral("PXFunctionOpHistory path:%1").arg(m_pathName);
    }
}

PXFunctionOpHistory& PXFunctionOpHistory::sharedPXFunctionOpHistory()
{
    static PXFunctionOpHistory shared;
    return shared;
}

const QStringList& PXFunctionOpHistory::columns()
{
    static const QStringList names{QStringLiteral("dateTime"), QStringLiteral("mainID"),  QStringLiteral("subID"),
                                   QStringLiteral("type"),     QStringLiteral("range"),   QStringLiteral("oldData"),
                                   QStringLiteral("tempData"), QStringLiteral("newData")};
    return names;
}

QString PXFunctionOpHistory::defaultPathName()
{
    const QString name = PXDateUtil::formatDate(QDateTime::currentDateTime(), QStringLiteral("YYYY_MMM_dd_HH_mm_ss"));
    return QDir(Folders::homeDirectory()).filePath(name + QStringLiteral(".csv"));
}

QString PXFunctionOpHistory::objectID(const QObject* object)
{
    if (!object)
        return {};
    // Leading zeros are not kept: an object at 0x7f0000000abc is shown as 0xabc. Addresses that
    // differ only above the low 32 bits give the same text.
    const quint32 low = quint32(quintptr(object) & 0xffffffffu);
    return QStringLiteral("%1(0x%2)").arg(QString::fromLatin1(object->metaObject()->className()),
                                          QString::number(low, 16));
}

void PXFunctionOpHistory::addHistory(const QObject* object, const QString& subID, quint64 type, quint64 location,
                                     quint64 length, const QString& oldData, const QString& tempData,
                                     const QString& newData)
{
    if (!m_bEnable)
        return;
    Row row;
    row.insert(QStringLiteral("dateTime"),
               PXDateUtil::formatDate(QDateTime::currentDateTime(), QStringLiteral("HH:mm:ss:SSS")));
    row.insert(QStringLiteral("mainID"), objectID(object));
    row.insert(QStringLiteral("subID"), subID);
    row.insert(QStringLiteral("type"), QString::number(type));
    // The second number is a length, not an end: location 5 and length 2 give "[5,2]".
    row.insert(QStringLiteral("range"), QStringLiteral("[%1,%2]").arg(location).arg(length));
    row.insert(QStringLiteral("oldData"), oldData);
    row.insert(QStringLiteral("tempData"), tempData);
    row.insert(QStringLiteral("newData"), newData);
    m_listData.append(row);
    if (m_listData.size() >= m_maxHistory)
        m_listData.removeFirst();
    // The result is dropped; after a failed write the rows stay buffered, so the next operation
    // tries them again.
    writeToFile();
}

bool PXFunctionOpHistory::writeToFile()
{
    if (!m_bEnable || m_pathName.isEmpty())
        return false;
    CsvWriter writer(m_pathName);
    if (!writer.isOpen()) {
        qCWarning(lcMathEditor).noquote() << QStringLiteral("PXFunctionOpHistory: cannot write %1: %2")
                                                 .arg(m_pathName, writer.errorString());
        return false;
    }
    bool ok = writer.writeLine(columns());
    for (const Row& row : std::as_const(m_listData)) {
        QStringList fields;
        fields.reserve(columns().size());
        for (const QString& column : columns())
            fields.append(row.value(column));
        // The write stands before "&& ok" so that one failed line does not keep the later rows
        // from being tried; close() below is placed first for the same reason.
        ok = writer.writeLine(fields) && ok;
    }
    return writer.close() && ok;
}

void PXFunctionOpHistory::openHistory()
{
    if (!m_bEnable)
        return;
    const QString folder = m_pathName.isEmpty() ? Folders::homeDirectory() : QFileInfo(m_pathName).absolutePath();
    if (m_folderOpener)
        m_folderOpener(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
