/*
 * Keeps a tree of folders and maps in step with its database rows, from reading and saving to the
 * recycle bin and removal. Saving, collecting and removing share walkFolders, which runs one
 * action before a map's children and another after its subtree. Modify times pass through
 * refreshModifyTimeAndSave, which an open ModifyTimeBatch holds back until the outermost batch
 * ends. Deleting stores a copy of the tree in the recycle bin first and removes the map itself
 * only when that succeeded. Methods that use selfPtr need a map owned by a shared_ptr.
 */
#include "model/PXMapBaseModel.h"

#include "model/Logging.h"
#include "common/PXDateUtil.h"
#include "store/PXDatabase.h"
#include "model/PXDeleteItemModel.h"
#include "model/PXNodeViewInterface.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {
const QString kFileTable = QStringLiteral("t1_file");
const QString kNodeTable = QStringLiteral("t1_node");
}

PXMapBaseModel::PXMapBaseModel() = default;
PXMapBaseModel::~PXMapBaseModel()
{
    // A deep folder tree is released without recursion: a child map held by
    // nothing else hands its own child maps over before it goes.
    std::vector<PXMapModelPtr> pending;
    // Moves the children out and empties the list, so that the member destructors find nothing
    // left to descend into.
    auto takeChildren = [&pending](PXMapBaseModel &m) {
        for (PXMapModelPtr &child : m.m_childFileModels)
            if (child)
                pending.push_back(std::move(child));
        m.m_childFileModels.clear();
    };
    takeChildren(*this);
    while (!pending.empty()) {
        PXMapModelPtr next = std::move(pending.back());
        pending.pop_back();
        // A count of one means that this loop is the last owner and the map dies at the end of the
        // pass. A map still held elsewhere must keep its children. For A > B > C held only by A, B
        // hands over C before B goes, so no destructor nests inside another.
        if (next.use_count() == 1)
            takeChildren(*next);
    }
}

PXMapModelPtr PXMapBaseModel::selfPtr()
{
    // Throws std::bad_weak_ptr when no shared_ptr owns the map. The cast is unchecked and relies
    // on the object really being a PXMapSqliteModel.
    return std::static_pointer_cast<PXMapSqliteModel>(shared_from_this());
}

void PXMapBaseModel::initWithIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    m_logDebug = false;
    m_shouldUpdateData = false;
    m_sourceType = kSourceTypeNew;
}

void PXMapBaseModel::initWithResult(const PXResultSet &rs)
{
    m_logDebug = false;
    // The members are assigned directly instead of through the setters, so reading a row does not
    // count as an edit.
    m_shouldUpdateData = false;
    m_sourceType = 0;
    m_identifier = rs.stringForColumn(QStringLiteral("identifier"));
    m_parentIdentifier = rs.stringForColumn(QStringLiteral("parentIdentifier"));
    // A NULL column leaves the list unset, which is not the same as an empty list: removeSubModel
    // and detachFromParentFileModel keep an unset list unset.
    if (!rs.columnIsNull(QStringLiteral("childsIdentifiers"))) {
        const QString text = rs.stringForColumn(QStringLiteral("childsIdentifiers"));
        QStringList fast;
        // The quick parser is tried first; text it refuses goes to the general one, whose entries
        // are turned into strings. If both refuse, the list is not assigned.
        if (PXStore::parseJsonStringArray(text, &fast)) {
            m_childsIdentifiers = fast;
        } else if (const auto list = PXSqliteModelManager::jsonStringToArray(text)) {
            QStringList ids;
            for (const QVariant &v : *list)
                ids.append(v.toString());
            m_childsIdentifiers = ids;
        }
    }
    m_rootNodeIdentifier = rs.stringForColumn(QStringLiteral("rootNodeIdentifier"));
    m_workSpaceIdentifier = rs.stringForColumn(QStringLiteral("workSpaceIdentifier"));
    m_name = rs.stringForColumn(QStringLiteral("name"));
    // These read as 32-bit values, as they always have.
    m_type = quint64(qint64(rs.intForColumn(QStringLiteral("type"))));
    // Widening through qint64 keeps the sign bits: a stored -1 becomes 18446744073709551615 here,
    // and rowValues casts it back to -1 on saving.
    m_lineType = quint64(qint64(rs.intForColumn(QStringLiteral("lineType"))));
    m_layoutType = quint64(qint64(rs.intForColumn(QStringLiteral("layoutType"))));
    m_themeType = quint64(qint64(rs.intForColumn(QStringLiteral("themeType"))));
    m_expanded = rs.boolForColumn(QStringLiteral("expanded"));
    m_skinIndex = rs.intForColumn(QStringLiteral("skinIndex"));
    m_modifyTime = rs.stringForColumn(QStringLiteral("modifyTime"));
    m_isFreelayout = rs.boolForColumn(QStringLiteral("isFreelayout"));
    m_backColor = rs.stringForColumn(QStringLiteral("backColor"));
}

