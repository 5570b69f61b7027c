// Documents that cannot be imported, handed over by a later launch: each is
// named with what stands in its place (nothing, a folder, a pipe, a link
// going round, bytes that are no document, a map without a name), in a box
// that shows its whole text; hundreds at once are summed up in one message
// while the window keeps answering.

#include "e2e_fixture.h"

#include "common/widgets/Alert.h"
#include "model/PXContentLimits.h"

#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

namespace import_failure_stories {

QString textOf(const QDialog *dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisibleTo(dialog) && !label->text().isEmpty())
            texts.append(label->text());
    return texts.join(QLatin1Char('\n'));
}

// Whether every text of the dialog shows whole: each label as high as its
// wrapped lines need, and inside the dialog.
bool showsWhole(const QDialog *dialog)
{
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(dialog) || label->text().isEmpty())
            continue;
        if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
            return false;
        if (!label->wordWrap() && label->sizeHint().width() > label->width())
            return false;
        const QRect inDialog(label->mapTo(dialog, QPoint(0, 0)), label->size());
        if (!dialog->rect().contains(inDialog))
            return false;
    }
    return true;
}

} // namespace import_failure_stories

using namespace import_failure_stories;

class ImportFailureStory : public AppStory
{
};

// A single document handed over that cannot be imported: the window's import
// box says "File import failed", names the file and says what stands in its
// place, and shows all of it. Nothing speaks of a failed save.
TEST_F(ImportFailureStory, EachRefusedDocumentIsNamedWithItsReason)
{
    QTemporaryDir files;
    const QString dir = files.path();
    ASSERT_TRUE(QDir().mkdir(dir + QStringLiteral("/A folder.plexora")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/A pipe.plexora")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("Round.plexora", QFile::encodeName(dir + QStringLiteral("/Round.plexora")).constData()), 0);
    ASSERT_EQ(::symlink("Gone.plexora", QFile::encodeName(dir + QStringLiteral("/To nothing.plexora")).constData()), 0);
    ASSERT_TRUE(writeBytes(dir + QStringLiteral("/Not a document.plexora"), QByteArray(4000, 'z')));
    const QString unnamed = writeJsonDocument(
        dir, QStringLiteral("No name"), R"({"identifier":"MAP","type":1,"rootNodeModel":{"identifier":"N0","nodeType":0}})");
    const QString nullName = writeJsonDocument(
        dir, QStringLiteral("Null name"),
        R"({"identifier":"MAP","type":1,"name":null,"rootNodeModel":{"identifier":"N0","nodeType":0}})");
    ASSERT_FALSE(unnamed.isEmpty());
    ASSERT_FALSE(nullName.isEmpty());
    const QString noName = PXContentLimits::limitMessage(PXContentLimits::Limit::MapName);
    const struct {
        const char *file;
        QString reason;
    } rows[] = {
        {"Missing.plexora", QStringLiteral("does not exist")},
        {"A folder.plexora", QStringLiteral("It is a folder")},
        {"A pipe.plexora", QStringLiteral("It is a pipe")},
        {"Round.plexora", QStringLiteral("leads round in a loop")},
        {"To nothing.plexora", QStringLiteral("link to a file that does not exist")},
        {"Not a document.plexora", QStringLiteral("it is not a document this application reads")},
        {"No name.plexora", noName},
        {"Null name.plexora", noName},
    };

    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const QString name = QString::fromUtf8(row.file);
        ASSERT_TRUE(handOverAsLaunch({QDir(dir).filePath(name)}));
        QPointer<QDialog> sheet;
        ASSERT_TRUE(waitFor([&] {
            Alert *box = c->indicatorImport();
            sheet = box ? box->sheet() : nullptr;
            return sheet && sheet->isVisible() && textOf(sheet).contains(QStringLiteral("“%1”").arg(name)) &&
                   showsWhole(sheet);
        })) << (sheet ? textOf(sheet).toStdString() : std::string("no import box"));
        const QString said = textOf(sheet);
        EXPECT_TRUE(said.contains(QStringLiteral("File import failed"))) << said.toStdString();
        EXPECT_TRUE(said.contains(row.reason)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("could not be stored"))) << said.toStdString();
        EXPECT_EQ(shownDialogs().size(), 1);
        closeDialogs();
    }
}

// Three hundred documents that cannot be imported handed over at once with
// two that can: one box counts them while they are read and then sums them
// up (two imported, three hundred refused, the first few named with their
// reasons); no box shows for each. The window answers in between: it never
// waits for more than a third of the whole reading.
TEST_F(ImportFailureStory, ManyRefusedDocumentsAreSummedUpWhileTheWindowAnswers)
{
    constexpr int kRefused = 300;
    QTemporaryDir files;
    QStringList documents;
    for (int i = 0; i < kRefused; ++i) {
        const QString path = QStringLiteral("%1/Broken %2.plexora").arg(files.path()).arg(i, 3, 10, QLatin1Char('0'));
        // Bytes that are no document, a folder, or nothing at all.
        if (i % 3 == 0) {
            ASSERT_TRUE(writeBytes(path, QByteArray(2000, char('a' + i % 26))));
        } else if (i % 3 == 1) {
            ASSERT_TRUE(QDir().mkdir(path));
        }
        documents.append(path);
    }
    const QString good = writeMapDocument(files.path(), QStringLiteral("Good one"));
    ASSERT_FALSE(good.isEmpty());
    documents.insert(100, good);
    documents.insert(200, good);

    ASSERT_TRUE(start());
    ASSERT_NE(newProjectFromHome(), nullptr);
    const QString summary = QStringLiteral("2 documents imported, 300 refused.");
    // Counted from before the hand-over: the documents may be read while it
    // is answered.
    LongestWait waits;
    waits.start();
    ASSERT_TRUE(handOverAsLaunch(documents));
    QPointer<QDialog> box;
    ASSERT_TRUE(waitFor(
        [&] {
            for (QDialog *dialog : shownDialogs())
                if (textOf(dialog).contains(summary))
                    box = dialog;
            return box != nullptr;
        },
        120000));
    const qint64 reading = waits.stop();
    ASSERT_TRUE(waitFor([&] { return showsWhole(box); }));
    const QString said = textOf(box);
    // The first five refused, each with its reason, then the count of the rest.
    EXPECT_TRUE(said.contains(QStringLiteral("“Broken 000.plexora”: The file could not be opened"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("“Broken 001.plexora”: It is a folder"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("“Broken 002.plexora”: The file does not exist"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("“Broken 004.plexora”"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("“Broken 005.plexora”"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("and 295 more"))) << said.toStdString();
    EXPECT_EQ(shownDialogs().size(), 1) << said.toStdString();
    EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_file where type = 1 and name = ?"),
                          {QStringLiteral("Good one")}),
              2);
    std::printf("302 documents handed over: read in %lld ms, the window's longest wait %lld ms\n", reading,
                waits.longest);
    EXPECT_LE(waits.longest * 3, reading) << "the window waited " << waits.longest << " ms of " << reading << " ms";
}
