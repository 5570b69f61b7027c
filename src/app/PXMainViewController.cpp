// Fields, view, loading, notification observers, project binding, renaming,
// preview mode and the dormant question mode of the project window.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerCloud.h"
#include "app/PXMainViewControllerPrivate.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindowServices.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "common/PXAnalytics.h"
#include "common/PXLogTextModel.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXPopBtn.h"
#include "common/widgets/PXPopover.h"
#include "mapview/PXMapView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "projects/PXColorPickView.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXLabelBar.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace MainWindowUi;

void MainWindowUi::report(const QString &category, const QString &action)
{
    PXTrackerSink::logEventWithCategory(category, action);
}

// ---- PXPopUpButton ------------------------------------------------------------

PXPopUpButton::PXPopUpButton(QWidget *parent) : QComboBox(parent) {}

// Selects the entry whose text equals the title, case included. With no such entry the title
// becomes the placeholder, so the button can show words that are not in its list.
void PXPopUpButton::setTitle(const QString &title)
{
    const int i = findText(title);
    // A title of nothing but spaces is not selected even when an entry has that text; it goes the
    // placeholder way and leaves no entry current.
    if (i >= 0 && !title.trimmed().isEmpty()) {
        setCurrentIndex(i);
        return;
    }
    setPlaceholderText(title);
    // QComboBox draws its placeholder only while no entry is current, so setting the text alone
    // would leave the earlier entry on show.
    setCurrentIndex(-1);
}

// Reads back from the two places setTitle writes to: after setTitle("Draft") on a list without
// "Draft", the index is -1 and the placeholder gives "Draft".
QString PXPopUpButton::title() const
{
    return currentIndex() >= 0 ? currentText() : placeholderText();
}

// ---- construction -------------------------------------------------------------

PXMainViewController::PXMainViewController(std::unique_ptr<PXMapViewPort> canvas, QWidget *parent)
    : PXBaseViewController(parent), m_mapView(std::move(canvas))
{
    setObjectName(QStringLiteral("PXMainViewController"));
    setScreenName(screenNameText());
    // A caller may pass no canvas and gets the standard adapter. This has to come before the two
    // calls below, as viewDidLoad uses m_mapView without checking it.
    if (!m_mapView)
        m_mapView = std::make_unique<PXMapViewAdapter>();
    buildView();
    viewDidLoad();
}

PXMainViewController::~PXMainViewController()
{
    // The handlers made in registerObservers hold a plain `this`, so they have to be gone before
    // anything is torn down; a notice posted later would otherwise call into a destroyed window.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_monitorInstalled)
        qApp->removeEventFilter(this);
    // The canvas's widget leaves the view tree first: the port frees it.
    if (m_mapView) {
        if (QWidget *canvasWidget = m_mapView->widget())
            canvasWidget->setParent(nullptr);
        m_mapView.reset();
    }
}

QStringList PXMainViewController::observedNotifications()
{
    // registerObservers spells out its names itself and does not read this list, so a name added
    // here gets no handler until one is registered there too.
    return {QStringLiteral("PXOutLineViewReloadNotification"),
            QStringLiteral("PXFileNewNotification"),
            QStringLiteral("PXMindFileNewNotification"),
            QStringLiteral("PXGroupNewNotification"),
            UndoManager::DidOpenUndoGroupNotification,
            UndoManager::DidCloseUndoGroupNotification,
            QStringLiteral("FileManagerUpdateNotification"),
            PXSplitView::kDidResizeSubviewsNotification,
            QStringLiteral("projectNameChangeNotice"),
            QStringLiteral("mapViewLoadedNotice"),
            QStringLiteral("userLogStateChangeNotice"),
            QStringLiteral("projectRefreshNotification"),
            QStringLiteral("wasteItemRefreshNotice"),
            QStringLiteral("disAppearHelpViewNotification"),
            QStringLiteral("printImage"),
            QStringLiteral("startPrint"),
            QStringLiteral("startTextPrint"),
            QStringLiteral("textPrintEnd"),
            QStringLiteral("showLatexView"),
            QStringLiteral("closeLatexView"),
            QStringLiteral("UndoManagerChangedNotification"),
            QStringLiteral("PXImportStart"),
            QStringLiteral("PXImportFinish"),
            QStringLiteral("creatImageNode")};
}

