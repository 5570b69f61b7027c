#pragma once

// The file-command controller of one project window: the selection of the
// file tree and of the trash list, hanging new maps and folders into the
// tree, the file commands (new, rename, trash, history, tabs, export,
// share), copy and paste of maps and folders, document import and the
// canvas's sub-map events. It owns the file tree and trash lists with their
// row models; the window places them and is reached only through
// PXProjectWindow.
//
// Files: PXMainControllerEvent.cpp (lists, selection, tree, sub-maps,
// default map), ...Files.cpp (file commands), ...Paste.cpp (copy and paste),
// ...Import.cpp (import), ...Search.cpp (the node search's result list).

#include "common/widgets/Alert.h"
#include "model/PXDeleteItemModel.h"
#include "model/PXMapSqliteModel.h"
#include "projects/PXLabelBar.h"
#include "projects/PXOutlineView.h"
#include "store/PXSqliteModelManager.h"

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PXFileTreeModel;
class PXProjectWindow;
class PXTreeNode;
class QMenu;
class QWidget;

class PXMainControllerEvent : public QObject, public PXOutlineViewDelegate, public PXLabelBarDelegate
{
    Q_OBJECT
public:
    explicit PXMainControllerEvent(QObject *parent = nullptr);
    ~PXMainControllerEvent() override;

    // ---- fields -------------------------------------------------------------------
    PXProjectWindow *viewController() const { return m_viewController; }
    void setViewController(PXProjectWindow *controller);
    const std::optional<QList<int>> &multiSelectedIndexSet() const { return m_multiSelectedIndexSet; }
    void setMultiSelectedIndexSet(const std::optional<QList<int>> &rows) { m_multiSelectedIndexSet = rows; }
    int renameIndex() const { return m_renameIndex; }
    bool onEdting() const { return m_onEdting; }
    void setOnEdting(bool on) { m_onEdting = on; }
    bool isMultiSelectedState() const { return m_isMultiSelectedState; }
    void setIsMultiSelectedState(bool on) { m_isMultiSelectedState = on; }
    Alert *indicatorAlert() const { return m_indicatorAlert; }
    void setIndicatorAlert(Alert *alert) { m_indicatorAlert = alert; }
    bool isQuestionLableBar() const { return m_isQuestionLableBar; }
    void setIsQuestionLableBar(bool on) { m_isQuestionLableBar = on; }
    const PXNodeModelList &userBranchNodes() const { return m_userBranchNodes; }
    // The item last chosen in the file tree.
    std::shared_ptr<PXTreeNode> selectTreeNode() const { return m_selectTreeNode; }

    // ---- lists ----------------------------------------------------------------------
    PXOutlineView *fileListView() const { return m_fileList; }
    PXFileTreeModel *fileTreeModel() const { return m_fileModel; }
    PXOutlineView *wasteListView() const { return m_wasteList; }
    PXFileTreeModel *wasteTreeModel() const { return m_wasteModel; }
    // The node search's result list (the search tab shows it).
    PXOutlineView *searchResultListView() const { return m_searchList; }
    PXFileTreeModel *searchResultModel() const { return m_searchModel; }
    // Menus of the file tree's rows and of the trash rows (set by the window).
    void setFileListMenu(QMenu *menu);
    void setWasteListMenu(QMenu *menu);
    // The root item changed (a project was set on the window).
    void rootTreeNodeChanged();

    // ---- selection and tree (file tree) -----------------------------------------------
    void selectedForOutlineView(PXOutlineView *view);
    void fileListSelectedChange();
    void wasteListSelectedChange();
    // A result row opens its map; a node row also selects the node
    // (PXMainControllerEventSearch.cpp).
    void searchResultListSelectedChange();
    void labelBarSelectItem(const PXMapModelPtr &mapModel);
    void loadTreeNodeFromModel(const PXMapModelPtr &model, const std::shared_ptr<PXTreeNode> &parentNode,
                               bool submapForbidden);
    // Ends an open rename without storing, then reloads the file tree.
    void reloadFileListView();
    // A dragged "project file" text dropped on a target item at a child index.
    bool acceptDrop(const QString &text, PXTreeNode *target, int childIndex);
    // The project's maps (not folders), depth first in tree order.
    PXMapModelList maps() const;
    // The tree item at a row of the file tree (none for a row without one).
    std::shared_ptr<PXTreeNode> itemAtFileRow(int row) const;

