// A stored map loaded into node views: level fonts, skin colours where the
// record has none, user colours kept, types and default alignments stored.

#include "node_fixture.h"

#include "common/PXColorUtil.h"
#include "common/PXSkinManager.h"
#include "platform/FontRef.h"
#include "richtext/label/PXFunctionLabel.h"
#include "store/PXSqliteModelManager.h"

#include <optional>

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

// A canvas load builds the views in one transaction with one modify-time
// stamp: the rows are those of a load that stamps at every write.
TEST_F(NodeTest, ALoadWithOneStampStoresTheSameRows)
{
    const auto build = [this](const QString &id, bool oneStamp) {
        auto map = mapWithNodes(id, QStringLiteral("Map"),
                                {QStringLiteral("main 1"), QStringLiteral("main 2"), QStringLiteral("main 3")});
        auto note = node(id + QStringLiteral("-note"), QStringLiteral("note"), 3);
        const PXNodeModelPtr first = map->rootNodeModel()->subNodeModels().first();
        attach(first, {note});
        note->PXNodeBaseModel::setMapIdentifier(id);
        note->setMapModelLink(map);
        map->setModifyTime(QStringLiteral("2001-01-01 00:00:00"));
        savedProject({map}, QStringLiteral("WS-") + id);
        PXMapNodeView *root = nullptr;
        PXSqliteModelManager::dataSaveinTransaction([&] {
            std::optional<PXMapBaseModel::ModifyTimeBatch> batch;
            if (oneStamp)
                batch.emplace();
            root = loadViews(map);
        });
        EXPECT_NE(root, nullptr);
        QStringList rows;
        for (const QString &n : {QStringLiteral("-R"), QStringLiteral("-1"), QStringLiteral("-2"), QStringLiteral("-3"),
                                 QStringLiteral("-note")})
            rows.append(nodeColumn("alignment", id + n).toString() + u'/' + nodeColumn("leftNodeIDs", id + n).toString()
                        + u'/' + nodeColumn("rightNodeIDs", id + n).toString().replace(id, QStringLiteral("*")));
        const QString time = column(db(), "t1_file", "modifyTime", id).toString();
        EXPECT_NE(time, QStringLiteral("2001-01-01 00:00:00"));
        EXPECT_EQ(time, map->modifyTime());
        return rows;
    };
    const QStringList stamped = build(QStringLiteral("S"), false);
    const QStringList once = build(QStringLiteral("O"), true);
    EXPECT_EQ(once, stamped);
    EXPECT_EQ(once.value(1).section(u'/', 0, 0), QStringLiteral("3"));
    EXPECT_EQ(once.value(4).section(u'/', 0, 0), QStringLiteral("1"));
}
