/*
 * Runs node setters, loaders, searches and the export against a database and checks three places
 * after a change: the node in memory, its row, and the modify time of its map. Most tests build a
 * stored map and nodes through the fixture, turn write-through on or off on a node, make one
 * change and read the columns back. Base-class setters called by qualified name set up state
 * without going through the overriding setter under test. Results that arrive on a later
 * event-loop turn are read after the main queue is drained.
 */
#include "node_edit_fixture.h"

#include <functional>

namespace {

// Put into a column behind the model's back, so a skipped write can be told from one that stores
// the same value again. If a setter writes at all, this text is gone.
const QString kSentinel = QStringLiteral("SENTINEL");

// One row of the setter table. The column named here is both overwritten with the sentinel before
// the change and read back after it, so it has to be the column the setter under test writes.
struct SetterCase {
    const char *name;
    quint64 nodeType;
    // Brings the record into its starting state (write-through off).
    std::function<void(PXNodeSqliteModel &)> prepare;
    // The change, made with write-through on.
    std::function<void(PXNodeSqliteModel &)> change;
    // Database column name, which need not match the setter's name: the font setter writes
    // fontText and the text colour setter writes textColorText.
    QString column;
    // False means the sentinel must survive the change; the expected value below is then ignored.
    bool writes;
    QVariant written;   // the column afterwards when it is written; invalid means NULL
    bool stamps;
};

QImage setterSolid(QColor colour)
{
    // This QImage constructor leaves the pixels uninitialised, so the fill is needed before
    // pictures can be compared.
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

} // namespace

// Each case runs the same sequence: prepare, save, plant the sentinel, turn write-through on,
// change, then check column and stamps. The table shows that setters differ in when they treat a
// value as unchanged, so a new setter needs its own row here.
TEST_F(NodeEditTest, WriteThroughSettersCompareWriteAndStamp)
{
    // Shared by the two width cases. Setting this same pointer again writes nothing, while an
    // equal map behind a new pointer is written, so the comparison is by pointer and not by
    // content.
    const auto widths = std::make_shared<const QVariantMap>(QVariantMap{{QStringLiteral("1"), 120}});
    const auto font = FontRef::named(QStringLiteral("Serif Two"), 14);
    // The same list gives opposite results in two setters: setting it again as the child list is
    // skipped, while setting it again as the content-map list is written and stamps the map.
    const QStringList list{QStringLiteral("AAAAAAAA-1"), QStringLiteral("AAAAAAAA-2")};
    // Used where the record should start without a value. For the font, text colour and right
    // list, setting an empty value on such a record still writes NULL and stamps the map.
    const auto none = [](PXNodeSqliteModel &) {};

    // The qualified PXNodeBaseModel calls bypass virtual dispatch, so the starting value gets in
    // without the override's compare, write and stamp. Expected JSON texts come from the model's
    // own helpers, so these rows check that a write happens, not the text format itself. Type 2
    // rows cover normal nodes and type 4 rows picture nodes; the same size change is written for
    // type 4 and ignored in the column for type 2.
    const std::vector<SetterCase> cases = {
        {"same text", 2, [](auto &n) { n.PXNodeBaseModel::setNodeString(QStringLiteral("abc")); },
         [](auto &n) { n.setNodeString(QStringLiteral("abc")); }, QStringLiteral("nodeString"), false, {}, false},
        {"new text", 2, [](auto &n) { n.PXNodeBaseModel::setNodeString(QStringLiteral("abc")); },
         [](auto &n) { n.setNodeString(QStringLiteral("xyz")); }, QStringLiteral("nodeString"), true,
         QStringLiteral("xyz"), true},
        {"equal font", 2, [&](auto &n) { n.PXNodeBaseModel::setFont(font); }, [&](auto &n) { n.setFont(font); },
         QStringLiteral("fontText"), false, {}, false},
        {"empty font on a record without one", 2, none, [](auto &n) { n.setFont(std::nullopt); },
         QStringLiteral("fontText"), true, QVariant(), true},
        {"empty colour on a record without one", 2, none, [](auto &n) { n.setTextColor(std::nullopt); },
         QStringLiteral("textColorText"), true, QVariant(), true},
        {"new border colour", 2, none, [](auto &n) { n.setBorderColor(Color::rgb(1, 0, 0, 1)); },
         QStringLiteral("borderColorText"), true,
         PXNodeBaseModel::jsonStringFromColor(Color::rgb(1, 0, 0, 1)), true},
        {"picture on a normal node", 2, none, [](auto &n) { n.setContentImage(setterSolid(Qt::red)); },
         QStringLiteral("contentImageURL"), false, {}, false},
        {"same picture size", 4, [](auto &n) { n.PXNodeBaseModel::setImageSize(QSizeF(3, 4)); },
         [](auto &n) { n.setImageSize(QSizeF(3, 4)); }, QStringLiteral("imageSize"), false, {}, false},
        {"new picture size", 4, none, [](auto &n) { n.setImageSize(QSizeF(3, 4)); }, QStringLiteral("imageSize"),
         true, QStringLiteral("{3, 4}"), true},
        {"picture size of a normal node", 2, none, [](auto &n) { n.setImageSize(QSizeF(3, 4)); },
         QStringLiteral("imageSize"), false, {}, false},
        {"same width dictionary", 2, [&](auto &n) { n.PXNodeBaseModel::setCustomContentWidth(widths); },
         [&](auto &n) { n.setCustomContentWidth(widths); }, QStringLiteral("customContentWidth"), false, {}, false},
        {"equal but separate width dictionary", 2, [&](auto &n) { n.PXNodeBaseModel::setCustomContentWidth(widths); },
         [&](auto &n) { n.setCustomContentWidth(std::make_shared<const QVariantMap>(*widths)); },
         QStringLiteral("customContentWidth"), true,
         PXSqliteModelManager::dictionaryToJSONString(QVariant(*widths)), true},
        {"current content-map list", 2, [&](auto &n) { n.PXNodeBaseModel::setContentMapIdentifiers(list); },
         [&](auto &n) { n.setContentMapIdentifiers(list); }, QStringLiteral("contentMapIdentifier"), true,
         PXNodeBaseModel::identifierListText(list), true},
        {"equal child list", 2, [&](auto &n) { n.PXNodeBaseModel::setSubNodeIdentifiers(list); },
         [&](auto &n) { n.setSubNodeIdentifiers(list); }, QStringLiteral("subNodeIdentifiers"), false, {}, false},
        {"empty right list on a record without one", 2, none, [](auto &n) { n.setRightNodeIDs(std::nullopt); },
         QStringLiteral("rightNodeIDs"), true, QVariant(), true},
        {"mask picture", 2, none, [](auto &n) { n.setMaskImage(setterSolid(Qt::blue)); }, QStringLiteral("maskImage"),
         false, {}, false},
        {"collapse flag", 2, none, [](auto &n) { n.setHideSubNode(true); }, QStringLiteral("hideSubNode"), true,
         qint64(1), true},
        {"same alignment", 2, [](auto &n) { n.PXNodeBaseModel::setAlignment(3); },
         [](auto &n) { n.setAlignment(3); }, QStringLiteral("alignment"), false, {}, false},
        {"new node type", 2, none, [](auto &n) { n.setNodeType(3); }, QStringLiteral("nodeType"), true, qint64(3),
         true},
    };

    // Gives each case its own map and node, so a stamp or row left by one case cannot satisfy the
    // next.
    int i = 0;
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PXMapModelPtr map = storedMap(QStringLiteral("MAP-%1").arg(i));
        // The increment sits in the second use, so map and node share a number: MAP-0 goes with
        // NODE-0.
        const QString id = QStringLiteral("NODE-%1").arg(i++);
        auto node = std::make_shared<PXNodeSqliteModel>();
        node->initWithIdentifier(id);
        node->PXNodeBaseModel::setNodeType(c.nodeType);
        // The link is what lets a change to the node reach the map whose modify time is checked
        // below.
        node->setMapModelLink(map);
        // The order matters from here on. The prepared value must be in the model before the save,
        // and the sentinel must be planted after it, because the save would otherwise overwrite
        // the sentinel.
        c.prepare(*node);
        node->saveToDataBase(db(), ST_EDIT);
        pokeNode(id, c.column, kSentinel);
        // Taken before the change so that the picture cases can show that a normal node keeps the
        // picture it had.
        const QImage before = node->contentImage();

        // Turned on only now, so that preparing and saving cannot stamp the map or touch the
        // column through write-through.
        node->setShouldUpdateData(true);
        c.change(*node);

        const QVariant now = nodeColumn(id, c.column);
        if (!c.writes) {
            EXPECT_EQ(now.toString(), kSentinel);
        } else if (!c.written.isValid()) {
            // Tests for NULL itself, since a NULL and an empty text both turn into an empty
            // string.
            EXPECT_TRUE(now.isNull()) << now.toString().toStdString();
        } else {
            // Compared as text so that the column's storage type does not matter: a stored 1
            // matches qint64(1) as "1".
            EXPECT_EQ(now.toString(), c.written.toString());
        }
        // The stored map starts with the modify time "OLD", so any other text counts as a stamp.
        // The row and the model are checked separately because one can change without the other.
        EXPECT_EQ(mapColumn(map->identifier(), QStringLiteral("modifyTime")).toString() != QStringLiteral("OLD"),
                  c.stamps);
        EXPECT_EQ(map->modifyTime() != QStringLiteral("OLD"), c.stamps);
        // For type 2 the in-memory picture must stay as it was, including after the content
        // picture and mask picture setters.
        if (c.nodeType == 2) {
            EXPECT_EQ(node->contentImage(), before);
        }
    }
}

