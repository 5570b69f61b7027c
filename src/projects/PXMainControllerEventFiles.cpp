// File commands: new map and folder, rename in place, move to the local
// trash, back and forward, open in a tab, export and share.

#include "projects/PXMainControllerEvent.h"
#include "store/PXSqliteModelManager.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/ExportResult.h"
#include "common/widgets/WidgetResources.h"
#include "documents/PXWorkSpaceDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXLabelBarInterface.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

const QString kCategory = QStringLiteral("项目详情页");

// Tracker events sent through here share the one category above, so callers pass only the action.
// PXAnalytics events are recorded separately and do not pass through it.
void track(const QString &action)
{
    PXTrackerSink::logEventWithCategory(kCategory, action);
}

QString L(const QString &key, const QString &table, const QString &defaultText = {})
{
    return PXWidgetResources::localizedString(key, table, defaultText);
}

} // namespace

// ---- target ------------------------------------------------------------------------

// The target row's item: the root item for a negative row or a row without
// an item.
std::shared_ptr<PXTreeNode> PXMainControllerEvent::targetItemOrRoot(bool *isTreeItem) const
{
    const int row = m_fileList->rightSelectedIndex();
    // A negative row is never looked up in the list. The row used is the right-clicked one, not
    // the selected one, so commands started from a button first copy the selection into
    // rightSelectedIndex.
    std::shared_ptr<PXTreeNode> item = row >= 0 ? m_fileList->treeNodeAtRow(row) : nullptr;
    if (isTreeItem)
        *isTreeItem = true;
    // Without a window there is no root either, so the result can still be null and the create
    // commands test it before going on.
    if (!item)
        item = m_viewController ? m_viewController->rootItem() : nullptr;
    return item;
}

void PXMainControllerEvent::uploadFile()
{
    // The list is held by a QPointer and targetItemOrRoot dereferences it unchecked, so it has to
    // be tested here, before the call.
    if (!m_uploadHandler || !m_fileList)
        return;
    m_uploadHandler(this, targetItemOrRoot(nullptr));
}

// ---- create ------------------------------------------------------------------------

void PXMainControllerEvent::regMapPickWithLayoutType(int layoutType, int skinIndex, int lineType)
{
    // The order of the three numbers is a contract with addNewMap, which reads them back by
    // position: layout, skin, line type. Changing the order or the count here means changing it
    // there too.
    UserDefaults::standard().setObject(QStringLiteral("mapTypeLog"), QVariantList{layoutType, skinIndex, lineType});
}

// Decides the parent and the position together. An index of -1 means the end of the parent's
// children; another value comes from newChild, or is the caller's own when no parent was found and
// the root stands in. The caller therefore has to initialise the index before calling.
std::shared_ptr<PXTreeNode> PXMainControllerEvent::placeForNewItem(const std::shared_ptr<PXTreeNode> &target,
                                                                  quint64 type, qint64 *index)
{
    if (target->type() == PXTreeNode::Folder) {
        // The project's root is no row of the tree, so there is nothing to open.
        if (target != m_viewController->rootItem() && !m_fileList->isItemExpanded(target.get()))
            m_fileList->expandItem(target.get());
        *index = -1;
        return target;
    }
    const std::shared_ptr<PXTreeNode> place = target->newChild(type, index);
    // When newChild answers the target itself, the new item goes inside it rather than beside a
    // branch, so the position newChild gave is replaced by the end.
    if (place == target)
        *index = -1;
    return place ? place : m_viewController->rootItem();
}

// Runs after the new item is in the tree and before anything looks up its row. The model is
// reloaded first, because the view can only expand and number rows the model already presents. The
// root is left out of the last expansion since it has no row.
void PXMainControllerEvent::showNewItemPlace(const std::shared_ptr<PXTreeNode> &place)
{
    m_fileModel->reloadData();
    expandTreeNode(nullptr);
    if (place != m_viewController->rootItem() && !m_fileList->isItemExpanded(place.get()))
        m_fileList->expandItem(place.get());
    m_viewController->endFileSearch();
}

