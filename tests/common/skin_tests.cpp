/*
 * Checks how skin dictionaries become models with colours and a back image, how the shared manager
 * loads its three lists, and how skin numbers map to grid positions. Tests that need their own
 * lists put them in a temporary folder, point the resources variable at it and call initData,
 * which reads the lists again. The test of the shipped lists uses the normal resources instead and
 * measures text contrast with the helpers here. Since the manager is shared, the temporary
 * folder's lists must be dropped when such a test ends.
 */
#include "common/PXSkinIndex.h"
#include "common/PXSkinManager.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

namespace {

// A resources folder of our own for one test.
class SkinResources
{
public:
    // Members are initialised in the order of their declaration, so m_dir exists although it is
    // not listed, and the old value is saved before the variable is overwritten.
    SkinResources() : m_old(qgetenv("PLEXORA_RESOURCES")) { qputenv("PLEXORA_RESOURCES", m_dir.path().toUtf8()); }
    ~SkinResources()
    {
        qputenv("PLEXORA_RESOURCES", m_old);
        // Loads once more after the variable is back, or the shared manager would carry this
        // test's lists into the next one.
        PXSkinManager::shareManager()->initData();
    }
    void writeList(const QString &name, const QVariant &list)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on without the list.
        ASSERT_TRUE(PropertyList::writeFile(m_dir.path() + "/" + name + ".plist", list));
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

void expectRGBA(const OptionalColor &c, int r, int g, int b, int a, const char *what)
{
    // Leaves the helper before the empty optional would be dereferenced below.
    ASSERT_TRUE(c.has_value()) << what;
    // The division is done in float and then widened, and the comparison is exact: 0x33 / 255
    // gives about 0.200000003 here, which is not the double 0.2.
    EXPECT_EQ(c->redComponent(), double(float(r) / 255.0f)) << what;
    EXPECT_EQ(c->greenComponent(), double(float(g) / 255.0f)) << what;
    EXPECT_EQ(c->blueComponent(), double(float(b) / 255.0f)) << what;
    EXPECT_EQ(c->alphaComponent(), double(float(a) / 255.0f)) << what;
}

double luminance(const Color &c)
{
    // Turns an sRGB component into linear light, as the WCAG relative luminance needs before the
    // weights are applied.
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redComponent()) + 0.7152 * ch(c.greenComponent()) + 0.0722 * ch(c.blueComponent());
}

double contrast(const Color &a, const Color &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the colours does not matter. Equal colours give 1, and black with white gives
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(Skins, DictionariesBecomeModels)
{
    SkinResources res;
    QImage pattern(4, 4, QImage::Format_ARGB32);
    pattern.fill(Qt::red);
    ASSERT_TRUE(pattern.save(res.path() + "/paper.png"));

    const QVariantList list{
        QVariantMap{{"back_color", "FF336699"}, {"root_node_back", "336699"}, {"root_node_text", "#336699"},
                    {"main_node_back", "80336699"}, {"line_color", "0x#112233"}, {"back_image", "paper"}},
        QVariantMap{{"back_color", "FFF"}, {"back_image", "no_such_image"}, {"line_color", 42}},
    };
    const QList<PXSkinModel> skins = PXSkinManager::getSkinModelForSkinArr(list);
    ASSERT_EQ(skins.size(), 2);
    expectRGBA(skins[0].backColor, 0x33, 0x66, 0x99, 0xFF, "alpha first");
    expectRGBA(skins[0].rootNodeBackColor, 0x33, 0x66, 0x99, 0xFF, "six digits");
    expectRGBA(skins[0].rootNodeTextColor, 0x33, 0x66, 0x99, 0xFF, "with #");
    expectRGBA(skins[0].mainNodeBackColor, 0x33, 0x66, 0x99, 0x80, "half alpha");
    expectRGBA(skins[0].lineColor, 0x11, 0x22, 0x33, 0xFF, "prefixes");
    // A key that is missing still gives a colour, transparent black, rather than an empty
    // optional.
    expectRGBA(skins[0].normalNodeTextColor, 0, 0, 0, 0, "missing key");
    EXPECT_TRUE(skins[0].hasBackImage());
    EXPECT_EQ(skins[0].backImage.size(), QSize(4, 4));

    expectRGBA(skins[1].backColor, 0, 0, 0, 0, "too short");
    expectRGBA(skins[1].lineColor, 0, 0, 0, 0, "not a text");
    EXPECT_FALSE(skins[1].hasBackImage());
    // A name whose image cannot be loaded is not kept in the model.
    EXPECT_TRUE(skins[1].backImageName.isEmpty());

    EXPECT_EQ(PXSkinManager::shareManager()->colorWithHexStr("FF336699"),
              PXSkinManager::colorWithHexString("336699"));
}

TEST(Skins, ManagerLoadsTheThreeLists)
{
    SkinResources res;
    const QVariantList vertical{QVariantMap{{"back_color", "FFFFFF"}}, QVariantMap{{"back_color", "000000"}}};
    const QVariantList classical{QVariantMap{{"line_color", "FF0000"}}};
    res.writeList("1_4_New_VerticalSkin", vertical);
    res.writeList("1_4_New_ClassicalSkin", classical);
    // No "Skin" list at all.

    PXSkinManager *manager = PXSkinManager::shareManager();
    manager->initData();
    EXPECT_EQ(manager->skinModels().size(), 2);
    EXPECT_EQ(manager->classicalSkinModels().size(), 1);
    EXPECT_TRUE(manager->deprecatedSkinModels().isEmpty());
    expectRGBA(manager->skinModels()[1].backColor, 0, 0, 0, 255, "order kept");
    // Comparing addresses shows that the call returns the manager's own list and not a copy.
    EXPECT_EQ(&manager->skinModelsForLayoutType(2), &manager->classicalSkinModels());
    EXPECT_EQ(&manager->skinModelsForLayoutType(1), &manager->skinModels());

    const QList<PXSkinModel> first = manager->skinModels();
    manager->initData();
    // A second load replaces the lists; if it appended, there would be 4 vertical skins here.
    EXPECT_EQ(manager->skinModels(), first);
    EXPECT_EQ(manager->classicalSkinModels().size(), 1);

    // A list file whose top level is not an array gives an empty list.
    res.writeList("1_4_New_ClassicalSkin", QVariantMap{{"back_color", "FFFFFF"}});
    manager->initData();
    // The entry loaded before is gone too, so a bad file does not leave the old list standing.
    EXPECT_TRUE(manager->classicalSkinModels().isEmpty());
    EXPECT_EQ(manager->skinModels().size(), 2);
}

TEST(Skins, ShippedListsAreCompleteOpaqueAndReadable)
{
    // No SkinResources here: the lists come from the resources the test process was started with.
    PXSkinManager *manager = PXSkinManager::shareManager();
    manager->initData();
    ASSERT_EQ(manager->skinModels().size(), 20);
    ASSERT_EQ(manager->classicalSkinModels().size(), 20);
    ASSERT_EQ(manager->deprecatedSkinModels().size(), 16);
    for (const QList<PXSkinModel> *list :
         {&manager->skinModels(), &manager->classicalSkinModels(), &manager->deprecatedSkinModels()}) {
        for (int i = 0; i < list->size(); ++i) {
            const PXSkinModel &s = (*list)[i];
            for (const OptionalColor *c :
                 {&s.backColor, &s.rootNodeBackColor, &s.rootNodeBorderColor, &s.rootNodeTextColor,
                  &s.mainNodeBackColor, &s.mainNodeBorderColor, &s.mainNodeTextColor, &s.normalNodeBackColor,
                  &s.normalNodeBorderColor, &s.normalNodeTextColor, &s.lineColor}) {
                ASSERT_TRUE(c->has_value());
                EXPECT_EQ((*c)->alphaComponent(), 1.0) << "skin " << i;
            }
            // 4.5 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(contrast(*s.rootNodeBackColor, *s.rootNodeTextColor), 4.5) << "skin " << i;
            EXPECT_GE(contrast(*s.mainNodeBackColor, *s.mainNodeTextColor), 4.5) << "skin " << i;
            EXPECT_GE(contrast(*s.normalNodeBackColor, *s.normalNodeTextColor), 4.5) << "skin " << i;
        }
    }
    // The older generation differs from the current skins it maps to.
    EXPECT_NE(manager->skinModels()[4], manager->deprecatedSkinModels()[0]);
}

// ---- skin numbering -------------------------------------------------------------

TEST(SkinIndexTest, ALaterEntryInFileOrderWinsAndUnlistedValuesGiveZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("SkinIndex.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Position 7 comes before position 2 in the file, both listing 5.
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>0</key><string>0</string><key>7</key><string>5</string>"
               "<key>2</key><string>5</string><key>4</key><string>9</string></dict></plist>");
    file.close();
    const PXSkinIndex::Entries entries = PXSkinIndex::entriesOfFile(path);
    ASSERT_EQ(entries.size(), 4);
    // Entries keep the file's order; sorted by key, position 2 would stand here.
    EXPECT_EQ(entries.at(1).first, QStringLiteral("7"));
    EXPECT_EQ(PXSkinIndex::gridPositionOfSkinNumber(entries, 5), 2);
    EXPECT_EQ(PXSkinIndex::gridPositionOfSkinNumber(entries, 9), 4);
    // Zero is also the position that lists number 0, so the result alone does not tell "not found"
    // from the first position.
    EXPECT_EQ(PXSkinIndex::gridPositionOfSkinNumber(entries, 123), 0);
    EXPECT_EQ(PXSkinIndex::skinNumberOfGridPosition(entries, 4), 9);
    // 5 is a skin number in this file but not a position, so the lookup by position misses it.
    EXPECT_EQ(PXSkinIndex::skinNumberOfGridPosition(entries, 5), 0);
    EXPECT_TRUE(PXSkinIndex::entriesOfFile(dir.filePath(QStringLiteral("missing.plist"))).isEmpty());
}