// *Loading*, in order.
void PXMainViewController::viewDidLoad()
{
    // Started before anything else and read in viewDidAppear, so that the logged load time covers
    // all the steps below.
    m_timeViewDidLoad.start();
    // The steps add their names to the trace once they are done, so the last name in it tells how
    // far loading came.
    loadTrace << QStringLiteral("loadView");

    // The file list view comes from this object, so it has to exist before the list is put into
    // the split view's layout further down.
    m_mainEvent = new PXMainControllerEvent(this);
    m_mainEvent->setIsQuestionLableBar(false);
    m_mainEvent->setViewController(this);
    fileListView = m_mainEvent->fileListView();
    if (auto *bar = qobject_cast<PXLabelBar *>(labelBar))
        bar->setDelegate(m_mainEvent);
    placeWasteList();
    fileSplitBackView->layout()->addWidget(fileListView);
    m_mapView->setQuestionMap(false);
    loadTrace << QStringLiteral("mainEvent");

    resetColorBtn->hide();
    // Shows the left split view and the label bar and switches the canvas's use map off. It leaves
    // preview mode alone, which is set on its own near the end of loading.
    showQuestionList(false);
    loadTrace << QStringLiteral("questionListOff");

    setBackground(labbelBarBackView, grey(240));
    loadTrace << QStringLiteral("labelBarBackground");

    // Only read here. The right panel is shown or hidden by this flag much later, once its menu
    // and the rest of the view are configured.
    m_showRightMenu = UserDefaults::standard().boolForKey(QStringLiteral("RightMenuShowKey"));
    loadTrace << QStringLiteral("readRightMenuShowKey");

    configNaviToolBar();
    loadTrace << QStringLiteral("configNaviToolBar");
    configGridView();
    loadTrace << QStringLiteral("configGridView");
    configMonitor();
    loadTrace << QStringLiteral("configMonitor");
    configOutlineView();
    loadTrace << QStringLiteral("configOutlineView");
    configRightListMenu();
    loadTrace << QStringLiteral("configRightListMenu");
    configLeftSplitView();
    loadTrace << QStringLiteral("configLeftSplitView");
    configleftListView();
    loadTrace << QStringLiteral("configleftListView");
    configLeftGapMenu();
    loadTrace << QStringLiteral("configLeftGapMenu");

    // Comes after the configuration steps because the handlers touch the toolbar buttons, the file
    // tree and the canvas. A notice posted during the steps above does not reach this window.
    registerObservers();
    loadTrace << QStringLiteral("registerObservers");

    // textChanged fires only when the text changes, so an untouched empty field would not disable
    // the button by itself.
    createBtn->setEnabled(false);
    connect(fileNameField, &QLineEdit::textChanged, this,
            [this](const QString &t) { createBtn->setEnabled(!t.isEmpty()); });
    loadTrace << QStringLiteral("addFilePanel");

    configSearchFields();
    for (QLineEdit *field : {textSearchField, fileSearchField}) {
        field->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(244,244,244); border: 0.5px solid "
                                            "rgb(200,200,200); border-radius: 5px; padding: 2px 6px; }"));
    }
    loadTrace << QStringLiteral("searchFields");

    splitView->setCanCollapse([this](PXSplitView *s, QWidget *w) { return splitViewCanCollapseSubview(s, w); });
    setBackground(splitView, grey(230));
    m_mapView->widget()->updateGeometry();
    loadTrace << QStringLiteral("splitView");

    m_mapView->setDelegate(this);
    m_isSearching = false;
    loadTrace << QStringLiteral("delegates");

    configToolView();
    initUserInfo();
    latexView->hide();
    loadTrace << QStringLiteral("configToolView");

    PXAnalytics::RecordEvent(QStringLiteral("主界面-界面"));
    loadTrace << QStringLiteral("recordEvent");

    if (m_showRightMenu)
        showRightListView();
    else
        hideRightListView();
    loadTrace << QStringLiteral("rightPanel");

    setPreviewMode(false);
    loadTrace << QStringLiteral("previewOff");

    // Shown once, and only by version 1.7 itself: the stored key's presence is what counts here,
    // not its value. Any other version skips the block and stores nothing.
    if (!UserDefaults::standard().contains(QStringLiteral("version1.7")) && shortVersion() == QLatin1String("1.7")) {
        popNewVersionView();
        UserDefaults::standard().setString(QStringLiteral("version1.7"), QStringLiteral("first"));
    }
    loadTrace << QStringLiteral("whatsNew");

    QPointer<PXMainViewController> self(this);
    // The services object is shared and may outlive this window; with `this` as the context, Qt
    // drops the connection when the window is destroyed. Only the first of the signal's two values
    // is used.
    connect(&PXWindowServices::current(), &PXWindowServices::progressValueChanged, this,
            [self](double value, double) {
                if (self)
                    self->observeProgressValue(value);
            });
    connectCloud(this);
    loadTrace << QStringLiteral("observeProgress");
}