// Takes one node through three states of the two switches, its own and the store-wide one. The
// steps build on each other: the column keeps "old" through the first two changes and takes a new
// value only with the third.
TEST_F(NodeEditTest, SettersWithEitherSwitchOff)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr node = storedNode(QStringLiteral("NODE-A"), map, 2, QStringLiteral("old"));

    // Own switch off: the model changes, nothing is written or stamped.
    node->setNodeString(QStringLiteral("first"));
    EXPECT_EQ(node->nodeString(), QStringLiteral("first"));
    EXPECT_EQ(nodeColumn(QStringLiteral("NODE-A"), QStringLiteral("nodeString")).toString(), QStringLiteral("old"));
    EXPECT_EQ(map->modifyTime(), QStringLiteral("OLD"));

    // Store-wide switch off: the map is stamped in memory only.
    node->setShouldUpdateData(true);
    // The switch is off only while the lambda runs; the write in the last step relies on it being
    // on again afterwards.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { node->setNodeString(QStringLiteral("second")); });
    EXPECT_EQ(node->nodeString(), QStringLiteral("second"));
    EXPECT_EQ(nodeColumn(QStringLiteral("NODE-A"), QStringLiteral("nodeString")).toString(), QStringLiteral("old"));
    EXPECT_NE(map->modifyTime(), QStringLiteral("OLD"));
    EXPECT_EQ(mapColumn(QStringLiteral("MAP-1"), QStringLiteral("modifyTime")).toString(), QStringLiteral("OLD"));

    // Both on again: written and stamped, even with the map's own switch off.
    ASSERT_FALSE(map->shouldUpdateData());
    node->setNodeString(QStringLiteral("third"));
    EXPECT_EQ(nodeColumn(QStringLiteral("NODE-A"), QStringLiteral("nodeString")).toString(), QStringLiteral("third"));
    // Compares the row with the model rather than with "OLD". After the second step the two
    // differed, so this also shows that the new stamp brings the row back in line with memory.
    EXPECT_EQ(mapColumn(QStringLiteral("MAP-1"), QStringLiteral("modifyTime")).toString(), map->modifyTime());
}

