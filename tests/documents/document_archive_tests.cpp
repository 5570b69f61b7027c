// Packing and unpacking archives, and reading XML into nested dictionaries.

#include "document_fixture.h"

#include "documents/compat/PXXmlDictionaryReader.h"
#include "documents/PXZipArchive.h"
#include "platform/AtomicWrite.h"
#include "small_disk.h"

#include <QDirIterator>
#include <QRandomGenerator>

class ArchiveTest : public DocumentTest
{
};

TEST_F(ArchiveTest, PacksAFolderWithoutDirectoryEntriesAndUnpacksItBack)
{
    const QString src = path("src");
    ASSERT_TRUE(writeFile(src + "/json", "{}"));
    ASSERT_TRUE(writeFile(src + "/image/A", QByteArray(5000, 'a')));
    ASSERT_TRUE(writeFile(src + "/image/B", "b"));
    ASSERT_TRUE(PXZipArchive::createZipFileAtPath(path("out.zip"), src));

    bool ok = false;
    // Entry names are relative to the packed folder, and the folder "image" shows only as a
    // prefix, with no entry of its own.
    EXPECT_EQ(PXZipArchive::entryNames(path("out.zip"), &ok), (QStringList{"image/A", "image/B", "json"}));
    EXPECT_TRUE(ok);
    // Deflated: the repeated bytes shrink.
    EXPECT_LT(QFileInfo(path("out.zip")).size(), 1000);

    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(path("out.zip"), path("dst")));
    EXPECT_EQ(readFile(path("dst/image/A")), QByteArray(5000, 'a'));
    EXPECT_EQ(readFile(path("dst/json")), QByteArray("{}"));

    EXPECT_FALSE(PXZipArchive::createZipFileAtPath(path("x.zip"), path("missing")));
}

TEST_F(ArchiveTest, AcceptsDirectoryEntriesAndRejectsWhatIsNotAnArchive)
{
    // The entry ending in a slash is a folder without content; it must not disturb the file
    // unpacked below it.
    ASSERT_TRUE(makeZip(path("dirs.zip"), {{"image/", {}}, {"image/N", "n"}, {"json", "j"}}));
    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(path("dirs.zip"), path("d")));
    EXPECT_EQ(readFile(path("d/image/N")), QByteArray("n"));

    ASSERT_TRUE(writeFile(path("plain.txt"), "not an archive"));
    EXPECT_FALSE(PXZipArchive::unzipFileAtPath(path("plain.txt"), path("e")));
    EXPECT_FALSE(PXZipArchive::unzipFileAtPath(path("absent.zip"), path("e")));
}

TEST_F(ArchiveTest, RefusesEntriesThatLeaveTheTargetFolder)
{
    // These names climb out directly, start at the root, name a drive, use backslashes, or step
    // down first and then climb further up. "a/../.." has no file name at its end but still
    // resolves to the parent of the target.
    const char *names[] = {"../evil", "/abs/evil", "C:evil", "image\\..\\evil", "image/../../evil", "a/../..",
                           ".."};
    for (const char *name : names) {
        const QString zip = path("bad.zip");
        // The harmless "json" entry comes first, so unpacking that checked each name only when its
        // turn came would already have written it.
        ASSERT_TRUE(makeZip(zip, {{"json", "j"}, {QString::fromLatin1(name), "x"}})) << name;
        const QString target = path("t/inner");
        EXPECT_FALSE(PXZipArchive::unzipFileAtPath(zip, target)) << name;
        // Nothing at all was unpacked.
        EXPECT_FALSE(QFileInfo::exists(target + "/json")) << name;
        // With the target t/inner, both "../evil" and "image/../../evil" would land in t/evil.
        EXPECT_FALSE(QFileInfo::exists(path("t/evil"))) << name;
        EXPECT_FALSE(QFileInfo::exists(path("evil"))) << name;
    }
    // A name that merely contains two dots is an ordinary file.
    ASSERT_TRUE(makeZip(path("dots.zip"), {{"a..b", "x"}}));
    EXPECT_TRUE(PXZipArchive::unzipFileAtPath(path("dots.zip"), path("ok")));
}

