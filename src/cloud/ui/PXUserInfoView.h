#pragma once
// The cloud panel of a project window (fourth tab of the right panel): the
// account line with its menu, and one of three faces: the sign-in
// invitation, the empty cloud, or the cloud area with the browsed cloud
// project's tree of folders and maps as the cloud cache holds it. The
// panel reports to its owner through PXUserInfoViewDelegate.
#include "cloud/PXCloudCacheManager.h"
#include "model/PXNodeBaseModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <variant>

class Alert;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class PXCloudCacheManager;
class PXCloudTrashPane;
class PXOutlineView;
class PXPwdChangeController;
class PXTreeNode;
class PXUserInfoView;
class PXWorkSpaceModel;

// The owner's callbacks; an empty slot is a method the owner does not
// implement, and the panel sends nothing through it.
struct PXUserInfoViewDelegate
{
    using View = PXUserInfoView *;
    using Map = const PXMapModelPtr &;
    using Item = const std::shared_ptr<PXTreeNode> &;
    // What a deletion acts on: a cloud project or a row's tree item.
    using DeleteTarget = std::variant<std::shared_ptr<PXWorkSpaceModel>, std::shared_ptr<PXTreeNode>>;

    std::function<void(View, Map)> willChangeSelectedFile;
    std::function<void(View, Map)> didChangeSelectedFile;
    std::function<void(View, Map)> failChangeSelectedFile;
    std::function<void(View, const std::shared_ptr<PXWorkSpaceModel> &)> openProject;
    std::function<void(View, Map)> currentProjectSaveNode;
    std::function<void(View, const QString &from)> reloadData;
    std::function<void(View)> signInAtUserInfoView;
    std::function<void(View)> logInAtUserInfoView;
    std::function<void(View, Map)> willChangeRecycleSelectedFile;
    std::function<void(View, Map)> didChangeRecycleSelectedFile;
    std::function<void(View, Map)> failChangeRecycleSelectedFile;
    std::function<void(View, Item)> beginDownloadFile;
    std::function<void(View, Item)> cancelDownliadFile;
    std::function<void(View, Item)> endDownliadFile;
    std::function<void(View, Item)> failDownliadFile;
    std::function<void(View, const DeleteTarget &, bool inTrash)> beginDeleteFile;
    std::function<void(View, const DeleteTarget &, bool inTrash)> endDeleteFile;
    std::function<void(View, const DeleteTarget &, const QString &state, bool inTrash)> failDeleteFile;
    std::function<void(View)> openiCloudForUserInfoView;
};

// What the panel reads of the cloud project cache. The cloud library's
// cache installs these; until then the panel sees no cloud project.
struct PXUserInfoCloudCache
{
    std::function<QList<std::shared_ptr<PXWorkSpaceModel>>()> cacheSpaceModels;
    // The folder tree rooted at a cloud folder, or none.
    std::function<PXMapModelPtr(const QString &rootFileIdentifier)> loadFileModel;
    // The cached cloud folder or map with that identifier, or none.
    std::function<PXMapModelPtr(const QString &identifier)> getCloudMap;
    // Makes sure the map's nodes are cached, then completes (map, state).
    std::function<void(const PXMapModelPtr &, std::function<void(const PXMapModelPtr &, const QString &)>)> getCacheMap;
    // Reloads the user's whole cloud project list, then completes (state).
    std::function<void(std::function<void(const QString &state)>)> requestProjectGzipInfo;
    // Ends the running list request; its completion never runs.
    std::function<void()> cancelProjectList;
    // Why the last list request failed (unset: only its state is known).
    std::function<PXCloudCacheManager::ListOutcome()> lastListOutcome;
    // Makes sure the nodes of every map of the project are cached, then
    // completes (state); "200" at once when nothing is missing.
    std::function<void(const QString &projectIdentifier, std::function<void(const QString &state)>)> getAllMap;

    static const PXUserInfoCloudCache &current();
    static void install(PXUserInfoCloudCache cache);
    // Installs the functions over the shared cloud cache
    // (PXCloudCacheManager::shared()), as the application does at start-up.
    static void installSharedCache();
    // The same over another cache (tests use one of their own).
    static void installOver(PXCloudCacheManager *manager);
};

