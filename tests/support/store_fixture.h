#pragma once

// A fresh home folder and storage manager for every test.

#include "FixedFontRegistry.h"

#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"
#include "platform/FontRef.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        qputenv("PLEXORA_HOME", m_home->path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
        FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(
            QStringList{QStringLiteral("System Sans"), QStringLiteral("Serif Two")}, QStringLiteral("System Sans")));
    }

    void TearDown() override
    {
        PXSqliteModelManager::resetSharedManagerForTesting();
        FontRegistry::setCurrent(nullptr);
    }

    QString home() const { return m_home->path(); }
    PXSqliteModelManager *manager() { return PXSqliteModelManager::shareManager(); }
    PXDatabase *db() { return manager()->db(); }

    // One value of one column of a query's first row, or an invalid variant.
    static QVariant scalar(PXDatabase *db, const QString &sql, const QVariantList &args = {})
    {
        PXResultSetPtr rs = db->executeQuery(sql, args);
        if (!rs || !rs->next())
            return QVariant();
        return rs->objectForColumn(QStringLiteral("v"));
    }

    static int count(PXDatabase *db, const QString &table)
    {
        return scalar(db, QStringLiteral("select count(*) as v from %1").arg(table)).toInt();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// "name type" of every column of a table, in table order.
inline QStringList tableInfo(PXDatabase *db, const QString &table)
{
    QStringList out;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (rs && rs->next())
        out << rs->stringForColumn(QStringLiteral("name")) + QLatin1Char(' ')
                + rs->stringForColumn(QStringLiteral("type")).toLower();
    return out;
}

// The backup copies the migration left in a home folder.
inline QStringList backups(const QString &home)
{
    return QDir(home).entryList({QStringLiteral("*.backup")}, QDir::Files);
}

// The columns the store adds to t1_node after its first layout.
inline const QStringList kNodeExtension = {
    QStringLiteral("link text"),         QStringLiteral("borderType integer"), QStringLiteral("lineType integer"),
    QStringLiteral("frontLineCap integer"), QStringLiteral("frontLinePos integer"), QStringLiteral("endLineCap integer"),
    QStringLiteral("endLinePos integer"), QStringLiteral("lineThickness integer"), QStringLiteral("lineColor text"),
    QStringLiteral("relativeLocation text"), QStringLiteral("textAttributes text"), QStringLiteral("fgColors text"),
    QStringLiteral("bgColors text"),     QStringLiteral("markLines text"),     QStringLiteral("tables text"),
};

// Readable failure output for lists of texts.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
