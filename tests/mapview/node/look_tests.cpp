// Node look by type and skin: types normalised against the parent and
// written while loading, colours of the previous skin replaced, titles.

#include "node_fixture.h"

#include "common/PXSkinManager.h"
#include "platform/Bundle.h"

// Checks the type, title, colours and skin a node ends up with, from three sides. Tests that load
// a stored map read the result back with nodeColumn(), since loading itself writes normalised
// values to the store. Title tests skip loading: they wire bare views to a parent by hand and call
// initType() or beType(), which need the parent's subNodes filled in first. The skin index tests
// go through the mapping kept in UserDefaults, which getSkinIndex() fills on first use and which
// has to be followed by skinIndexChanged() when replaced.
TEST_F(NodeTest, TypesAreNormalisedAgainstTheParentAndStored)
{
    // The rule behind the table: directly under the root, types 0 and 2 become 1; under a main
    // node, 0 and 1 become 2. Annotations (3) keep their type in both places, and a picture (4)
    // keeps its own under the root.
    struct Case {
        const char *id;
        quint64 stored;
        bool deeper;        // under the first main node instead of the root
        quint64 expected;
    };
    // The first main node holds the deeper ones.
    const Case cases[] = {
        {"holder", 1, false, 1},        {"root-under-root", 0, false, 1}, {"normal-under-root", 2, false, 1},
        {"note-under-root", 3, false, 3}, {"pic-under-root", 4, false, 4}, {"root-deeper", 0, true, 2},
        {"main-deeper", 1, true, 2},    {"note-deeper", 3, true, 3},
    };
    PXNodeModelList mains, deeper;
    // Table order matters: "holder" has to be the first entry of mains, because the deeper nodes
    // are attached to the first main node.
    for (const Case &c : cases)
        (c.deeper ? deeper : mains).append(node(c.id, QStringLiteral("x"), c.stored));
    auto map = storedMap(0, 0, mains, deeper);
    // The views are not looked at; loading is what rewrites the types, and the columns are read
    // afterwards.
    loadViews(map);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(nodeColumn("nodeType", c.id).toULongLong(), c.expected);
    }
}

TEST_F(NodeTest, ChildrenOfAPictureKeepTheirType)
{
    auto pic = node("pic", QString(), 4);
    auto under = node("under", QStringLiteral("x"), 0);
    auto map = storedMap(0, 0, {pic}, {under});
    loadViews(map);
    // Under a main node a stored 0 would have become 2; below a picture it is left as it was.
    EXPECT_EQ(nodeColumn("nodeType", "under").toULongLong(), 0u);
}

TEST_F(NodeTest, PreviousSkinColoursGiveWayOnlyWhereThereIsAPreviousSkin)
{
    const auto &previous = PXSkinManager::shareManager()->deprecatedSkinModels();
    // Sixteen entries make 15 the last index, the bound on which the two cases below turn.
    ASSERT_EQ(previous.size(), 16);
    struct Case {
        qint64 skin;
        int previousIndex;
        bool replaced;
    };
    // 18 - 4 = 14 is below the last index 15; 19 - 4 = 15 is not.
    const Case cases[] = {{18, 14, true}, {19, 15, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skin);
        // The node gets exactly the main border colour of the previous skin, the value that
        // loading recognises and replaces.
        const Color stored = *previous.at(c.previousIndex).mainNodeBorderColor;
        auto n = node(QStringLiteral("n%1").arg(c.skin), QStringLiteral("x"), 1);
        // The qualified name calls the base class's setter directly, so an override in the node
        // model does not run. The same goes for the map identifier below.
        n->PXNodeBaseModel::setBorderColor(stored);
        auto map = mapWithNodes(QStringLiteral("S%1").arg(c.skin), QStringLiteral("Map"));
        map->setSkinIndex(c.skin);
        attach(map->rootNodeModel(), {n});
        n->setMapModelLink(map);
        n->PXNodeBaseModel::setMapIdentifier(map->identifier());
        savedProject({map}, QStringLiteral("W%1").arg(c.skin));
        PXMapNodeView *root = loadViews(map);
        PXMapNodeView *v = child(root, 0);
        ASSERT_NE(v, nullptr);
        const QVariant column = nodeColumn("borderColorText", n->identifier());
        // A replaced colour is cleared from the store, not overwritten with the new one: the
        // column ends up empty and the view takes its colour from the current skin. Otherwise the
        // stored text stays and still decides the colour.
        if (c.replaced) {
            EXPECT_TRUE(column.isNull() || column.toString().isEmpty()) << column.toString().toStdString();
            const Color current = *PXSkinManager::shareManager()->skinModels().at(c.skin).mainNodeBorderColor;
            EXPECT_EQ(*v->borderColor(), current);
        } else {
            EXPECT_FALSE(column.toString().isEmpty());
            EXPECT_EQ(*v->borderColor(), stored);
        }
    }
}