class PXUserInfoView : public QWidget
{
    Q_OBJECT
public:
    enum class Face { SignIn, Empty, CloudArea };
    // Sheets go on the panel's window and alerts at a row hang from the
    // row's rectangle in a view; both report 1000 + the pressed button's
    // index. Tests install presenters that answer.
    using SheetPresenter = std::function<void(Alert *alert, QWidget *window, std::function<void(qint64)> done)>;
    using RowAlertPresenter =
        std::function<void(Alert *alert, QWidget *view, const QRect &rect, std::function<void(qint64)> done)>;

    explicit PXUserInfoView(QWidget *parent = nullptr);
    ~PXUserInfoView() override;

    // ---- called by the owner ----
    void configUserInfo();
    void initData();
    void noData();
    // The empty face with what failed in place of the empty-cloud text: a
    // list request that failed is not an empty cloud.
    void listFailed(const QString &why);
    QString listError() const { return m_listError; }
    static QString listFailureText(const PXCloudCacheManager::ListOutcome &outcome, const QString &state);
    static QString listCancelledText();
    // Why the cloud cannot be reached from the sign-in face (its address is
    // not set, say), under its buttons until the reason goes; empty: none.
    void setSignInProblem(const QString &why);
    QString signInProblem() const { return m_signInProblem; }
    // While a list request runs: a Cancel button over the busy panel, which
    // calls `cancel`; hidden again by hideListLoading.
    void showListLoading(std::function<void()> cancel);
    void hideListLoading();
    QPushButton *listCancelButton() const { return m_listCancelBtn; }
    void setOpenID(const QString &identifier) { m_openID = identifier; }
    QString openID() const { return m_openID; }
    void enableUpdate(bool enable);
    void clearSelectedMapModel() { selectedMapModel = nullptr; }
    void mapViewLoadChange(const PXMapModelPtr &map);
    void setDelegate(PXUserInfoViewDelegate delegate) { m_delegate = std::move(delegate); }
    const PXUserInfoViewDelegate &delegate() const { return m_delegate; }