// The steps are ordered: the edit check, the remembered pick, the end of an open rename, the
// place, the creation, the display, and last the deferred selection with the root's edit. The pick
// is stored before the target is looked up, so it is remembered even when no item gets made.
void PXMainControllerEvent::addNewItemWithName(const QString &name, int layoutType, int skinIndex, int lineType)
{
    if (PXStore::refuseEdit())
        return;
    if (!m_viewController)
        return;
    m_isMultiSelectedState = false;
    regMapPickWithLayoutType(layoutType, skinIndex, lineType);
    // Text typed in an open rename is dropped here, not stored. It has to happen before the tree
    // reloads, because the rename field lies over a row whose position may change.
    abortRename();
    const QString text = name.isEmpty() ? QStringLiteral("New File") : name;
    const std::shared_ptr<PXTreeNode> target = targetItemOrRoot(nullptr);
    if (!target)
        return;
    // This start value matters only when the project's root stands in for a missing place: a map
    // then goes to index 0, whereas addNewGroupWithName starts with -1 and so puts a folder at the
    // end.
    qint64 index = 0;
    const std::shared_ptr<PXTreeNode> place = placeForNewItem(target, 1, &index);
    if (!place)
        return;
    const std::shared_ptr<PXTreeNode> item =
        place->createNewChildNodeWithType(1, text, quint64(layoutType), skinIndex, quint64(lineType), index);
    if (!item)
        return;
    showNewItemPlace(place);
    // The keys typed from now on are the new map's name: they wait for its
    // root's edit.
    const quint64 hold = m_viewController->holdKeysForNewMapRoot();
    QPointer<PXMainControllerEvent> self(this);
    // A weak reference, so that the waiting callback does not keep alive an item that is removed
    // before the selection happens.
    std::weak_ptr<PXTreeNode> weak = item;
    selectNewItemLater(item, [self, weak, hold] {
        const auto it = weak.lock();
        if (!self || !self->m_viewController)
            return;
        // Selecting the row asked the canvas for the new map, which shows it
        // a moment later: the root's edit starts 0.3 s after that.
        self->m_viewController->editCanvasRootNodeOnceShown(it ? it->nodeModel() : nullptr, 300, hold);
    });
}

// Layout 0 is the one createNewFile tracks as vertical. Passing through addNewItemWithName also
// makes it the pick that the next addNewMap repeats.
void PXMainControllerEvent::addNewNormalItem()
{
    addNewItemWithName(QString(), 0, 0, 0);
}

// Layout 2 is the one createNewMindFile tracks as horizontal; skin and line type stay 0.
void PXMainControllerEvent::addNewMindItem()
{
    addNewItemWithName(QString(), 2, 0, 0);
}

// Repeats the last stored pick. After addNewMindItem the stored list is 2, 0, 0, so this makes
// another layout 2 map. When nothing is stored, or the list does not hold exactly three values, a
// layout 0 map is made instead.
void PXMainControllerEvent::addNewMap()
{
    const QVariantList log = UserDefaults::standard().arrayForKey(QStringLiteral("mapTypeLog"));
    if (log.size() == 3)
        addNewItemWithName(QString(), log[0].toInt(), log[1].toInt(), log[2].toInt());
    else
        addNewNormalItem();
}

