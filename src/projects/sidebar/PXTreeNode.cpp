/*
 * Builds the sidebar's item tree from the project and map models and keeps it in step with
 * creation, removal, search and expansion. Items own their children through shared pointers and
 * know their parent only weakly, so items must be held by a shared_ptr for the upward walks to
 * work. A search first marks matches down the tree, then counts the shown children, and
 * outlineView() turns the marks into expanded and collapsed rows. The image store at the end loads
 * its fixed icons when first asked for and each preview list when that list is first read.
 */
#include "projects/sidebar/PXTreeNode.h"

#include "projects/sidebar/Logging.h"
#include "common/PXStringUtil.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXLabelBarInterface.h"
#include "model/PXMapSqliteModel.h"
#include "projects/sidebar/PXOutlineViewInterface.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"

#include <mutex>

namespace {

// childNodes() returns a reference, so items without a child list need a list that outlives the
// call.
const PXTreeNodeList &emptyList()
{
    static const PXTreeNodeList list;
    return list;
}

} // namespace

// The reference points into the item itself, so code that changes the child list while walking it
// has to take a copy first.
const PXTreeNodeList &PXTreeNode::childNodes() const
{
    return m_childNodes ? *m_childNodes : emptyList();
}

// ---------------------------------------------------------------------------
// Making items

QString PXTreeNode::name() const
{
    return m_nodeModel ? m_nodeModel->name() : m_name;
}

PXTreeNode::PXTreeNode()
{
    static std::once_flag registered;
    // Runs once per process, however many items are made. For a null map initWithFileModel()
    // returns null, which addSubNode() ignores.
    std::call_once(registered, [] {
        PXMapBaseModel::setSidebarItemMaker([](const PXTreeNodePtr &parentItem, const PXMapModelPtr &map) {
            parentItem->addSubNode(PXTreeNode::initWithFileModel(map));
        });
    });
}

PXTreeNodePtr PXTreeNode::initWithName(const QString &name, quint64 type)
{
    auto item = std::make_shared<PXTreeNode>();
    item->m_name = name;
    item->m_type = type;
    if (type == Folder) {
        item->m_childNodes = PXTreeNodeList();
        item->m_nodeIcon = PXTreeNodeImageAS::shareAsset()->groupImage();
    } else {
        item->m_nodeIcon = PXTreeNodeImageAS::shareAsset()->itemImage();
    }
    return item;
}

// Builds the items depth first. The path holds the models from the starting one down to the
// current one, so a child found in it would recurse for ever and is skipped: if A holds B and B
// lists A, the result is A with the one child B. Each model leaves the path when its children are
// done, so the same model in two separate branches is not taken for a cycle.
PXTreeNodePtr PXTreeNode::itemOfModel(const PXMapModelPtr &model, QList<const PXMapBaseModel *> &path)
{
    auto item = std::make_shared<PXTreeNode>();
    item->m_name = model->name();
    item->m_type = model->type();
    item->m_nodeModel = model;
    // searchNodeWithFileModelIdentifier() later gets from a model to its item through this link.
    model->setNode(item);
    item->m_nodeIcon = model->type() == Folder ? PXTreeNodeImageAS::shareAsset()->groupImage()
                                               : PXTreeNodeImageAS::shareAsset()->itemImage();
    // Maps get a child list here too, unlike in initWithName().
    item->m_childNodes = PXTreeNodeList();
    path.append(model.get());
    for (const PXMapModelPtr &child : model->childFileModels()) {
        if (!child)
            continue;
        if (path.contains(child.get())) {
            PXStore::logError(lcSidebar(), QStringLiteral("PXTreeNode.initWithFileModel(%1): %2 is its own ancestor; skipped")
                                  .arg(model->identifier(), child->identifier()));
            continue;
        }
        PXTreeNodePtr childItem = itemOfModel(child, path);
        childItem->m_supNode = item;
        item->m_childNodes->append(childItem);
    }
    path.removeLast();
    return item;
}

PXTreeNodePtr PXTreeNode::initWithFileModel(const PXMapModelPtr &model)
{
    if (!model)
        return nullptr;
    QList<const PXMapBaseModel *> path;
    return itemOfModel(model, path);
}

