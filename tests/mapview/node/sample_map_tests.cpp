// A stored map loaded into node views: level fonts, skin colours where the
// record has none, user colours kept, types and default alignments stored.

#include "node_fixture.h"

#include "common/PXColorUtil.h"
#include "common/PXSkinManager.h"
#include "platform/FontRef.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "store/PXSqliteModelManager.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QPainter>

#include <optional>

// Loads stored maps into node views and checks what the views show and what the load writes back
// to the node table. The tests build records with the fixture, save them and have the loader read
// them again, so the views rest on stored values. The first test covers fonts, colours and
// corrected columns, the second compares the rows left by two ways of stamping the modify time,
// and the third compares shortened and full builds by text and pixels. The third needs one build
// beforehand, because loading itself writes default alignments.
TEST_F(NodeTest, AStoredClassicalMapLoadsWithLevelFontsAndSkinColours)
{
    auto m1 = node("m1", QStringLiteral("Mechanics"), 1);
    auto m2 = node("m2", QStringLiteral("Waves"), 2);          // wrongly stored type
    auto d1 = node("d1", QStringLiteral("Newton"), 2);
    auto note = node("note", QStringLiteral("remember"), 3);
    m2->PXNodeBaseModel::setTextColor(Color::rgb(51.0 / 255, 102.0 / 255, 153.0 / 255, 1));
    m2->PXNodeBaseModel::setContentColor(Color::rgb(230.0 / 255, 230.0 / 255, 51.0 / 255, 1));
    // Layout 2 with skin 3. The deeper list hangs under the first main node, so d1 becomes a child
    // of m1.
    auto map = storedMap(2, 3, {m1, m2, note}, {d1});
    PXMapNodeView *root = loadViews(map);
    ASSERT_NE(root, nullptr);
    PXMapNodeView *v1 = child(root, 0);
    PXMapNodeView *v2 = child(root, 1);
    PXMapNodeView *vn = child(root, 2);
    PXMapNodeView *vd = child(v1, 0);
    // All four casts must have succeeded, since the pointers are dereferenced below.
    ASSERT_TRUE(v1 && v2 && vn && vd);

    // Level font sizes of the classical layout: 16, 14, 13.
    EXPECT_EQ(root->font().pointSize, 16);
    EXPECT_EQ(v1->font().pointSize, 14);
    EXPECT_EQ(vd->font().pointSize, 13);
    EXPECT_EQ(root->font().name, FontRegistry::current().systemFontName());

    // Index 3 matches the skin index stored in the map, and the classical list matches layout 2.
    const PXSkinModel &skin = PXSkinManager::shareManager()->classicalSkinModels().at(3);
    // The pointers are dereferenced so that colour values are compared, not addresses.
    EXPECT_EQ(*root->contentColor(), *skin.rootNodeBackColor);
    EXPECT_EQ(*v1->contentColor(), *skin.mainNodeBackColor);
    EXPECT_EQ(*vd->borderColor(), *skin.normalNodeBorderColor);
    EXPECT_TRUE(PXColorUtil::isEqualToColor(v2->contentColor(), Color::rgb(230.0 / 255, 230.0 / 255, 51.0 / 255, 1))) << "user colour kept";
    EXPECT_TRUE(PXColorUtil::isEqualToColor(v2->textColor(), Color::rgb(51.0 / 255, 102.0 / 255, 153.0 / 255, 1)));
    EXPECT_EQ(vn->contentColor()->alphaComponent(), 0) << "classical annotations are clear";
    // Skin colours stay in the view only.
    EXPECT_TRUE(nodeColumn("contentColorText", "m1").toString().isEmpty());

    // The node was saved as type 2 but sits directly under the root, so the load changes it to
    // type 1 and stores that.
    EXPECT_EQ(nodeColumn("nodeType", "m2").toULongLong(), 1u);
    // No alignment was set above; the load stores 3 for the main node and 1 for the annotation.
    EXPECT_EQ(nodeColumn("alignment", "m1").toULongLong(), 3u);
    EXPECT_EQ(nodeColumn("alignment", "note").toULongLong(), 1u);
    EXPECT_EQ(v1->functionLabel()->text(), "Mechanics");
    EXPECT_GT(v1->frame().width(), 0);
}