    // ---- file commands ------------------------------------------------------------------
    void addNewMap();
    void addNewNormalItem();
    void addNewMindItem();
    void addNewItemWithName(const QString &name, int layoutType, int skinIndex, int lineType);
    void addNewGroupWithName(const QString &name, int layoutType);
    static void regMapPickWithLayoutType(int layoutType, int skinIndex, int lineType);
    void createNewFile();
    void createNewMindFile();
    void createNewGroup();
    // Opens an in-place rename on the target row (or on the project-name
    // field when `projectName` is set).
    void rename(bool projectName = false);
    // A single click on the selected row's text opens a rename there.
    void renameAtRow(int row);
    // The open rename's field, or none; ends it storing the text (the
    // field's editingFinished), or without storing.
    QLineEdit *textFieldInRenameView() const { return m_renameField; }
    void endEdtingWithTextFeild();
    void abortRename();
    // Asks, then moves the target row's item to the local trash.
    void deleteMap();
    void previousFile();
    void nextFile();
    void addFileToLabelBar();
    void exportFile();
    void share(QWidget *sender);
    // The link the share menu copies: the store-link setting, "" when unset.
    static QString storeLink();

    // ---- copy and paste -------------------------------------------------------------------
    void copyFile();
    void pasteFile();
    static qint64 getIndexInTreeNode(const std::shared_ptr<PXTreeNode> &treeNode,
                                     const std::shared_ptr<PXTreeNode> &withNode, qint64 withIndex);

    // ---- import ---------------------------------------------------------------------------
    void importFile();
    // The import of a chosen file (after the open panel).
    void importFileAtPath(const QString &path);
    // The load-failed alert of the last failed import, while it is shown.
    Alert *lastFailureAlert() const { return m_lastFailureAlert; }

    // ---- local trash ------------------------------------------------------------------------
    // The bin entries as last read, and the latest ones (set with the header).
    const QList<PXDeleteItemModel> &wastoldArr() const { return m_wastoldArr; }
    const QList<PXDeleteItemModel> &wastNewArr() const { return m_wastNewArr; }
    void setWastNewArr(const QList<PXDeleteItemModel> &entries) { m_wastNewArr = entries; }
    // The list's top items; empty while a load runs.
    QList<std::shared_ptr<PXTreeNode>> wasteTreeNodes() const;
    // Reads the recycle bin in the background (again only when the entry
    // count changed) and shows it; `done` runs after the list shows it.
    void loadWasteListData(std::function<void()> done = nullptr);
    // The main-thread end of a load: stores the bin when it was read (null:
    // the bin read before is shown again) and fills the list with its items.
    void showLoadedWasteList(const PXWasteList *read);
    void clearWasteListData();
    // Restore and delete for good, on the right-clicked row or an item.
    void backItemAction();
    void returnBackFileWithNode(const std::shared_ptr<PXTreeNode> &item);
    bool returnBackForDeleteMapNode(const std::shared_ptr<PXTreeNode> &item);
    bool returnBackForDeleteSpaceNode(const std::shared_ptr<PXTreeNode> &item);
    void deleteItemAction();
    // The trash rows' painter: top-level rows get the restore button and a
    // menu, rows below neither.
    PXButtonRowView *wasteRowView() const { return m_wasteRows; }

    // ---- cloud ----------------------------------------------------------------------------
    // The changed-maps upload of the file tree's target (the right-clicked
    // row, else the root item). The cloud interface does the upload: the
    // window installs it as the handler; without one nothing is sent.
    using UploadHandler = std::function<void(PXMainControllerEvent *event, const std::shared_ptr<PXTreeNode> &target)>;
    void setUploadHandler(UploadHandler handler) { m_uploadHandler = std::move(handler); }
    void uploadFile();

    // ---- sub-map events and the default map -------------------------------------------------
    void mapViewDidSelectedMapModel(const PXMapModelPtr &map, const PXNodeModelPtr &selectedNode);
    void mapViewDeleteMapModel(const PXMapModelPtr &map);
    void mapViewDidAddMapModel(const PXMapModelPtr &map);
    void mapViewDidCreateMapModel(const PXMapModelPtr &map);
    PXMapModelPtr findDefaultMapWithModel(const PXMapModelPtr &model);
    void initialSelectedWithModel(const PXMapModelPtr &model);
    // After the canvas let go of a map that was leaving the store (`left`):
    // unless a map shows or comes already, the canvas shows `left` again
    // when it stayed after all, else the selected tab's map, the first
    // other tab's, or the project's default map; with none, no map.
    void showAnotherMapForOneThatLeft(const PXMapModelPtr &left);

