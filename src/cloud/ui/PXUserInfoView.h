#pragma once
// The cloud panel of a project window (fourth tab of the right panel): the
// account line with its menu, and one of three faces: the sign-in
// invitation, the empty cloud, or the cloud area with the browsed cloud
// project's tree of folders and maps as the cloud cache holds it. The
// panel reports to its owner through PXUserInfoViewDelegate.
#include "model/PXNodeBaseModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <variant>

class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeView;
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

    static const PXUserInfoCloudCache &current();
    static void install(PXUserInfoCloudCache cache);
    // Installs the functions over the shared cloud cache
    // (PXCloudCacheManager::shared()), as the application does at start-up.
    static void installSharedCache();
};

class PXUserInfoView : public QWidget
{
    Q_OBJECT
public:
    enum class Face { SignIn, Empty, CloudArea };

    explicit PXUserInfoView(QWidget *parent = nullptr);
    ~PXUserInfoView() override;

    // ---- called by the owner ----
    void configUserInfo();
    void initData();
    void noData();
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

    Face face() const;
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
    QWidget *wasteSplitBackView = nullptr;
    QWidget *wasteBasketBackView = nullptr;
    QLabel *wasteTitleLabel = nullptr;

private:
    class TreeModel;
    void selectedForOutlineView();
    void reloadTree();
    QModelIndex indexOfItem(const std::shared_ptr<PXTreeNode> &item) const;

    QString m_openID;
    PXUserInfoViewDelegate m_delegate;
    PXPwdChangeController *m_pwdChangeWC = nullptr; // owned
    TreeModel *m_treeModel = nullptr;
    bool m_selecting = false;
};
