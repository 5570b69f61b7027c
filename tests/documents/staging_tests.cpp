#include "store_fixture.h"

#include "documents/PXZipPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST_F(StoreTest, StagingFolder)
{
    PXZipPath *zip = PXZipPath::sharePath();
    EXPECT_TRUE(zip->getTempPath().isNull());
    EXPECT_TRUE(zip->getImagePath(QStringLiteral("ID")).isNull());

    const QString temp = zip->createTempPath();
    EXPECT_EQ(temp, home() + QStringLiteral("/temp"));
    QDir().mkpath(temp + QStringLiteral("/image"));
    QFile(temp + QStringLiteral("/image/BARE")).open(QIODevice::WriteOnly);
    QFile(temp + QStringLiteral("/image/JPG.jpg")).open(QIODevice::WriteOnly);
    QFile(temp + QStringLiteral("/left-over")).open(QIODevice::WriteOnly);
    EXPECT_EQ(zip->getImagePath(QStringLiteral("BARE")), temp + QStringLiteral("/image/BARE"));
    EXPECT_EQ(zip->getImagePath(QStringLiteral("JPG")), temp + QStringLiteral("/image/JPG.jpg"));
    EXPECT_EQ(zip->getImagePath(QStringLiteral("NONE")), temp + QStringLiteral("/image/NONE.jpg"));
    EXPECT_TRUE(zip->getImagePath(QString()).isNull());
    EXPECT_TRUE(zip->getImagePath(QStringLiteral("../../user.sqlite")).isNull());

    // A leftover folder is emptied.
    zip->createTempPath();
    EXPECT_TRUE(QDir(temp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    zip->cleanTempPath();
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(zip->getImagePath(QStringLiteral("BARE")).isNull());
}