TEST_F(NodeTest, AnEmptyMainNodeIsTitledWithItsParentsChildCount)
{
    // Braces matter here: with round brackets this line would declare a function taking a
    // function, not a view.
    PXMapNodeView parent{QRectF()};
    parent.type = PXMapNode::Root;
    QList<PXMapNode *> kids;
    for (int i = 0; i < 3; ++i) {
        auto *k = new PXMapNodeView(QRectF());
        k->setSupNode(&parent);
        kids.append(k);
    }
    // Has to come before initType(), which builds the title from the number of children: three of
    // them give the title ending in "3".
    parent.subNodes = kids;
    auto *empty = static_cast<PXMapNodeView *>(kids.last());
    empty->text = QString();
    empty->initType(1, false);
    EXPECT_EQ(empty->text, Bundle::localizedString(QStringLiteral("sub_node"), QStringLiteral("Localize")) + "3");
    EXPECT_EQ(empty->type, 1);
}

// Each type's title stands in for a missing text only; a text of its own stays.
TEST_F(NodeTest, EachTypeTitlesANodeWithoutTextAndKeepsATextOfItsOwn)
{
    // Expected titles come from the same string table the nodes use, so the test holds in each
    // language. The keys are spelled as in the table.
    const auto title = [](const char *key) { return Bundle::localizedString(QLatin1String(key), QStringLiteral("Localize")); };
    struct Case {
        int type;
        QString text, expected;
    };
    const Case cases[] = {
        {PXMapNode::Root, {}, title("mian_node")},     {PXMapNode::Main, {}, title("sub_node") + "2"},
        {PXMapNode::Normal, {}, title("sub_title") + "2"}, {PXMapNode::Annotation, {}, title("mind.tip")},
        {PXMapNode::Picture, {}, {}},                   {PXMapNode::Main, QStringLiteral("own"), QStringLiteral("own")},
        {PXMapNode::Annotation, QStringLiteral("own"), QStringLiteral("own")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        PXMapNodeView parent{QRectF()};
        auto *first = new PXMapNodeView(QRectF());
        auto *v = new PXMapNodeView(QRectF());
        first->setSupNode(&parent);
        v->setSupNode(&parent);
        // With two children in the parent, the numbered titles of main and normal nodes end in
        // "2"; the root and annotation titles carry no number.
        parent.subNodes = {first, v};
        v->text = c.text;
        v->beType(c.type, false);
        EXPECT_EQ(v->text, c.expected);
        EXPECT_EQ(v->type, c.type);
    }
}

TEST_F(NodeTest, APictureGivenItsLookHasOpaqueBlackTextAndLeftAlignment)
{
    auto pic = node("pic", QString(), 4);
    auto map = storedMap(0, 0, {pic});
    PXMapNodeView *root = loadViews(map);
    PXMapNodeView *v = child(root, 0);
    ASSERT_NE(v, nullptr);
    v->beType(4, false);
    // The colour is optional, so its presence is asserted before the next line reads through it.
    ASSERT_TRUE(v->textColor().has_value());
    EXPECT_EQ(*v->textColor(), Color::rgb(0, 0, 0, 1));
    EXPECT_EQ(v->alignment(), 1u);
}

TEST_F(NodeTest, SkinIndexMappingIsReadOnceIntoTheDefaults)
{
    // Holds just as long as no skin index was looked up earlier in this test; the first lookup
    // below is what writes the key.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("skinIndex")));
    EXPECT_EQ(PXMapNodeView::getSkinIndex(18), 18);
    EXPECT_TRUE(UserDefaults::standard().contains(QStringLiteral("skinIndex")));
    EXPECT_EQ(PXMapNodeView::getSkinIndex(12345), 0) << "no match gives skin 0";
}

TEST_F(NodeTest, SkinIndexMatchesAreMetInTheResourceOrderLikeTheCanvas)
{
    // Positions 3 and 12 both list stored index 40: the later one in the
    // resource's order wins, as for the canvas, although "12" sorts before
    // "3" as text. A key the resource lacks is still looked at, after them.
    QVariantMap mapping;
    for (int i = 0; i < 20; ++i)
        mapping.insert(QString::number(i), QString::number(i));
    mapping.insert(QStringLiteral("3"), QStringLiteral("40"));
    mapping.insert(QStringLiteral("12"), QStringLiteral("40"));
    mapping.insert(QStringLiteral("99"), QStringLiteral("41"));
    // Replaces the stored mapping as a whole. Keys are positions and values are stored indices, so
    // a lookup of 40 searches the values and answers with a key.
    UserDefaults::standard().setObject(QStringLiteral("skinIndex"), mapping);
    // Announces the replaced mapping before the first lookup, so that the answers below come from
    // the new one.
    PXMapNodeView::skinIndexChanged();
    EXPECT_EQ(PXMapNodeView::getSkinIndex(40), 12);
    EXPECT_EQ(PXMapNodeView::getSkinIndex(41), 99);
    EXPECT_EQ(PXMapNodeView::getSkinIndex(5), 5);
    // Inserting under an existing key replaces its value: position 3 now lists 40, no entry lists
    // 3 any more, and the lookup falls back to 0.
    EXPECT_EQ(PXMapNodeView::getSkinIndex(3), 0) << "position 3 no longer lists 3";
}
