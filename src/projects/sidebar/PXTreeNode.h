#pragma once

// One item of a project's file tree in the sidebar: a project (type 2), a
// folder (type 0) or a map (type 1), with its children, its icon, the marks
// of the file-name search filter and the tree rules used when items are
// created, removed and dropped. Children are owned; the parent link is weak.

#include "model/PXNodeBaseModel.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PXFileManager;
class PXLabelBarInterface;
class PXOutlineViewInterface;
class PXTreeNode;
class PXWorkSpaceModel;

using PXTreeNodePtr = std::shared_ptr<PXTreeNode>;
using PXTreeNodeList = QList<PXTreeNodePtr>;

class PXTreeNode : public std::enable_shared_from_this<PXTreeNode>
{
public:
    enum ItemType : quint64 { Folder = 0, Map = 1, Project = 2 };

    // The first item made tells the map records how to add sidebar items.
    PXTreeNode();

    // An item with the name and type: a folder gets an empty child list and
    // the folder icon, any other type the map icon and no child list.
    static PXTreeNodePtr initWithName(const QString &name, quint64 type);
    // The item of a folder or map and of everything below it; the model's
    // item link points to it.
    static PXTreeNodePtr initWithFileModel(const PXMapModelPtr &model);
    // The project item with one child: the item of its root folder.
    static PXTreeNodePtr initWithSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &space);

    // Appends a child item (making the child list when missing).
    void addSubNode(const PXTreeNodePtr &child);
    // The topmost item above this one, or this item.
    PXTreeNodePtr getRootNode();
    // The first item of this subtree (depth first, an item before its
    // children) whose name equals the name exactly.
    PXTreeNodePtr searchNodeWithName(const QString &name);
    // The item of a map of the first project in the list with that identifier.
    static PXTreeNodePtr searchNodeWithFileModelIdentifier(const QString &mapIdentifier,
                                                           const QString &spaceIdentifier);
    // Creates a folder or map under this item's model with a name unique in
    // the whole tree, and its item; returns the item.
    PXTreeNodePtr createNewChildNodeWithType(quint64 type, const QString &name, quint64 layoutType,
                                             qint64 skinIndex, quint64 lineType, qint64 index);
    // Removes this item and everything below it from the tree, from the
    // project's history and from the tabs of the bar.
    void removeFromSupnodeWithLabelBar(PXLabelBarInterface *labelBar);

    // Whether the item may be dropped into this one.
    bool canAddChild(const PXTreeNodePtr &item) const;
    // Whether this item can take a new child: all but a map without children.
    bool canNewChild(quint64 type = 0) const;
    // The item that takes a new child next to this one; for an ancestor the
    // index becomes the position just after the item on the way up.
    PXTreeNodePtr newChild(quint64 type, qint64 *index);

    // The file-name search filter: marks, then counts the shown children.
    void searchFileForKeyText(const QString &text);
    void markMatchNodeWithKeyText(const QString &text);
    void comfirmShowNode();

    // Expands and collapses this subtree: after a search by the match marks,
    // else by the folders' and maps' expanded flags.
    void outlineView(PXOutlineViewInterface *view, bool byState);

    // ---- fields ------------------------------------------------------------
    // A folder's or map's name is its record's: the item keeps no copy of
    // its own that could go stale when the record is renamed elsewhere.
    // The item's own name is kept only for items without a record.
    QString name() const;
    void setName(const QString &name) { m_name = name; }
    // The child items; empty when there is no child list.
    const PXTreeNodeList &childNodes() const;
    bool hasChildList() const { return m_childNodes.has_value(); }
    void setChildNodes(const std::optional<PXTreeNodeList> &children) { m_childNodes = children; }
    PXTreeNodePtr supNode() const { return m_supNode.lock(); }
    void setSupNode(const PXTreeNodePtr &parent) { m_supNode = parent; }
    quint64 type() const { return m_type; }
    void setType(quint64 type) { m_type = type; }
    QImage nodeIcon() const { return m_nodeIcon; }
    void setNodeIcon(const QImage &icon) { m_nodeIcon = icon; }
    PXMapModelPtr nodeModel() const { return m_nodeModel; }
    void setNodeModel(const PXMapModelPtr &model) { m_nodeModel = model; }
    std::shared_ptr<PXWorkSpaceModel> spaceModel() const { return m_spaceModel; }
    void setSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &space) { m_spaceModel = space; }
    bool shouldShow() const { return m_shouldShow; }
    void setShouldShow(bool on) { m_shouldShow = on; }
    qint64 subCount() const { return m_subCount; }
    void setSubCount(qint64 count) { m_subCount = count; }
    bool isMatched() const { return m_isMatched; }
    void setIsMatched(bool on) { m_isMatched = on; }
    bool subMatched() const { return m_subMatched; }
    void setSubMatched(bool on) { m_subMatched = on; }