// A canvas load builds the views in one transaction with one modify-time
// stamp: the rows are those of a load that stamps at every write.
TEST_F(NodeTest, ALoadWithOneStampStoresTheSameRows)
{
    // Runs one complete load and returns its rows as text. Every identifier starts with the given
    // id, so both maps can live in the same store.
    const auto build = [this](const QString &id, bool oneStamp) {
        auto map = mapWithNodes(id, QStringLiteral("Map"),
                                {QStringLiteral("main 1"), QStringLiteral("main 2"), QStringLiteral("main 3")});
        auto note = node(id + QStringLiteral("-note"), QStringLiteral("note"), 3);
        const PXNodeModelPtr first = map->rootNodeModel()->subNodeModels().first();
        attach(first, {note});
        note->PXNodeBaseModel::setMapIdentifier(id);
        note->setMapModelLink(map);
        // An old, known time, so that a stamp written by the load can be told from the starting
        // value.
        map->setModifyTime(QStringLiteral("2001-01-01 00:00:00"));
        savedProject({map}, QStringLiteral("WS-") + id);
        PXMapNodeView *root = nullptr;
        PXSqliteModelManager::dataSaveinTransaction([&] {
            // Declared inside the transaction's function, so the batch ends before the transaction
            // does. Left empty, it leaves each write to stamp for itself.
            std::optional<PXMapBaseModel::ModifyTimeBatch> batch;
            if (oneStamp)
                batch.emplace();
            root = loadViews(map);
        });
        EXPECT_NE(root, nullptr);
        QStringList rows;
        // Each row reads alignment/left/right, in the order root, three main nodes, note. In the
        // right list the map's id becomes a star, so S-1 and O-1 both read *-1 and the two loads
        // can be compared.
        for (const QString &n : {QStringLiteral("-R"), QStringLiteral("-1"), QStringLiteral("-2"), QStringLiteral("-3"),
                                 QStringLiteral("-note")})
            rows.append(nodeColumn("alignment", id + n).toString() + u'/' + nodeColumn("leftNodeIDs", id + n).toString()
                        + u'/' + nodeColumn("rightNodeIDs", id + n).toString().replace(id, QStringLiteral("*")));
        const QString time = column(db(), "t1_file", "modifyTime", id).toString();
        EXPECT_NE(time, QStringLiteral("2001-01-01 00:00:00"));
        // The stored time and the time held by the model must agree, whichever way it was stamped.
        EXPECT_EQ(time, map->modifyTime());
        return rows;
    };
    const QStringList stamped = build(QStringLiteral("S"), false);
    const QStringList once = build(QStringLiteral("O"), true);
    EXPECT_EQ(once, stamped);
    // Row 1 is the first main node and row 4 the note; the text before the first slash is the
    // alignment. This pins the values, as two equally wrong loads would also match each other.
    EXPECT_EQ(once.value(1).section(u'/', 0, 0), QStringLiteral("3"));
    EXPECT_EQ(once.value(4).section(u'/', 0, 0), QStringLiteral("1"));
}

