/*
 * Exercises the staging folders that imports and exports work in: how one is created, searched for
 * pictures, replaced and removed, and which one is current on a thread. The first test drives the
 * staging that PXZipPath::sharePath() gives with no scope open. The second uses two local stagings
 * and makes them current through nested PXZipPath::Scope objects. Both look at real folders below
 * the test home's "temp", so a folder that outlives its staging fails the test.
 */
#include "store_fixture.h"

#include "documents/PXZipPath.h"
#include "model/PXNodeBaseModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

TEST_F(StoreTest, StagingFolder)
{
    PXZipPath *zip = PXZipPath::sharePath();
    EXPECT_TRUE(zip->getTempPath().isNull());
    EXPECT_TRUE(zip->getImagePath(QStringLiteral("ID")).isNull());

    const QString temp = zip->createTempPath();
    // A folder of its own below the home's "temp".
    EXPECT_EQ(QFileInfo(temp).absolutePath(), home() + QStringLiteral("/temp"));
    EXPECT_TRUE(QFileInfo(temp).isDir());
    QDir().mkpath(temp + QStringLiteral("/image"));
    // The temporary QFile closes at the end of the statement and leaves an empty file, which is
    // enough because the look-up is checked by path alone.
    QFile(temp + QStringLiteral("/image/BARE")).open(QIODevice::WriteOnly);
    QFile(temp + QStringLiteral("/image/JPG.jpg")).open(QIODevice::WriteOnly);
    QFile(temp + QStringLiteral("/left-over")).open(QIODevice::WriteOnly);
    EXPECT_EQ(zip->getImagePath(QStringLiteral("BARE")), temp + QStringLiteral("/image/BARE"));
    EXPECT_EQ(zip->getImagePath(QStringLiteral("JPG")), temp + QStringLiteral("/image/JPG.jpg"));
    // An identifier without a file still gets a path, with ".jpg" added, so a result that is not
    // null does not prove that the picture exists.
    EXPECT_EQ(zip->getImagePath(QStringLiteral("NONE")), temp + QStringLiteral("/image/NONE.jpg"));
    EXPECT_TRUE(zip->getImagePath(QString()).isNull());
    // Taken literally, this identifier would climb from "image" out of the staging folder; the
    // look-up gives null instead of such a path.
    EXPECT_TRUE(zip->getImagePath(QStringLiteral("../../user.sqlite")).isNull());

    // Creating again gives a new empty folder and removes the old one.
    const QString again = zip->createTempPath();
    EXPECT_NE(again, temp);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(QDir(again).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    zip->cleanTempPath();
    EXPECT_FALSE(QFileInfo::exists(again));
    EXPECT_TRUE(zip->getImagePath(QStringLiteral("BARE")).isNull());
}

TEST_F(StoreTest, EveryOperationStagesInItsOwnFolder)
{
    QString first;
    {
        PXZipPath a;
        PXZipPath b;
        first = a.createTempPath();
        const QString second = b.createTempPath();
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        EXPECT_NE(first, second);
        // Cleaning one leaves the other.
        b.cleanTempPath();
        EXPECT_FALSE(QFileInfo::exists(second));
        EXPECT_TRUE(QFileInfo(first).isDir());

        // A scope makes a staging current on this thread, and the records'
        // picture look-up follows it; the previous one comes back after.
        QDir().mkpath(first + QStringLiteral("/image"));
        QFile(first + QStringLiteral("/image/PIC")).open(QIODevice::WriteOnly);
        {
            PXZipPath::Scope scope(&a);
            EXPECT_EQ(PXZipPath::sharePath(), &a);
            EXPECT_EQ(PXNodeBaseModel::stagedPicturePath(QStringLiteral("PIC")), first + QStringLiteral("/image/PIC"));
            // Another thread sees none of it.
            QString seen = QStringLiteral("unset");
            std::thread other([&seen]() { seen = PXNodeBaseModel::stagedPicturePath(QStringLiteral("PIC")); });
            // The join must come before the check, since the other thread writes to this local
            // string.
            other.join();
            EXPECT_TRUE(seen.isNull());
            {
                PXZipPath::Scope inner(&b);
                EXPECT_EQ(PXZipPath::sharePath(), &b);
                // The folder of b was removed above, so null here shows that the inner scope does
                // not fall back to the folder of a.
                EXPECT_TRUE(PXNodeBaseModel::stagedPicturePath(QStringLiteral("PIC")).isNull());
            }
            EXPECT_EQ(PXZipPath::sharePath(), &a);
        }
        EXPECT_NE(PXZipPath::sharePath(), &a);
    }
    // The folder goes with its operation.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QDir(home() + QStringLiteral("/temp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