// Handlers run for notices from elsewhere in the process as well, so those that must act in one
// window only, such as adding a file or renaming the project, check currentWindowIsActiveWindow
// themselves.
void PXMainViewController::registerObservers()
{
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    const auto on = [&](const QString &name, std::function<void(const Notification &)> handler) {
        nc.addObserver(name, QVariant(), this, std::move(handler));
    };
    on(QStringLiteral("PXOutLineViewReloadNotification"), [this](const Notification &) { reloadOutLineView(); });
    on(QStringLiteral("PXFileNewNotification"), [this](const Notification &) { addNewNormalItem(); });
    on(QStringLiteral("PXMindFileNewNotification"), [this](const Notification &) { addNewMindItem(); });
    on(QStringLiteral("PXGroupNewNotification"), [this](const Notification &) { createNewGroup(); });
    // Opening and closing a group both lead to the same handler, which asks the canvas afresh
    // whether it can undo and redo instead of keeping count of groups.
    on(UndoManager::DidOpenUndoGroupNotification, [this](const Notification &) { undoChangeNotification(); });
    on(UndoManager::DidCloseUndoGroupNotification, [this](const Notification &) { undoChangeNotification(); });
    on(QStringLiteral("FileManagerUpdateNotification"), [this](const Notification &) { configFileHistory(); });
    on(PXSplitView::kDidResizeSubviewsNotification, [this](const Notification &) { splitViewDidResizeSubViews(); });
    on(QStringLiteral("projectNameChangeNotice"), [this](const Notification &n) { projectNameChange(n); });
    on(QStringLiteral("mapViewLoadedNotice"), [this](const Notification &) { mapModelChanged(); });
    on(QStringLiteral("userLogStateChangeNotice"), [this](const Notification &) { initUserInfo(); });
    on(QStringLiteral("projectRefreshNotification"), [this](const Notification &) { configProjectCount(); });
    on(QStringLiteral("wasteItemRefreshNotice"), [this](const Notification &) { configWasteLabel(); });
    // A notice without "identifiers" gives an empty list here, not an error.
    on(PXMapBaseModel::kWillLeaveStoreNotice, [this](const Notification &n) {
        mapsWillLeaveStore(n.userInfo.value(QStringLiteral("identifiers")).toStringList());
    });
    on(QStringLiteral("disAppearHelpViewNotification"), [this](const Notification &) { disAppearHelpView(); });
    registerPrintObservers();
    on(QStringLiteral("showLatexView"), [this](const Notification &) { showLatexView(); });
    // The overlay closes the palette when a formula or an edit ends; a
    // palette its user pinned stays.
    on(QStringLiteral("closeLatexView"), [this](const Notification &) { endEnditOrCloseLatexView(); });
    on(QStringLiteral("UndoManagerChangedNotification"), [this](const Notification &) { mapViewDidChangeUndoManager(); });
    on(QStringLiteral("PXImportStart"), [this](const Notification &n) { importStart(n); });
    on(QStringLiteral("PXImportFinish"), [this](const Notification &n) { importFinish(n); });
    on(QStringLiteral("creatImageNode"), [this](const Notification &n) { creatImageNode(n); });
}

void PXMainViewController::viewDidAppear()
{
    PXBaseViewController::viewDidAppear();
    // Undoes the NoFocus that viewWillDisappear sets; without this the field could not be clicked
    // or tabbed into after the window was hidden and shown again.
    textSearchField->setFocusPolicy(Qt::StrongFocus);
    // Keys go to the map, not to a search field, when the window opens.
    QPointer<QWidget> canvas = m_mapView->widget();
    // Waits for the next turn of the event loop, so that focus given while the window is being
    // shown is already settled. Focus is taken only from nobody or from a line edit; any other
    // widget that holds it keeps it. The canvas may be gone by then, hence the guarded pointer.
    QTimer::singleShot(0, this, [canvas]() {
        if (canvas && (!canvas->window()->focusWidget() ||
                       qobject_cast<QLineEdit *>(canvas->window()->focusWidget())))
            canvas->setFocus();
    });
    if (PXSqliteModelManager::shareManager()->needUserGuide()) {
        QPointer<PXMainViewController> self(this);
        // The guide starts three seconds after the window appears, and not at all if the window is
        // destroyed in the meantime.
        QTimer::singleShot(3000, this, [self]() {
            if (self)
                self->startUserGuide();
        });
    }
    // The timer is not restarted here, so when the window appears again the logged figure is the
    // whole time since viewDidLoad began, not the time of that appearance.
    PXLogTextModel::sharedLogTextModel()->logText(
        QStringLiteral("%1 loadTime:%2(ms)").arg(QStringLiteral("PXMainViewController")).arg(m_timeViewDidLoad.elapsed()));
}