// Follows the same path as a new map but makes an item of type 0, stores no pick and ends in an
// in-place rename of the new row instead of an edit on the canvas.
void PXMainControllerEvent::addNewGroupWithName(const QString &name, int layoutType)
{
    if (PXStore::refuseEdit())
        return;
    if (!m_viewController)
        return;
    m_isMultiSelectedState = false;
    abortRename();
    const QString text = name.isEmpty() ? QStringLiteral("New Group") : name;
    const std::shared_ptr<PXTreeNode> target = targetItemOrRoot(nullptr);
    if (!target)
        return;
    qint64 index = -1;
    const std::shared_ptr<PXTreeNode> place = placeForNewItem(target, 0, &index);
    const std::shared_ptr<PXTreeNode> item =
        place ? place->createNewChildNodeWithType(0, text, quint64(layoutType), 0, 0, index) : nullptr;
    if (!item)
        return;
    showNewItemPlace(place);
    QPointer<PXMainControllerEvent> self(this);
    std::weak_ptr<PXTreeNode> weak = item;
    // Queued, so the selection and the rename start only once control is back in the event loop,
    // after the reload and expansion above. The item may be gone by then, hence the weak reference
    // and the second check.
    QMetaObject::invokeMethod(
        this,
        [self, weak] {
            const auto it = weak.lock();
            if (!self || !it)
                return;
            self->m_fileList->expandItem(it.get());
            // The row is asked for only now, because rows shift as branches open. A negative row
            // means the item is not visible in the tree, and then no rename opens.
            const int row = self->m_fileList->rowForTreeNode(it.get());
            if (row < 0)
                return;
            self->m_fileList->selectRowIndexes({row}, false);
            self->m_fileList->scrollTo(self->m_fileList->indexOfRow(row));
            // rename() takes its row from the right-clicked index, not from the selection, so the
            // index has to point at the new folder before the call.
            self->m_fileList->setRightSelectedIndex(row);
            self->rename();
        },
        Qt::QueuedConnection);
}

void PXMainControllerEvent::createNewFile()
{
    PXAnalytics::RecordEvent(QStringLiteral("创建新文件-按钮"));
    track(QStringLiteral("新建岚格图(纵向)"));
    // A button has no right-clicked row, so the selected row becomes the target. With nothing
    // selected the row is -1 and qMax turns it into 0, the first row, rather than the project's
    // root.
    m_fileList->setRightSelectedIndex(qMax(0, m_fileList->selectedRow()));
    addNewItemWithName(QString(), 0, 0, 0);
}

void PXMainControllerEvent::createNewMindFile()
{
    PXAnalytics::RecordEvent(QStringLiteral("创建新文件-按钮"));
    track(QStringLiteral("新建岚格图(横向)"));
    // Same retargeting as in createNewFile: selected row 5 stays 5, no selection (-1) becomes row
    // 0.
    m_fileList->setRightSelectedIndex(qMax(0, m_fileList->selectedRow()));
    addNewItemWithName(QString(), 2, 0, 0);
}

void PXMainControllerEvent::createNewGroup()
{
    track(QStringLiteral("新建文件夹"));
    // Without this the folder would go to whatever row was last right-clicked instead of the one
    // selected now.
    m_fileList->setRightSelectedIndex(qMax(0, m_fileList->selectedRow()));
    addNewGroupWithName(QString(), 0);
}

// ---- rename in place --------------------------------------------------------------------

void PXMainControllerEvent::openRenameEditor(int row)
{
    // An empty text rectangle or a row without an item opens nothing and leaves the rename state
    // untouched. Callers run abortRename first, so at most one rename is open at a time.
    const QRect text = m_fileList->textFieldRectOfRow(row);
    const std::shared_ptr<PXTreeNode> item = m_fileList->treeNodeAtRow(row);
    if (text.isEmpty() || !item)
        return;
    auto *field = new QLineEdit(m_fileList->viewport());
    field->setObjectName(QStringLiteral("renameField"));
    field->setGeometry(text.adjusted(-2, 3, 0, -3));
    field->setText(item->name());
    field->setFrame(false);
    // Opaque: only the text being typed shows, never the row's name under it.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(248,248,248); }"));
    // The filter catches Escape, which must cancel. Return and loss of focus arrive through
    // editingFinished instead and store the text.
    field->installEventFilter(this);
    field->selectAll();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    // The item is held by a shared pointer together with its old name, so ending the rename acts
    // on this item even when the rows have moved since. The row number serves only renameIndex().
    m_renameField = field;
    m_renameItem = item;
    m_renameOldText = item->name();
    m_renameIndex = row;
    m_renamingProject = false;
    m_onEdting = true;
    // QLineEdit emits this on Return and when it loses focus, so clicking elsewhere also stores
    // the name. The comparison ignores a signal from a field that is no longer the open one.
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (m_renameField == field)
            endEdtingWithTextFeild();
    });
}