// A null project gives a nameless item with an empty child list, and a project without a root
// folder gives an item without children. The item has no node model, so nothing can be created
// directly in it.
PXTreeNodePtr PXTreeNode::initWithSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &space)
{
    auto item = std::make_shared<PXTreeNode>();
    if (space)
        item->m_name = space->name();
    item->m_type = Project;
    item->m_spaceModel = space;
    item->m_nodeIcon = PXTreeNodeImageAS::shareAsset()->spaceIcon();
    item->m_childNodes = PXTreeNodeList();
    if (space) {
        if (const PXMapModelPtr root = space->rootFileModel()) {
            PXTreeNodePtr rootItem = initWithFileModel(root);
            rootItem->m_supNode = item;
            item->m_childNodes->append(rootItem);
        }
    }
    return item;
}

// Only appends: the child is not taken out of an earlier parent's list, and duplicates are not
// looked for.
void PXTreeNode::addSubNode(const PXTreeNodePtr &child)
{
    if (!child)
        return;
    if (!m_childNodes)
        m_childNodes = PXTreeNodeList();
    m_childNodes->append(child);
    child->m_supNode = weak_from_this();
}

// ---------------------------------------------------------------------------
// Look-ups

PXTreeNodePtr PXTreeNode::getRootNode()
{
    // The walk ends at the first item whose parent link is empty or whose parent no longer exists.
    PXTreeNodePtr item = shared_from_this();
    while (PXTreeNodePtr parent = item->supNode())
        item = parent;
    return item;
}

PXTreeNodePtr PXTreeNode::searchNodeWithName(const QString &name)
{
    if (m_name == name)
        return shared_from_this();
    for (const PXTreeNodePtr &child : childNodes())
        if (child)
            if (PXTreeNodePtr found = child->searchNodeWithName(name))
                return found;
    return nullptr;
}