// Setting the map identifier on a root reaches child and grandchild only if the root's own switch
// is on. With it off, the root alone changes, and only in memory.
TEST_F(NodeEditTest, MapIdentifierPassesDownOnlyWithWriteThrough)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "write-through on" : "write-through off");
        // Separate prefixes keep the rows of the two passes apart in the same database.
        const QString p = on ? QStringLiteral("ON-") : QStringLiteral("OFF-");
        const PXMapModelPtr map = storedMap(p + QStringLiteral("MAP"));
        PXNodeModelPtr root = storedNode(p + QStringLiteral("ROOT"), map, 0);
        PXNodeModelPtr child = storedNode(p + QStringLiteral("CHILD"), map);
        PXNodeModelPtr grandchild = storedNode(p + QStringLiteral("GRAND"), map);
        link(root, {child});
        link(child, {grandchild});
        // Set on the root alone, so the switch state checked on the descendants below shows what
        // the call did to them.
        root->setShouldUpdateData(on);

        root->setMapIdentifier(QStringLiteral("NEW-MAP"));

        EXPECT_EQ(root->mapIdentifier(), QStringLiteral("NEW-MAP"));
        // With the switch on, all three rows and both descendants carry NEW-MAP; with it off they
        // still name the original map.
        const QString expected = on ? QStringLiteral("NEW-MAP") : map->identifier();
        for (const PXNodeModelPtr &n : {child, grandchild}) {
            EXPECT_EQ(n->mapIdentifier(), expected);
            EXPECT_EQ(nodeColumn(n->identifier(), QStringLiteral("mapIdentifier")).toString(), expected);
            // Passing the identifier down also turns on write-through in the descendants, a
            // lasting side effect for later changes to them.
            EXPECT_EQ(n->shouldUpdateData(), on);
        }
        // In the pass with the switch off, the root's model already says NEW-MAP while its row
        // keeps the old map.
        EXPECT_EQ(nodeColumn(root->identifier(), QStringLiteral("mapIdentifier")).toString(), expected);
    }
}