// The load's tree builder measures each view once its record is loaded
// whole, and leaves out the measures of a label without text before that;
// the blocks the build posts share posted events. Once the posted work has
// run, the views are those of a build without these: same frames, parts,
// drawn text and pixels, over the layouts, the node types, a stored text
// colour, text that wraps, a formula, no text; and the deferred and
// template builders are as before.
TEST_F(NodeTest, ViewsBuiltWithoutTheEarlyMeasuresMatchAFullyMeasuredBuild)
{
    // Returns one line of text and one image per view. It takes from the front and appends
    // children at the back, so views come out level by level and the same index means the same
    // node in both builds.
    const auto describe = [](PXMapNodeView *root) {
        QStringList lines;
        QList<QImage> images;
        QList<PXMapNodeView *> stack{root};
        while (!stack.isEmpty()) {
            PXMapNodeView *v = stack.takeFirst();
            QString line;
            QDebug(&line) << v->text << v->type << v->frame() << v->newRect() << v->contentView()->frame()
                          << v->lastLabelWidth << v->lastLabelSize;
            if (PXFunctionLabel *label = v->functionLabel())
                QDebug(&line) << label->frame() << label->text() << label->attributeText().value_or(RTAttributedString()).string();
            if (v->nodeSwitch())
                QDebug(&line) << "switch" << dynamic_cast<ViewItem *>(v->nodeSwitch())->frame();
            if (v->signContentMapView())
                QDebug(&line) << "sign" << v->signContentMapView()->frame();
            if (v->contentImgView())
                QDebug(&line) << "picture" << v->contentImgView()->frame();
            lines.append(line);
            // A private scene for each view, so that its picture does not depend on a canvas.
            QGraphicsScene scene;
            scene.addItem(v);
            const QRectF area = v->sceneBoundingRect();
            // One extra pixel each way, because toSize() rounds: a width of 80.4 becomes 80, then
            // 81, and the last fraction is not cut off.
            QImage image(area.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                scene.render(&painter, QRectF(QPointF(), area.size()), area);
            }
            // A scene deletes the items it still holds when it is destroyed, so the view has to be
            // taken out before this one goes out of scope.
            scene.removeItem(v);
            images.append(image);
            for (PXMapNode *c : v->subNodes)
                if (auto *cv = dynamic_cast<PXMapNodeView *>(c))
                    stack.append(cv);
        }
        return std::make_pair(lines, images);
    };
    const auto compare = [](const std::pair<QStringList, QList<QImage>> &fast,
                            const std::pair<QStringList, QList<QImage>> &full) {
        EXPECT_EQ(fast.first, full.first);
        // Stops the comparison when the counts differ, so the loop cannot index past the shorter
        // list.
        ASSERT_EQ(fast.second.size(), full.second.size());
        for (qsizetype i = 0; i < fast.second.size(); ++i)
            EXPECT_TRUE(fast.second[i] == full.second[i]) << "pixels of node " << i << ": "
                                                           << full.first.value(i).toStdString();
    };
    for (quint64 layout : {0u, 1u, 2u}) {
        SCOPED_TRACE(layout);
        const QString id = QStringLiteral("L%1").arg(layout);
        auto map = mapWithNodes(id, QStringLiteral("Root of the map"),
                                {QStringLiteral("a main node whose text is long enough to wrap over several lines"),
                                 QStringLiteral("short"), QStringLiteral("note text"), QString()});
        map->PXMapBaseModel::setLayoutType(layout);
        // The loop's map has four main nodes: a long text that wraps, a short one, a note and one
        // without text. The types of the last two are changed before saving.
        const PXNodeModelList mains = map->rootNodeModel()->subNodeModels();
        mains[0]->PXNodeBaseModel::setTextColor(Color::rgb(51.0 / 255, 102.0 / 255, 153.0 / 255, 1));
        mains[2]->PXNodeBaseModel::setNodeType(3);
        mains[3]->PXNodeBaseModel::setNodeType(4);
        auto formula = node(id + QStringLiteral("-f"), QStringLiteral("force is F"), 2);
        // Position 9, counted from zero, is the final F of "force is F".
        formula->PXNodeBaseModel::setFormulaString(
            QStringLiteral(R"([{"formulaLatex":"F=ma","formulaLocation":"9"}])"));
        auto empty = node(id + QStringLiteral("-e"), QString(), 2);
        auto deep = node(id + QStringLiteral("-d"), QStringLiteral("deeper"), 2);
        // These three go under the "short" node, the one that paths 2 and 3 rebuild.
        attach(mains[1], {formula, empty, deep});
        for (const PXNodeModelPtr &n : PXNodeModelList{formula, empty, deep}) {
            n->PXNodeBaseModel::setMapIdentifier(id);
            n->setMapModelLink(map);
        }
        savedProject({map}, QStringLiteral("WS-") + id);

        // Path 0 uses the tree builder, path 1 the deferred one, and paths 2 and 3 the template
        // builder. The first argument turns the load's shortcuts on or off.
        const auto build = [&](bool leaveOut, int path) {
            PXMapNode::setLoadShortcutsForTesting(leaveOut);
            // The records are read from the store for every build, so no build works on models
            // that an earlier one has touched.
            PXNodeModelPtr rootModel = map->getNodeModelfromDB(db(), map);
            map->setRootNodeModel(rootModel);
            PXMapNode *built = nullptr;
            if (path == 0) {
                built = PXNodeSqliteModel::getNodeFromNodeModel(rootModel);
            } else if (path == 1) {
                built = PXNodeSqliteModel::getNodeFromNodeModelAsyn(rootModel);
            } else {
                const PXNodeModelPtr second = rootModel->subNodeModels().value(1);
                // Path 2 passes 0 here and path 3 passes 1, so the template builder is tried with
                // both values.
                built = PXNodeSqliteModel::getNewLayoutNodeMode(second, second->subNodeModels(), path - 2, 2);
            }
            // The switch is shared by all nodes, so it is turned back on as soon as the views are
            // built, before the posted work runs.
            PXMapNode::setLoadShortcutsForTesting(true);
            auto *view = dynamic_cast<PXMapNodeView *>(built);
            // The fixture keeps every built view until TearDown, so the full and the fast one
            // exist side by side for the comparison.
            m_views.emplace_back(view);
            // Runs the blocks posted by the build, so the views are finished before they are
            // described.
            QCoreApplication::sendPostedEvents();
            return view;
        };
        // The first load stores the default alignments; the others read them.
        build(false, 0);
        for (int path : {0, 1, 2, 3}) {
            SCOPED_TRACE(path);
            PXMapNodeView *full = build(false, path);
            // Built after the full one from the same stored rows; only the shortcuts differ.
            PXMapNodeView *fast = build(true, path);
            ASSERT_TRUE(full && fast);
            compare(describe(fast), describe(full));
        }
    }
}