const QString &PXMapBaseModel::insertOrReplaceSqlString()
{
    // Thirteen columns and placeholders are fixed, and getFileAdd20201015 adds the rest. Since
    // rowValues supplies fifteen values, the addition has to bring exactly two columns with two
    // placeholders.
    static const QString text = QStringLiteral(
                                    "INSERT OR REPLACE INTO %1 (identifier,parentIdentifier,childsIdentifiers,"
                                    "rootNodeIdentifier,workSpaceIdentifier,name,type,lineType,layoutType,themeType,"
                                    "expanded,skinIndex,modifyTime%2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?%3)")
                                    .arg(kFileTable, PXSqliteModelManager::getFileAdd20201015(0),
                                         PXSqliteModelManager::getFileAdd20201015(1));
    return text;
}

const QString &PXMapBaseModel::columnSqlString()
{
    return PXSqliteModelManager::fileColumnSqlString();
}

QVariantList PXMapBaseModel::rowValues() const
{
    // Bound by position, so the order must follow the column list of insertOrReplaceSqlString,
    // with isFreelayout and backColor last. A new column needs a change in both places and in
    // initWithResult.
    return {
        m_identifier,
        m_parentIdentifier,
        PXNodeBaseModel::identifierListText(m_childsIdentifiers),
        m_rootNodeIdentifier,
        m_workSpaceIdentifier,
        m_name,
        qint64(m_type),
        qint64(m_lineType),
        qint64(m_layoutType),
        qint64(m_themeType),
        m_expanded,
        m_skinIndex,
        m_modifyTime,
        m_isFreelayout,
        m_backColor,
    };
}

bool PXMapBaseModel::existInDataBase(PXDatabase *db) const
{
    if (!db || !db->open())
        return false;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kFileTable),
                                         {m_identifier});
    // A database that does not open, a failed query and a missing row all give false, so false
    // alone does not prove that the row is absent.
    return rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"));
}

bool PXMapBaseModel::existInLocalDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->db());
}

bool PXMapBaseModel::existInDeleteDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->deleteDB());
}

void PXMapBaseModel::saveToDataBase(PXDatabase *db, quint64)
{
    // A failure is logged and not reported to the caller. The removed mark is lifted only by a
    // successful write to the main database; a row written to the recycle bin leaves it as it is.
    if (!db || !db->executeUpdate(insertOrReplaceSqlString(), rowValues()))
        PXStore::console(lcModel(), QStringLiteral("%1.saveToDataBase(%2),executeUpdate-2 error:%3")
                             .arg(className(), m_identifier,
                                  db ? db->lastErrorMessage() : QStringLiteral("database is not open")));
    else if (db == PXSqliteModelManager::shareManager()->db())
        m_removedFromStore = false;
}

void PXMapBaseModel::save(quint64 saveType)
{
    saveToDataBase(PXSqliteModelManager::shareManager()->db(), saveType);
}

// ---------------------------------------------------------------------------
// Walks over a folder tree on an explicit stack, so that deep folders need no
// deeper call stack: a map before its child maps (listed after `pre` ran),
// children in order, and `post` once a map's subtree is done. `path` holds
// the open ancestors, a map met again among them is skipped; with
// `keepVisited` it keeps every visited map, so a map is visited once.