// Follows the linked maps through adding, a removal that matches nothing, and removing down to
// none, checking the stored list, the models, the back link and what the view is told.
TEST_F(NodeEditTest, ContentMapsLinkAndUnlink)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr node = storedNode(QStringLiteral("NODE-A"), map);
    NodeEditFakeView view;
    node->setNode(&view);
    const PXMapModelPtr sub1 = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-1"));
    const PXMapModelPtr sub2 = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-2"));
    const PXMapModelPtr stranger = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-3"));

    node->addContentMapModel(sub1);
    node->addContentMapModel(sub2);
    // Nothing here turned the switch on; adding a content map does so, which is how the list gets
    // written.
    EXPECT_TRUE(node->shouldUpdateData());
    EXPECT_EQ(storedList(QStringLiteral("NODE-A"), QStringLiteral("contentMapIdentifier")),
              QStringList({QStringLiteral("SUB-1"), QStringLiteral("SUB-2")}));
    EXPECT_EQ(node->contentMapModels(), PXMapModelList({sub1, sub2}));
    EXPECT_EQ(sub2->sourceNodeModel(), node);

    // A map that is not linked changes nothing, not even the switch.
    node->setShouldUpdateData(false);
    node->removeContentMapModel(stranger);
    EXPECT_FALSE(node->shouldUpdateData());
    EXPECT_EQ(node->contentMapModels().size(), 2);

    node->removeContentMapModel(sub1);
    // One map is still linked after this removal, so the view has nothing to be told yet.
    EXPECT_TRUE(view.containedMap.isEmpty());
    node->removeContentMapModel(sub2);
    // Exactly one entry: the view hears "no map" once, when the last link goes.
    EXPECT_EQ(view.containedMap, QList<bool>({false}));
    EXPECT_TRUE(node->contentMapModels().isEmpty());
    EXPECT_TRUE(storedList(QStringLiteral("NODE-A"), QStringLiteral("contentMapIdentifier")).isEmpty());
    // Unlinking clears the node's side only; the removed map still names the node as its source.
    EXPECT_EQ(sub2->sourceNodeModel(), node);
}

// The picture is in the model as soon as the setter returns, but the view is told through the main
// queue. Code that reads the view straight after the setter sees nothing yet.
TEST_F(NodeEditTest, PictureNodeTellsItsViewOnALaterTurn)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr node = storedNode(QStringLiteral("PIC-1"), map, 4);
    NodeEditFakeView view;
    node->setNode(&view);
    node->setShouldUpdateData(true);

    node->setContentImage(setterSolid(Qt::green));
    EXPECT_FALSE(node->contentImage().isNull());
    // This has to come before the drain, as it is the proof that the view is not called from
    // inside the setter.
    EXPECT_TRUE(view.imagePaths.isEmpty());
    drainMainQueue();
    EXPECT_EQ(view.imagePaths, QStringList({node->imagePath()}));
    // No column and no stamp.
    EXPECT_EQ(map->modifyTime(), QStringLiteral("OLD"));
}

