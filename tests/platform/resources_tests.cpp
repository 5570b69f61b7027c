/*
 * Exercises folders, defaults, resource lookup, atomic writes, property lists and UUIDs on the
 * real file system. PLEXORA_HOME and PLEXORA_RESOURCES steer where the code looks, and two guard
 * classes switch them for a scope. UserDefaults::standard() and Bundle's language and cache are
 * shared by the whole process, so what one test leaves there is seen by the next. Defaults are
 * first held in memory and reach their file after a delay, on synchronize() or when the
 * application ends; several tests depend on which of these has happened.
 */
#include "platform/AtomicWrite.h"
#include "small_disk.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QRegularExpression>
#include <QUuid>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QLocale>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the resources folder at a temporary tree for one test.
class ResourceRoot
{
public:
    // The old value is saved in the initializer list, before the body overwrites the variable.
    ResourceRoot() : m_old(qgetenv("PLEXORA_RESOURCES")) { qputenv("PLEXORA_RESOURCES", m_dir.path().toUtf8()); }
    ~ResourceRoot()
    {
        qputenv("PLEXORA_RESOURCES", m_old);
        // The language belongs to the process, not to this folder. An empty one makes Bundle
        // follow the default locale again.
        Bundle::setPreferredLanguage({});
    }
    void write(const QString &rel, const QByteArray &bytes)
    {
        const QString path = m_dir.path() + "/" + rel;
        // QFile does not create missing folders, so the parents of the file are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failed ASSERT leaves only this method, and the calling test goes on. It also requires
        // the method to return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace

TEST(Folders, LiveUnderTheHomeRoot)
{
    const QString root = qEnvironmentVariable("PLEXORA_HOME");
    // The variable must be set by whoever runs the tests. An unset one ends the test here, before
    // the folders are compared with an empty root.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(Folders::homeDirectory(), QDir::cleanPath(root));
    EXPECT_EQ(Folders::documentsDirectory(), QDir::cleanPath(root) + "/Documents");
    EXPECT_EQ(Folders::applicationSupportDirectory(), QDir::cleanPath(root) + "/Library/Application Support");
    EXPECT_TRUE(QFileInfo(Folders::applicationSupportDirectory()).isDir());
}

TEST(UserDefaults, TypedValuesSurviveTheFile)
{
    auto &d = UserDefaults::standard();
    // This needs a home whose defaults do not hold the key yet. The test sets it below and leaves
    // it there, so a second run in the same home would fail here.
    EXPECT_FALSE(d.contains("CloseRazeri"));
    EXPECT_FALSE(d.objectForKey("CloseRazeri").isValid());
    EXPECT_FALSE(d.boolForKey("CloseRazeri"));

    d.setBool("CloseRazeri", true);
    // The number does not fit in 32 bits, so a narrower integer on the way would show.
    d.setInteger("count", 1234567890123LL);
    d.setDouble("ratio", 0.25);
    d.setString("userKey", "{\"a\":\"中\"}");
    // A list of one element and an empty list are hard cases for an INI file, where they are
    // easily taken for a plain string or for no value.
    d.setObject("single", QVariantList{"only"});
    d.setObject("empty", QVariantList{});
    d.setObject("dict", QVariantMap{{"n", 3}, {"s", "x"}});

    EXPECT_TRUE(d.boolForKey("CloseRazeri"));
    // The type is checked as well as the value, since a string "true" would also convert to true.
    EXPECT_EQ(d.objectForKey("CloseRazeri").typeId(), QMetaType::Bool);
    EXPECT_EQ(d.integerForKey("count"), 1234567890123LL);
    EXPECT_EQ(d.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(d.stringForKey("userKey"), "{\"a\":\"中\"}");
    EXPECT_EQ(d.arrayForKey("single"), QVariantList{"only"});
    EXPECT_TRUE(d.contains("empty"));
    EXPECT_TRUE(d.arrayForKey("empty").isEmpty());
    EXPECT_EQ(d.dictionaryForKey("dict").value("n").toInt(), 3);
    // A value asked for as another type gives that type's empty value instead of a conversion: the
    // dictionary is no array, and the list of one string does not turn into "only".
    EXPECT_TRUE(d.arrayForKey("dict").isEmpty());
    EXPECT_EQ(d.stringForKey("single"), QString());
    EXPECT_TRUE(QFile::exists(Folders::homeDirectory() + "/Library/Preferences/defaults.ini"));

    d.removeObjectForKey("count");
    EXPECT_FALSE(d.contains("count"));
    EXPECT_EQ(d.integerForKey("count"), 0);
}

namespace {

QString defaultsFileIn(const QString &home)
{
    return home + "/Library/Preferences/defaults.ini";
}

// Whether the file itself holds the key, whatever the process holds.
bool fileHolds(const QString &home, const QString &key)
{
    return QSettings(defaultsFileIn(home), QSettings::IniFormat).contains(key);
}

// Sets PLEXORA_HOME for one scope.
class HomeSwitch
{
public:
    explicit HomeSwitch(const QString &home) : m_old(qgetenv("PLEXORA_HOME")) { qputenv("PLEXORA_HOME", home.toUtf8()); }
    // Each switch puts back the value it found, so switches may be nested as long as they end in
    // reverse order, which scopes ensure.
    ~HomeSwitch() { qputenv("PLEXORA_HOME", m_old); }

private:
    QByteArray m_old;
};

} // namespace

TEST(UserDefaults, WritesAreHeldTogetherAndReachTheFileAMomentLater)
{
    auto &d = UserDefaults::standard();
    const QString home = Folders::homeDirectory();
    d.setString("heldText", "one");
    d.setBool("heldGone", true);
    // Brings the file to a known state. heldGone has to be on disk first, or its later removal
    // could not be seen to be held back.
    d.synchronize();
    ASSERT_TRUE(fileHolds(home, "heldGone"));

    // Many writes in a row, a removal among them: read back at once, the
    // file untouched.
    for (int i = 1; i <= 20; ++i)
        d.setDouble("heldScale", 1.5 * i);
    d.setObject("heldList", QVariantList{"a", 2});
    d.removeObjectForKey("heldGone");
    d.setString("heldText", "two");
    EXPECT_TRUE(d.hasUnsavedChanges());
    // The last of the twenty writes wins: 1.5 * 20 is 30.
    EXPECT_EQ(d.doubleForKey("heldScale"), 30.0);
    EXPECT_EQ(d.stringForKey("heldText"), "two");
    EXPECT_FALSE(d.contains("heldGone"));
    EXPECT_FALSE(d.boolForKey("heldGone"));
    EXPECT_TRUE(d.contains("heldList"));
    // File and memory differ here on purpose: the file still has the removed key and lacks the new
    // one. These checks must stay ahead of the wait below, during which the write-back happens.
    EXPECT_TRUE(fileHolds(home, "heldGone"));
    EXPECT_FALSE(fileHolds(home, "heldScale"));

    // The write-back comes by itself; what is read afterwards comes from
    // the file, types kept.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.hasUnsavedChanges(); }, 10 * UserDefaults::kWriteBackDelayMs));
    EXPECT_FALSE(fileHolds(home, "heldGone"));
    EXPECT_TRUE(fileHolds(home, "heldScale"));
    // 30.0 is a telling value, since written as plain text it could come back as an integer or a
    // string.
    EXPECT_EQ(d.objectForKey("heldScale").typeId(), QMetaType::Double);
    EXPECT_EQ(d.doubleForKey("heldScale"), 30.0);
    EXPECT_EQ(d.stringForKey("heldText"), "two");
    EXPECT_EQ(d.arrayForKey("heldList"), (QVariantList{"a", 2}));
    EXPECT_FALSE(d.contains("heldGone"));
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so the mask
    // leaves the owner's bits out of the comparison.
    EXPECT_EQ(QFile::permissions(defaultsFileIn(home)) & 0x0077, 0); // owner only
}

TEST(UserDefaults, HeldWritesGoToTheHomeTheyWereMadeIn)
{
    auto &d = UserDefaults::standard();
    const QString first = Folders::homeDirectory();
    QTemporaryDir second;
    d.setString("whereMade", "first");
    {
        HomeSwitch to(second.path());
        // The value held for the first home must not show through in the second, even though it
        // has not been written yet.
        EXPECT_EQ(d.stringForKey("whereMade"), QString());
        d.setString("whereMade", "second");
        EXPECT_EQ(d.stringForKey("whereMade"), "second");
    }
    // Back in the first home its own held value is found again, without a synchronize() in
    // between.
    EXPECT_EQ(d.stringForKey("whereMade"), "first");

    // A home removed before the write-back is not made again.
    QString removed;
    {
        QTemporaryDir third;
        removed = third.path();
        // Declared after the folder and so destroyed before it: the home is switched back first,
        // then the folder vanishes while its write is still held.
        HomeSwitch to(removed);
        d.setString("whereMade", "third");
    }
    // One call writes out what is held for every home that still exists, not just the current one:
    // the second home's file is filled although the first is in force.
    d.synchronize();
    EXPECT_TRUE(fileHolds(first, "whereMade"));
    EXPECT_TRUE(fileHolds(second.path(), "whereMade"));
    EXPECT_FALSE(QFileInfo::exists(removed));
    EXPECT_EQ(d.stringForKey("whereMade"), "first");
    HomeSwitch to(second.path());
    EXPECT_EQ(d.stringForKey("whereMade"), "second");
}

// Run by WritesHeldAtTheEndReachTheFile in a process of its own: a write
// left held when the application object goes away.
TEST(UserDefaults, ChildWritesAndEnds)
{
    const QString home = qEnvironmentVariable("PLEXORA_DEFAULTS_CHILD_HOME");
    // In an ordinary run the variable is not set and the test skips itself, so it never touches
    // the home of the other tests.
    if (home.isEmpty())
        GTEST_SKIP() << "run by WritesHeldAtTheEndReachTheFile";
    // Set before the write, because a held write belongs to the home in force when it is made.
    qputenv("PLEXORA_HOME", home.toUtf8());
    UserDefaults::standard().setInteger("writtenAtTheEnd", 42);
    // The value must still be held when the test ends. Had it been written already, the parent
    // test would prove nothing about the end of the application.
    EXPECT_TRUE(UserDefaults::standard().hasUnsavedChanges());
}

TEST(UserDefaults, WritesHeldAtTheEndReachTheFile)
{
    QTemporaryDir childHome;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Added to a copy of this process's environment, so the child still finds everything else it
    // needs to run.
    env.insert("PLEXORA_DEFAULTS_CHILD_HOME", childHome.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UserDefaults.ChildWritesAndEnds"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // An exit code of 0 is not enough, since a child that skipped its test would return it too.
    // The look into the file is what proves the write.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();
    ASSERT_TRUE(fileHolds(childHome.path(), "writtenAtTheEnd"));
    HomeSwitch to(childHome.path());
    // This process has not used that home before, so the value can come only from the file.
    EXPECT_EQ(UserDefaults::standard().integerForKey("writtenAtTheEnd"), 42);
}

TEST(Bundle, FindsResourcesAndReadsStringTables)
{
    ResourceRoot res;
    res.write("Skin.plist", "x");
    res.write("images/back.png", "x");
    // The table mixes comments, escaped quotes, a line feed written as an escape, and character
    // escapes with a large and a small u. The entry without a semicolon stands before a sound one
    // on purpose.
    res.write("en.lproj/Localize.strings",
              "/* common words */\n"
              "\"mian_node\" = \"Main Topic\";\n"
              "// a comment line\n"
              "\"quoted\" = \"say \\\"hi\\\"\\nnext \\U4E2D\";\n"
              "\"lower_u\" = \"\\u4e2d\";\n"
              "\"broken\" = \"no semicolon\"\n"
              "\"only_en\" = \"English\";\n");
    // Holds only one of the keys, so that a lookup of only_en in this language has to fall back to
    // English.
    res.write("zh-Hans.lproj/Localize.strings", "\"mian_node\" = \"中心主题\";\n");

    EXPECT_EQ(Bundle::resourcesDirectory(), QDir::cleanPath(res.path()));
    EXPECT_EQ(Bundle::pathForResource("Skin", "plist"), QDir::cleanPath(res.path() + "/Skin.plist"));
    // The name is given without its folder; the lookup finds it inside images by itself.
    EXPECT_EQ(Bundle::pathForResource("back", "png"), QDir::cleanPath(res.path() + "/images/back.png"));
    EXPECT_EQ(Bundle::pathForResource("missing", "plist"), QString());

    Bundle::setPreferredLanguage("en");
    EXPECT_EQ(Bundle::localizedString("mian_node", "Localize"), "Main Topic");
    EXPECT_EQ(Bundle::localizedString("quoted", "Localize"), QString("say \"hi\"\nnext ") + QChar(0x4E2D));
    EXPECT_EQ(Bundle::localizedString("lower_u", "Localize"), QString(QChar(0x4E2D)));
    // A malformed line does not hide the lines after it.
    EXPECT_EQ(Bundle::localizedString("only_en", "Localize"), "English");
    // A key without an entry comes back as the text itself unless a fallback is passed. A table
    // that does not exist is treated the same way.
    EXPECT_EQ(Bundle::localizedString("no.such.key", "Localize"), "no.such.key");
    EXPECT_EQ(Bundle::localizedString("no.such.key", "Localize", "fallback"), "fallback");
    EXPECT_EQ(Bundle::localizedString("mian_node", "NoSuchTable"), "mian_node");

    Bundle::setPreferredLanguage("zh-Hans");
    EXPECT_EQ(Bundle::localizedString("mian_node", "Localize"), QString::fromUtf8("中心主题"));
    EXPECT_EQ(Bundle::localizedString("only_en", "Localize"), "English");
}

TEST(Bundle, TheLanguageFollowsTheDefaultLocaleUnlessSetByTheApplication)
{
    const QLocale before;
    // Both the default locale and Bundle's language are process-wide, so the guard puts them back
    // however the test is left.
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(before);
        Bundle::setPreferredLanguage({});
    });
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(Bundle::preferredLanguage(), QStringLiteral("zh-Hans"));
    // Asked twice without a change, the answer stays the same; the next locale then shows that it
    // is not fixed by the first call.
    EXPECT_EQ(Bundle::preferredLanguage(), QStringLiteral("zh-Hans"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Bundle::preferredLanguage(), QStringLiteral("en"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German has no language of its own here and ends up with English.
    EXPECT_EQ(Bundle::preferredLanguage(), QStringLiteral("en"));
    Bundle::setPreferredLanguage(QStringLiteral("zh-Hans"));
    // The default locale is still German at this point, so the answer comes from the language set
    // by the application.
    EXPECT_EQ(Bundle::preferredLanguage(), QStringLiteral("zh-Hans"));
    Bundle::setPreferredLanguage({});
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::Taiwan));
    // The region makes no difference: Chinese for Taiwan gives the same result as for China.
    EXPECT_EQ(Bundle::preferredLanguage(), QStringLiteral("zh-Hans"));
}

TEST(Bundle, RemembersHitsAndMissesUntilCleared)
{
    ResourceRoot res;
    res.write("icons/here.png", "x");
    const QString here = QDir::cleanPath(res.path() + "/icons/here.png");
    // These two lookups fill the cache with one hit and one miss, and the rest of the test depends
    // on both being remembered.
    EXPECT_EQ(Bundle::pathForResource("here", "png"), here);
    EXPECT_EQ(Bundle::pathForResource("late", "png"), QString());

    // A file that appears after a miss stays unseen until the cache is
    // cleared; a remembered hit whose file has gone is looked up again.
    res.write("icons/late.png", "x");
    EXPECT_EQ(Bundle::pathForResource("late", "png"), QString());
    ASSERT_TRUE(QFile::remove(here));
    EXPECT_EQ(Bundle::pathForResource("here", "png"), QString());
    Bundle::clearResourceCache();
    EXPECT_EQ(Bundle::pathForResource("late", "png"), QDir::cleanPath(res.path() + "/icons/late.png"));
}

TEST(Bundle, ImagesFollowOneSearchOrder)
{
    ResourceRoot res;
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const auto writeImage = [&](const QString &rel, const char *format) {
        // QImage::save fails when the folder is missing, so it is made first.
        QDir().mkpath(QFileInfo(res.path() + "/" + rel).path());
        ASSERT_TRUE(red.save(res.path() + "/" + rel, format));
    };
    writeImage("icons/grid/only_png.png", "PNG");
    writeImage("skins/back.jpg", "JPEG");
    writeImage("icons/both.png", "PNG");
    res.write("icons/both.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
    // Names may have been looked up by earlier tests under another resources folder. Clearing the
    // cache makes the search see the files just written.
    Bundle::clearResourceCache();

    const struct
    {
        const char *name;
        const char *found; // relative to the resources folder; empty: none
    } cases[] = {
        {"only_png", "icons/grid/only_png.png"},
        {"back", "skins/back.jpg"},     // later types are tried too
        {"back.jpg", "skins/back.jpg"}, // a name with its type is taken as it is
        {"both", "icons/both.svg"},     // SVG before PNG
        {"missing", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        // An empty found text stands for no match, which imagePath reports as an empty string.
        const QString expected = *c.found ? QDir::cleanPath(res.path() + "/" + c.found) : QString();
        EXPECT_EQ(Bundle::imagePath(c.name), expected) << c.name;
    }
    EXPECT_EQ(Bundle::image("only_png").size(), QSize(2, 2));
    EXPECT_TRUE(Bundle::image("missing").isNull());
}

TEST(AtomicWrite, ReplacesWholeOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.plist");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, "second, longer"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second, longer"));
    f.close();

    QDir(dir.path()).mkdir("folder");
    const struct
    {
        const char *name;
        QString path;
    } failures[] = {
        {"empty path", QString()},
        {"missing folder", dir.filePath("no/such/folder/x")},
        {"a folder in the way", dir.filePath("folder")},
    };
    for (const auto &c : failures) {
        QString error;
        // Each case must fail and also fill in the error text. A missing parent folder is not
        // created, and an existing folder is not replaced by a file.
        EXPECT_FALSE(writeFileAtomically(c.path, "x", &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // Nothing but the written file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"table.plist"});
}

namespace {

// Writes a file, has the disk refuse the next write of it, and checks that
// the refused write says so and leaves the old file whole, with nothing
// else beside it.
void expectRefusedWriteKeepsTheOldFile(const QString &folder, const std::function<void()> &refuse,
                                       const std::function<void()> &allow)
{
    const QString path = folder + "/defaults.plist";
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    // Called only after the first write has succeeded, so that there is an old file to lose.
    refuse();
    QString error;
    // Small enough to be taken into a buffer first, as most writes are.
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(5000, 'n'), &error));
    EXPECT_FALSE(error.isEmpty());
    // The refusal ends before the checks, so the file is read back under normal conditions.
    allow();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first"));
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.plist"});
}

} // namespace

// A full disk may take a small write into memory and refuse it only when it
// is flushed: the write still fails and the old file stays, never an empty
// file said to be written.
TEST(AtomicWrite, AFullDiskLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    // The disk holds 1 MiB. It is declared after the temporary folder it lies in and is therefore
    // destroyed first.
    SmallDisk disk(dir.filePath("disk"), 1 << 20);
    // Not every system lets a test mount a disk, so a failure to do so skips the test and gives
    // the reason.
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.why());
    // The ASSERT inside the lambda leaves only the lambda. If filling failed, the helper would
    // still go on to the write.
    expectRefusedWriteKeepsTheOldFile(dir.filePath("disk"), [&disk] { ASSERT_TRUE(disk.fill()); },
                                      [&disk] { disk.empty(); });
}

// The same wherever the disk refuses: at a write, at the sync, at the close
// or at the rename (through the writer's fault seam).
TEST(AtomicWrite, AWriteRefusedAtAnyStepLeavesTheOldFileWhole)
{
    for (const FileWriteStep step :
         {FileWriteStep::Create, FileWriteStep::Write, FileWriteStep::Sync, FileWriteStep::Close, FileWriteStep::Rename}) {
        SCOPED_TRACE(int(step));
        QTemporaryDir dir;
        const QString folder = dir.path();
        expectRefusedWriteKeepsTheOldFile(
            folder,
            [folder, step] {
                setFileWriteFault([folder, step](const QString &at, FileWriteStep now) {
                    // The seam returns an error number, with 0 letting the step proceed. Matching
                    // the start of the path also catches a temporary file beside the target, while
                    // writes elsewhere in the process go through. Since the seam is global, it is
                    // emptied again by the second function.
                    return at.startsWith(folder) && now == step ? ENOSPC : 0;
                });
            },
            [] { setFileWriteFault({}); });
    }
}

// The sync is what tells a write that reached only memory from one on disk:
// when the real sync fails, the write fails, saying so, even though every
// byte was taken. A pipe takes the bytes and refuses the sync.
TEST(AtomicWrite, AFailingSyncFailsTheWrite)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A reader, so that opening the pipe to write does not wait.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The reader has to stay open for the whole test. With no reader left, a write to the pipe
    // would fail by itself and the sync would never be reached.
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    QString error;
    // The 19 bytes fit into the pipe's buffer, so the write does not wait although nobody reads
    // them.
    EXPECT_FALSE(writeFileChecked(pipe, "taken, never synced", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot sync"))) << error.toStdString();

    // The same for a file written in pieces.
    CheckedFileWriter pieces(pipe);
    EXPECT_TRUE(pieces.write("taken, ", 7));
    EXPECT_TRUE(pieces.write("never synced", 12));
    // Both pieces are accepted, and the failure appears only here. A caller that checked the
    // writes alone would take the file for complete.
    EXPECT_FALSE(pieces.finish());
    // EINVAL is what fsync gives for a file that cannot be synced, such as a pipe.
    EXPECT_EQ(pieces.errorCode(), EINVAL);
    EXPECT_TRUE(pieces.error().startsWith(QStringLiteral("Cannot sync"))) << pieces.error().toStdString();
}

TEST(PropertyList, RoundTripsEveryType)
{
    // The time has whole seconds and is in UTC, so it can be compared exactly after a trip through
    // the file's text form.
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    const QVariantMap value{
        {"string", QString::fromUtf8("a<b>&\"中\"")},
        {"integer", QVariant(qint64(-9000000000LL))},
        {"real", 0.1},
        {"yes", true},
        {"no", false},
        {"date", when},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"array", QVariantList{1, QVariantMap{}, QVariantList{}}},
        {"empty", QString()},
    };
    const QString path = Folders::homeDirectory() + "/round.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, value));
    bool ok = false;
    const QVariantMap back = PropertyList::readFile(path, &ok).toMap();
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.value("string").toString(), value.value("string").toString());
    EXPECT_EQ(back.value("integer").toLongLong(), -9000000000LL);
    EXPECT_EQ(back.value("real").toDouble(), 0.1);
    // Checking the type matters, since an integer 1 would also give true.
    EXPECT_EQ(back.value("yes").typeId(), QMetaType::Bool);
    EXPECT_TRUE(back.value("yes").toBool());
    EXPECT_FALSE(back.value("no").toBool());
    EXPECT_EQ(back.value("date").toDateTime(), when);
    // The length is given explicitly because the first byte is zero and would otherwise end the
    // literal. The last byte is not valid UTF-8, so the data must not be handled as text.
    EXPECT_EQ(back.value("data").toByteArray(), QByteArray("\x00\x01\xff", 3));
    const QVariantList arr = back.value("array").toList();
    ASSERT_EQ(arr.size(), 3);
    EXPECT_EQ(arr[0].toLongLong(), 1);
    // An empty dictionary and an empty array must stay apart, although neither has an element to
    // tell them by.
    EXPECT_EQ(arr[1].typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(arr[2].typeId(), QMetaType::QVariantList);
    EXPECT_EQ(back.value("empty").typeId(), QMetaType::QString);

    // Files we cannot read, and values a property list cannot hold.
    EXPECT_FALSE(PropertyList::fromByteArray("<plist><dict><key>a</key></dict></plist>", &ok).isValid());
    EXPECT_FALSE(ok);
    PropertyList::readFile(path + ".missing", &ok);
    EXPECT_FALSE(ok);
    // A point has no counterpart among the property list types, and one such value makes the whole
    // write fail.
    EXPECT_FALSE(PropertyList::writeFile(path, QVariantMap{{"p", QPointF(1, 2)}}));
}

TEST(Uuid, UpperCaseWithHyphensAndFresh)
{
    // The anchors rule out braces and stray characters around the identifier, and the character
    // ranges rule out lower-case letters.
    const QRegularExpression re("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString u = newUuidString();
        EXPECT_TRUE(re.match(u).hasMatch()) << u.toStdString();
        // The same text QUuid gives for the identifier, upper-cased.
        EXPECT_EQ(QUuid::fromString(u).toString(QUuid::WithoutBraces).toUpper(), u);
        seen.insert(u);
    }
    // The set drops duplicates, so fewer than 50 entries would mean that an identifier was
    // repeated.
    EXPECT_EQ(seen.size(), 50);
}

TEST(Bundle, ShippedStringTablesAreWellFormed)
{
    // No temporary resources folder is set up here: the test reads whatever folder Bundle finds by
    // itself.
    const QDir root(Bundle::resourcesDirectory());
    int tables = 0;
    for (const QString &lang : root.entryList(QStringList{"*.lproj"}, QDir::Dirs)) {
        const QDir dir(root.filePath(lang));
        for (const QString &name : dir.entryList(QStringList{"*.strings"}, QDir::Files)) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QHash<QString, QString> entries;
            // A lookup reads past a malformed line, as an earlier test shows, so such a line could
            // go unnoticed in use. Here the parser's own result is checked for each file.
            EXPECT_TRUE(Bundle::parseStringsFile(QString::fromUtf8(f.readAll()), entries))
                << (lang + "/" + name).toStdString();
            ++tables;
        }
    }
    // With a wrong or empty folder the loops would not run and the test would pass without having
    // looked at anything.
    EXPECT_GT(tables, 0);
    Bundle::setPreferredLanguage("zh-Hans");
    EXPECT_EQ(Bundle::localizedString("mian_node", "Localize"), QString::fromUtf8("中心主题"));
    Bundle::setPreferredLanguage({});
}