namespace {

template <class Pre, class Post>
void walkFolders(PXMapBaseModel *root, QSet<const PXMapBaseModel *> &path, bool keepVisited, Pre &&pre,
                 Post &&post)
{
    // The frame holds its own copy of the child list. Removal detaches each child from its parent
    // during the walk, and the copy keeps both the iteration and the children intact while that
    // happens.
    struct Frame
    {
        PXMapBaseModel *map;
        PXMapModelList children;
        qsizetype next;
    };
    std::vector<Frame> stack;
    auto enter = [&](PXMapBaseModel *m) {
        if (path.contains(m))
            return;
        path.insert(m);
        pre(*m);
        stack.push_back({m, m->childFileModels(), 0});
    };
    // For a folder F with children A and B the calls run pre F, pre A, post A, pre B, post B, post
    // F.
    enter(root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.children.size()) {
            // The position moves on before enter is called, because enter may grow the stack and
            // leave `top` dangling. For the same reason nothing reads `top` after that call.
            PXMapBaseModel *child = top.children.at(top.next++).get();
            if (child)
                enter(child);
            continue;
        }
        // Copied out first, since the pop destroys the frame. The map stays alive for `post`
        // through its parent's frame, or through the caller if it is the root.
        PXMapBaseModel *done = top.map;
        stack.pop_back();
        // Taking the map off the path lets a map that hangs under two folders be visited under
        // each of them, while a loop back to an open ancestor is still cut.
        if (!keepVisited)
            path.remove(done);
        post(*done);
    }
}

void noPost(PXMapBaseModel &) {}

} // namespace

void PXMapBaseModel::saveDataToLocal(quint64 saveType)
{
    QSet<const PXMapBaseModel *> path;
    saveDataToLocalVisit(saveType, path);
}

void PXMapBaseModel::saveDataToLocalVisit(quint64 saveType, QSet<const PXMapBaseModel *> &path)
{
    // A map's row, then its child maps, then its node tree.
    if (path.contains(this)) {
        // walkFolders would skip such a map without a word; the test is made here so that the loop
        // shows up in the log.
        PXStore::console(lcModel(),
            QStringLiteral("%1.saveDataToLocal(),%2 is its own ancestor; skipped").arg(className(), m_identifier));
        return;
    }
    walkFolders(
        this, path, false, [&](PXMapBaseModel &m) { m.save(saveType); },
        [&](PXMapBaseModel &m) {
            if (m.m_rootNodeModel)
                m.m_rootNodeModel->saveDataToLocal(saveType);
        });
}

void PXMapBaseModel::saveDataToDelete()
{
    // deleteModel calls this method from inside its own recycle bin transaction, so this call can
    // be a nested one.
    PXSqliteModelManager::dataSaveinDeleteTransaction([this]() {
        QSet<const PXMapBaseModel *> path;
        saveDataToDeleteVisit(path);
    });
}

void PXMapBaseModel::saveDataToDeleteVisit(QSet<const PXMapBaseModel *> &path)
{
    walkFolders(
        this, path, false,
        [](PXMapBaseModel &m) { m.saveToDataBase(PXSqliteModelManager::shareManager()->deleteDB(), ST_DELETE); },
        [](PXMapBaseModel &m) {
            if (m.m_rootNodeModel)
                m.m_rootNodeModel->saveDataToDelete();
        });
}

PXMapModelPtr PXMapBaseModel::searchMapModelWithMapIdentifier(const QString &identifier)
{
    QSet<const PXMapBaseModel *> path;
    return searchVisit(identifier, path);
}