// Covers lookups by identifier in three places: the database, a given list of nodes, and a map's
// node tree. A miss gives a null pointer in each.
TEST_F(NodeEditTest, LoadingAndExistence)
{
    EXPECT_EQ(PXNodeSqliteModel::loadModelWithID(QStringLiteral("MISSING")), nullptr);
    EXPECT_FALSE(PXNodeSqliteModel::existInLocalDB(QString()));

    // An identifier with a quote is bound, not spliced into the statement.
    const QString odd = QStringLiteral("it's' OR '1'='1");
    // An unrelated row is in the table, so a condition that matched more than the exact identifier
    // would return a model here instead of null.
    storedNode(QStringLiteral("OTHER"), nullptr);
    EXPECT_EQ(PXNodeSqliteModel::loadModelWithID(odd), nullptr);
    PXNodeModelPtr stored = storedNode(odd, nullptr, 2, QStringLiteral("quoted"));
    // A second model for the same row, separate from the stored one; the list lookups below depend
    // on having two objects with one identifier.
    PXNodeModelPtr loaded = PXNodeSqliteModel::loadModelWithID(odd);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->nodeString(), QStringLiteral("quoted"));
    EXPECT_FALSE(loaded->shouldUpdateData());
    EXPECT_EQ(loaded->mapModel(), nullptr);
    EXPECT_TRUE(stored->existInLocalDB());
    EXPECT_TRUE(PXNodeSqliteModel::existInLocalDB(odd));
    EXPECT_FALSE(stored->existInDeleteDB());

    // findNodeFromNodes links the map's child maps named by the node.
    const PXMapModelPtr map = storedMap();
    const PXMapModelPtr a = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-A"));
    const PXMapModelPtr b = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-B"));
    map->setChildFileModels({a, b});
    // SUB-X is not among the map's children, and SUB-A is a child the node does not name. Only
    // SUB-B meets both conditions and gets linked.
    loaded->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("SUB-B"), QStringLiteral("SUB-X")});
    const PXNodeModelList nodes{stored, loaded};
    EXPECT_EQ(PXNodeSqliteModel::findNodeFromNodes(&nodes, QString(), map), nullptr);
    EXPECT_EQ(PXNodeSqliteModel::findNodeFromNodes(&nodes, QStringLiteral("NOPE"), map), nullptr);
    // Both nodes in the list carry this identifier, and the first one wins.
    EXPECT_EQ(PXNodeSqliteModel::findNodeFromNodes(&nodes, odd, map), stored);
    // A list holding only the loaded model makes it the match, so the linking of its child maps
    // can be checked on it.
    const PXNodeModelList second{loaded};
    EXPECT_EQ(PXNodeSqliteModel::findNodeFromNodes(&second, odd, map), loaded);
    EXPECT_EQ(loaded->contentMapModels(), PXMapModelList({b}));
    EXPECT_EQ(b->sourceNodeModel(), loaded);

    // loadWithIdentifier searches the map's node tree.
    map->setRootNodeModel(stored);
    // Placed below the root, so finding it takes a walk down the tree and not just a look at the
    // root.
    link(stored, {PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("DEEP"))});
    ASSERT_NE(PXNodeSqliteModel::loadWithIdentifier(QStringLiteral("DEEP"), map), nullptr);
    EXPECT_EQ(PXNodeSqliteModel::loadWithIdentifier(QStringLiteral("NONE"), map), nullptr);
}