void PXMainViewController::viewWillDisappear()
{
    textSearchField->setFocusPolicy(Qt::NoFocus);
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    // Only the first selected node is asked. An edit still open on it is ended before the view
    // goes, so that no editor is left open on a hidden canvas.
    if (!selected.isEmpty() && m_mapView->nodeIsEditing(selected.first()))
        m_mapView->endEditing(selected.first());
}

void PXMainViewController::hideEvent(QHideEvent *event)
{
    // Qt also sends hide events when the window system hides a window, for instance when it is
    // minimised, so an open edit ends then too.
    viewWillDisappear();
    PXBaseViewController::hideEvent(event);
}

void PXMainViewController::resizeEvent(QResizeEvent *event)
{
    PXBaseViewController::resizeEvent(event);
    placeHelpOverlay();
    fitTopBar();
}

// ---- binding ------------------------------------------------------------------

void PXMainViewController::setSpaceModel(const PXWorkSpaceModelPtr &project)
{
    // Binds a project in this order: find its root folder, choose the map to show, rebuild the
    // tree from the root, then select the map. A null project goes the same way with an empty
    // name, a null root and no map.
    m_spaceModel = project;
    PXMapModelPtr rootFolder = project ? project->rootFileModel() : nullptr;
    PXMapModelPtr found;
    // A `return` inside this block leaves only the block. The label, the tree and the selection
    // below are still brought up to date, with `found` left null.
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        if (!project)
            return;
        if (!project->fileMG())
            project->setFileMG(std::make_shared<PXFileManager>());
        // The tree is read from the database only when the project does not hold one yet; it is
        // then kept in the project, so the next binding finds it there.
        if (!rootFolder) {
            if (PXMapModelPtr loaded = project->loadFileModelFromDB(PXSqliteModelManager::shareManager()->db())) {
                rootFolder = loaded;
                project->setRootFileModel(loaded);
            }
        }
        // A map whose last open never ended is not opened again by itself:
        // the user picks it from the tree when they want to try it again.
        const QString unfinished = PXMapView::unfinishedOpen();
        // If the last open map is "m1" and "m1" is also the unfinished one, the mark is cleared
        // and the window starts without a map. The project still names "m1" as its last, so the
        // next binding tries it as usual. A mark for another map is left in place.
        if (!unfinished.isEmpty() && project->lastOpenFileID() == unfinished) {
            PXMapView::forgetUnfinishedOpen();
            return;
        }
        if (rootFolder && !project->lastOpenFileID().isEmpty())
            found = rootFolder->searchMapModelWithMapIdentifier(project->lastOpenFileID());
        // Reached when no last map is recorded or its identifier is no longer found in the tree.
        // The default map then takes its place as the last opened one, so later bindings look for
        // a map that exists.
        if (!found) {
            found = m_mainEvent->findDefaultMapWithModel(rootFolder);
            if (found)
                project->setLastOpenFileID(found->identifier());
        }
    });
    // Written straight to the field: setSelectedMapModel would also compare the map with the
    // project's last opened one and could mark the project for an update.
    m_selectedMapModel = found;
    projectNameLabel->setText(project ? project->name() : QString());
    // Must be set before initialSelectedWithModel runs, which compares this node with the one the
    // file tree shows to decide whether the tree needs refilling.
    m_rootTreeNode = PXTreeNode::initWithFileModel(rootFolder);
    endSearchingFile();
    PXWindowServices::current().setOpenID(this, project ? project->identifier() : QString());
    QPointer<PXMainViewController> self(this);
    runOnMainSync([self, found]() {
        if (self)
            self->initialSelectedWithModel(found);
    });
}

void PXMainViewController::initialSelectedWithModel(const PXMapModelPtr &map)
{
    // Compares the node objects, not their contents. The tree takes on a new root before the
    // selection is made, since the map has to be looked for among the rows of its own project.
    if (m_mainEvent->fileTreeModel()->rootTreeNode() != m_rootTreeNode)
        m_mainEvent->rootTreeNodeChanged();
    m_mainEvent->initialSelectedWithModel(map);
}