// Only a click on the row that is already selected opens the editor; the click that first selects
// a row does not.
void PXMainControllerEvent::renameAtRow(int row)
{
    track(QStringLiteral("鼠标左键重命名项目（文件）"));
    if (row < 0 || m_fileList->selectedRow() != row || PXStore::refuseEdit())
        return;
    abortRename();
    openRenameEditor(row);
}

void PXMainControllerEvent::outlineViewSingleClickAtTextFeildInCell(PXOutlineView *view, int row)
{
    if (view == m_fileList)
        renameAtRow(row);
}

// Both forms share one set of state fields, and m_renamingProject tells the ending which cleanup
// applies: the project-name field belongs to the window and is only made read-only again, while a
// row's field was created for this rename and is deleted.
void PXMainControllerEvent::rename(bool projectName)
{
    if (!m_viewController || PXStore::refuseEdit())
        return;
    abortRename();
    if (projectName) {
        QLineEdit *field = m_viewController->projectNameField();
        if (!field)
            return;
        field->setReadOnly(false);
        field->installEventFilter(this);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        m_renameField = field;
        m_renameItem = m_viewController->rootItem();
        m_renameOldText = field->text();
        m_renamingProject = true;
        m_onEdting = true;
        // Both ways of ending a rename disconnect the field from this object. This field is
        // reused, so without that each rename would add a further connection.
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            if (m_renameField == field)
                endEdtingWithTextFeild();
        });
        return;
    }
    const int row = m_fileList->rightSelectedIndex();
    if (row < 0 || !m_fileList->treeNodeAtRow(row))
        return;
    openRenameEditor(row);
}

// Stores the text of the open rename and closes it. Model, tree item, tab bar and, for the
// project's root map, the project itself all get the new name here. With no rename open it does
// nothing, so a repeated call is harmless.
void PXMainControllerEvent::endEdtingWithTextFeild()
{
    QPointer<QLineEdit> field = m_renameField;
    if (!field || !m_onEdting)
        return;
    const bool project = m_renamingProject;
    const std::shared_ptr<PXTreeNode> item = m_renameItem;
    const QString text = field->text();
    // The state is copied to locals and cleared before the field is touched. Hiding the field or
    // clearing its focus can make it emit editingFinished again, which would otherwise re-enter
    // this method halfway through.
    m_renameField = nullptr;
    m_renameItem.reset();
    m_renameIndex = -1;
    m_onEdting = false;
    m_renamingProject = false;
    field->disconnect(this);
    field->removeEventFilter(this);
    if (item && item->nodeModel() && !text.isEmpty()) {
        const PXMapModelPtr model = item->nodeModel();
        model->setShouldUpdateData(true);
        model->setName(text);
        const PXWorkSpaceModelPtr space = m_viewController ? m_viewController->spaceModel() : nullptr;
        // The project and its root map carry the same name. When the renamed map is that root,
        // whichever way the rename was started, the project record, the name field and the window
        // are updated along with it.
        if (space && space->rootFileModel() == model) {
            space->setShouldUpdateData(true);
            space->setName(text);
            if (QLineEdit *nameField = m_viewController->projectNameField())
                nameField->setText(text);
            m_viewController->projectWasRenamed(text);
        }
        item->setName(text);
        // Tabs show the map's name, so the bar is redrawn, but only when this map has a tab.
        if (PXLabelBarInterface *bar = m_viewController ? m_viewController->tabBar() : nullptr)
            if (bar->items().contains(model))
                bar->reloadData();
    } else if (project) {
        // An empty name is not stored. The project field stays on screen, so its old text is put
        // back; a row's field simply goes away and the row shows its unchanged name.
        field->setText(m_renameOldText);
    }
    if (project) {
        field->setReadOnly(true);
        field->clearFocus();
    } else {
        field->hide();
        // Deletion is deferred because this method usually runs inside a signal of that very
        // field.
        field->deleteLater();
        m_fileList->viewport()->update();
    }
}

