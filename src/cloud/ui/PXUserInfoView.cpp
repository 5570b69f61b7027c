/*
 * Shows the cloud side panel: an account line above either a sign-in invitation or the browsed
 * cloud project with its file tree and the trash pane. Project data is read through a replaceable
 * set of functions, the installed cache, and user actions such as signing in or reloading are
 * passed on to a delegate. initData picks the project, loadDataWithSpaceModel builds its tree and
 * shows it, and selecting a row fetches the map and reports it to the delegate. A cache must be
 * installed before projects can appear, since an empty one counts as having none.
 */
#include "cloud/ui/PXUserInfoView.h"

#include "cloud/PXCloudCacheManager.h"
#include "cloud/PXPendingUploadHolder.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/HttpClient.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/PXCloudTrashPane.h"
#include "cloud/ui/PXPwdChangeController.h"
#include "common/widgets/Alert.h"
#include "common/widgets/VUAlertPopover.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString trUserInfo(const QString &key, const QString &table, const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

// The fill flag is needed because a plain widget does not paint its palette's window colour by
// itself.
void setBackground(QWidget *view, const QColor &color)
{
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
}

// Holds the one cache shared by all panels. It is created on first use with empty functions, which
// is why callers test a function before calling it.
PXUserInfoCloudCache &installedCache()
{
    static PXUserInfoCloudCache cache;
    return cache;
}

} // namespace

// The reference is to the shared object itself, so after install() it shows the new functions, not
// those seen earlier.
const PXUserInfoCloudCache &PXUserInfoCloudCache::current()
{
    return installedCache();
}

void PXUserInfoCloudCache::install(PXUserInfoCloudCache cache)
{
    installedCache() = std::move(cache);
}

void PXUserInfoCloudCache::installSharedCache()
{
    installOver(PXCloudCacheManager::shared());
}

// Wraps a cache manager in the panel's functions. The manager is captured as a raw pointer by each
// of them, so it must outlive the installed cache.
void PXUserInfoCloudCache::installOver(PXCloudCacheManager *manager)
{
    PXUserInfoCloudCache cache;
    cache.cacheSpaceModels = [manager]() { return manager->cacheSpaceModels(); };
    cache.loadFileModel = [manager](const QString &rootFileIdentifier) { return manager->loadFileModel(rootFileIdentifier); };
    cache.getCloudMap = [manager](const QString &identifier) { return manager->getCloudMap(identifier); };
    // The done callback may be empty; the wrapper tests it, so the manager always has something
    // valid to call.
    cache.getCacheMap = [manager](const PXMapModelPtr &map, std::function<void(const PXMapModelPtr &, const QString &)> done) {
        manager->getCacheMap(map, [done = std::move(done)](const PXMapModelPtr &cached, const QString &state) {
            if (done)
                done(cached, state);
        });
    };
    // Narrows the manager's reply to its state: the returned object is dropped here, and the panel
    // reads projects through cacheSpaceModels instead.
    cache.requestProjectGzipInfo = [manager](std::function<void(const QString &state)> done) {
        manager->requestProjectGzipInfo({}, [done = std::move(done)](const QString &state, const std::optional<QJsonObject> &) {
            if (done)
                done(state);
        });
    };
    cache.cancelProjectList = [manager] { manager->cancelProjectGzipInfo(); };
    cache.lastListOutcome = [manager] { return manager->lastListOutcome(); };
    cache.getAllMap = [manager](const QString &projectIdentifier, std::function<void(const QString &state)> done) {
        manager->getAllMap(projectIdentifier, [done = std::move(done)](const QString &state) {
            if (done)
                done(state);
        });
    };
    // Installed only when complete, so no reader sees a half-filled set.
    install(std::move(cache));
}

// The project tree over the browsed project's tree items; the root item
// itself is not shown.
class PXUserInfoView::TreeModel : public QAbstractItemModel
{
public:
    explicit TreeModel(QObject *parent)
        : QAbstractItemModel(parent)
    {
    }

    // The reset has to enclose the change: indexes carry raw node pointers, and the view must drop
    // them before the old tree is released with the last reference to its root.
    void setRoot(const PXTreeNodePtr &root)
    {
        beginResetModel();
        m_root = root;
        endResetModel();
    }
    PXTreeNodePtr root() const { return m_root; }

    // Gives a borrowed pointer that stays good only while the tree holding the node lives. An
    // invalid index yields null.
    static PXTreeNode *itemOf(const QModelIndex &index) { return static_cast<PXTreeNode *>(index.internalPointer()); }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        const PXTreeNodeList children = childrenOf(parent);
        // An out-of-range row gives an invalid index instead of failing. The row-walking loops of
        // the view rely on it: in an empty tree index(0, 0) is invalid and they end at once.
        if (row < 0 || row >= children.size() || column != 0)
            return {};
        return createIndex(row, column, children.at(row).get());
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid())
            return {};
        PXTreeNodePtr up = itemOf(child)->supNode();
        // Top-level items report no parent, because the root is not shown and has no index of its
        // own.
        if (!up || up == m_root)
            return {};
        PXTreeNodePtr upUp = up->supNode();
        // The parent's row is its position among its own siblings, found by a scan: if it is the
        // third child, the index gets row 2. A parent that is not found there gives an invalid
        // index.
        const PXTreeNodeList siblings = upUp ? upUp->childNodes() : PXTreeNodeList{};
        for (int i = 0; i < siblings.size(); ++i)
            if (siblings.at(i) == up)
                return createIndex(i, 0, up.get());
        return {};
    }
    int rowCount(const QModelIndex &parent) const override { return int(childrenOf(parent).size()); }
    int columnCount(const QModelIndex &) const override { return 1; }
    bool hasChildren(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return m_root && !m_root->childNodes().isEmpty();
        PXTreeNode *item = itemOf(parent);
        // A folder claims children even when it is empty, so it keeps its expand arrow although
        // rowCount is 0.
        return item->type() == PXTreeNode::Folder || !item->childNodes().isEmpty();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        PXTreeNode *item = itemOf(index);
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            // A nameless item takes its model's name, and both become " "
            // when that is empty too.
            if (item->name().isEmpty()) {
                const PXMapModelPtr model = item->nodeModel();
                QString name = model ? model->name() : QString();
                if (name.isEmpty()) {
                    name = QStringLiteral(" ");
                    if (model)
                        model->setName(name);
                }
                // The chosen name is written back, so asking for the text can change the node and
                // its model; later calls then return at once.
                item->setName(name);
            }
            return item->name();
        }
        // Fits the icon into 16 by 16 without distortion: a 32 by 16 picture becomes 16 by 8.
        if (role == Qt::DecorationRole && !item->nodeIcon().isNull())
            return item->nodeIcon().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Fixes the height only and leaves the width open. The same height for each item is what
        // lets the tree run with uniform row heights.
        if (role == Qt::SizeHintRole)
            return QSize(-1, 30);
        return {};
    }