TEST_F(ArchiveTest, SkipsSymbolicLinkEntries)
{
    const QString zip = path("link.zip");
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    static const char target[] = "/etc/passwd";
    // libzip reads the buffer only when zip_close writes the archive, and the last argument 0
    // leaves its ownership here. The static arrays live long enough for that.
    zip_source_t *src = zip_source_buffer(z, target, sizeof target - 1, 0);
    const zip_int64_t index = zip_file_add(z, "link", src, 0);
    ASSERT_GE(index, 0);
    // Unix keeps the file mode in the upper 16 bits of the external attributes. 0120777 is the
    // link type 0120000 with the permissions 0777, which makes the entry's content a link target.
    zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    static const char json[] = "{}";
    zip_file_add(z, "json", zip_source_buffer(z, json, 2, 0), 0);
    ASSERT_EQ(zip_close(z), 0);

    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(zip, path("u")));
    EXPECT_FALSE(QFileInfo(path("u/link")).exists());
    // exists() follows a link and is false for a dangling one, so isSymLink() is needed to show
    // that no link was made.
    EXPECT_FALSE(QFileInfo(path("u/link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("u/json")));
}

// A folder that takes no more bytes fails the unpacking with the disk's
// own error, wherever the disk refuses: never an entry left short or empty
// and called unpacked. On a real full disk where one can be mounted, at
// each step of a file's writing through the writer's fault seam.
TEST_F(ArchiveTest, UnpackingIntoAFolderThatTakesNoMoreFailsWithItsError)
{
    // A picture that does not deflate, and a small JSON.
    QByteArray picture(256 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run. 256 KiB are filled as 65,536 values of four
    // bytes.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
    ASSERT_TRUE(makeZip(path("doc.plexora"), {{"json", R"({"name":"Map"})"}, {"image/A", picture}}));

    for (const FileWriteStep step : {FileWriteStep::Create, FileWriteStep::Write, FileWriteStep::Close}) {
        SCOPED_TRACE(int(step));
        const QString target = path(QStringLiteral("refused-%1").arg(int(step)));
        // The fault answers with an error number only for paths below this pass's target and only
        // at the chosen step; 0 lets the write go on.
        setFileWriteFault([target, step](const QString &at, FileWriteStep now) {
            return at.startsWith(target) && now == step ? ENOSPC : 0;
        });
        int writeError = 0;
        EXPECT_FALSE(PXZipArchive::unzipFileAtPath(path("doc.plexora"), target, nullptr, &writeError));
        EXPECT_EQ(writeError, ENOSPC);
        setFileWriteFault({});
    }
    // Starting from -1 shows that a successful unpacking sets the error to 0 itself.
    int writeError = -1;
    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(path("doc.plexora"), path("whole"), nullptr, &writeError));
    EXPECT_EQ(writeError, 0);
    EXPECT_EQ(readFile(path("whole/image/A")), picture);

    SmallDisk disk(path("disk"), 1 << 20);
    // The skip comes after the checks with injected faults, so a machine that cannot mount a small
    // disk still runs those.
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.why());
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(PXZipArchive::unzipFileAtPath(path("doc.plexora"), path("disk/unpacked"), nullptr, &writeError));
    EXPECT_EQ(writeError, ENOSPC);
}

TEST(XmlDictionaryReader, BuildsNestedDictionariesWithListsTextAndAttributes)
{
    const QByteArray xml = R"(<?xml version="1.0"?>
<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" xmlns:xlink="http://www.w3.org/1999/xlink" version="2.0">
  <sheet id="s1"><title>  First  </title><topic xlink:href="http://x"><title>Root</title></topic></sheet>
  <sheet id="s2"><title/></sheet>
  <sheet id="s3"/>
</xmap-content>)";
    const std::optional<QVariantMap> doc = PXXmlDictionaryReader::dictionaryForXMLData(xml);
    ASSERT_TRUE(doc);
    const QVariantMap content = doc->value("xmap-content").toMap();
    EXPECT_EQ(content.value("version"), QVariant(QStringLiteral("2.0")));
    // The repeated "sheet" elements become one list in document order, while the single "topic"
    // further down stays a dictionary.
    const QVariantList sheets = content.value("sheet").toList();
    ASSERT_EQ(sheets.size(), 3);
    const QVariantMap first = sheets[0].toMap();
    EXPECT_EQ(first.value("id").toString(), QStringLiteral("s1"));
    // The blanks around the text are trimmed.
    EXPECT_EQ(first.value("title").toMap().value("text").toString(), QStringLiteral("First"));
    // Namespaced attributes are keyed by their local name.
    EXPECT_EQ(first.value("topic").toMap().value("href").toString(), QStringLiteral("http://x"));
    // An element without text has no "text" entry.
    EXPECT_EQ(sheets[1].toMap().value("title").typeId(), QMetaType::QVariantMap);
    EXPECT_FALSE(sheets[1].toMap().value("title").toMap().contains("text"));
    // A single child stays a dictionary.
    EXPECT_EQ(first.value("topic").typeId(), QMetaType::QVariantMap);

    // Among these are crossed tags, text without an element and two root elements. Each must give
    // an empty optional, not a dictionary of the part that could be read.
    for (const char *bad : {"", "<a><b></a>", "not xml", "<a/><b/>"})
        EXPECT_FALSE(PXXmlDictionaryReader::dictionaryForXMLData(bad)) << bad;
}