bool PXMainControllerEvent::eventFilter(QObject *watched, QEvent *event)
{
    // The field pointer is null while no rename is open, so nothing is caught then. Returning true
    // consumes the key, so Escape does not travel on to the window.
    if (event->type() == QEvent::KeyPress && watched && watched == m_renameField.data()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        abortRename();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Drops an open rename without storing. It may be called at any time: with no rename open it only
// resets state that is already clear, which is why the other commands call it unconditionally.
void PXMainControllerEvent::abortRename()
{
    QPointer<QLineEdit> field = m_renameField;
    const bool project = m_renamingProject;
    m_renameField = nullptr;
    m_renameItem.reset();
    m_renameIndex = -1;
    m_onEdting = false;
    m_renamingProject = false;
    if (!field)
        return;
    // Disconnected before the field is hidden or loses focus, because the editingFinished that may
    // follow must not reach the storing path.
    field->disconnect(this);
    field->removeEventFilter(this);
    if (project) {
        field->setText(m_renameOldText);
        field->setReadOnly(true);
        field->clearFocus();
    } else {
        field->hide();
        field->deleteLater();
    }
}

// ---- move to the local trash ---------------------------------------------------------------

void PXMainControllerEvent::deleteMap()
{
    if (!m_viewController || PXStore::refuseEdit())
        return;
    track(QStringLiteral("右键删除节点"));
    const int row = m_fileList->rightSelectedIndex();
    // The item is taken when the question is asked: a reload meanwhile
    // cannot send another item to the trash.
    const std::shared_ptr<PXTreeNode> item = row >= 0 ? m_fileList->treeNodeAtRow(row) : nullptr;
    if (!item)
        return;
    auto *alert = new Alert();
    alert->addButtonWithTitle(L(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(L(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setMessageText(L(QStringLiteral("plexora.confirm move to local recycle container"),
                            QStringLiteral("PXLocalize1_6"),
                            QStringLiteral("Are you sure you want to move it to trash? You can check and restore it "
                                           "from the local trash later.")));
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Warning);
    QPointer<PXMainControllerEvent> self(this);
    std::weak_ptr<PXTreeNode> weak = item;
    // The question is answered later, when the window, the item or its model may be gone, so each
    // is tested again. Buttons answer 1000 plus their position: the first one confirms with 1000,
    // while Cancel gives 1001 and leaves everything as it was.
    showAlertAtRow(alert, row, [self, weak](qint64 answer) {
        const std::shared_ptr<PXTreeNode> it = weak.lock();
        if (!self || !self->m_viewController || answer != Alert::kFirstButtonReturn || !it || !it->nodeModel())
            return;
        const PXMapModelPtr model = it->nodeModel();
        // The model goes to the recycle bin first; the item, its tabs and
        // its history leave only when that succeeded.
        if (!model->deleteModel()) {
            auto *failed = new Alert();
            failed->setMessageText(L(QStringLiteral("plexora.move to recycle failed"), QStringLiteral("PXLocalize1_6"),
                                     QStringLiteral("The item could not be moved to the trash.")));
            failed->setInformativeText(PXSqliteModelManager::lastSaveFailureText());
            failed->addButtonWithTitle(L(QStringLiteral("OK"), QStringLiteral("Localize"), QStringLiteral("OK")));
            failed->beginSheetModalForWindow(self->m_viewController->projectWindowView()->window(),
                                             [failed](qint64) { failed->deleteLater(); });
            return;
        }
        // The tab bar is passed along so that the item's tabs go with it. The tree is reloaded
        // only after the removal, and the check for a map to open comes last, once it is settled
        // which tabs remain.
        it->removeFromSupnodeWithLabelBar(self->m_viewController->tabBar());
        self->m_viewController->endFileSearch();
        self->reloadFileListView();
        self->openDefaultMapWhenNoTab();
    });
}

// ---- back and forward -----------------------------------------------------------------------

namespace {

// Looks one level up only: a map with a parent counts when that parent still lists it, and a map
// without one counts only as its project's root. History lists can hold maps that have since left
// the tree, and this keeps them from being opened.
bool stillInTree(const PXMapModelPtr &map)
{
    if (!map)
        return false;
    if (const PXMapModelPtr parent = map->parentFileModel())
        return parent->childFileModels().contains(map);
    const PXWorkSpaceModelPtr space = map->workSpaceModel();
    return space && space->rootFileModel() == map;
}

} // namespace

void PXMainControllerEvent::previousFile()
{
    stepFileHistory(true);
}

void PXMainControllerEvent::nextFile()
{
    stepFileHistory(false);
}

// Works like a browser's history with two stacks. With previous A, B and current C, going back
// leaves previous A, makes B current and puts C on the later list; going forward from there
// reverses it.
void PXMainControllerEvent::stepFileHistory(bool back)
{
    // Forward is reported even without a project's history, back only with one.
    if (!back)
        track(QStringLiteral("打开下一个文件"));
    const PXWorkSpaceModelPtr space = m_viewController ? m_viewController->spaceModel() : nullptr;
    const std::shared_ptr<PXFileManager> history = space ? space->fileMG() : nullptr;
    if (!history)
        return;
    if (back)
        track(QStringLiteral("打开上一个文件"));
    // The last entry of the list walked leaves it; when that map is still in
    // the tree, the current map goes to the end of the other list and the
    // entry opens.
    PXMapModelList from = back ? history->previousFiles() : history->laterFiles();
    if (!from.isEmpty()) {
        // The list is a copy, so the shortened one has to be set back. This happens before the map
        // is checked: an entry no longer in the tree is used up by the step, nothing opens, and
        // the next step tries the entry before it.
        const PXMapModelPtr entry = from.takeLast();
        if (back)
            history->setPreviousFiles(from);
        else
            history->setLaterFiles(from);
        if (stillInTree(entry)) {
            if (const PXMapModelPtr current = history->currentFile()) {
                PXMapModelList to = back ? history->laterFiles() : history->previousFiles();
                to.append(current);
                if (back)
                    history->setLaterFiles(to);
                else
                    history->setPreviousFiles(to);
            }
            history->setCurrentFile(entry);
            mapViewDidSelectedMapModel(entry, entry->rootNodeModel());
        }
    }
    // Posted even when the list was empty or the entry was dropped, so listeners can refresh after
    // any step on a project that has a history.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("FileManagerUpdateNotification"));
}

// ---- tabs, export, share ---------------------------------------------------------------------

void PXMainControllerEvent::addFileToLabelBar()
{
    track(QStringLiteral("双击文件添加到标签栏"));
    const std::shared_ptr<PXTreeNode> item = m_fileList->treeNodeAtRow(m_fileList->selectedRow());
    PXLabelBarInterface *bar = m_viewController ? m_viewController->tabBar() : nullptr;
    // Folders get no tab. A map that already has one is selected below instead of being added a
    // second time.
    if (!item || item->type() != PXTreeNode::Map || !item->nodeModel() || !bar)
        return;
    if (bar->items().contains(item->nodeModel()))
        bar->selectedItem(item->nodeModel());
    else
        bar->addItem(item->nodeModel());
}

void PXMainControllerEvent::exportFile()
{
    PXAnalytics::RecordEvent(QStringLiteral("导出当前文件-成功状态"));
    track(QStringLiteral("右键导出文件"));
    const int row = m_fileList->rightSelectedIndex();
    // A negative row exports the whole project through its root item. A row that has no item
    // exports nothing, unlike the create commands, which fall back to the root there.
    const std::shared_ptr<PXTreeNode> item =
        row < 0 ? (m_viewController ? m_viewController->rootItem() : nullptr) : m_fileList->treeNodeAtRow(row);
    if (!item || !item->nodeModel() || !m_viewController)
        return;
    const PXMapModelPtr model = item->nodeModel();
    const QString name = item->name();
    QPointer<QWidget> window = m_viewController->projectWindowView()->window();
    // The name is captured before the panel opens, so a rename made meanwhile does not change what
    // the document is called. An empty path means Cancel.
    fileChooser()(window, true, name + QStringLiteral(".plexora"),
                  {QStringLiteral("Plexora (*.plexora)")}, [model, name, window](const QString &path) {
                      if (path.isEmpty())
                          return;
                      // A document object made only for writing this one map; it ends with the
                      // callback. The result is shown for success and failure alike.
                      PXWorkSpaceDocument document;
                      document.setDisplayName(name);
                      document.setMapModel(model);
                      const bool written = document.writeSafelyToURL(path, QStringLiteral("plexora"));
                      ExportResult::show(window, path, written, document.writeFailureReason());
                  });
}

QString PXMainControllerEvent::storeLink()
{
    return UserDefaults::standard().stringForKey(QStringLiteral("storeLink"));
}

void PXMainControllerEvent::share(QWidget *sender)
{
    track(QStringLiteral("点击了分享按钮"));
    if (!m_viewController)
        return;
    // The picture is taken once, before the menu appears. Copying and saving both use this image,
    // so later changes on the canvas do not affect them, and without an image no menu opens.
    const QImage picture = m_viewController->canvasPicture();
    if (picture.isNull())
        return;
    auto *menu = new QMenu(sender ? sender->window() : nullptr);
    menu->setObjectName(QStringLiteral("shareMenu"));
    // popup() returns at once while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PXMainControllerEvent> self(this);
    menu->addAction(L(QStringLiteral("Copy picture"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Copy picture")),
                    this, [picture] {
                        QApplication::clipboard()->setImage(picture);
                        PXAnalytics::RecordEvent(QStringLiteral("分享-成功状态"));
                    });
    menu->addAction(L(QStringLiteral("Save picture…"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Save picture…")),
                    this, [self, picture] {
                        if (!self || !self->m_viewController)
                            return;
                        self->m_viewController->saveCanvasPicture(picture);
                        PXAnalytics::RecordEvent(QStringLiteral("分享-成功状态"));
                    });
    const QString link = storeLink();
    // Without a stored link the entry is left out, not shown disabled.
    if (!link.isEmpty())
        menu->addAction(L(QStringLiteral("Copy link"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Copy link")),
                        this, [link] {
                            QApplication::clipboard()->setText(link);
                            PXAnalytics::RecordEvent(QStringLiteral("分享-成功状态"));
                        });
    QPoint at;
    if (sender) {
        // At the button's left edge, 14 points below its bottom.
        const QRect frame = sender->geometry();
        // geometry() is in the parent's coordinates, so the parent does the mapping. QRect's
        // bottom lies one pixel above the real edge, hence the added 1: a button at y 10 with
        // height 20 has its bottom at 29, and 29 + 15 gives 44, which is 14 below the edge at 30.
        // Without a sender the point stays at 0, 0.
        at = (sender->parentWidget() ? sender->parentWidget()->mapToGlobal(frame.bottomLeft())
                                     : frame.bottomLeft())
            + QPoint(0, 14 + 1);
    }
    menu->popup(at);
}
