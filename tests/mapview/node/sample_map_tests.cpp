// A stored map loaded into node views: level fonts, skin colours where the
// record has none, user colours kept, types and default alignments stored.

#include "node_fixture.h"

#include "common/PXColorUtil.h"
#include "common/PXSkinManager.h"
#include "platform/FontRef.h"
#include "richtext/label/PXFunctionLabel.h"

TEST_F(NodeTest, AStoredClassicalMapLoadsWithLevelFontsAndSkinColours)
{
    auto m1 = node("m1", QStringLiteral("Mechanics"), 1);
    auto m2 = node("m2", QStringLiteral("Waves"), 2);          // wrongly stored type
    auto d1 = node("d1", QStringLiteral("Newton"), 2);
    auto note = node("note", QStringLiteral("remember"), 3);
    m2->PXNodeBaseModel::setTextColor(Color::rgb(51.0 / 255, 102.0 / 255, 153.0 / 255, 1));
    m2->PXNodeBaseModel::setContentColor(Color::rgb(230.0 / 255, 230.0 / 255, 51.0 / 255, 1));
    auto map = storedMap(2, 3, {m1, m2, note}, {d1});
    PXMapNodeView *root = loadViews(map);
    ASSERT_NE(root, nullptr);
    PXMapNodeView *v1 = child(root, 0);
    PXMapNodeView *v2 = child(root, 1);
    PXMapNodeView *vn = child(root, 2);
    PXMapNodeView *vd = child(v1, 0);
    ASSERT_TRUE(v1 && v2 && vn && vd);

    // Level font sizes of the classical layout: 16, 14, 13.
    EXPECT_EQ(root->font().pointSize, 16);
    EXPECT_EQ(v1->font().pointSize, 14);
    EXPECT_EQ(vd->font().pointSize, 13);
    EXPECT_EQ(root->font().name, FontRegistry::current().systemFontName());

    const PXSkinModel &skin = PXSkinManager::shareManager()->classicalSkinModels().at(3);
    EXPECT_EQ(*root->contentColor(), *skin.rootNodeBackColor);
    EXPECT_EQ(*v1->contentColor(), *skin.mainNodeBackColor);
    EXPECT_EQ(*vd->borderColor(), *skin.normalNodeBorderColor);
    EXPECT_TRUE(PXColorUtil::isEqualToColor(v2->contentColor(), Color::rgb(230.0 / 255, 230.0 / 255, 51.0 / 255, 1))) << "user colour kept";
    EXPECT_TRUE(PXColorUtil::isEqualToColor(v2->textColor(), Color::rgb(51.0 / 255, 102.0 / 255, 153.0 / 255, 1)));
    EXPECT_EQ(vn->contentColor()->alphaComponent(), 0) << "classical annotations are clear";
    // Skin colours stay in the view only.
    EXPECT_TRUE(nodeColumn("contentColorText", "m1").toString().isEmpty());

    EXPECT_EQ(nodeColumn("nodeType", "m2").toULongLong(), 1u);
    EXPECT_EQ(nodeColumn("alignment", "m1").toULongLong(), 3u);
    EXPECT_EQ(nodeColumn("alignment", "note").toULongLong(), 1u);
    EXPECT_EQ(v1->functionLabel()->text(), "Mechanics");
    EXPECT_GT(v1->frame().width(), 0);
}
