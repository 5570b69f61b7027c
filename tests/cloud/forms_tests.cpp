// Transfer forms of projects, maps and nodes: written and read field by
// field, converted to store models, and gathered from loaded models and
// from the store.
#include "cloud/PXServiceModels.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "store_fixture.h"

#include <QJsonDocument>

namespace {

// Text that doesn't parse, or isn't an object, gives an empty object. A typing error in a test's
// JSON therefore shows up as missing fields, not as a parse error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The flag is switched off before the identifier is set, so every setter a test calls on the node,
// from the first one on, runs with it off.
PXNodeModelPtr plainNode(const QString &id)
{
    auto n = std::make_shared<PXNodeSqliteModel>();
    n->setShouldUpdateData(false);
    n->setIdentifier(id);
    return n;
}

} // namespace

// Adds nothing of its own to StoreTest, but every test here gets db(), which the gathering test
// needs for its second half.
class TransferForms : public StoreTest
{
};

// Two tables: the first sets one field of a store node and looks at the written form, the second
// reads a form and looks at the fields. The two directions are not mirror images: an image size is
// written with its fraction but read without it.
TEST_F(TransferForms, NodeColoursSizesAndWidths)
{
    // One case changes one field through set and names the form key to look at. The node is
    // otherwise untouched, so the checks shared by all cases also cover fields that were never
    // set.
    struct WriteCase
    {
        const char *name;
        std::function<void(PXNodeBaseModel &)> set;
        const char *key;
        QJsonValue expected; // undefined: key absent
    };
    // Colours are written as RRGGBBAA in lower case, with fractions cut off: 0.5 * 255 = 127.5
    // gives 7f, not 80. A colour from another colour space and a size of 0 by 0 leave their key
    // out. Widths become JSON text under the service's own key names, so VerticalCustomWidth turns
    // into VertiLayout.
    const WriteCase writes[] = {
        {"opaque red", [](PXNodeBaseModel &n) { n.setTextColor(Color::rgb(1, 0, 0, 1)); }, "textColor", "ff0000ff"},
        {"50% grey", [](PXNodeBaseModel &n) { n.setBorderColor(Color::grey(0.5, 1)); }, "borderColor", "7f7f7fff"},
        {"other colour space", [](PXNodeBaseModel &n) { n.setContentColor(Color::other()); }, "contentColor", QJsonValue::Undefined},
        {"no picture size", [](PXNodeBaseModel &n) { n.setImageSize(QSizeF(0, 0)); }, "imageSize", QJsonValue::Undefined},
        {"picture size",
         [](PXNodeBaseModel &n) {
             n.setNodeType(4);
             n.setImageSize(QSizeF(120.5, 80));
         },
         "imageSize", "{120.5, 80}"},
        {"custom widths",
         [](PXNodeBaseModel &n) { n.setCustomContentWidth(std::make_shared<const QVariantMap>(QVariantMap{{"VerticalCustomWidth", 200}})); },
         "mutiContentWidth", R"({"VertiLayout":200})"},
        {"font", [](PXNodeBaseModel &n) { n.setFont(FontRef{QStringLiteral("Serif Two"), 17}); }, "font",
         QJsonObject{{"name", "Serif Two"}, {"size", 17}}},
        {"picture address of a loaded node", [](PXNodeBaseModel &n) { n.setContentImageURL(QStringLiteral("http://x/p.jpg")); },
         "contentImageURL", QJsonValue::Undefined},
    };
    for (const WriteCase &c : writes) {
        SCOPED_TRACE(c.name);
        // A new node for each case, so that no field set by an earlier case can show up in this
        // form.
        PXNodeModelPtr node = plainNode(QStringLiteral("n1"));
        c.set(*node);
        const QJsonObject form = PXServiceNodeModel::createByModel(node.get())->toJson();
        // value() returns Undefined for a key that is not there, so this one comparison serves
        // both the cases with a value and those that expect no key.
        EXPECT_EQ(form.value(QLatin1String(c.key)), c.expected);
        EXPECT_FALSE(form.contains(QStringLiteral("imageUrl")));
        // Number keys are written even when nobody set them. isDouble() is false for a missing key
        // as well, so a key that was left out fails here too.
        for (const QString &key : PXServiceNodeModel::numberKeys())
            EXPECT_TRUE(form.value(key).isDouble()) << key.toStdString();
        EXPECT_EQ(form.value(QStringLiteral("borderWidth")).toInt(), 0);
        EXPECT_FALSE(form.contains(QStringLiteral("nodeString"))); // text keys only when set
    }

    struct ReadCase
    {
        const char *name;
        QJsonObject form;
        // An ASSERT inside the lambda leaves just the lambda, so after a fatal failure in one case
        // the loop still goes on to the next.
        std::function<void(const PXServiceNodeModel &)> check;
    };
    // Several fields may arrive either as a JSON value or as JSON text inside a string, and the
    // reader has to take both. Input that can't be used gives an empty list, an empty map or no
    // font, and the rest of the form is still read.
    const ReadCase reads[] = {
        {"RRGGBB", parse(R"({"textColor":"FF0000"})"),
         [](const PXServiceNodeModel &n) {
             ASSERT_TRUE(n.textColor());
             // With six digits there is no alpha part, and the colour counts as opaque. Upper-case
             // digits are accepted too.
             EXPECT_DOUBLE_EQ(n.textColor()->redComponent(), 1.0);
             EXPECT_DOUBLE_EQ(n.textColor()->alphaComponent(), 1.0);
         }},
        {"#RRGGBBAA", parse(R"({"contentColor":"#00ff0080"})"),
         [](const PXServiceNodeModel &n) {
             ASSERT_TRUE(n.contentColor());
             EXPECT_NEAR(n.contentColor()->greenComponent(), 1.0, 1e-6);
             // The leading # is skipped and the last two digits are alpha: hex 80 is 128, and 128
             // / 255 is about 0.502.
             EXPECT_NEAR(n.contentColor()->alphaComponent(), 128.0 / 255, 1e-6);
         }},
        {"size with fractions", parse(R"({"imageSize":"{120.7, 80.2}"})"),
         [](const PXServiceNodeModel &n) { EXPECT_EQ(n.imageSize(), QSizeF(120, 80)); }},
        {"size with one number", parse(R"({"imageSize":"{64}"})"),
         [](const PXServiceNodeModel &n) { EXPECT_EQ(n.imageSize(), QSizeF(64, 64)); }},
        {"widths text", parse(R"({"mutiContentWidth":"{\"VertiLayout\":200,\"Classical\":90}"})"),
         [](const PXServiceNodeModel &n) {
             // Widths that come as text have their keys turned back into the store's names. The
             // next case shows that a JSON object is not converted: VertiLayout stays as it is.
             EXPECT_EQ(n.mutiContentWidth(), (QVariantMap{{"VerticalCustomWidth", 200}, {"ClassicCustomWidth", 90}}));
         }},
        {"widths object kept as it is", parse(R"({"mutiContentWidth":{"VertiLayout":5}})"),
         [](const PXServiceNodeModel &n) { EXPECT_EQ(n.mutiContentWidth(), (QVariantMap{{"VertiLayout", 5}})); }},
        {"widths text not an object", parse(R"({"mutiContentWidth":"[1]"})"),
         [](const PXServiceNodeModel &n) { EXPECT_EQ(n.mutiContentWidth(), QVariantMap()); }},
        {"font as JSON text of an array", parse(R"({"font":"[{\"name\":\"Serif Two\",\"size\":\"12.5\"}]"})"),
         [](const PXServiceNodeModel &n) {
             // The string holds an array, whose first element is the font. Its size is text as
             // well, and "12.5" has to become the number 12.5.
             ASSERT_TRUE(n.font());
             EXPECT_EQ(n.font()->name, QStringLiteral("Serif Two"));
             EXPECT_DOUBLE_EQ(n.font()->pointSize, 12.5);
         }},
        {"font not installed", parse(R"({"font":{"name":"Nowhere","size":12}})"),
         [](const PXServiceNodeModel &n) { EXPECT_FALSE(n.font()); }},
        {"children as text, sub-maps as array", parse(R"({"subNodeIdentifiers":"[\"a\",\"b\"]","contentMapIdentifiers":["m1"]})"),
         [](const PXServiceNodeModel &n) {
             EXPECT_EQ(n.subNodeIdentifiers(), (QStringList{"a", "b"}));
             EXPECT_EQ(n.contentMapIdentifiers(), (QStringList{"m1"}));
         }},
        {"side lists as text and as array", parse(R"({"leftNodeIDs":"[\"l\"]","rightNodeIDs":["r1","r2"]})"),
         [](const PXServiceNodeModel &n) {
             EXPECT_EQ(n.leftNodeIDs(), QStringList{"l"});
             EXPECT_EQ(n.rightNodeIDs(), (QStringList{"r1", "r2"}));
         }},
        {"side list that does not parse", parse(R"({"leftNodeIDs":"oops"})"),
         [](const PXServiceNodeModel &n) { EXPECT_EQ(n.leftNodeIDs(), QStringList()); }},
        {"imageUrl", parse(R"({"imageUrl":"https://c/p.jpg"})"),
         [](const PXServiceNodeModel &n) {
             EXPECT_EQ(n.imageUrl(), QStringLiteral("https://c/p.jpg"));
             // The address is read from imageUrl but reaches the store model as contentImageURL.
             // The write cases above check that imageUrl itself is never written.
             EXPECT_EQ(n.sqliteModel()->contentImageURL(), QStringLiteral("https://c/p.jpg"));
         }},
        {"nested nodes", parse(R"({"subNodeModels":[{"identifier":"c1"},{"identifier":"c2"}]})"),
         [](const PXServiceNodeModel &n) {
             ASSERT_EQ(n.subNodeForms().size(), 2);
             EXPECT_EQ(n.subNodeForms()[1]->identifier(), QStringLiteral("c2"));
         }},
    };
    for (const ReadCase &c : reads) {
        SCOPED_TRACE(c.name);
        // The form returned by fromJson() is a temporary, kept alive until the end of this
        // statement, so a check must not store references to it.
        c.check(*PXServiceNodeModel::fromJson(c.form));
    }
}

// Sets many fields at once, turns the node into a form and back, and compares the two. A field
// added to the form should get a line in both halves of this test.
TEST_F(TransferForms, NodeRoundTripThroughTheForm)
{
    PXNodeModelPtr node = plainNode(QStringLiteral("n1"));
    node->setParentIdentifier(QStringLiteral("p"));
    node->setMapIdentifier(QStringLiteral("m"));
    // U+2060 is an invisible word joiner. It has to come back unchanged, so the text may not be
    // trimmed or cleaned on the way.
    node->setNodeString(QStringLiteral("x \u2060 y"));
    // This text is itself JSON with an escaped backslash. Inside the form it is escaped a second
    // time, and exactly one level has to be removed on reading.
    node->setFormulaString(QStringLiteral(R"(["\\frac{1}{2}"])"));
    node->setNodeType(4);
    node->setHideSubNode(true);
    node->setAlignment(1);
    node->setSubNodeIdentifiers(QStringList{"c1", "c2"});
    node->setLeftNodeIDs(QStringList{"c1"});
    node->setRightNodeIDs(QStringList{"c2"});
    node->setTextColor(Color::rgb(0, 0, 1, 1));
    node->setFont(FontRef{QStringLiteral("System Sans"), 14});
    node->setImageSize(QSizeF(30, 40));
    node->setLink(QStringLiteral("https://e.org"));
    node->setLineThickness(3);
    node->setCustomContentWidth(std::make_shared<const QVariantMap>(QVariantMap{{"HorizentalCustomWidth", 120}}));
    // Goes through real bytes and not just a QJsonObject, so that escaping, UTF-8 and the way
    // numbers are written are tested as well.
    const QByteArray text = QJsonDocument(PXServiceNodeModel::createByModel(node.get())->toJson()).toJson(QJsonDocument::Compact);
    const PXNodeModelPtr back = PXServiceNodeModel::fromJson(QJsonDocument::fromJson(text).object())->sqliteModel();
    // The conversion to a store model sets source type 3; the node above was never given one. The
    // map and project forms do the same.
    EXPECT_EQ(back->sourceType(), 3u);
    EXPECT_FALSE(back->shouldUpdateData());
    EXPECT_EQ(back->nodeString(), node->nodeString());
    EXPECT_EQ(back->formulaString(), node->formulaString());
    EXPECT_EQ(back->parentIdentifier(), QStringLiteral("p"));
    EXPECT_EQ(back->nodeType(), 4u);
    EXPECT_TRUE(back->hideSubNode());
    EXPECT_EQ(back->alignment(), 1u);
    EXPECT_EQ(back->subNodeIdentifiers(), node->subNodeIdentifiers());
    EXPECT_EQ(back->leftNodeIDs(), node->leftNodeIDs());
    EXPECT_EQ(back->rightNodeIDs(), node->rightNodeIDs());
    EXPECT_EQ(back->font(), node->font());
    EXPECT_EQ(back->imageSize(), QSizeF(30, 40));
    EXPECT_EQ(back->link(), node->link());
    EXPECT_EQ(back->lineThickness(), 3);
    // The widths are held by pointer, so the test first makes sure there is one and then compares
    // the contents. Comparing the pointers would fail, as they belong to two separate maps.
    ASSERT_TRUE(back->customContentWidth());
    EXPECT_EQ(*back->customContentWidth(), *node->customContentWidth());
    ASSERT_TRUE(back->textColor());
    EXPECT_DOUBLE_EQ(back->textColor()->blueComponent(), 1.0);
}

// Maps and projects follow nearly the same rules, but differ in what reaches the store model: a
// map keeps its time of change, a project does not.
TEST_F(TransferForms, MapAndProjectForms)
{
    auto map = std::make_shared<PXMapSqliteModel>();
    map->setShouldUpdateData(false);
    map->setIdentifier(QStringLiteral("f1"));
    map->setName(QStringLiteral("Map"));
    map->setType(1);
    map->setLayoutType(2);
    map->setExpanded(true);
    map->setModifyTime(QStringLiteral("2026-01-02 03:04:05.678"));
    map->setChildsIdentifiers(QStringList{"a", "b"});
    const QJsonObject form = PXServiceMapModel::createByModel(map.get())->toJson();
    // Children are written as a real JSON array, although the reader below also takes them as
    // text.
    EXPECT_EQ(form.value(QStringLiteral("childsIdentifiers")).toArray(), (QJsonArray{"a", "b"}));
    EXPECT_EQ(form.value(QStringLiteral("layoutType")).toInt(), 2);
    // The flag true is written as the number 1, not as a JSON true.
    EXPECT_EQ(form.value(QStringLiteral("expanded")).toInt(), 1);
    EXPECT_EQ(form.value(QStringLiteral("modifyTime")).toString(), QStringLiteral("2026-01-02 03:04:05.678"));
    for (const QString &key : PXServiceMapModel::numberKeys())
        EXPECT_TRUE(form.value(key).isDouble()) << key.toStdString();
    EXPECT_FALSE(form.contains(QStringLiteral("backColor")));

    struct Case
    {
        const char *name;
        const char *json;
        QStringList children;
        const char *modifyTime;
    };
    // When uploadTime has a value it replaces modifyTime, so the third case gives t2. Missing or
    // empty, as in the first two cases, it leaves t1 in place. Children given as the quoted text
    // of one identifier become a list of one.
    const Case cases[] = {
        {"children as array", R"({"childsIdentifiers":["a","b"],"modifyTime":"t1"})", {"a", "b"}, "t1"},
        {"children as JSON text", R"({"childsIdentifiers":"[\"a\",\"b\"]","modifyTime":"t1","uploadTime":""})", {"a", "b"}, "t1"},
        {"single identifier text", R"({"childsIdentifiers":"\"a\"","uploadTime":"t2","modifyTime":"t1"})", {"a"}, "t2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = PXServiceMapModel::fromJson(parse(c.json));
        EXPECT_EQ(read->childsIdentifiers(), c.children);
        EXPECT_EQ(read->modifyTime(), QLatin1String(c.modifyTime));
        EXPECT_EQ(read->sqliteModel()->sourceType(), 3u);
        EXPECT_EQ(read->sqliteModel()->modifyTime(), QLatin1String(c.modifyTime));
    }

    PXSpaceBaseModel project;
    project.setIdentifier(QStringLiteral("s1"));
    project.setName(QStringLiteral("Project"));
    project.setRootFileIdentifier(QStringLiteral("f0"));
    project.setModifyTime(QStringLiteral("t0"));
    const QJsonObject projectForm = PXServiceSpaceModel::formOf(project);
    // The whole object is compared, so an extra key would fail. The time t0 set above must not
    // appear, while the three number keys are there with the value 0.
    EXPECT_EQ(projectForm, parse(R"({"identifier":"s1","name":"Project","rootFileIdentifier":"f0",
                                     "shouldUpdateData":0,"logDebug":0,"sourceType":0})"));
    const auto read = PXServiceSpaceModel::fromJson(parse(R"({"identifier":"s1","modifyTime":"t1","uploadTime":"t2",
                                                               "rootFileModel":{"identifier":"f0","type":0}})"));
    // Projects use the same rule for times as maps: uploadTime wins with t2 here, and the empty
    // one below leaves t1.
    EXPECT_EQ(read->modifyTime(), QStringLiteral("t2"));
    ASSERT_TRUE(read->rootFileForm());
    EXPECT_EQ(read->rootFileForm()->identifier(), QStringLiteral("f0"));
    EXPECT_EQ(PXServiceSpaceModel::fromJson(parse(R"({"modifyTime":"t1","uploadTime":""})"))->modifyTime(), QStringLiteral("t1"));
    const auto stored = read->sqliteModel();
    // The form has the time t2, but the store model made from it is left without one. A caller
    // that needs the time has to take it from the form.
    EXPECT_TRUE(stored->modifyTime().isEmpty());
    EXPECT_EQ(stored->sourceType(), 3u);
}

// stringToJSON() returns an array or nothing. A single string or object is wrapped into an array
// of one, so callers can loop over the result without looking at its kind.
TEST_F(TransferForms, TextConversions)
{
    using PXServiceForms::stringToJSON;
    EXPECT_EQ(stringToJSON(QStringLiteral(R"(["a","b"])")), (QJsonArray{"a", "b"}));
    EXPECT_EQ(stringToJSON(QStringLiteral(R"("a")")), QJsonArray{"a"});
    EXPECT_EQ(stringToJSON(QStringLiteral(R"({"k":1})")), (QJsonArray{QJsonObject{{"k", 1}}}));
    // A bare number is valid JSON in Qt but is refused here, as are cut-off and empty text.
    EXPECT_FALSE(stringToJSON(QStringLiteral("1")));
    EXPECT_FALSE(stringToJSON(QStringLiteral("[1")));
    EXPECT_FALSE(stringToJSON(QString()));
    // Putting brackets round this text would make it a valid array of two strings. It must still
    // be refused, so a single value may not be wrapped by gluing brackets to the text.
    EXPECT_FALSE(stringToJSON(QStringLiteral("\"a\",\"b\"")));
    EXPECT_FALSE(PXServiceNodeModel::dictionaryWithJsonString(QStringLiteral("{x")));
}

// Builds one small tree and gathers it twice, first from the models in memory and then by
// identifier from the store. Identifiers and order must agree; the picture address of b is the one
// difference checked.
TEST_F(TransferForms, GatheringFromLoadedModelsAndFromTheStore)
{
    // A folder holding one map with a root and two children, the second
    // child with a stored picture address.
    auto folder = std::make_shared<PXMapSqliteModel>();
    auto map = std::make_shared<PXMapSqliteModel>();
    for (const auto &m : {folder, map})
        m->setShouldUpdateData(false);
    folder->setIdentifier(QStringLiteral("f0"));
    folder->setName(QStringLiteral("Folder"));
    map->setName(QStringLiteral("Map"));
    folder->setChildsIdentifiers(QStringList{"f1"});
    folder->setChildFileModels({map});
    map->setIdentifier(QStringLiteral("f1"));
    map->setType(1);
    map->setRootNodeIdentifier(QStringLiteral("r"));
    PXNodeModelPtr root = plainNode(QStringLiteral("r"));
    PXNodeModelPtr a = plainNode(QStringLiteral("a"));
    PXNodeModelPtr b = plainNode(QStringLiteral("b"));
    PXNodeModelPtr a1 = plainNode(QStringLiteral("a1"));
    // Children are entered both as identifiers and as models. The two lists must name the same
    // nodes in the same order, or the two ways of gathering would give different results.
    root->setSubNodeIdentifiers(QStringList{"a", "b"});
    root->setSubNodeModels({a, b});
    a->setSubNodeIdentifiers(QStringList{"a1"});
    a->setSubNodeModels({a1});
    // b comes last in the gathering order, which is why the checks below look for this address in
    // last().
    b->setContentImageURL(QStringLiteral("https://c/b.jpg"));
    map->setRootNodeModel(root);

    // A generic lambda, as it has to take lists of map forms as well as lists of node forms; both
    // have identifier().
    auto ids = [](const auto &list) {
        QStringList out;
        for (const auto &m : list)
            out.append(m->identifier());
        return out;
    };
    EXPECT_EQ(ids(PXServiceMapModel::getMapModelsWithSqliteModel(folder)), (QStringList{"f0", "f1"}));
    // Starts at the folder, which has no root node of its own. The nodes come from the map below
    // it, so gathering has to go down through the child maps.
    const auto loadedNodes = PXServiceMapModel::getNodeModelsWithSqliteModel(folder);
    EXPECT_EQ(ids(loadedNodes), (QStringList{"r", "a", "a1", "b"}));
    EXPECT_FALSE(loadedNodes.last()->toJson().contains(QStringLiteral("contentImageURL")));

    // Saving starts after the checks on loaded models are done, so those can't have been met from
    // rows written here.
    PXDatabase *database = db();
    folder->saveToDataBase(database, ST_EDIT);
    map->saveToDataBase(database, ST_EDIT);
    for (const auto &n : {root, a, b, a1})
        n->saveToDataBase(database, ST_EDIT);
    EXPECT_EQ(ids(PXServiceMapModel::getMapModelsWithIdentifier(QStringLiteral("f0"))), (QStringList{"f0", "f1"}));
    const auto storedNodes = PXServiceNodeModel::getModelsWithIdentifier(QStringLiteral("r"));
    EXPECT_EQ(ids(storedNodes), (QStringList{"r", "a", "a1", "b"}));
    // The same node, read from the store, does write its picture address, while the loaded one
    // above left it out.
    EXPECT_EQ(storedNodes.last()->toJson().value(QStringLiteral("contentImageURL")).toString(), QStringLiteral("https://c/b.jpg"));
    EXPECT_FALSE(PXServiceMapModel::modelWithIdentifier(QStringLiteral("missing")));
    // A child that is not stored is skipped.
    EXPECT_EQ(ids(PXServiceNodeModel::getModelsWithIdentifier(QStringLiteral("nowhere"))), QStringList());
}