private:
    static PXTreeNodePtr itemOfModel(const PXMapModelPtr &model, QList<const PXMapBaseModel *> &path);
    QString uniqueName(const QString &name);
    bool isRootFolderOfItsProject() const;
    std::shared_ptr<PXWorkSpaceModel> projectOfItem();
    void forgetInHistoryAndTabs(const std::shared_ptr<PXWorkSpaceModel> &space, PXLabelBarInterface *labelBar);

    QString m_name;
    std::optional<PXTreeNodeList> m_childNodes;
    std::weak_ptr<PXTreeNode> m_supNode;
    quint64 m_type = Folder;
    QImage m_nodeIcon;
    PXMapModelPtr m_nodeModel;
    std::shared_ptr<PXWorkSpaceModel> m_spaceModel;
    bool m_shouldShow = false;
    qint64 m_subCount = 0;
    bool m_isMatched = false;
    bool m_subMatched = false;
};

// The shared store of sidebar, panel-button and preview images, loaded by
// name from the application resources on first use.
class PXTreeNodeImageAS
{
public:
    static PXTreeNodeImageAS *shareAsset();

    // A list of the images named by the default pattern with 1 to 4, then by
    // the pattern with 1 to 16; names without an image are skipped.
    using ImageLoader = std::function<QImage(const QString &name)>;
    static QList<QImage> imageList(const QString &defaultPattern, const QString &pattern,
                                   const ImageLoader &loader);
    // An image of the resources by name (Bundle::image); null when missing.
    static QImage imageNamed(const QString &name);

    QImage groupImage() const { return m_groupImage; }
    void setGroupImage(const QImage &image) { m_groupImage = image; }
    QImage itemImage() const { return m_itemImage; }
    void setItemImage(const QImage &image) { m_itemImage = image; }
    QImage spaceIcon() const { return m_spaceIcon; }
    void setSpaceIcon(const QImage &image) { m_spaceIcon = image; }
    QImage nodeIcon() const { return m_nodeIcon; }
    void setNodeIcon(const QImage &image) { m_nodeIcon = image; }
    QImage signContentMapIcon() const { return m_signContentMapIcon; }
    void setSignContentMapIcon(const QImage &image) { m_signContentMapIcon = image; }
    QImage hideRightMenuImage() const { return m_hideRightMenuImage; }
    void setHideRightMenuImage(const QImage &image) { m_hideRightMenuImage = image; }
    QImage hideLeftMenuImage() const { return m_hideLeftMenuImage; }
    void setHideLeftMenuImage(const QImage &image) { m_hideLeftMenuImage = image; }
    QImage showRightMenuImage() const { return m_showRightMenuImage; }
    void setShowRightMenuImage(const QImage &image) { m_showRightMenuImage = image; }
    QImage showLeftMenuImage() const { return m_showLeftMenuImage; }
    void setShowLeftMenuImage(const QImage &image) { m_showLeftMenuImage = image; }

    // Skin previews by layout and line type, and the new-map choices.
    const QList<QImage> &vertical1Skins();
    void setVertical1Skins(const QList<QImage> &list) { m_vertical1Skins = list; }
    const QList<QImage> &vertical2Skins();
    void setVertical2Skins(const QList<QImage> &list) { m_vertical2Skins = list; }
    const QList<QImage> &mindSkins();
    void setMindSkins(const QList<QImage> &list) { m_mindSkins = list; }
    const QList<QImage> &horizentalSkins();
    void setHorizentalSkins(const QList<QImage> &list) { m_horizentalSkins = list; }
    const QList<QImage> &vertical1Modes();
    void setVertical1Modes(const QList<QImage> &list) { m_vertical1Modes = list; }
    const QList<QImage> &vertical2Modes();
    void setVertical2Modes(const QList<QImage> &list) { m_vertical2Modes = list; }
    const QList<QImage> &mindModes();
    void setMindModes(const QList<QImage> &list) { m_mindModes = list; }
    const QList<QImage> &horizentalModes();
    void setHorizentalModes(const QList<QImage> &list) { m_horizentalModes = list; }

private:
    PXTreeNodeImageAS();
    const QList<QImage> &lazyList(std::optional<QList<QImage>> &list, const char *defaultPattern,
                                  const char *pattern);

    QImage m_groupImage;
    QImage m_itemImage;
    QImage m_spaceIcon;
    QImage m_nodeIcon;
    QImage m_signContentMapIcon;
    QImage m_hideRightMenuImage;
    QImage m_hideLeftMenuImage;
    QImage m_showRightMenuImage;
    QImage m_showLeftMenuImage;
    std::optional<QList<QImage>> m_vertical1Skins;
    std::optional<QList<QImage>> m_vertical2Skins;
    std::optional<QList<QImage>> m_mindSkins;
    std::optional<QList<QImage>> m_horizentalSkins;
    std::optional<QList<QImage>> m_vertical1Modes;
    std::optional<QList<QImage>> m_vertical2Modes;
    std::optional<QList<QImage>> m_mindModes;
    std::optional<QList<QImage>> m_horizentalModes;
};