    // ---- inside the panel ----
    void configProjectCount();
    void loadDataWithSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &space);
    static PXMapModelPtr findDefaultMapWithModel(const PXMapModelPtr &model);
    void initialSelectedWithModel(const PXMapModelPtr &model);
    void openItemWithIndex(int row);
    void openMenuAction(const std::shared_ptr<PXWorkSpaceModel> &project);
    void updateProject();
    // The account menu and its commands.
    QMenu *makeAccountMenu();
    void changePassword();
    void signOut();
    void openiCloud();
    void login();
    void signin();
    // The projects menu, one item per cached cloud project.
    QMenu *makeProjectsMenu();

    void setSheetPresenter(SheetPresenter presenter);
    void setRowAlertPresenter(RowAlertPresenter presenter);
    // The 0.3 s of the trash pane's opening and collapsing (tests: 0).
    void setAnimationDurationMs(int ms) { m_animationMs = ms; }

    // ---- the project tree's row menu ----
    // The row of the latest right-click (-1: none); the menu commands act on it.
    int rightSelectedIndex() const { return m_rightSelectedIndex; }
    void setRightSelectedIndex(int row) { m_rightSelectedIndex = row; }
    QMenu *fileListMenu() const { return m_fileListMenu; }
    // The tree's menu for a right-clicked row, its first item titled for
    // the row; none for a row without item.
    QMenu *outlineViewMenu(int row);
    // The project header's menu ("common.Delete").
    QMenu *projectViewMenu() const { return m_projectViewMenu; }

    // ---- opening and downloading cloud maps and projects ----
    void openItemAction();
    void downloadItemAction();
    void downloadDataForNode(const std::shared_ptr<PXTreeNode> &item);
    void saveDataForNode(const std::shared_ptr<PXTreeNode> &item, const PXMapModelPtr &map);
    // Writes the map whole and attaches it to the folder (or the project's
    // root folder); returns whether the rows were written.
    bool saveMap(const PXMapModelPtr &map, const PXMapModelPtr &folder, const std::shared_ptr<PXWorkSpaceModel> &project);
    void saveToCurrentProjectForNode(const PXMapModelPtr &map);
    // A failed save says so; a saved map ends the download.
    void finishFileDownload(bool saved, const std::shared_ptr<PXTreeNode> &item);
    void projectDownloadAction();
    void downloadProjectAction(const std::shared_ptr<PXWorkSpaceModel> &project);
    void downloadProject(const std::shared_ptr<PXWorkSpaceModel> &project);

    // ---- the cloud trash ----
    void deleteListPopUp();
    void loadWasteData();
    void showWasteBasketList();
    void hideWasteBasketList();
    void projectDeleteAction(const std::shared_ptr<PXWorkSpaceModel> &project);
    void deleteItemAction();
    void restoreWasteItem(const std::shared_ptr<PXTreeNode> &item);
    void wasteDeleteAction() { wasteDeleteItemAction(); }
    void wasteDeleteItemAction();
    QList<std::shared_ptr<PXTreeNode>> wasteTreeNodes;

    Face face() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The tree's visible rows, top to bottom, and the selected row (-1).
    int rowCount() const;
    std::shared_ptr<PXTreeNode> itemAtRow(int row) const;
    int selectedRow() const;

    qint64 leftSplitHeight = 0;
    bool shouldOpenFile = false;
    PXMapModelPtr selectedMapModel;
    bool wasteListHide = true;
    std::shared_ptr<PXWorkSpaceModel> spaceModel;
    std::shared_ptr<PXTreeNode> rootTreeNode;
    PXPwdChangeController *pwdChangeWC() const { return m_pwdChangeWC; }

    QWidget *contentView = nullptr;
    QPushButton *userInfoBtn = nullptr; // the account line
    QWidget *loginView = nullptr;
    QLabel *loginSignLabel = nullptr;
    QPushButton *loginBtn = nullptr;
    QPushButton *signInBtn = nullptr;
    QPushButton *iCloudBtn = nullptr;
    QPushButton *topiCloudBtn = nullptr;
    QLabel *signInProblemLabel = nullptr;
    QSplitter *splitView = nullptr;
    QWidget *localProjectBackView = nullptr;
    QWidget *noDataView = nullptr;
    QLabel *noDataLabel = nullptr;
    QWidget *projectSignBackView = nullptr;
    QLabel *projectNameLabel = nullptr;
    QLabel *signLabel = nullptr;
    QTreeView *fileListView = nullptr;
    QPushButton *btnUpdateNow = nullptr;
    QPushButton *btnShowProject = nullptr;
    QPushButton *btnDownloadProject = nullptr;
    PXCloudTrashPane *wasteSplitBackView = nullptr;
    QWidget *wasteBasketBackView = nullptr;
    QLabel *wasteTitleLabel = nullptr;
    QToolButton *wasteListCloseView = nullptr;
    PXOutlineView *wasteListView = nullptr;

private:
    class TreeModel;
    void selectedForOutlineView();
    void reloadTree();
    QModelIndex indexOfItem(const std::shared_ptr<PXTreeNode> &item) const;
    QModelIndex indexAtRow(int row) const;
    void buildFileListMenu();
    void answerNameClash(qint64 answer, const std::shared_ptr<PXTreeNode> &item, const PXMapModelPtr &map);
    void replaceSame(const std::shared_ptr<PXTreeNode> &item, const PXMapModelPtr &map);
    void endProjectDownload(Alert *alert, bool ok);
    // An alert at the tree item's row in the view; false (and nothing
    // shown) when the row is not in a window.
    bool showRowAlert(Alert *alert, QTreeView *view, const QModelIndex &index, std::function<void(qint64)> done);
    void showSheet(Alert *alert, std::function<void(qint64)> done);
    void configLocalWasteView();
    void wasteListSelected();
    void animateWastePane(int paneHeight, std::function<void()> done);

    QString m_openID;
    QString m_listError;
    QString m_signInProblem;
    QPushButton *m_listCancelBtn = nullptr;
    std::function<void()> m_listCancel;
    PXUserInfoViewDelegate m_delegate;
    PXPwdChangeController *m_pwdChangeWC = nullptr; // owned
    TreeModel *m_treeModel = nullptr;
    bool m_selecting = false;
    int m_rightSelectedIndex = -1;
    QMenu *m_fileListMenu = nullptr;
    QMenu *m_projectViewMenu = nullptr;
    SheetPresenter m_sheetPresenter;
    RowAlertPresenter m_rowAlertPresenter;
    int m_animationMs = 300;
    bool m_projectMenuConnected = false;
};