private:
    // An invalid parent stands for the hidden root, following Qt's convention for top-level rows.
    PXTreeNodeList childrenOf(const QModelIndex &parent) const
    {
        if (!parent.isValid())
            return m_root ? m_root->childNodes() : PXTreeNodeList{};
        return itemOf(parent)->childNodes();
    }
    PXTreeNodePtr m_root;
};

PXUserInfoView::PXUserInfoView(QWidget *parent)
    : QWidget(parent)
{
    contentView = new QWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(contentView);
    auto *column = new QVBoxLayout(contentView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Account line.
    auto *accountLine = new QWidget(contentView);
    setBackground(accountLine, Qt::white);
    auto *accountRow = new QHBoxLayout(accountLine);
    accountRow->setContentsMargins(10, 6, 10, 6);
    userInfoBtn = new QPushButton(accountLine);
    userInfoBtn->setFlat(true);
    userInfoBtn->setStyleSheet(QStringLiteral("QPushButton { color: black; text-align: left; border: none; }"));
    topiCloudBtn = new QPushButton(accountLine);
    topiCloudBtn->setFlat(true);
    topiCloudBtn->setStyleSheet(QStringLiteral("QPushButton { color: rgb(254, 102, 85); font-size: 11px; border: none; }"));
    userInfoBtn->setMinimumWidth(40);
    // The ignored width hint lets a long e-mail be cut off instead of widening the panel; the
    // minimum of 40 keeps the button clickable.
    userInfoBtn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    accountRow->addWidget(userInfoBtn, 1);
    accountRow->addWidget(topiCloudBtn);
    column->addWidget(accountLine);

    // Sign-in invitation.
    loginView = new QWidget(contentView);
    auto *loginColumn = new QVBoxLayout(loginView);
    loginColumn->setContentsMargins(20, 40, 20, 20);
    loginColumn->setSpacing(12);
    loginSignLabel = new QLabel(loginView);
    loginSignLabel->setWordWrap(true);
    loginSignLabel->setAlignment(Qt::AlignCenter);
    loginBtn = new QPushButton(loginView);
    signInBtn = new QPushButton(loginView);
    iCloudBtn = new QPushButton(loginView);
    loginColumn->addWidget(loginSignLabel);
    loginColumn->addWidget(loginBtn);
    loginColumn->addWidget(signInBtn);
    loginColumn->addWidget(iCloudBtn);
    signInProblemLabel = new QLabel(loginView);
    signInProblemLabel->setWordWrap(true);
    signInProblemLabel->setAlignment(Qt::AlignCenter);
    signInProblemLabel->setStyleSheet(QStringLiteral("QLabel { color: rgb(254, 102, 85); }"));
    signInProblemLabel->hide();
    loginColumn->addWidget(signInProblemLabel);
    loginColumn->addStretch(1);
    AccountLook::setPrimaryEnabled(loginBtn, true);
    for (QPushButton *b : {loginBtn, signInBtn, iCloudBtn})
        b->setMinimumHeight(32);
    column->addWidget(loginView, 1);

    // Cloud area: project area over the trash pane.
    splitView = new QSplitter(Qt::Vertical, contentView);
    localProjectBackView = new QWidget(splitView);
    auto *projectColumn = new QVBoxLayout(localProjectBackView);
    projectColumn->setContentsMargins(0, 0, 0, 0);
    projectColumn->setSpacing(0);
    auto *titleBar = new QWidget(localProjectBackView);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(10, 4, 6, 4);
    signLabel = new QLabel(titleBar);
    btnUpdateNow = new QPushButton(QStringLiteral("\u21bb"), titleBar);
    btnShowProject = new QPushButton(QStringLiteral("\u2630"), titleBar);
    btnDownloadProject = new QPushButton(QStringLiteral("\u2913"), titleBar);
    titleRow->addWidget(signLabel, 1);
    for (QPushButton *b : {btnUpdateNow, btnShowProject, btnDownloadProject}) {
        b->setFlat(true);
        b->setFixedSize(26, 26);
        titleRow->addWidget(b);
    }
    projectColumn->addWidget(titleBar);
    projectSignBackView = new QWidget(localProjectBackView);
    auto *headerRow = new QHBoxLayout(projectSignBackView);
    headerRow->setContentsMargins(10, 6, 10, 6);
    projectNameLabel = new QLabel(projectSignBackView);
    QFont bold = projectNameLabel->font();
    bold.setBold(true);
    projectNameLabel->setFont(bold);
    headerRow->addWidget(projectNameLabel);
    projectColumn->addWidget(projectSignBackView);
    fileListView = new QTreeView(localProjectBackView);
    fileListView->setHeaderHidden(true);
    fileListView->setTextElideMode(Qt::ElideMiddle);
    fileListView->setUniformRowHeights(true);
    fileListView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeModel = new TreeModel(this);
    fileListView->setModel(m_treeModel);
    projectColumn->addWidget(fileListView, 1);
    // Shares the column with the project header and the tree. One or the other is shown by hiding
    // its counterpart, so they have to be switched together.
    noDataView = new QWidget(localProjectBackView);
    auto *noDataColumn = new QVBoxLayout(noDataView);
    noDataLabel = new QLabel(noDataView);
    noDataLabel->setAlignment(Qt::AlignCenter);
    noDataLabel->setWordWrap(true);
    noDataColumn->addWidget(noDataLabel);
    projectColumn->addWidget(noDataView, 1);

    wasteSplitBackView = new PXCloudTrashPane(splitView);
    // These are shortcuts to widgets that the trash pane itself provides, not further widgets of
    // this view.
    wasteBasketBackView = wasteSplitBackView->headerBar();
    wasteTitleLabel = wasteSplitBackView->titleLabel();
    wasteListCloseView = wasteSplitBackView->arrow();
    wasteListView = wasteSplitBackView->listView();
    // The project area must be added first, as the stretch factors below go by position: index 0
    // takes the extra height when the panel grows, and index 1 keeps its own.
    splitView->addWidget(localProjectBackView);
    splitView->addWidget(wasteSplitBackView);
    splitView->setStretchFactor(0, 1);
    splitView->setStretchFactor(1, 0);
    splitView->setChildrenCollapsible(false);
    column->addWidget(splitView, 1);

    // Shown over the busy overlay while the list loads.
    m_listCancelBtn = new QPushButton(trUserInfo(QStringLiteral("Cancel"), QStringLiteral("Localize"), QStringLiteral("Cancel")), this);
    m_listCancelBtn->hide();
    connect(m_listCancelBtn, &QPushButton::clicked, this, [this] {
        // The callback is moved out first, because hideListLoading clears the stored one. Running
        // it last also means that it may start a new load without having its state wiped
        // afterwards.
        std::function<void()> cancel = std::move(m_listCancel);
        m_listCancel = nullptr;
        hideListLoading();
        if (cancel)
            cancel();
    });

    // Set-up: the sign-in face first.
    leftSplitHeight = 0;
    setBackground(loginView, Qt::white);
    splitView->hide();
    loginView->show();
    setBackground(localProjectBackView, QColor(232, 232, 232));
    setBackground(projectSignBackView, QColor(232, 232, 232));
    setBackground(fileListView->viewport(), QColor(248, 248, 248));
    setBackground(splitView, Qt::white);
    signLabel->setText(trUserInfo(QStringLiteral("plexora.cloud projects"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Cloud projects")));
    wasteTitleLabel->setText(trUserInfo(QStringLiteral("plexora.cloud recycle container"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Cloud trash")));
    noDataLabel->setText(trUserInfo(QStringLiteral("no_data"), QStringLiteral("PXLocalize")));
    loginSignLabel->setText(trUserInfo(QStringLiteral("plexora.cloud functions will be available when login"), QStringLiteral("PXLocalize1_5"),
                              QStringLiteral("注册/登录成功后，可立即使用云服务")));
    loginBtn->setText(trUserInfo(QStringLiteral("plexora.login"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Login")));
    signInBtn->setText(trUserInfo(QStringLiteral("plexora.register"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Register")));
    const QString iCloudText = trUserInfo(QStringLiteral("plexora.download from iCloud"), QStringLiteral("PXLocalize1_5"), QStringLiteral("从iCloud下载"));
    iCloudBtn->setText(iCloudText);
    topiCloudBtn->setText(iCloudText);
    buildFileListMenu();
    configLocalWasteView();
    connect(btnDownloadProject, &QPushButton::clicked, this, [this] { projectDownloadAction(); });
    connect(fileListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The row under the pointer (-1 over empty space) is the commands' target.
        const QModelIndex index = fileListView->indexAt(at);
        int row = -1;
        // Counts visible rows from the top, not positions within a parent. With A expanded over A1
        // and A2 and followed by B, a click on B gives 3, although B is child 1 of the root.
        if (index.isValid())
            for (QModelIndex i = m_treeModel->index(0, 0, {}); i.isValid(); i = fileListView->indexBelow(i)) {
                ++row;
                if (i == index)
                    break;
            }
        m_rightSelectedIndex = index.isValid() ? row : -1;
        // There is no menu for empty space, so nothing pops up there.
        if (QMenu *menu = outlineViewMenu(m_rightSelectedIndex))
            menu->popup(fileListView->viewport()->mapToGlobal(at));
    });

    // The default ways of showing alerts. Both can be replaced through the setters, and the rest
    // of the class goes through these members only.
    m_sheetPresenter = [](Alert *alert, QWidget *window, std::function<void(qint64)> done) {
        alert->beginSheetModalForWindow(window, std::move(done));
    };
    m_rowAlertPresenter = [](Alert *alert, QWidget *view, const QRect &rect, std::function<void(qint64)> done) {
        VUAlertPopover::showWithAlert(alert, std::move(done), QRectF(rect), view, PXPopover::Edge::MaxX);
    };

    connect(userInfoBtn, &QPushButton::clicked, this, [this] {
        QMenu *menu = makeAccountMenu();
        // A new menu is built at each click, so it must delete itself when it closes or they would
        // pile up under this view.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(userInfoBtn->mapToGlobal(QPoint(0, userInfoBtn->height())));
    });
    connect(btnShowProject, &QPushButton::clicked, this, [this] {
        QMenu *menu = makeProjectsMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(btnShowProject->mapToGlobal(QPoint(0, btnShowProject->height())));
    });
    connect(loginBtn, &QPushButton::clicked, this, [this] { login(); });
    connect(signInBtn, &QPushButton::clicked, this, [this] { signin(); });
    connect(iCloudBtn, &QPushButton::clicked, this, [this] { openiCloud(); });
    connect(topiCloudBtn, &QPushButton::clicked, this, [this] { openiCloud(); });
    connect(btnUpdateNow, &QPushButton::clicked, this, [this] { updateProject(); });
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would be to the wrong object. The flag keeps a tree rebuild from opening a
    // file.
    connect(fileListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selecting)
            selectedForOutlineView();
    });
    connect(fileListView, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        // A click on the row that is already selected opens it again.
        if (fileListView->selectionModel()->isSelected(index) && !m_selecting)
            selectedForOutlineView();
    });
    // Keeps the open or closed state in the map model as well, so it does not live only in the
    // view. Items without a model are passed over.
    auto expandFlag = [](const QModelIndex &index, bool expanded) {
        if (PXTreeNode *item = TreeModel::itemOf(index); item && item->nodeModel())
            item->nodeModel()->setExpanded(expanded);
    };
    connect(fileListView, &QTreeView::expanded, this, [expandFlag](const QModelIndex &i) { expandFlag(i, true); });
    connect(fileListView, &QTreeView::collapsed, this, [expandFlag](const QModelIndex &i) { expandFlag(i, false); });
}

PXUserInfoView::~PXUserInfoView()
{
    // The password window was created without a parent, so nothing else deletes it. Deleting null
    // is fine if it was never opened.
    delete m_pwdChangeWC;
}

// Derived from the widgets instead of a stored value, so it cannot drift from what is shown.
// isHidden() asks for an explicit hide and so also works while the panel itself is off screen. The
// empty case is tested first because the cloud area is showing then too.
PXUserInfoView::Face PXUserInfoView::face() const
{
    if (!splitView->isHidden() && !noDataView->isHidden())
        return Face::Empty;
    if (!splitView->isHidden())
        return Face::CloudArea;
    return Face::SignIn;
}

// Refreshes the account line and hides the project header and tree, which stay hidden until
// loadDataWithSpaceModel shows them again.
void PXUserInfoView::configUserInfo()
{
    const QString email = PXUser::currentUser().email();
    userInfoBtn->setText(email.isEmpty()
                             ? trUserInfo(QStringLiteral("plexora.not login"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Logged out"))
                             : email);
    projectSignBackView->hide();
    fileListView->hide();
    signLabel->setText(trUserInfo(QStringLiteral("plexora.cloud projects"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Cloud projects")));
}

// Chooses what to browse from the cached projects. The identifier remembered by openMenuAction
// wins; with P1 and P2 cached and P2 remembered, P2 opens. If the remembered project is no longer
// in the list, the first one is taken.
void PXUserInfoView::initData()
{
    const auto &cache = PXUserInfoCloudCache::current();
    const QList<std::shared_ptr<PXWorkSpaceModel>> projects =
        cache.cacheSpaceModels ? cache.cacheSpaceModels() : QList<std::shared_ptr<PXWorkSpaceModel>>{};
    if (projects.isEmpty()) {
        noData();
    } else {
        std::shared_ptr<PXWorkSpaceModel> chosen;
        if (!m_openID.isEmpty())
            for (const auto &p : projects)
                if (p && p->identifier() == m_openID) {
                    chosen = p;
                    break;
                }
        loadDataWithSpaceModel(chosen ? chosen : projects.first());
    }
    // Runs for an empty list too, so the title then reads "(0)" instead of keeping an old count.
    configProjectCount();
}

// Puts up the empty face and forgets the browsed project. Text and style are set each time,
// because listFailed uses the same label for its red message.
void PXUserInfoView::noData()
{
    m_listError.clear();
    noDataLabel->setStyleSheet(QString());
    noDataLabel->setText(trUserInfo(QStringLiteral("no_data"), QStringLiteral("PXLocalize")));
    splitView->show();
    spaceModel = nullptr;
    noDataView->show();
    projectSignBackView->hide();
    fileListView->hide();
    loginView->hide();
}

void PXUserInfoView::listFailed(const QString &why)
{
    // Has to come first: noData clears the stored error and resets the label, so calling it later
    // would wipe out the reason set below.
    noData();
    m_listError = why;
    noDataLabel->setText(why);
    noDataLabel->setStyleSheet(QStringLiteral("QLabel { color: rgb(254, 102, 85); padding: 8px; }"));
}

// An empty reason clears the problem and hides its label, so no separate reset is needed.
void PXUserInfoView::setSignInProblem(const QString &why)
{
    m_signInProblem = why;
    signInProblemLabel->setText(why);
    signInProblemLabel->setVisible(!why.isEmpty());
}

QString PXUserInfoView::listCancelledText()
{
    return trUserInfo(QStringLiteral("plexora.cloud list cancelled"), QStringLiteral("PXLocalize1_6"),
             QStringLiteral("Loading the cloud projects was cancelled."));
}

// Turns a failed list request into one sentence by placing the specific reason inside a general
// frame. With the fallback texts, an HTTP failure with status 503 reads "The cloud projects could
// not be loaded: the cloud service failed (HTTP 503)."
QString PXUserInfoView::listFailureText(const PXCloudCacheManager::ListOutcome &outcome, const QString &state)
{
    using F = PXCloudCacheManager::ListFailure;
    QString why;
    switch (outcome.failure) {
    case F::NotConfigured:
        // Returned without the general frame, as this text is a message of its own.
        return PXServiceSessionUtil::notConfiguredText();
    case F::Connection:
        why = trUserInfo(QStringLiteral("plexora.cloud list no connection"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("no connection to the cloud service"));
        break;
    case F::Timeout:
        why = trUserInfo(QStringLiteral("plexora.cloud list timeout"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the cloud service did not answer in time"));
        break;
    case F::HttpStatus:
        why = trUserInfo(QStringLiteral("plexora.cloud list server error"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the cloud service failed (HTTP %1)"))
                  .arg(outcome.httpStatus);
        break;
    case F::Redirected:
        why = trUserInfo(QStringLiteral("plexora.cloud list redirected"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the cloud service redirected the request (HTTP %1)"))
                  .arg(outcome.httpStatus);
        break;
    case F::TooLarge:
        why = trUserInfo(QStringLiteral("plexora.cloud list too large"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the reply was larger than %1 MB"))
                  .arg(HttpClient::kMaxReplyBytes / (1024 * 1024));
        break;
    case F::NotGzip:
        why = trUserInfo(QStringLiteral("plexora.cloud list bad gzip"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the reply was not valid compressed data"));
        break;
    case F::NotJson:
        why = trUserInfo(QStringLiteral("plexora.cloud list bad json"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the reply was not readable (bad JSON)"));
        break;
    case F::State:
    case F::None:
        // When the outcome records a state failure its own state is shown. With no failure
        // recorded, the state passed by the caller is the only information left.
        why = trUserInfo(QStringLiteral("plexora.cloud list state"), QStringLiteral("PXLocalize1_6"),
                QStringLiteral("the cloud service answered state %1"))
                  .arg(outcome.failure == F::State ? outcome.state : state);
        break;
    }
    return trUserInfo(QStringLiteral("plexora.cloud list failed"), QStringLiteral("PXLocalize1_6"),
             QStringLiteral("The cloud projects could not be loaded: %1."))
        .arg(why);
}

// Offers a way to stop a running list request; the callback is kept until the button is pressed or
// hideListLoading drops it.
void PXUserInfoView::showListLoading(std::function<void()> cancel)
{
    m_listCancel = std::move(cancel);
    m_listCancelBtn->adjustSize();
    const QSize size = m_listCancelBtn->sizeHint();
    // Centred across the panel and 40 pixels below its middle: in a panel 400 wide and 600 high, a
    // button 80 wide goes to x 160, y 340.
    m_listCancelBtn->setGeometry((width() - size.width()) / 2, height() / 2 + 40, size.width(), size.height());
    m_listCancelBtn->show();
    // Raised last, so that the busy overlay does not cover it.
    m_listCancelBtn->raise();
}

// Drops the cancel callback without running it, as for a request that has finished by itself.
void PXUserInfoView::hideListLoading()
{
    m_listCancel = nullptr;
    m_listCancelBtn->hide();
}

void PXUserInfoView::enableUpdate(bool enable)
{
    for (QPushButton *b : {btnUpdateNow, btnShowProject, btnDownloadProject})
        b->setEnabled(enable);
}

// When some other map has been loaded, the panel's remembered map no longer applies. The
// comparison is by object, and a null map leaves the selection alone.
void PXUserInfoView::mapViewLoadChange(const PXMapModelPtr &map)
{
    if (map && map != selectedMapModel)
        selectedMapModel = nullptr;
}

// Shows the number of cached projects in the title and rebuilds the header's context menu. It may
// be called any number of times.
void PXUserInfoView::configProjectCount()
{
    const auto &cache = PXUserInfoCloudCache::current();
    const qsizetype count = cache.cacheSpaceModels ? cache.cacheSpaceModels().size() : 0;
    const QString countText = QStringLiteral("(%1)").arg(count);
    const QString title = trUserInfo(QStringLiteral("plexora.cloud projects"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Cloud projects"));
    // Rich text is needed for the grey count, which is why the translated title is escaped: a "<"
    // in it would otherwise be read as markup.
    signLabel->setTextFormat(Qt::RichText);
    signLabel->setText(QStringLiteral("%1 <span style=\"color: rgb(102, 102, 102)\">%2</span>")
                           .arg(title.toHtmlEscaped(), countText));
    // The header's context menu: move the browsed project to the cloud trash.
    delete m_projectViewMenu;
    m_projectViewMenu = new QMenu(this);
    QPointer<PXUserInfoView> self(this);
    connect(m_projectViewMenu->addAction(trUserInfo(QStringLiteral("common.Delete"), QStringLiteral("Localize"))), &QAction::triggered,
            this, [self] {
                // The project is read when the command is chosen, not when the menu is built, so
                // it acts on the one being browsed at that time.
                if (self)
                    self->projectDeleteAction(self->spaceModel);
            });
    projectSignBackView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The handler must be connected once only, or each refresh would add another popup per click.
    // It reads the menu from the member, so it finds the newest one after a rebuild.
    if (!m_projectMenuConnected) {
        m_projectMenuConnected = true;
        connect(projectSignBackView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            if (m_projectViewMenu)
                m_projectViewMenu->popup(projectSignBackView->mapToGlobal(at));
        });
    }
}

void PXUserInfoView::buildFileListMenu()
{
    // Built once and used for all rows; the commands do not know their row and depend on the
    // right-clicked row stored just before the popup.
    m_fileListMenu = new QMenu(this);
    QPointer<PXUserInfoView> self(this);
    connect(m_fileListMenu->addAction(trUserInfo(QStringLiteral("Open"), QStringLiteral("Localize"))), &QAction::triggered, this, [self] {
        if (self)
            self->openItemAction();
    });
    connect(m_fileListMenu->addAction(trUserInfo(QStringLiteral("plexora.download from cloud"), QStringLiteral("PXLocalize1_5"),
                                        QStringLiteral("Download from Cloud"))),
            &QAction::triggered, this, [self] {
                if (self)
                    self->downloadItemAction();
            });
    connect(m_fileListMenu->addAction(trUserInfo(QStringLiteral("common.Delete"), QStringLiteral("Localize"))), &QAction::triggered, this,
            [self] {
                if (self)
                    self->deleteItemAction();
            });
}

// Returns the shared menu for a visible row, or null when there is no item there. The caller must
// not delete it.
QMenu *PXUserInfoView::outlineViewMenu(int row)
{
    const PXTreeNodePtr item = row >= 0 ? itemAtRow(row) : nullptr;
    if (!item || !m_fileListMenu || m_fileListMenu->actions().isEmpty())
        return nullptr;
    // Relies on the open command having been added first: its label becomes Open for a map and
    // Expand for a folder, while its action stays the same.
    QAction *first = m_fileListMenu->actions().first();
    if (item->type() == PXTreeNode::Map)
        first->setText(trUserInfo(QStringLiteral("Open"), QStringLiteral("Localize")));
    else if (item->type() == PXTreeNode::Folder)
        first->setText(trUserInfo(QStringLiteral("folder_tree_open"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Expand")));
    return m_fileListMenu;
}

void PXUserInfoView::setSheetPresenter(SheetPresenter presenter)
{
    m_sheetPresenter = std::move(presenter);
}

void PXUserInfoView::setRowAlertPresenter(RowAlertPresenter presenter)
{
    m_rowAlertPresenter = std::move(presenter);
}

void PXUserInfoView::showSheet(Alert *alert, std::function<void(qint64)> done)
{
    m_sheetPresenter(alert, window(), std::move(done));
}

// Returns whether the alert was shown. On false the alert has already been given up for deletion
// and the callback will not be called, so the caller must not wait for an answer.
bool PXUserInfoView::showRowAlert(Alert *alert, QTreeView *view, const QModelIndex &index, std::function<void(qint64)> done)
{
    // The popover hangs from the row's cell: nothing without a shown row.
    if (!view || !index.isValid() || !view->isVisible() || !view->window()) {
        alert->deleteLater();
        return false;
    }
    // Widened from the cell to the full row, so that the popover hangs at the panel's right edge
    // whatever the indentation: a viewport 300 wide gives 0 to 299.
    QRect rect = view->visualRect(index);
    rect.setLeft(0);
    rect.setRight(view->viewport()->width() - 1);
    m_rowAlertPresenter(alert, view->viewport(), rect, std::move(done));
    return true;
}

// Makes a project the browsed one: completes its model from the cache, rebuilds the tree and then
// selects a map. A null project only clears the current one and leaves the widgets untouched.
void PXUserInfoView::loadDataWithSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &space)
{
    spaceModel = space;
    if (!space)
        return;
    if (!space->fileMG())
        space->setFileMG(std::make_shared<PXFileManager>());
    const auto &cache = PXUserInfoCloudCache::current();
    // The root is fetched only when the project has none yet, and is then kept on the project, so
    // opening it again reuses the same models.
    if (!space->rootFileModel() && cache.loadFileModel) {
        if (PXMapModelPtr root = cache.loadFileModel(space->rootFileIdentifier()))
            space->setRootFileModel(root);
    }
    QPointer<PXUserInfoView> self(this);
    // Run synchronously because the selection below needs the finished tree; a queued call would
    // let it search the old one.
    runOnMainSync([self, space] {
        if (!self)
            return;
        self->splitView->show();
        self->loginView->hide();
        self->noDataView->hide();
        self->projectSignBackView->show();
        self->fileListView->show();
        // Replacing the root here does not yet free the old nodes: the tree model keeps its own
        // reference until reloadTree resets it, so existing indexes stay usable up to that point.
        self->rootTreeNode = space->rootFileModel() ? PXTreeNode::initWithFileModel(space->rootFileModel()) : nullptr;
        self->projectNameLabel->setText(space->name());
        self->reloadTree();
    });
    // A one-time request, set when another project is opened from the menu and cleared before use,
    // so later reloads do not jump to the first map again.
    if (shouldOpenFile) {
        shouldOpenFile = false;
        QTimer::singleShot(0, this, [self, space] {
            // The selection waits for the next turn of the event loop, and another project may
            // have been loaded by then; the comparison drops the outdated request.
            if (self && self->spaceModel == space)
                self->initialSelectedWithModel(findDefaultMapWithModel(space->rootFileModel()));
        });
    } else if (selectedMapModel && cache.getCloudMap) {
        // After a reload the remembered map is looked up again by its identifier, because the
        // rebuilt tree may hold a different object for it. If it is gone, null passes through both
        // calls and nothing is selected.
        initialSelectedWithModel(findDefaultMapWithModel(cache.getCloudMap(selectedMapModel->identifier())));
    }
}

// Finds the first model whose type is not 0, going depth first and in child order. Type 0 is
// walked through like a folder. For a root holding an empty folder F1 and a folder F2 with map M,
// it tries F1, moves to its sibling F2, goes down and returns M.
PXMapModelPtr PXUserInfoView::findDefaultMapWithModel(const PXMapModelPtr &model)
{
    if (!model)
        return nullptr;
    if (model->type() != 0)
        return model;
    PXMapModelPtr current = model;
    // Remembers visited models, so a structure that loops back on itself ends with null instead of
    // running forever.
    QSet<const PXMapSqliteModel *> seen;
    while (current && !seen.contains(current.get())) {
        seen.insert(current.get());
        if (current->type() != 0)
            return current;
        if (!current->childFileModels().isEmpty()) {
            current = current->childFileModels().first();
            continue;
        }
        // No children: the next sibling, climbing while the current model
        // is the last child of its parent.
        PXMapModelPtr next;
        while (current) {
            PXMapModelPtr parent = current->parentFileModel();
            // Climbing past the top means that the whole tree has been searched without finding a
            // map.
            if (!parent)
                return nullptr;
            const PXMapModelList &siblings = parent->childFileModels();
            const qsizetype at = siblings.indexOf(current);
            // A model missing from its parent's list has position -1 and is treated like a last
            // child: the search climbs on.
            if (at >= 0 && at + 1 < siblings.size()) {
                next = siblings.at(at + 1);
                break;
            }
            current = parent;
        }
        current = next;
    }
    return nullptr;
}

// Selecting is what opens the map: unless a rebuild is under way, the change signal leads to
// selectedForOutlineView and on to the delegate. The model must already have a node, which it gets
// when the tree is built.
void PXUserInfoView::initialSelectedWithModel(const PXMapModelPtr &model)
{
    if (!model || !model->node())
        return;
    QList<PXMapModelPtr> ancestors;
    // Prepending gives the order from the top down. The limit of 10000 stops the climb should the
    // parents form a loop.
    for (PXMapModelPtr up = model->parentFileModel(); up && ancestors.size() < 10000; up = up->parentFileModel())
        ancestors.prepend(up);
    for (const PXMapModelPtr &a : ancestors) {
        // The root is among the ancestors but has no index, so it is skipped here. Expanding
        // starts with the outermost folder, so each level is open before the next one inside it.
        const QModelIndex index = indexOfItem(a->node());
        if (index.isValid() && !fileListView->isExpanded(index))
            fileListView->expand(index);
    }
    const QModelIndex index = indexOfItem(model->node());
    if (index.isValid())
        fileListView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

// Translates a node into a view index by climbing to the root and then walking down again row by
// row. For A2, the second child of the first top-level item A, the path is A, A2 and the rows are
// 0, then 1.
QModelIndex PXUserInfoView::indexOfItem(const std::shared_ptr<PXTreeNode> &item) const
{
    if (!item || !rootTreeNode)
        return {};
    QList<PXTreeNodePtr> path;
    for (PXTreeNodePtr at = item; at && at != rootTreeNode; at = at->supNode())
        path.prepend(at);
    // Refuses the root itself, whose path is empty, and nodes of another tree, whose climb ends
    // without meeting this root.
    if (path.isEmpty() || path.first()->supNode() != rootTreeNode)
        return {};
    QModelIndex index;
    PXTreeNodePtr parent = rootTreeNode;
    for (const PXTreeNodePtr &step : path) {
        const qsizetype row = parent->childNodes().indexOf(step);
        if (row < 0)
            return {};
        index = m_treeModel->index(int(row), 0, index);
        parent = step;
    }
    return index;
}

// The flag covers the reset, so selection changes during it are not taken for a user's choice.
void PXUserInfoView::reloadTree()
{
    m_selecting = true;
    m_treeModel->setRoot(rootTreeNode);
    m_selecting = false;
}

// Counts the rows as shown: children of a collapsed folder are left out, so the number changes as
// folders open and close.
int PXUserInfoView::rowCount() const
{
    int rows = 0;
    for (QModelIndex i = m_treeModel->index(0, 0, {}); i.isValid(); i = fileListView->indexBelow(i))
        ++rows;
    return rows;
}

// The inverse of the visible-row count. A negative row, or one past the end, gives an invalid
// index, since stepping below the last row does.
QModelIndex PXUserInfoView::indexAtRow(int row) const
{
    if (row < 0)
        return {};
    QModelIndex i = m_treeModel->index(0, 0, {});
    for (int r = 0; i.isValid() && r < row; ++r)
        i = fileListView->indexBelow(i);
    return i;
}

std::shared_ptr<PXTreeNode> PXUserInfoView::itemAtRow(int row) const
{
    const QModelIndex i = indexAtRow(row);
    if (!i.isValid())
        return nullptr;
    PXTreeNode *raw = TreeModel::itemOf(i);
    // Turns the index's raw pointer into shared ownership, so the caller can keep the node beyond
    // the next rebuild. This requires nodes to be owned by shared pointers.
    return raw ? raw->shared_from_this() : nullptr;
}

// Gives the selected item's visible row, or -1 when nothing is selected or the item lies inside a
// collapsed folder.
int PXUserInfoView::selectedRow() const
{
    const QModelIndexList selected = fileListView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    int row = 0;
    for (QModelIndex i = m_treeModel->index(0, 0, {}); i.isValid(); i = fileListView->indexBelow(i), ++row)
        if (i == selected.first())
            return row;
    return -1;
}

void PXUserInfoView::selectedForOutlineView()
{
    // Without a receiver for the opened map, fetching it would serve no purpose.
    if (!m_delegate.didChangeSelectedFile)
        return;
    openItemWithIndex(selectedRow());
}

// A folder is only expanded. A map is remembered, announced to the delegate and then fetched; the
// delegate later hears of success or failure. A row of -1 does nothing, so selectedRow's result
// can be passed in directly.
void PXUserInfoView::openItemWithIndex(int row)
{
    PXTreeNodePtr item = row >= 0 ? itemAtRow(row) : nullptr;
    if (!item)
        return;
    if (item->type() == PXTreeNode::Folder) {
        const QModelIndex index = indexOfItem(item);
        if (index.isValid())
            fileListView->expand(index);
        return;
    }
    if (item->type() != PXTreeNode::Map || !item->nodeModel())
        return;
    // Must be set before the fetch, because the reply is compared with it.
    selectedMapModel = item->nodeModel();
    if (m_delegate.willChangeSelectedFile)
        m_delegate.willChangeSelectedFile(this, selectedMapModel);
    const auto &cache = PXUserInfoCloudCache::current();
    if (!cache.getCacheMap)
        return;
    QPointer<PXUserInfoView> self(this);
    cache.getCacheMap(selectedMapModel, [self](const PXMapModelPtr &map, const QString &state) {
        // Drops replies that are out of date: if M1 is clicked and then M2, M1's late reply no
        // longer matches and must not replace M2. Identifiers are compared because the fetched map
        // may be another object than the one selected.
        if (!self || !map || !self->selectedMapModel || map->identifier() != self->selectedMapModel->identifier())
            return;
        if (state == QLatin1String("200")) {
            if (self->m_delegate.didChangeSelectedFile)
                self->m_delegate.didChangeSelectedFile(self, map);
            return;
        }
        AccountLook::showError(AccountLook::networkFailureText());
        if (self->m_delegate.failChangeSelectedFile)
            self->m_delegate.failChangeSelectedFile(self, map);
    });
}

// Builds one submenu per cached project at the time of the call. The caller receives a new menu
// and must see to its deletion; without a project source it is empty.
QMenu *PXUserInfoView::makeProjectsMenu()
{
    auto *menu = new QMenu(this);
    const auto &cache = PXUserInfoCloudCache::current();
    if (!cache.cacheSpaceModels)
        return menu;
    const QImage icon = PXTreeNodeImageAS::shareAsset()->spaceIcon();
    for (const auto &project : cache.cacheSpaceModels()) {
        if (!project)
            continue;
        QMenu *sub = menu->addMenu(QIcon(QPixmap::fromImage(icon)), project->name());
        QPointer<PXUserInfoView> self(this);
        // The identifier travels with the submenu's action, so a project can be told apart even
        // when two share a name.
        sub->menuAction()->setData(project->identifier());
        QAction *open = sub->addAction(trUserInfo(QStringLiteral("Open"), QStringLiteral("Localize")));
        // Capturing the shared pointer keeps the project alive while the menu is open, even if the
        // cache replaces its list meanwhile.
        connect(open, &QAction::triggered, this, [self, project] {
            if (self)
                self->openMenuAction(project);
        });
        connect(sub->addAction(trUserInfo(QStringLiteral("plexora.download from cloud"), QStringLiteral("PXLocalize1_5"),
                                 QStringLiteral("Download from Cloud"))),
                &QAction::triggered, this, [self, project] {
                    if (self)
                        self->downloadProjectAction(project);
                });
        connect(sub->addAction(trUserInfo(QStringLiteral("common.Delete"), QStringLiteral("Localize"))), &QAction::triggered, this,
                [self, project] {
                    if (self)
                        self->projectDeleteAction(project);
                });
    }
    return menu;
}

// Loads nothing itself: it notes the project and the wish to open its first map, then asks the
// delegate to reload. initData reads the identifier and loadDataWithSpaceModel the flag, so both
// must be set before that call. Choosing the project already browsed does nothing.
void PXUserInfoView::openMenuAction(const std::shared_ptr<PXWorkSpaceModel> &project)
{
    if (!project || project == spaceModel)
        return;
    m_openID = project->identifier();
    shouldOpenFile = true;
    if (m_delegate.reloadData)
        m_delegate.reloadData(this, QStringLiteral("openMenuAction"));
}

// Requests the same reload as opening a project, but leaves the remembered project alone; the text
// tells the delegate which command asked.
void PXUserInfoView::updateProject()
{
    if (m_delegate.reloadData)
        m_delegate.reloadData(this, QStringLiteral("updateProject"));
}

QMenu *PXUserInfoView::makeAccountMenu()
{
    auto *menu = new QMenu(this);
    QPointer<PXUserInfoView> self(this);
    connect(menu->addAction(trUserInfo(QStringLiteral("plexora.modify password"), QStringLiteral("PXLocalize1_5"), QStringLiteral("修改密码"))),
            &QAction::triggered, this, [self] {
                if (self)
                    self->changePassword();
            });
    connect(menu->addAction(trUserInfo(QStringLiteral("plexora.log out"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Log out"))),
            &QAction::triggered, this, [self] {
                if (self)
                    self->signOut();
            });
    connect(menu->addAction(trUserInfo(QStringLiteral("plexora.download from iCloud"), QStringLiteral("PXLocalize1_5"), QStringLiteral("从iCloud下载"))),
            &QAction::triggered, this, [self] {
                if (self)
                    self->openiCloud();
            });
    return menu;
}

// The window is created on first use, without a parent, and reused afterwards; the destructor
// deletes it. Resetting comes before showing so that earlier entries and tips never appear.
void PXUserInfoView::changePassword()
{
    if (!m_pwdChangeWC) {
        m_pwdChangeWC = new PXPwdChangeController();
        m_pwdChangeWC->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    }
    m_pwdChangeWC->initData();
    m_pwdChangeWC->show();
}

// The pending upload is cancelled first, while the session can still be asked for the user's
// identifier. The sign-in face then replaces the cloud area, but the browsed project and the
// remembered map are not cleared here.
void PXUserInfoView::signOut()
{
    // Local only: no request is sent.
    if (PXPendingUploadHolder *holder = PXPendingUploadHolder::current())
        holder->cancelUpload(PXServiceSessionUtil::defaultUtil()->getUserID(), QStringLiteral("signOut"));
    PXUser::currentUser().signOut(); // token cleared, offline, saved; the e-mail stays
    splitView->hide();
    loginView->show();
}

void PXUserInfoView::openiCloud()
{
    if (m_delegate.openiCloudForUserInfoView)
        m_delegate.openiCloudForUserInfoView(this);
}

// Handles the button for an existing account. The panel has no sign-in of its own: it tells the
// delegate, and without a handler the click has no effect.
void PXUserInfoView::login()
{
    if (m_delegate.logInAtUserInfoView)
        m_delegate.logInAtUserInfoView(this);
}

// Despite its name this belongs to the button labelled Register, so the delegate is asked for a
// new account here, not for a login.
void PXUserInfoView::signin()
{
    if (m_delegate.signInAtUserInfoView)
        m_delegate.signInAtUserInfoView(this);
}