    // ---- panels ---------------------------------------------------------------------------
    // Open and save panels: `save` false picks one existing file with the
    // filters, true proposes `suggestedName`; the answer is the chosen
    // path, empty on Cancel. The default is a window-modal QFileDialog.
    using FileChooser = std::function<void(QWidget *window, bool save, const QString &suggestedName,
                                           const QStringList &filters, std::function<void(const QString &)> answer)>;
    static void setFileChooser(FileChooser chooser);
    static FileChooser fileChooser();
    // Confirmations and the paste clash dialog: the prepared alert anchored
    // at a row of the file tree (-1: the list itself); the answer is 1000 +
    // the button. The default shows it in a popover at the row.
    using AlertPresenter = std::function<void(Alert *alert, QWidget *view, const QRect &anchor,
                                              std::function<void(qint64)> answer)>;
    static void setAlertPresenter(AlertPresenter presenter);
    static AlertPresenter alertPresenter();

    // PXOutlineViewDelegate
    void outlineViewSingleClickAtTextFeildInCell(PXOutlineView *view, int row) override;
    void outlineViewDidSelectedSameRow(PXOutlineView *view, int row) override;

    // PXLabelBarDelegate: a selected tab shows its map in the tree and on
    // the canvas; closing and moving tabs need nothing more.
    void labelBarDidChangeSelectedItemAtIndex(PXLabelBar *bar, qint64 index) override;
    void labelBarDidCancelItemAtIndex(PXLabelBar *, qint64) override {}
    void labelBarDidInsertItemFromIndex(PXLabelBar *, qint64, qint64) override {}

signals:
    // The tree was reloaded after a change of its items.
    void fileTreeReloaded();

protected:
    // Escape in an open rename's field cancels the rename.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PXMainControllerEventTestAccess;
    void showAlertAtRow(Alert *alert, int row, std::function<void(qint64)> answer);
    void selectNewItemLater(const std::shared_ptr<PXTreeNode> &item, std::function<void()> then);
    std::shared_ptr<PXTreeNode> targetItemOrRoot(bool *isTreeItem) const;
    void expandTreeNode(PXTreeNode *item);
    // Where a new map (type 1) or folder (type 0) made from the target row
    // goes: into the target when it is a folder (opened first, at the end),
    // else into the nearest item above that takes it, after the branch it
    // came from; the project's root when none does (at `*index` as the
    // caller set it).
    std::shared_ptr<PXTreeNode> placeForNewItem(const std::shared_ptr<PXTreeNode> &target, quint64 type,
                                                qint64 *index);
    // After a new item was made under `place`: the tree reloaded and open
    // down to it, the file search ended.
    void showNewItemPlace(const std::shared_ptr<PXTreeNode> &place);
    void storeExpansion(const QModelIndex &index, bool expanded);
    void openRenameEditor(int row);
    void pasteOne(const PXMapModelPtr &source, const std::shared_ptr<PXTreeNode> &target, bool append,
                  const std::shared_ptr<PXTreeNode> &anchor, const QString &newName);
    // Shows the imported map in the tree, or the load-failed alert with the
    // reason the import failed.
    // `shownBySheet`: the window's progress sheet showed the failure, so no
    // alert of its own follows.
    void finishImport(const PXMapModelPtr &map, bool xmind, const QString &reason = QString(),
                      bool shownBySheet = false);
    void openDefaultMapWhenNoTab();
    // One step back or forward through the project's history of opened maps.
    void stepFileHistory(bool back);
    void setUpWasteRows();

    PXProjectWindow *m_viewController = nullptr;
    std::optional<QList<int>> m_multiSelectedIndexSet;
    int m_renameIndex = -1;
    bool m_onEdting = false;
    bool m_renamingProject = false;
    bool m_isMultiSelectedState = false;
    bool m_isQuestionLableBar = false;
    PXNodeModelList m_userBranchNodes;
    QPointer<Alert> m_indicatorAlert;
    UploadHandler m_uploadHandler;
    QPointer<PXOutlineView> m_fileList;
    QPointer<PXOutlineView> m_wasteList;
    PXButtonRowView *m_wasteRows = nullptr;
    PXFileTreeModel *m_fileModel = nullptr;
    PXFileTreeModel *m_wasteModel = nullptr;
    QPointer<PXOutlineView> m_searchList;
    PXFileTreeModel *m_searchModel = nullptr;
    std::shared_ptr<PXTreeNode> m_selectTreeNode;
    QPointer<Alert> m_lastFailureAlert;
    // The XMind import running for this window, if any.
    QPointer<class PXXMindImportTask> m_xmindImport;
    QList<PXDeleteItemModel> m_wastoldArr;
    QList<PXDeleteItemModel> m_wastNewArr;
    quint64 m_wasteLoadGeneration = 0;
    quint64 m_wasteShownGeneration = 0;
    void showRestoreFailure();
    static void registerLive(PXMainControllerEvent *event, bool live);
    QPointer<QLineEdit> m_renameField;
    std::shared_ptr<PXTreeNode> m_renameItem;
    QString m_renameOldText;
};