void PXMainViewController::setSelectedMapModel(const PXMapModelPtr &map)
{
    m_selectedMapModel = map;
    // A map (not a folder) becomes the project's last opened map, stored at once.
    if (map && map->type() == 1 && m_spaceModel && m_spaceModel->lastOpenFileID() != map->identifier()) {
        m_spaceModel->setShouldUpdateData(true);
        m_spaceModel->setLastOpenFileID(map->identifier());
    }
}

PXMapModelPtr PXMainViewController::canvasMapModel() const
{
    return m_mapView->mapModel();
}

// The check compares the map object itself, not its identifier, and a null map passes it and goes
// on to the canvas.
void PXMainViewController::loadMapOnCanvas(const PXMapModelPtr &map, int loadSource)
{
    // The sidebar's selection and the reopen of the last map both ask for
    // the map at a start: a map the canvas is already on its way to show is
    // not loaded a second time.
    if (map && map == m_mapView->comingMapModel())
        return;
    m_mapView->loadMapModel(map, loadSource);
}

void PXMainViewController::reloadOutLineView()
{
    QPointer<PXMainViewController> self(this);
    runOnMainSync([self]() {
        if (!self)
            return;
        self->m_mainEvent->reloadFileListView();
        const PXMapModelPtr selected = self->selectedMapModel();
        // A selection is kept only if it belongs to the bound project. With a map of project "A"
        // selected while "B" is bound, B's default map is selected instead; if B has none, the
        // selection stays as it is.
        if (!selected || !self->m_spaceModel || selected->workSpaceIdentifier() != self->m_spaceModel->identifier()) {
            if (PXMapModelPtr def = self->m_mainEvent->findDefaultMapWithModel(
                    self->m_spaceModel ? self->m_spaceModel->rootFileModel() : nullptr))
                self->initialSelectedWithModel(def);
        }
    });
}

void PXMainViewController::addNewNormalItem(QObject *sender)
{
    // The notice for a new file reaches every open window. Without this check each of them would
    // add one.
    if (!currentWindowIsActiveWindow())
        return;
    // Only an action of projectViewMenu clears the list's right-selected row. Calls from the
    // notice or from other senders leave that row in force.
    if (auto *action = qobject_cast<QAction *>(sender); action && action->parent() == projectViewMenu)
        m_mainEvent->fileListView()->setRightSelectedIndex(-1);
    PXAnalytics::RecordEvent(QStringLiteral("创建新文件-按钮"));
    m_mainEvent->addNewNormalItem();
}

void PXMainViewController::addNewMindItem()
{
    if (!currentWindowIsActiveWindow())
        return;
    PXAnalytics::RecordEvent(QStringLiteral("创建新文件-按钮"));
    m_mainEvent->addNewMindItem();
}

void PXMainViewController::addNewGroupItem(QObject *sender)
{
    if (!currentWindowIsActiveWindow())
        return;
    if (auto *action = qobject_cast<QAction *>(sender); action && action->parent() == projectViewMenu)
        m_mainEvent->fileListView()->setRightSelectedIndex(-1);
    addNewGroupWithName(QString(), 0);
}

// Any canvas's load refreshes every window: its skin panel, then its
// project label.
void PXMainViewController::mapModelChanged()
{
    configSkinGridView();
    projectNameLabel->setText(m_spaceModel ? m_spaceModel->name() : QString());
    // The panel shows the loaded map's font and its selection's.
    mapViewDidChangeSelectedNodes(m_mapView->selectedNodes());
}