// Searches the models, not the items, and then follows the map's link to its item. The result is
// null when the project or the map is not found.
PXTreeNodePtr PXTreeNode::searchNodeWithFileModelIdentifier(const QString &mapIdentifier,
                                                            const QString &spaceIdentifier)
{
    for (const std::shared_ptr<PXWorkSpaceModel> &space : PXSqliteModelManager::shareManager()->spaceModels()) {
        if (!space || space->identifier() != spaceIdentifier)
            continue;
        // Only the first project with that identifier is searched.
        const PXMapModelPtr root = space->rootFileModel();
        const PXMapModelPtr map = root ? root->searchMapModelWithMapIdentifier(mapIdentifier) : nullptr;
        return map ? map->node() : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// New children

QString PXTreeNode::uniqueName(const QString &name)
{
    // Numbers are appended to the original name, not to the last candidate: with "Plan" and "Plan
    // 1" in the tree, "Plan" becomes "Plan 2". The search starts at the topmost item, so names in
    // other folders count as taken too.
    const PXTreeNodePtr root = getRootNode();
    QString candidate = name;
    for (qint64 n = 1; root->searchNodeWithName(candidate); ++n)
        candidate = QStringLiteral("%1 %2").arg(name).arg(n);
    return candidate;
}

PXTreeNodePtr PXTreeNode::createNewChildNodeWithType(quint64 type, const QString &name, quint64 layoutType,
                                                     qint64 skinIndex, quint64 lineType, qint64 index)
{
    if (!m_nodeModel) {
        PXStore::logError(lcSidebar(), QStringLiteral("PXTreeNode.createNewChildNodeWithType(%1): no folder or map to create in")
                              .arg(name));
        return nullptr;
    }
    const QString unique = uniqueName(name);
    // The model is created first; if that fails, the item tree stays as it was.
    const PXMapModelPtr model = m_nodeModel->createSubModelWithType(type, unique, layoutType, skinIndex, lineType, index);
    if (!model)
        return nullptr;
    model->setShouldUpdateData(true);
    model->setLayoutType(layoutType);

    PXTreeNodePtr item = initWithFileModel(model);
    PXTreeNodeList children = childNodes();
    // With three children, index 1 puts the item second, while 0, 3 or a negative index appends
    // it.
    if (index > 0 && index < children.size())
        children.insert(qsizetype(index), item);
    else
        children.append(item);
    m_childNodes = children;
    item->m_supNode = weak_from_this();
    return item;
}

// ---------------------------------------------------------------------------
// Removal

bool PXTreeNode::isRootFolderOfItsProject() const
{
    if (!m_nodeModel)
        return false;
    // The model's own project is asked first; without one, a project item directly above serves
    // instead. The item is the root only if that project's root is the very same model object.
    std::shared_ptr<PXWorkSpaceModel> space = m_nodeModel->workSpaceModel();
    if (!space) {
        const PXTreeNodePtr parent = supNode();
        if (parent && parent->type() == Project)
            space = parent->spaceModel();
    }
    return space && space->rootFileModel() == m_nodeModel;
}

std::shared_ptr<PXWorkSpaceModel> PXTreeNode::projectOfItem()
{
    // The topmost item is the fallback for items whose model names no project; its project is null
    // unless it is a project item.
    if (m_nodeModel)
        if (std::shared_ptr<PXWorkSpaceModel> space = m_nodeModel->workSpaceModel())
            return space;
    return getRootNode()->spaceModel();
}

void PXTreeNode::forgetInHistoryAndTabs(const std::shared_ptr<PXWorkSpaceModel> &space, PXLabelBarInterface *labelBar)
{
    if (!m_nodeModel)
        return;
    if (space) {
        // A map can stand in the history more than once, so all its entries go. A removed current
        // map leaves no current map; no other one is chosen.
        if (const std::shared_ptr<PXFileManager> history = space->fileMG()) {
            PXMapModelList later = history->laterFiles();
            later.removeAll(m_nodeModel);
            history->setLaterFiles(later);
            PXMapModelList previous = history->previousFiles();
            previous.removeAll(m_nodeModel);
            history->setPreviousFiles(previous);
            if (history->currentFile() == m_nodeModel)
                history->setCurrentFile(nullptr);
        }
    }
    if (labelBar && labelBar->items().contains(m_nodeModel))
        labelBar->removeItem(m_nodeModel);
}

void PXTreeNode::removeFromSupnodeWithLabelBar(PXLabelBarInterface *labelBar)
{
    // A copy is walked because each child's call takes that child out of m_childNodes. Children go
    // before their parent, so each one still finds its project through the items above it.
    const PXTreeNodeList children = childNodes();
    for (const PXTreeNodePtr &child : children)
        if (child)
            child->removeFromSupnodeWithLabelBar(labelBar);
    // The root folder loses its children but stays in the tree, and its history and tab entries
    // stay too.
    if (isRootFolderOfItsProject())
        return;
    // The project is looked up while the item still hangs in the tree.
    const std::shared_ptr<PXWorkSpaceModel> space = projectOfItem();
    // Keeps the item alive: the parent's list may hold the last other reference to it.
    const PXTreeNodePtr self = shared_from_this();
    if (const PXTreeNodePtr parent = supNode())
        if (parent->m_childNodes)
            parent->m_childNodes->removeAll(self);
    forgetInHistoryAndTabs(space, labelBar);
}

// ---------------------------------------------------------------------------
// Tree rules

bool PXTreeNode::canAddChild(const PXTreeNodePtr &item) const
{
    // An item without a parent, such as a project item, cannot be dropped anywhere.
    if (!item || !item->supNode())
        return false;
    if (m_type == Map && childNodes().isEmpty())
        return false;
    // Walks from this item to the top. Meeting the dropped item on the way means it would land in
    // itself or in its own subtree, which would make a cycle.
    for (const PXTreeNode *ancestor = this; ancestor;) {
        if (ancestor == item.get())
            return false;
        const PXTreeNodePtr parent = ancestor->supNode();
        ancestor = parent.get();
    }
    return true;
}

bool PXTreeNode::canNewChild(quint64) const
{
    // The type makes no difference. An empty folder or project still takes children; only a map
    // needs to have some already.
    return !(m_type == Map && childNodes().isEmpty());
}

PXTreeNodePtr PXTreeNode::newChild(quint64 type, qint64 *index)
{
    // The index is left untouched when this item takes the child itself.
    if (canNewChild(type))
        return shared_from_this();
    PXTreeNodePtr item = shared_from_this();
    // Climbs until an ancestor accepts, with item trailing one level below parent so that its
    // position can be looked up. For an empty map at position 2 of a folder with three children
    // the index becomes 3, which createNewChildNodeWithType() treats as an append, right after the
    // map.
    for (PXTreeNodePtr parent = supNode(); parent; parent = parent->supNode()) {
        if (parent->canNewChild(type)) {
            if (index)
                *index = qint64(parent->childNodes().indexOf(item)) + 1;
            return parent;
        }
        item = parent;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Search filter

void PXTreeNode::searchFileForKeyText(const QString &text)
{
    // Marking has to cover the whole subtree before the counting starts, because the counts depend
    // on marks that deeper items set on those above them.
    markMatchNodeWithKeyText(text);
    if (text.isEmpty())
        return;
    comfirmShowNode();
}

// Each item resets these marks before its children are visited, so what a matching child sets on
// its ancestors afterwards is kept.
void PXTreeNode::markMatchNodeWithKeyText(const QString &text)
{
    m_isMatched = false;
    m_shouldShow = false;
    m_subCount = 0;
    if (text.isEmpty())
        return;
    const PXTreeNodePtr parent = supNode();
    // The item at the top has no parent and so never matches, though its children are still
    // tested. A match makes every ancestor visible, since the row could not be reached otherwise.
    if (parent && PXStringUtil::containSubstring(m_name, text, true)) {
        m_isMatched = true;
        m_subCount = childNodes().size();
        m_shouldShow = true;
        for (PXTreeNodePtr ancestor = parent; ancestor; ancestor = ancestor->supNode()) {
            ancestor->m_shouldShow = true;
            ancestor->m_subMatched = true;
        }
    } else if (parent && parent->m_isMatched) {
        // Everything below a matching folder counts as matched, so its whole content is shown. The
        // ancestors need no marks here, as the match above has already set them.
        m_isMatched = true;
        m_subCount = childNodes().size();
        m_shouldShow = true;
    }
    for (const PXTreeNodePtr &child : childNodes())
        if (child)
            child->markMatchNodeWithKeyText(text);
}

void PXTreeNode::comfirmShowNode()
{
    const PXTreeNodeList &children = childNodes();
    if (children.isEmpty())
        return;
    // No descent is needed: marking has already matched all items below and set their counts to
    // all their children.
    if (m_isMatched) {
        m_subCount = children.size();
        return;
    }
    qint64 shown = 0;
    for (const PXTreeNodePtr &child : children)
        if (child && child->m_shouldShow)
            ++shown;
    // A folder with five children of which two are shown gets 2.
    m_subCount = shown;
    for (const PXTreeNodePtr &child : children)
        if (child)
            child->comfirmShowNode();
}

void PXTreeNode::outlineView(PXOutlineViewInterface *view, bool byState)
{
    if (!view || childNodes().isEmpty())
        return;
    if (byState) {
        // No name below this item matched, so the whole branch is closed in one call and its
        // children are not visited.
        if (!m_subMatched) {
            view->collapseItem(this, true);
            return;
        }
        view->expandItem(this);
    } else if (m_nodeModel && m_nodeModel->expanded()) {
        view->expandItem(this);
    } else {
        // Only this level is closed; the loop below still applies each child's own state. An item
        // without a model counts as not expanded.
        view->collapseItem(this, false);
    }
    const PXTreeNodeList children = childNodes();
    for (const PXTreeNodePtr &child : children)
        if (child)
            child->outlineView(view, byState);
}

// ---------------------------------------------------------------------------
// Images

PXTreeNodeImageAS *PXTreeNodeImageAS::shareAsset()
{
    static PXTreeNodeImageAS *instance = new PXTreeNodeImageAS;
    return instance;
}

QImage PXTreeNodeImageAS::imageNamed(const QString &name)
{
    return Bundle::image(name);
}

// Runs on the first shareAsset() call and loads the single images; the preview lists are left
// unset until their getters are called.
PXTreeNodeImageAS::PXTreeNodeImageAS()
    : m_groupImage(imageNamed(QStringLiteral("list_folder")))
    , m_itemImage(imageNamed(QStringLiteral("list_map")))
    , m_spaceIcon(imageNamed(QStringLiteral("project_symbol_icon")))
    , m_nodeIcon(imageNamed(QStringLiteral("point")))
    , m_signContentMapIcon(imageNamed(QStringLiteral("theme_link_icon")))
    , m_hideRightMenuImage(imageNamed(QStringLiteral("right_hide")))
    , m_hideLeftMenuImage(imageNamed(QStringLiteral("left_hide")))
    , m_showRightMenuImage(imageNamed(QStringLiteral("right_open")))
    , m_showLeftMenuImage(imageNamed(QStringLiteral("left_open")))
{
}

// Missing images leave no gap, so a position need not match a number: if number 2 is missing,
// number 3 takes its place. With all images found, the defaults take positions 0 to 3 and the
// others 4 to 19. Without a loader the list is empty.
QList<QImage> PXTreeNodeImageAS::imageList(const QString &defaultPattern, const QString &pattern,
                                           const ImageLoader &loader)
{
    QList<QImage> images;
    auto add = [&](const QString &format, int count) {
        for (int i = 1; i <= count; ++i) {
            QString name = format;
            // The marker is replaced as plain text, so "new_tab1_skin_%zd" with 3 gives
            // "new_tab1_skin_3".
            name.replace(QStringLiteral("%zd"), QString::number(i));
            const QImage image = loader ? loader(name) : QImage();
            if (!image.isNull())
                images.append(image);
        }
    };
    add(defaultPattern, 4);
    add(pattern, 16);
    return images;
}

// Loads a list once and keeps it in the given member. An empty result counts as loaded and is not
// tried again, and a list put in by a setter beforehand prevents the loading.
const QList<QImage> &PXTreeNodeImageAS::lazyList(std::optional<QList<QImage>> &list, const char *defaultPattern,
                                                 const char *pattern)
{
    if (!list)
        list = imageList(QString::fromLatin1(defaultPattern), QString::fromLatin1(pattern), &imageNamed);
    return *list;
}

const QList<QImage> &PXTreeNodeImageAS::vertical1Skins()
{
    return lazyList(m_vertical1Skins, "skin_tab1_preview_default_%zd", "skin_tab1_preview_%zd");
}

const QList<QImage> &PXTreeNodeImageAS::vertical2Skins()
{
    return lazyList(m_vertical2Skins, "skin_tab2_preview_default_%zd", "skin_tab2_preview_%zd");
}

const QList<QImage> &PXTreeNodeImageAS::mindSkins()
{
    return lazyList(m_mindSkins, "skin_tab3_preview_default_%zd", "skin_tab3_preview_%zd");
}

const QList<QImage> &PXTreeNodeImageAS::horizentalSkins()
{
    return lazyList(m_horizentalSkins, "skin_tab4_preview_default_%zd", "skin_tab4_preview_%zd");
}

// The mode lists are cached like the skin lists but use the "new_tab" image names.
const QList<QImage> &PXTreeNodeImageAS::vertical1Modes()
{
    return lazyList(m_vertical1Modes, "new_tab1_skin_default_%zd", "new_tab1_skin_%zd");
}

const QList<QImage> &PXTreeNodeImageAS::vertical2Modes()
{
    return lazyList(m_vertical2Modes, "new_tab2_skin_default_%zd", "new_tab2_skin_%zd");
}

const QList<QImage> &PXTreeNodeImageAS::mindModes()
{
    return lazyList(m_mindModes, "new_tab3_skin_default_%zd", "new_tab3_skin_%zd");
}

const QList<QImage> &PXTreeNodeImageAS::horizentalModes()
{
    return lazyList(m_horizentalModes, "new_tab4_skin_default_%zd", "new_tab4_skin_%zd");
}