// Results come parent first, then each child with its subtree, and the starting node is included.
// The texts are chosen so that a key hits some nodes and not others.
TEST_F(NodeEditTest, SearchesWalkPreOrder)
{
    PXNodeModelPtr root = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("Abc"), 0);
    PXNodeModelPtr first = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("xab"), 1);
    PXNodeModelPtr second = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("cd"), 1);
    PXNodeModelPtr deep = PXNodeSqliteModel::creatNewNodeoModel(QString(), 2);
    link(root, {first, second});
    link(second, {deep});

    // The key "aB" matches "Abc" at the start and "xab" in the middle, so case is ignored and
    // position does not matter; "cd" and the node without text drop out.
    EXPECT_EQ(ids(root->searchResultForNodeWithKey(QStringLiteral("aB"))), ids({root, first}));
    EXPECT_TRUE(root->searchResultForNodeWithKey(QStringLiteral("zz")).isEmpty());
    EXPECT_EQ(ids(root->searchResultForNodeWithIdentfier(deep->identifier())), ids({deep}));
    EXPECT_EQ(ids(root->allSubNode()), ids({root, first, second, deep}));
    // A leaf returns a list with itself in it, so callers get at least one entry and not an empty
    // list.
    EXPECT_EQ(ids(deep->allSubNode()), ids({deep}));
    // The alignment was not passed in; a newly created node starts at 3, with write-through off.
    EXPECT_EQ(first->alignment(), 3u);
    EXPECT_FALSE(first->shouldUpdateData());
}

// Exporting a node builds a new map from copies of its subtree. Node types move up with the new
// root, while the source nodes, their map and the node table stay as they are.
TEST_F(NodeEditTest, ExportMakesAStandAloneMap)
{
    const PXMapModelPtr own = storedMap();
    // Set through the base class so that the source map keeps its "OLD" modify time, which the
    // last check relies on.
    own->PXMapBaseModel::setLayoutType(2);
    own->PXMapBaseModel::setSkinIndex(5);
    own->PXMapBaseModel::setLineType(3);
    PXNodeModelPtr main = storedNode(QStringLiteral("MAIN"), own, 1, QStringLiteral("Topic"));
    PXNodeModelPtr note = storedNode(QStringLiteral("NOTE"), own, 3);
    PXNodeModelPtr plain = storedNode(QStringLiteral("PLAIN"), own, 2);
    PXNodeModelPtr deeper = storedNode(QStringLiteral("DEEPER"), own, 2);
    link(main, {note, plain});
    link(plain, {deeper});
    // The count is taken before the export, so copies written to the table would show as extra
    // rows.
    const int rowsBefore = count(db(), QStringLiteral("t1_node"));

    const PXMapModelPtr map = static_cast<PXNodeSqliteModel &>(*main).exportOut();
    ASSERT_NE(map, nullptr);
    const PXNodeModelPtr root = map->rootNodeModel();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(map->type(), 1u);
    EXPECT_EQ(map->rootNodeIdentifier(), root->identifier());
    EXPECT_EQ(map->name(), QStringLiteral("Topic"));
    EXPECT_EQ(map->layoutType(), 2u);
    EXPECT_EQ(map->skinIndex(), 5);
    EXPECT_EQ(map->lineType(), 3u);
    // The exported node goes from type 1 to 0 and its type 2 child to 1, while the type 2
    // grandchild stays 2. The type 3 child is not shifted.
    EXPECT_EQ(root->nodeType(), 0u);
    // Asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(root->subNodeModels().size(), 2);
    EXPECT_EQ(root->subNodeModels().at(0)->nodeType(), 3u);
    EXPECT_EQ(root->subNodeModels().at(1)->nodeType(), 1u);
    EXPECT_EQ(root->subNodeModels().at(1)->subNodeModels().at(0)->nodeType(), 2u);
    // The walk includes the root, so every copy must point to the new map, by pointer and by
    // identifier, with write-through off.
    for (const PXNodeModelPtr &n : root->allSubNode()) {
        EXPECT_EQ(n->mapModel(), map);
        EXPECT_EQ(n->mapIdentifier(), map->identifier());
        EXPECT_FALSE(n->shouldUpdateData());
    }
    // The source is untouched and nothing was written.
    EXPECT_EQ(main->nodeType(), 1u);
    EXPECT_EQ(plain->nodeType(), 2u);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), rowsBefore);
    EXPECT_EQ(own->modifyTime(), QStringLiteral("OLD"));
}