// *Renaming the project*.
void PXMainViewController::projectNameChange(const Notification &notification)
{
    // Only the front window takes the new name. The notice carries no project identifier that is
    // looked at here, so other windows would otherwise rename their own projects as well.
    if (!currentWindowIsActiveWindow())
        return;
    // An object of another type is ignored, not converted: a number, for example, would turn into
    // text and become the project's name.
    if (notification.object.typeId() != QMetaType::QString)
        return;
    const QString name = notification.object.toString();
    if (name.isEmpty() || !m_spaceModel)
        return;
    m_spaceModel->setShouldUpdateData(true);
    m_spaceModel->setName(name);
    // The root folder carries the project's name too, so both models are renamed together;
    // otherwise the file tree would go on showing the old one.
    if (PXMapModelPtr root = m_spaceModel->rootFileModel()) {
        root->setShouldUpdateData(true);
        root->setName(name);
        projectNameLabel->setText(name);
        // The root may have no tree node yet. The model then has the new name all the same, and
        // only the refresh of the list is skipped.
        if (std::shared_ptr<PXTreeNode> item = root->node()) {
            item->setName(name);
            m_mainEvent->reloadFileListView();
        }
    } else {
        projectNameLabel->setText(name);
    }
    // window() returns the widget itself when it has no parent window, so this leaves the title
    // alone while the controller is not placed inside a window.
    if (QWidget *top = window(); top && top != this)
        top->setWindowTitle(name);
    // Optional, and called last, so that whoever set it finds the models, the label and the title
    // already renamed.
    if (refreshNameBlock)
        refreshNameBlock();
}

// *Preview mode*.
void PXMainViewController::setPreviewMode(bool on)
{
    // Keeps the field, the canvas and the bars in step: exactly one of the two navigation bars is
    // set visible, and cloudProView goes with the preview one. Setting m_previewMode alone would
    // leave the other two behind.
    m_previewMode = on;
    m_mapView->setPreviewMode(on);
    previewNaviView->setVisible(on);
    normalNaviView->setVisible(!on);
    cloudProView->setVisible(on);
}

// The dormant question-classification mode: switched off at load, nothing
// switches it on.
void PXMainViewController::showQuestionList(bool on)
{
    m_showQuestionList = on;
    leftSplitView->setVisible(!on);
    // Works one way: switching the list on enters preview mode, but switching it off does not
    // leave it. The caller has to do that, as viewDidLoad does with its own setPreviewMode(false).
    if (on)
        setPreviewMode(true);
    labbelBarBackView->setVisible(!on);
    m_mapView->setUseMap(on);
    m_mapView->hideCreateViews();
}

bool PXMainViewController::isContainUseNode(PXMapNode *node)
{
    if (!node)
        return false;
    // Walks the node and everything below it with a list as the stack, so a deep map does not
    // deepen the call stack. For a node A with children B and C, A is looked at first, then C and
    // all below it, then B.
    QList<PXMapNode *> stack{node};
    while (!stack.isEmpty()) {
        PXMapNode *n = stack.takeLast();
        // The whole text has to match; a node that merely contains the word does not count. A hit
        // also sets m_containsUseNode, while a miss leaves that field as it was, so the answer for
        // this node is the return value.
        if (n->text == QStringLiteral("用途")) {
            m_containsUseNode = true;
            return true;
        }
        stack.append(n->subNodes);
    }
    return false;
}

// Asks this window's own canvas, so a notice caused by another window's undo group only sets the
// buttons to what they should show anyway.
void PXMainViewController::undoChangeNotification()
{
    undoBtn->setEnabled(m_mapView->canUndo());
    redoBtn->setEnabled(m_mapView->canRedo());
}

void PXMainViewController::configFileHistory()
{
    // Without a project, or with one that has no file manager yet, the pointer is null and both
    // buttons are disabled.
    const std::shared_ptr<PXFileManager> history = m_spaceModel ? m_spaceModel->fileMG() : nullptr;
    previousFileBtn->setEnabled(history && !history->previousFiles().isEmpty());
    nextFileBtn->setEnabled(history && !history->laterFiles().isEmpty());
}

void PXMainViewController::showLatexView()
{
    if (latexPalette)
        latexPalette->show(); // its own close button hides only itself
    latexView->show();
}

void PXMainViewController::closeLatexView()
{
    // Hides the container only. The palette inside keeps its own shown or hidden state, which is
    // why showLatexView shows both.
    latexView->hide();
}

// Either pin is enough to keep it open: the controller's latexViewIsFixed or the palette's own
// isFixed. closeLatexView checks neither, so code that should respect a pin has to come through
// here.
void PXMainViewController::endEnditOrCloseLatexView()
{
    // A palette pinned by its user stays open.
    if (!latexViewIsFixed && !(latexPalette && latexPalette->isFixed))
        closeLatexView();
}

// Compares native windows, so the answer is false until this widget's window has been given a
// handle. The null check matters: with no front window and no handle, two null pointers would
// otherwise count as a match.
bool PXMainViewController::currentWindowIsActiveWindow() const
{
    const QWidget *top = window();
    const QWindow *mine = top ? top->windowHandle() : nullptr;
    return mine && WinReg::frontWindow() == mine;
}