PXMapModelPtr PXMapBaseModel::searchVisit(const QString &identifier, QSet<const PXMapBaseModel *> &path)
{
    // Depth first, a map before its children; each map is looked at once.
    std::vector<PXMapBaseModel *> stack{this};
    while (!stack.empty()) {
        PXMapBaseModel *m = stack.back();
        stack.pop_back();
        // A map can be on the stack twice when two folders list it, and a loop would push it again
        // and again; the visited set stops both.
        if (path.contains(m))
            continue;
        path.insert(m);
        if (m->m_identifier == identifier)
            return m->selfPtr();
        // Pushed in reverse, so that the first child is popped first: children [A, B] go on as B,
        // A, and all of A's subtree is searched before B.
        for (auto it = m->m_childFileModels.crbegin(); it != m->m_childFileModels.crend(); ++it)
            if (*it)
                stack.push_back(it->get());
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Saving parts of a subtree

void PXMapBaseModel::saveDataToLocalWithMapID(const QString &identifier, quint64 saveType)
{
    QSet<const PXMapBaseModel *> path;
    saveWithMapIDVisit(identifier, saveType, path);
}

void PXMapBaseModel::saveWithMapIDVisit(const QString &identifier, quint64 saveType,
                                        QSet<const PXMapBaseModel *> &path)
{
    // Whether a map lies below the identifier, by its parent links as
    // isChildFile answers it; answers are kept for the ancestors met on the
    // way up, so a deep folder chain is not climbed once per map.
    QHash<const PXMapBaseModel *, bool> below;
    // In F > A > B with F as the identifier, A is answered by its own parent identifier. B then
    // climbs one step, finds A's stored answer and stops. A chain that ends, loops or has no
    // loaded parent gives false.
    auto isBelow = [&](const PXMapBaseModel *start) {
        std::vector<const PXMapBaseModel *> climbed;
        QSet<const PXMapBaseModel *> seen;
        bool answer = false;
        const PXMapBaseModel *record = start;
        while (record && !seen.contains(record)) {
            if (const auto known = below.constFind(record); known != below.constEnd()) {
                answer = known.value();
                break;
            }
            seen.insert(record);
            climbed.push_back(record);
            if (record->m_parentIdentifier.isEmpty())
                break;
            // Compared before the parent is fetched, so a map directly under the identifier is
            // recognised even when its parent is not loaded.
            if (record->m_parentIdentifier == identifier) {
                answer = true;
                break;
            }
            const PXMapModelPtr parent = record->parentFileModel();
            record = parent.get();
        }
        // Every map climbed lies on the same chain to the top, so the one answer holds for all of
        // them.
        for (const PXMapBaseModel *r : climbed)
            below.insert(r, answer);
        return answer;
    };
    walkFolders(
        this, path, false,
        [&](PXMapBaseModel &m) {
            // Every folder and map row in the tree is saved, but node rows only for the map with
            // the identifier and the maps below it.
            const bool target = m.m_identifier == identifier || isBelow(&m);
            m.save(saveType);
            if (target && m.m_rootNodeModel)
                m.m_rootNodeModel->saveDataToLocal(saveType);
        },
        noPost);
}

bool PXMapBaseModel::isChildFile(const QString &identifier) const
{
    // The set ends the climb if parent links form a loop. In F > A > B, B is a child file of F,
    // but F is not one of itself, since the test starts at the parent identifier.
    QSet<const PXMapBaseModel *> seen;
    const PXMapBaseModel *record = this;
    while (record && !seen.contains(record)) {
        seen.insert(record);
        if (record->m_parentIdentifier.isEmpty())
            return false;
        if (record->m_parentIdentifier == identifier)
            return true;
        const PXMapModelPtr parent = record->parentFileModel();
        record = parent.get();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Modify time

namespace {
struct ModifyTimeBatchState
{
    int depth = 0;
    QThread *thread = nullptr; // the thread the batch is open on
    // Weak references, so that a batch does not keep a map alive that is released before the batch
    // ends.
    std::vector<std::weak_ptr<PXMapBaseModel>> marked;
};

// One batch per thread: exports copy their maps on worker threads at the
// same time, and each copy's batch is its own.
ModifyTimeBatchState &modifyTimeBatch()
{
    static thread_local ModifyTimeBatchState state;
    return state;
}
} // namespace

PXMapBaseModel::ModifyTimeBatch::ModifyTimeBatch()
{
    ModifyTimeBatchState &state = modifyTimeBatch();
    // Only the outermost batch records the thread; a nested one just raises the depth.
    if (state.depth++ == 0)
        state.thread = QThread::currentThread();
}

PXMapBaseModel::ModifyTimeBatch::~ModifyTimeBatch()
{
    ModifyTimeBatchState &state = modifyTimeBatch();
    // A nested batch leaves its marks to the outermost one, which handles them all together.
    if (--state.depth > 0)
        return;
    // The depth is zero by now, so the refresh calls below write instead of marking the maps
    // again. The list is moved out beforehand, so a batch opened during those calls starts with an
    // empty one.
    const std::vector<std::weak_ptr<PXMapBaseModel>> marked = std::move(state.marked);
    state.marked.clear();
    for (const std::weak_ptr<PXMapBaseModel> &weak : marked)
        if (const std::shared_ptr<PXMapBaseModel> map = weak.lock())
            map->refreshModifyTimeAndSave(true);
}

void PXMapBaseModel::refreshModifyTimeAndSave(bool save)
{
    ModifyTimeBatchState &batch = modifyTimeBatch();
    // Inside a batch the map is only marked and keeps its old time until the batch ends. Three
    // edits of one map leave one mark and lead to one write. Without `save` the new time is set in
    // memory at once, batch or not.
    if (save && batch.depth > 0 && QThread::currentThread() == batch.thread) {
        const std::weak_ptr<PXMapBaseModel> self = weak_from_this();
        // A map that no shared_ptr owns cannot be marked by a weak reference, so it falls through
        // and is written immediately.
        if (!self.expired()) {
            const auto same = [this](const std::weak_ptr<PXMapBaseModel> &weak) { return weak.lock().get() == this; };
            if (std::none_of(batch.marked.begin(), batch.marked.end(), same))
                batch.marked.push_back(self);
            return;
        }
    }
    m_modifyTime = PXStore::currentModifyTimeText();
    if (save)
        changeModifyTimeTo(m_modifyTime);
}

void PXMapBaseModel::changeModifyTimeTo(const QString &time)
{
    m_modifyTime = time;
    // Only the modify time is handed over, so other fields that were changed but not saved are not
    // stored along with it.
    PXSqliteModelManager::updateTable(kFileTable, QStringLiteral("modifyTime"), time, m_identifier);
}

// ---------------------------------------------------------------------------
// Recycle bin and removal

namespace {
// Picture files written for a copy that never reached the recycle bin.
void removeCopyPictures(const PXMapModelPtr &copy)
{
    QString pictures;   // the pictures' folder, found once
    // Rolling back a transaction undoes rows but not files, so the pictures are removed one by
    // one, by the identifiers of the copy's nodes.
    for (const PXMapModelPtr &record : copy->getAllSubModel()) {
        const PXNodeModelPtr root = record->rootNodeModel();
        if (!root)
            continue;
        for (const PXNodeModelPtr &node : root->allSubNode()) {
            if (pictures.isNull())
                pictures = PXNodeBaseModel::imageFolder();
            const QString path = PXNodeBaseModel::imagePathInFolder(pictures, node->identifier());
            // Nodes without a picture need no test of their own, as QFile::remove just returns
            // false for a file that is not there.
            if (!path.isEmpty())
                QFile::remove(path);
        }
    }
}
} // namespace

const QString PXMapBaseModel::kWillLeaveStoreNotice = QStringLiteral("PXMapModelWillLeaveStoreNotice");

void PXMapBaseModel::announceLeavingStore()
{
    QStringList identifiers;
    // The list starts with this map and goes on through its whole subtree, so a listener can match
    // any map that is about to leave.
    for (const PXMapModelPtr &record : getAllSubModel())
        if (record)
            identifiers.append(record->identifier());
    NotificationCenter::defaultCenter().postNotification(kWillLeaveStoreNotice, {},
                                                         {{QStringLiteral("identifiers"), identifiers}});
}

bool PXMapBaseModel::deleteModel()
{
    // Told before the copy is made: an edit that ends on the news is in it.
    announceLeavingStore();
    // Held until the end of the method: removal takes the map out of its parent's list, which may
    // be the last other owner.
    const PXMapModelPtr self = selfPtr();
    const PXMapModelPtr copy = PXMapSqliteModel::modelWithModel(self);
    // The update flag is lowered before the identifiers are set, so these two setters run with it
    // off. The identifiers record the place the map was deleted from.
    copy->setShouldUpdateData(false);
    copy->setParentIdentifier(m_parentIdentifier);
    copy->setWorkSpaceIdentifier(m_workSpaceIdentifier);
    // The entry carries the copy's identifier, because it is the copy's rows that lie in the
    // recycle bin.
    const PXDeleteItemModel entry = deleteItemWithIdentifier(copy->identifier());
    // The copy and its entry go in together or not at all.
    const bool ok = PXSqliteModelManager::dataSaveinDeleteTransactionChecked([&]() {
        copy->saveDataToDelete();
        entry.saveModelOnDatabase(PXSqliteModelManager::shareManager()->deleteDB());
    });
    if (!ok) {
        // The map and its rows are still untouched at this point, so only the files of the
        // abandoned copy have to be cleaned up.
        removeCopyPictures(copy);
        PXStore::logError(lcModel(), QStringLiteral("%1.deleteModel(),%2 could not be moved to the recycle bin; it stays in place")
                              .arg(className(), m_identifier));
        return false;
    }
    PXDeleteItemModel::postRefreshNotice();
    // Announced above already.
    QSet<const PXMapBaseModel *> path;
    removeModelVisit(path);
    return true;
}

PXDeleteItemModel PXMapBaseModel::deleteItemWithIdentifier(const QString &identifier) const
{
    PXDeleteItemModel item;
    item.setIdentifier(identifier);
    item.setName(m_name);
    // Type 0 marks a folder; any other type is listed as a map.
    item.setItemType(m_type == 0 ? PXDeleteItemModel::Folder : PXDeleteItemModel::Map);
    item.setSourceParentID(m_parentIdentifier);
    item.setSourceSpaceID(m_workSpaceIdentifier);
    return item;
}

void PXMapBaseModel::removeModel()
{
    announceLeavingStore();
    QSet<const PXMapBaseModel *> path;
    removeModelVisit(path);
}

void PXMapBaseModel::removeModelVisit(QSet<const PXMapBaseModel *> &path)
{
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    walkFolders(
        this, path, true,
        [db](PXMapBaseModel &m) {
            // Set before the row is deleted and kept even if that fails; a later successful save
            // to the main database clears it.
            m.m_removedFromStore = true;
            if (db && db->open()
                && !db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kFileTable),
                                      {m.m_identifier}))
                PXStore::console(lcModel(), QStringLiteral("%1.removeModel(),%2 executeUpdate error:%3")
                                     .arg(m.className(), m.m_identifier, db->lastErrorMessage()));
            // Done on the way down, while the parent link is still there. The link is reset only
            // after the subtree, once nothing needs it.
            m.detachFromParentFileModel();
        },
        [](PXMapBaseModel &m) {
            m.detachFromSourceNodeModel();
            if (m.m_rootNodeModel) {
                m.m_rootNodeModel->removeDataWithUndoManager(nullptr, false);
                // Deletes by map identifier, which also reaches rows whose nodes are not in the
                // loaded tree.
                m.removeAllNodeFromDB();
            }
            m.m_parentFileModel.reset();
            m.setWorkSpaceModel(nullptr);
        });
}

void PXMapBaseModel::removeAllNodeFromDB()
{
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    if (!db || !db->open())
        return;
    if (!db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE mapIdentifier = ?").arg(kNodeTable), {m_identifier}))
        PXStore::console(lcModel(), QStringLiteral("%1.removeAllNodeFromDB(),%2 executeUpdate error:%3")
                             .arg(className(), m_identifier, db->lastErrorMessage()));
}

void PXMapBaseModel::deleteFromWasteBox()
{
    PXDatabase *deleteDB = PXSqliteModelManager::shareManager()->deleteDB();
    if (deleteDB && deleteDB->open()
        && !deleteDB->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kFileTable),
                                    {m_identifier}))
        PXStore::console(lcModel(), QStringLiteral("%1.deleteFromWasteBox(),%2 executeUpdate error:%3")
                             .arg(className(), m_identifier, deleteDB->lastErrorMessage()));
    detachFromParentFileModel();
    // A copy, because detaching a child from this map rewrites m_childFileModels in the middle of
    // the loop.
    const PXMapModelList children = m_childFileModels;
    for (const PXMapModelPtr &child : children)
        if (child && child.get() != this)
            child->removeFromDeleteDB();
    detachFromSourceNodeModel();
    if (m_rootNodeModel)
        m_rootNodeModel->removeFromDeleteDB();
    m_parentFileModel.reset();
    setWorkSpaceModel(nullptr);
}

void PXMapBaseModel::detachFromParentFileModel()
{
    const PXMapModelPtr parent = parentFileModel();
    if (!parent)
        return;
    PXMapModelList models = parent->childFileModels();
    // The model list is matched by object and the identifier list by text, so the identifier goes
    // even if the parent holds a different object for this map.
    models.removeIf([this](const PXMapModelPtr &m) { return m.get() == this; });
    std::optional<QStringList> ids = parent->childsIdentifiers();
    if (ids)
        ids->removeAll(m_identifier);
    // The flag is raised before the identifier list is set, so that the setter runs with updating
    // on. The other methods that change child lists keep the same order.
    parent->setShouldUpdateData(true);
    parent->setChildFileModels(models);
    parent->setChildsIdentifiers(ids);
}

void PXMapBaseModel::detachFromSourceNodeModel()
{
    const PXNodeModelPtr node = sourceNodeModel();
    if (!node)
        return;
    if (!node->contentMapModels().isEmpty()) {
        PXMapModelList maps = node->contentMapModels();
        maps.removeIf([this](const PXMapModelPtr &m) { return m.get() == this; });
        // Only when the last linked map is gone does the node stop counting as one that contains a
        // map.
        if (maps.isEmpty() && node->node())
            node->node()->setContainedMap(false);
        node->setContentMapModels(maps);
    }
    // Handled apart from the models, since a node can list identifiers of maps that are not
    // loaded.
    if (node->contentMapIdentifiers() && !node->contentMapIdentifiers()->isEmpty()) {
        QStringList ids = *node->contentMapIdentifiers();
        ids.removeAll(m_identifier);
        node->setShouldUpdateData(true);
        node->setContentMapIdentifiers(ids);
    }
}

// ---------------------------------------------------------------------------
// Child lists

void PXMapBaseModel::addSubModel(const PXMapModelPtr &child)
{
    if (!child || child.get() == this)
        return;
    // The same object or another one with the same identifier is refused, so an identifier is not
    // listed twice by adding a map again.
    for (const PXMapModelPtr &existing : m_childFileModels)
        if (existing && (existing == child || existing->identifier() == child->identifier()))
            return;
    PXMapModelList models = m_childFileModels;
    models.append(child);
    setChildFileModels(models);
    QStringList ids = m_childsIdentifiers.value_or(QStringList());
    ids.append(child->identifier());
    setShouldUpdateData(true);
    setChildsIdentifiers(ids);
    // The child's flag is raised before its project and parent identifiers change, so these
    // setters run with updating on.
    child->setShouldUpdateData(true);
    child->setWorkSpaceIdentifier(m_workSpaceIdentifier);
    child->setWorkSpaceModel(workSpaceModel());
    child->setParentFileModel(selfPtr());
    child->setParentIdentifier(m_identifier);
}

void PXMapBaseModel::insertSubModel(const PXMapModelPtr &child, qint64 index)
{
    if (!child)
        return;
    PXMapModelList models = m_childFileModels;
    // The cast sends a negative index to the end as well: -1 becomes 18446744073709551615, which
    // is not below the size, so the child is appended.
    if (quint64(index) < quint64(models.size()))
        models.insert(index, child);
    else
        models.append(child);
    setChildFileModels(models);
    QStringList ids = m_childsIdentifiers.value_or(QStringList());
    // Tested against its own length, as the two lists can differ. At index 2, with three models
    // and one identifier, the model is inserted and the identifier appended.
    if (quint64(index) < quint64(ids.size()))
        ids.insert(index, child->identifier());
    else
        ids.append(child->identifier());
    setShouldUpdateData(true);
    setChildsIdentifiers(ids);
    child->setShouldUpdateData(true);
    child->setParentFileModel(selfPtr());
    child->setParentIdentifier(m_identifier);
    child->setWorkSpaceIdentifier(m_workSpaceIdentifier);
    child->setWorkSpaceModel(workSpaceModel());
}

void PXMapBaseModel::removeSubModel(const PXMapModelPtr &child)
{
    if (!child)
        return;
    PXMapModelList models = m_childFileModels;
    // Only this folder's lists change; the child keeps its parent and project links, and the
    // caller has to set them anew if it moves elsewhere.
    models.removeAll(child);
    setChildFileModels(models);
    std::optional<QStringList> ids = m_childsIdentifiers;
    if (ids)
        ids->removeAll(child->identifier());
    setShouldUpdateData(true);
    setChildsIdentifiers(ids);
}

void PXMapBaseModel::copyTo(PXMapBaseModel *target) const
{
    if (!target)
        return;
    // Copies type, name and appearance only. Identifiers, tree links, the expanded state and the
    // modify time stay the target's own.
    target->setType(m_type);
    target->setName(m_name);
    target->setLineType(m_lineType);
    target->setLayoutType(m_layoutType);
    target->setThemeType(m_themeType);
    target->setSkinIndex(m_skinIndex);
    target->setIsFreelayout(m_isFreelayout);
    target->setBackColor(m_backColor);
}

// ---------------------------------------------------------------------------
// Other queries

bool PXMapBaseModel::sameForLocalData() const
{
    const PXMapModelPtr stored = PXMapSqliteModel::readModelDataFromDBWithIdentifier(m_identifier);
    if (!stored || stored->modifyTime().isEmpty())
        return false;
    const auto mine = PXDateUtil::stringToDate(m_modifyTime);
    const auto theirs = PXDateUtil::stringToDate(stored->modifyTime());
    // Compares parsed dates, not texts. If either time cannot be parsed the answer is false, even
    // for two equal texts.
    return mine && theirs && *mine == *theirs;
}

PXMapModelList PXMapBaseModel::getAllSubModel()
{
    PXMapModelList out;
    QSet<const PXMapBaseModel *> path;
    getAllSubModelVisit(out, path);
    return out;
}

void PXMapBaseModel::getAllSubModelVisit(PXMapModelList &out, QSet<const PXMapBaseModel *> &path)
{
    // Lists this map first, then its subtree with each parent before its children. Visited maps
    // are kept, so a map under two folders appears once.
    walkFolders(this, path, true, [&](PXMapBaseModel &m) { out.append(m.selfPtr()); }, noPost);
}

// ---------------------------------------------------------------------------
// Sidebar items

namespace {
PXMapBaseModel::SidebarItemMaker &sidebarItemMaker()
{
    static PXMapBaseModel::SidebarItemMaker maker;
    return maker;
}
} // namespace

void PXMapBaseModel::setSidebarItemMaker(SidebarItemMaker maker)
{
    sidebarItemMaker() = std::move(maker);
}

void PXMapBaseModel::addSidebarItem(const std::shared_ptr<PXTreeNode> &parentItem, const PXMapModelPtr &map)
{
    // Without an installed maker nothing happens, so the model also works where there is no
    // sidebar.
    if (parentItem && map && sidebarItemMaker())
        sidebarItemMaker()(parentItem, map);
}
