/*
 * Checks two ways of copying a node with its subtree: a detached copy that does not write its
 * edits, and a linked copy that is ready to be stored. Both get fresh identifiers and must keep
 * the content, the child order and the order of the sides, without changing the source or adding
 * node rows. Further tests follow the maps a node links to and the picture files it owns, where
 * the copy does create new objects or files.
 */
#include "node_edit_fixture.h"

#include <QFileInfo>

namespace {

// One colour fills the picture, so a single pixel can stand for the whole in a comparison. Width
// and height differ, so swapped sizes would show.
QImage solid(QColor colour)
{
    QImage img(6, 5, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Picks the copy under test: modelWithModel gives the linked kind, modelWithDataCopyFromModel the
// detached one.
PXNodeModelPtr copyOf(const PXNodeModelPtr &source, bool linked)
{
    return linked ? PXNodeSqliteModel::modelWithModel(source) : PXNodeSqliteModel::modelWithDataCopyFromModel(source);
}

} // namespace

TEST_F(NodeEditTest, CopiesKeepSideOrderUnderFreshIdentifiers)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr s = storedNode(QStringLiteral("S"), map, 0, QStringLiteral("source"));
    PXNodeModelPtr a = storedNode(QStringLiteral("A"), map, 1);
    PXNodeModelPtr b = storedNode(QStringLiteral("B"), map, 1);
    PXNodeModelPtr c = storedNode(QStringLiteral("C"), map, 1);
    PXNodeModelPtr d = storedNode(QStringLiteral("D"), map, 2);
    link(s, {a, b, c});
    link(a, {d});
    // The right side lists B before A, the reverse of the child order, and C is on neither side. A
    // copy that rebuilt the side from its children would get this wrong. Identifiers and models
    // are set separately and must agree.
    s->PXNodeBaseModel::setRightNodeIDs(QStringList{QStringLiteral("B"), QStringLiteral("A")});
    s->setRightNodeModels({b, a});
    s->PXNodeBaseModel::setFont(FontRef::named(QStringLiteral("Serif Two"), 18));
    s->PXNodeBaseModel::setTextColor(Color::rgb(0.5, 0.25, 0, 1));
    s->setSourceIdentifier(QStringLiteral("ORIGIN"));
    a->setSourceIdentifier(QStringLiteral("A-ORIGIN"));
    s->setLink(QStringLiteral("https://example.invalid"));
    s->PXNodeBaseModel::setCustomContentWidth(
        std::make_shared<const QVariantMap>(QVariantMap{{QStringLiteral("w"), 99}}));
    // The identifiers and the row count are taken before copying, to show later that the source
    // and the table did not change.
    const QStringList sourceIds = ids(s->allSubNode());
    const int rowsBefore = count(db(), QStringLiteral("t1_node"));

    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked copy" : "detached copy");
        PXNodeModelPtr n = copyOf(s, linked);
        ASSERT_EQ(n->subNodeModels().size(), 3);
        const PXNodeModelPtr ca = n->subNodeModels().at(0);
        const PXNodeModelPtr cb = n->subNodeModels().at(1);
        EXPECT_EQ(n->subNodeIdentifiers(), ids(n->subNodeModels()));
        // Side lists must be translated from old identifiers to new ones: B, A becomes the copy of
        // B, then the copy of A.
        EXPECT_EQ(n->rightNodeIDs(), QStringList({cb->identifier(), ca->identifier()}));
        EXPECT_EQ(n->rightNodeModels(), PXNodeModelList({cb, ca}));
        EXPECT_TRUE(n->leftNodeModels().isEmpty());
        // The detached copy leaves an empty side unset, the linked copy sets it.
        EXPECT_EQ(n->leftNodeIDs().has_value(), linked);

        for (const QString &id : ids(n->allSubNode()))
            EXPECT_FALSE(sourceIds.contains(id)) << id.toStdString();
        // The count includes the top node itself: S, A, B, C and D.
        EXPECT_EQ(n->allSubNode().size(), 5);
        // The copy carries over the source's own sourceIdentifier. It does not record S as its
        // source.
        EXPECT_EQ(n->sourceIdentifier(), QStringLiteral("ORIGIN"));
        EXPECT_EQ(ca->sourceIdentifier(), QStringLiteral("A-ORIGIN"));
        EXPECT_EQ(n->nodeString(), QStringLiteral("source"));
        EXPECT_EQ(n->font(), s->font());
        EXPECT_EQ(n->textColor(), s->textColor());
        EXPECT_EQ(n->link(), QStringLiteral("https://example.invalid"));
        ASSERT_NE(n->customContentWidth(), nullptr);
        // The width table must be a separate object with equal contents. A child that had none
        // still has none.
        EXPECT_NE(n->customContentWidth(), s->customContentWidth());
        EXPECT_EQ(*n->customContentWidth(), *s->customContentWidth());
        EXPECT_EQ(ca->customContentWidth(), nullptr);
        // The top of the copy belongs to no parent and no map yet, although its source sits in a
        // stored map.
        EXPECT_TRUE(n->parentIdentifier().isEmpty());
        EXPECT_TRUE(n->mapIdentifier().isEmpty());
        EXPECT_EQ(n->mapModel(), nullptr);
        EXPECT_EQ(ca->parentNodeModel(), n);
        EXPECT_EQ(ca->subNodeModels().at(0)->parentNodeModel(), ca);

        // A linked copy has its write switch on throughout the subtree, a detached one has it off.
        for (const PXNodeModelPtr &node : n->allSubNode())
            EXPECT_EQ(node->shouldUpdateData(), linked);
        // In both kinds the child points to its new parent object. Only the linked copy also fills
        // in the parent's identifier, so code must not rely on that text in a detached copy.
        EXPECT_EQ(ca->parentIdentifier(), linked ? n->identifier() : QString());
        EXPECT_EQ(n->sourceType(), linked ? PXNodeBaseModel::kSourceTypeNew : 0u);

        // A detached copy writes nothing when edited.
        if (!linked) {
            n->setNodeString(QStringLiteral("edited"));
            EXPECT_EQ(n->nodeString(), QStringLiteral("edited"));
        }
    }
    // The source is unchanged and no row was written.
    EXPECT_EQ(ids(s->allSubNode()), sourceIds);
    EXPECT_EQ(s->rightNodeIDs(), QStringList({QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(s->nodeString(), QStringLiteral("source"));
    EXPECT_EQ(a->parentNodeModel(), s);
    // The count is taken after both copies and after the edit of the detached one, so it covers
    // all three steps.
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), rowsBefore);
    EXPECT_EQ(map->modifyTime(), QStringLiteral("OLD"));
}

TEST_F(NodeEditTest, CopiesOfLinkedSubMaps)
{
    const PXMapModelPtr map = storedMap();
    const PXMapModelPtr found = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-FOUND"));
    found->PXMapBaseModel::setType(1);
    found->PXMapBaseModel::setName(QStringLiteral("found"));
    // The linked map has to be a child of the source's map, because that is where the copy looks
    // for it.
    map->setChildFileModels({found});
    PXNodeModelPtr s = storedNode(QStringLiteral("S"), map, 1);

    // Identifiers only: the detached copy copies the maps it can find under
    // the source's map; the linked copy copies none.
    s->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("SUB-FOUND"), QStringLiteral("SUB-GONE")});
    PXNodeModelPtr detached = PXNodeSqliteModel::modelWithDataCopyFromModel(s);
    ASSERT_EQ(detached->contentMapModels().size(), 1);
    const PXMapModelPtr mapCopy = detached->contentMapModels().first();
    EXPECT_NE(mapCopy->identifier(), QStringLiteral("SUB-FOUND"));
    EXPECT_EQ(mapCopy->name(), QStringLiteral("found"));
    EXPECT_EQ(mapCopy->sourceNodeModel(), detached);
    // The list is rewritten to name the new map alone. SUB-GONE could not be found and drops out.
    EXPECT_EQ(detached->contentMapIdentifiers(), QStringList({mapCopy->identifier()}));
    // The copied map is not added to the source's map, so that one still has a single child.
    EXPECT_EQ(map->childFileModels().size(), 1);

    PXNodeModelPtr linked = PXNodeSqliteModel::modelWithModel(s);
    // With no loaded models to copy, the linked copy drops the identifiers too, so it does not
    // point at the source's maps.
    EXPECT_TRUE(linked->contentMapModels().isEmpty());
    EXPECT_FALSE(linked->contentMapIdentifiers().has_value());

    // Loaded models: the linked copy copies them and adds the copies to the
    // source's map.
    s->setContentMapModels({found});
    s->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("SUB-FOUND")});
    linked = PXNodeSqliteModel::modelWithModel(s);
    ASSERT_EQ(linked->contentMapModels().size(), 1);
    const PXMapModelPtr linkedMap = linked->contentMapModels().first();
    EXPECT_NE(linkedMap->identifier(), QStringLiteral("SUB-FOUND"));
    EXPECT_EQ(linked->contentMapIdentifiers(), QStringList({linkedMap->identifier()}));
    EXPECT_EQ(linkedMap->sourceNodeModel(), linked);
    EXPECT_TRUE(linkedMap->shouldUpdateData());
    EXPECT_EQ(linkedMap->parentFileModel(), map);
    EXPECT_TRUE(map->childFileModels().contains(linkedMap));
    // The new map is tied to the new node, while the original map is left without a source node,
    // as before.
    EXPECT_EQ(found->sourceNodeModel(), nullptr);
}

TEST_F(NodeEditTest, CopiesWriteTheirPictureFiles)
{
    PXNodeModelPtr s = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("pic"), 4, QStringLiteral("PIC"));
    s->PXNodeBaseModel::setContentImage(solid(Qt::darkCyan));
    s->PXNodeBaseModel::setImageSize(QSizeF(6, 5));
    // This node has a picture in memory and never gets a file of its own, unlike the first one,
    // whose file is written by the attach call below.
    PXNodeModelPtr noFile = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("pic"), 4, QStringLiteral("NOFILE"));
    noFile->PXNodeBaseModel::setContentImage(solid(Qt::magenta));
    ASSERT_TRUE(s->attachNSImage(s->contentImage(), false));

    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked copy" : "detached copy");
        for (const PXNodeModelPtr &source : {s, noFile}) {
            PXNodeModelPtr n = copyOf(source, linked);
            // The file must exist for both sources, so the copy is written from the picture in
            // memory when the source has no file.
            EXPECT_TRUE(QFileInfo::exists(n->imagePath()));
            EXPECT_FALSE(n->contentImage().isNull());
            // The stored form may be lossy: the colour stays within a few steps.
            const QColor got = n->contentImage().pixelColor(0, 0);
            const QColor want = source->contentImage().pixelColor(0, 0);
            // The limit applies to the three channel differences added up, for example 3 each for
            // red, green and blue.
            EXPECT_LE(qAbs(got.red() - want.red()) + qAbs(got.green() - want.green()) + qAbs(got.blue() - want.blue()), 9);
            EXPECT_EQ(n->contentImage().size(), source->contentImage().size());
            // Copying writes the picture file at once but leaves the node's row unwritten.
            EXPECT_FALSE(nodeRowExists(n->identifier()));
        }
    }
    // Copying gave files to the copies and did not create one for the source.
    EXPECT_FALSE(QFileInfo::exists(noFile->imagePath()));
}
