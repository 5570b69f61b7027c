// Launch and shutdown of the application delegate.
#include "app/AppDelegate.h"
#include "app/StoreSafety.h"

#include "app/AppGeometry.h"
#include "app/AppServices.h"
#include "app/PXSplashScreenController.h"
#include "app/UsbWatcher.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/UnrequestedWindow.h"
#include "common/widgets/WidgetResources.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindDocument.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "projects/PXHomeViewController.h"
#include "store/PXSqliteModelManager.h"
#include "support/UpdateChecker.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRunnable>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

// Takes the application from launch to its first window, and cleans up at the end. A plain start
// shows the splash and queues work through a thread pool: the start-up objects load, the splash
// closes, then a project or the home window opens. A document start stops after the splash; if
// nothing gets imported, the same steps run directly. Both paths share the project list read from
// the store, the file-start flag and a past-splash flag that keeps the closing splash from ending
// the program. Opened paths must be reported before launching finishes, because the flag they set
// picks the path.
const QString AppDelegate::kLaunchCountKey = QStringLiteral("launchCountKey");
const QString AppDelegate::kIsRatedKey = QStringLiteral("isRatedKey");
const QString AppDelegate::kFirstLaunchKey = QStringLiteral("firstLaunchKey");
const QString AppDelegate::kLastWindowSize = QStringLiteral("lastWindowSize");
const QString AppDelegate::kLastWindowMaximized = QStringLiteral("lastWindowMaximized");
const QString AppDelegate::kCloseRazeri = QStringLiteral("CloseRazeri");

namespace {
// Returns a reference to the pointer itself, so the constructor and destructor can assign through
// it. It stays null until a delegate is built.
AppDelegate *&sharedSlot()
{
    static AppDelegate *d = nullptr;
    return d;
}
} // namespace

// A null services argument gets a default AppServices, so m_services can be used without a check.
// The last delegate built becomes the shared one. The default URL opener only returns false and
// opens nothing.
AppDelegate::AppDelegate(std::unique_ptr<AppServices> services, QObject *parent)
    : QObject(parent), m_services(services ? std::move(services) : std::make_unique<AppServices>())
{
    sharedSlot() = this;
    m_launchQueue = new QThreadPool(this);
    m_openUrl = [](const QUrl &) { return false; };
    m_languages = PXSplashScreenController::systemPreferredLanguages();
    m_usbSource = std::make_unique<SysfsUsbDeviceSource>();
    // The nib's own window: the size reference of the home view.
    m_window = new QWidget();
    m_window->resize(720, 600);
    m_ownedWindows.append(m_window);
    WinReg::install();
    buildMenu();
    if (qApp)
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, this, [this]() {
            // Closing the splash before the first window is not the end.
            if (m_pastSplash && applicationShouldTerminateAfterLastWindowClosed()) {
                // No window is left to stay in: unsaved edits can only be
                // exported.
                if (StoreSafety *safety = StoreSafety::current())
                    safety->confirmQuit(false);
                // Reached only after confirmQuit returns, so the event loop is still running while
                // the user is asked about unsaved edits.
                QCoreApplication::quit();
            }
        });
}

AppDelegate::~AppDelegate()
{
    // Launch tasks use the pool through a raw pointer, and one of them starts another, so the pool
    // must be empty before members go. Main-thread calls still queued check their QPointer and
    // then do nothing.
    m_launchQueue->waitForDone();
    // Clears the slot only if it still points here; a delegate built later has already taken it
    // over and must stay reachable.
    if (sharedSlot() == this)
        sharedSlot() = nullptr;
    delete m_splashController;
    // The list holds QPointers, so a window that was already destroyed yields null and the delete
    // does nothing.
    for (const QPointer<QWidget> &w : m_ownedWindows)
        delete w.data();
    for (QMenu *menu : m_topMenus)
        delete menu;
}

AppDelegate *AppDelegate::shared()
{
    return sharedSlot();
}

QSizeF AppDelegate::mainScreenSize() const
{
    // A size function, when set, overrides the real screen. With neither that nor a primary screen
    // the result is 0 by 0, and windows centred on it get a negative origin.
    if (m_screenSize)
        return m_screenSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->geometry().size()) : QSizeF(0, 0);
}

void AppDelegate::setUsbDeviceSource(std::unique_ptr<UsbDeviceSource> source)
{
    // Takes effect only before listenForUSBEvents runs, since that call moves the source into the
    // watcher and later calls return early.
    m_usbSource = std::move(source);
}

// ---------------------------------------------------------------------------
// Launch

void AppDelegate::applicationOpenURLs(const QStringList &paths)
{
    // Only notes that documents started the program; the paths are imported by openDocuments. An
    // empty list leaves the start a plain one.
    if (!paths.isEmpty())
        m_isFileStart = true;
}

void AppDelegate::registerObservers()
{
    if (m_observersRegistered)
        return;
    // Set so that a second call adds nothing; otherwise each notice would run its handler twice.
    m_observersRegistered = true;
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.addObserver(QStringLiteral("openMapModelNotice"), QVariant(), this,
                   [this](const Notification &n) { openSpaceModel(n); });
    nc.addObserver(QStringLiteral("formulaMatchOpenStateChanged"), QVariant(), this,
                   [this](const Notification &) { configFormulaMatchItemState(); });
    nc.addObserver(QStringLiteral("ProjectListChangeNotice"), QVariant(), this,
                   [this](const Notification &n) { spaceModelListChanged(n); });
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Observers go in before any launch work, so notices posted while starting up already find
    // their handlers.
    registerObservers();
    loadLaunchView(m_isFileStart);
    initAnalyticsClient();
    listenForUSBEvents();
    configFormulaMatchItemState();
}

void AppDelegate::loadLaunchView(bool isFileStart)
{
    if (m_window)
        m_window->close();
    // Running this again replaces the earlier splash; on the first call the pointer is null and
    // the delete does nothing.
    delete m_splashController;
    m_splashController = new PXSplashScreenController(m_languages);
    m_splashController->showWindow();
    if (QWidget *w = m_splashController->window()) {
        const QSizeF s = mainScreenSize();
        const QSizeF size(w->size());
        // Centres the splash and drops fractions: on a 1441 by 900 screen a 720 by 600 window gets
        // x = trunc(720.5 - 360) = 360 and y = 150. The home window rounds instead and would get x
        // = 361.
        const QRectF frame(std::trunc(s.width() * 0.5 - size.width() * 0.5),
                           std::trunc(s.height() * 0.5 - size.height() * 0.5), size.width(), size.height());
        w->setGeometry(QRect(AppGeometry::toQtTopLeft(frame, s).toPoint(), size.toSize()));
    }
    // A document start schedules nothing here. The splash stays up until the import ends, and
    // finishDocumentStart takes over if nothing was imported.
    if (isFileStart)
        return;
    scheduleStartUpOperations();
}

namespace {
// Wraps a function for the thread pool. QRunnable deletes itself after running by default, so the
// tasks made with new below need no owner.
class LaunchTask : public QRunnable
{
public:
    explicit LaunchTask(std::function<void()> body) : m_body(std::move(body)) {}
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};
} // namespace

void AppDelegate::scheduleStartUpOperations()
{
    // Each operation only queues work on the main thread. A depends on B:
    // its task starts once B's has queued, so the start-up objects always
    // come before the main window.
    QPointer<AppDelegate> self(this);
    QThreadPool *pool = m_launchQueue;
    // Closing the splash and opening the main window are separate turns of the event loop. The
    // delegate can be destroyed between them, so both check self.
    auto operationA = [self]() {
        QMetaObject::invokeMethod(
            qApp,
            [self]() {
                if (!self)
                    return;
                self->closeSplash();
                runOnMainAsync([self]() {
                    if (self)
                        self->loadMainWindow();
                });
            },
            Qt::QueuedConnection);
    };
    auto operationB = [self, pool, operationA]() {
        QMetaObject::invokeMethod(
            qApp,
            [self]() {
                if (self)
                    self->loadStartUpObjects();
            },
            Qt::QueuedConnection);
        // Must follow the queued call above. Events posted to the same object arrive in order, so
        // loadStartUpObjects runs before anything A queues.
        pool->start(new LaunchTask(operationA));
    };
    auto operationC = [self]() {
        QMetaObject::invokeMethod(
            qApp,
            [self]() {
                if (self)
                    self->m_services->readPendingImageUploads(QStringLiteral("loadLaunchView"));
            },
            Qt::QueuedConnection);
    };
    pool->start(new LaunchTask(operationB));
    // C has no tie to A or B: pending uploads may be read before or after the start-up objects
    // load.
    pool->start(new LaunchTask(operationC));
}

void AppDelegate::closeSplash()
{
    if (m_splashController)
        m_splashController->close();
}

void AppDelegate::loadStartUpObjects()
{
    initGATracker();
    m_services->setUpdatePriority(2);
    m_services->checkCurrentUserLogState();
    m_services->initialZhuGeTrack();
    m_services->activateIgnoringOtherApps();
    // The store has to be open before the project list is read below. That list decides both the
    // first-launch mark and which window loadMainWindow opens.
    m_services->openStorage();
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    UserDefaults &defaults = UserDefaults::standard();
    // The mark is written only when it is missing and the store has no projects; a store that
    // already has projects leaves the key as it was.
    if (defaults.stringForKey(kFirstLaunchKey) != QLatin1String("firstLaunch") && manager->spaceModels().empty())
        defaults.setString(kFirstLaunchKey, QStringLiteral("firstLaunch"));
    m_workSpaceModels = manager->spaceModels();
    m_services->loadSkins();
    localize();
    refreshProjectItem();
    emit startUpObjectsLoaded();
}

void AppDelegate::initGATracker()
{
    m_services->initialCrashReporterInAppDidLaunch();
    m_services->initialGAITrackerInAppDidLaunchWithKey();
}

void AppDelegate::initAnalyticsClient()
{
    m_services->startAnalyticsClient();
}

void AppDelegate::loadMainWindow()
{
    if (!m_workSpaceModels.empty())
        openNewWindowWithNodeModel(m_workSpaceModels.front());
    else
        loadHomeVC();
    autoPopRateView();
    emit mainWindowLoaded();
}

void AppDelegate::showWindowFirstTime()
{
    // From here on, closing the last window may end the program; before this, the lastWindowClosed
    // handler ignores it.
    m_pastSplash = true;
}

void AppDelegate::loadHomeVC()
{
    // An existing home window is brought to the front instead of building a second one.
    if (m_homeVC && m_homeWindow) {
        m_homeWindow->makeKeyAndOrderFront();
        showWindowFirstTime();
        return;
    }
    PXHomeViewController::setVersionCheck([]() { UpdateChecker::shared()->checkVersion(); });
    m_homeVC = new PXHomeViewController();
    if (m_window)
        m_homeVC->resize(m_window->size());
    m_homeWindow = new PXWindow(m_homeVC);
    m_ownedWindows.append(QPointer<QWidget>(m_homeWindow.data()));
    m_homeWindow->setWindowTitle(QStringLiteral("Plexora"));
    m_homeWindow->setContentSize(QSizeF(720, 600));
    installMenuBar(m_homeWindow);
    // Fixes the size before it is read for centring, so the frame below is computed from 720 by
    // 600 with the menu bar already installed.
    m_homeWindow->setFixedSize(720, 600);
    const QSizeF s = mainScreenSize();
    const QSizeF w(m_homeWindow->size());
    const QRectF frame(s.width() * 0.5 - w.width() * 0.5, s.height() * 0.5 - w.height() * 0.5, w.width(), w.height());
    // Whole pixels: the centred origin rounds.
    m_homeWindow->setFrame(QRectF(QPointF(std::round(frame.x()), std::round(frame.y())), w), s);
    m_homeWindow->setDelegate(this);
    m_homeWindow->makeKeyAndOrderFront();
    QPointer<AppDelegate> self(this);
    m_homeVC->setItemSelectedBlock([self](qint64 index) {
        if (self)
            self->createNewProjectWithIndex(index);
    });
    showWindowFirstTime();
}

void AppDelegate::autoPopRateView()
{
    UserDefaults &defaults = UserDefaults::standard();
    const qint64 n = defaults.integerForKey(kLaunchCountKey);
    const bool rated = defaults.boolForKey(kIsRatedKey);
    defaults.setInteger(kLaunchCountKey, n + 1);
    // n is the count before this launch was added. The prompt comes at n = 10, 20, 30, that is on
    // the 11th, 21st and 31st counted launch, until the rated key is set. The count goes up even
    // when no prompt is due.
    if (!(n >= 10 && n % 10 == 0 && !rated))
        return;
    // No user action asked for it: it waits until the window is idle, and
    // keys typed for the map never reach it.
    QPointer<AppDelegate> prompter(this);
    StoreSafety::whenIdle(this, [prompter]() {
        if (prompter)
            prompter->showRatePrompt();
    });
}

void AppDelegate::showRatePrompt()
{
    auto *alert = new Alert(this);
    m_rateAlert = alert;
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("goodToRate"), QStringLiteral("PXLocalize1_2")));
    alert->addButtonWithTitle(
        Bundle::localizedString(QStringLiteral("user.feedback.alert"), QStringLiteral("PXLocalize1_2")));
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setMessageText(Bundle::localizedString(QStringLiteral("APPGood"), QStringLiteral("PXLocalize1_2")));
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Informational);
    QPointer<AppDelegate> self(this);
    // Answers follow the order in which the buttons were added: kFirstButtonReturn is rate, +1 is
    // feedback, +2 is cancel. Reordering the buttons above means reordering the branches below.
    alert->beginUnrequestedSheetForWindow(mainWindowWidget(), [self, alert](qint64 response) {
        alert->deleteLater();
        if (!self)
            return;
        if (response == Alert::kFirstButtonReturn) {
            const QString id = AppServices::setting(AppServices::kAppStoreIdKey);
            QString base = AppServices::setting(AppServices::kReviewUrlKey);
            if (!base.isEmpty() && !id.isEmpty())
                self->m_openUrl(QUrl(base + QStringLiteral(
                                                "/WebObjects/MZUserPublishing.woa/wa/addUserReview?id=%1&type=Purple+Software")
                                                .arg(id)));
            PXTrackerSink::logEventWithCategory(QStringLiteral("主动反馈弹窗"), QStringLiteral("给好评"));
            // Only this choice stops later prompts; after feedback or cancel the alert returns at
            // the next multiple of ten.
            UserDefaults::standard().setBool(kIsRatedKey, true);
        } else if (response == Alert::kFirstButtonReturn + 1) {
            PXTrackerSink::logEventWithCategory(QStringLiteral("主动反馈弹窗"), QStringLiteral("去吐槽"));
            self->contactUs();
        } else if (response == Alert::kFirstButtonReturn + 2) {
            PXTrackerSink::logEventWithCategory(QStringLiteral("主动反馈弹窗"), QStringLiteral("取消"));
        }
    });
}

void AppDelegate::listenForUSBEvents()
{
    if (m_usbWatcher)
        return;
    m_usbWatcher = new UsbWatcher(std::move(m_usbSource), this);
    m_usbWatcher->listen();
}

// ---------------------------------------------------------------------------
// Documents

void AppDelegate::openDocuments(const QStringList &paths)
{
    // An import puts its project first in the list and stores the list's
    // order: the stored list must be read first, or a document start
    // would store an order that lacks every earlier project.
    m_services->openStorage();
    // A store that takes no edits imports nothing; the launch goes on.
    if (paths.isEmpty() || PXStore::refuseEdit() || PXSqliteModelManager::shareManager()->isReadOnly()) {
        // Reporting zero imports lets a document start fall back to the normal windows; in a
        // program already running it does nothing.
        finishDocumentStart(0);
        return;
    }
    // Built on first use and kept, so later batches join the same importer and the finished signal
    // is connected just once.
    if (!m_imports) {
        m_imports = new DocumentImports([this](const QString &path) { return readDocument(path); },
                                        [this]() { return mainWindowWidget(); }, this);
        connect(m_imports, &DocumentImports::finished, this,
                [this](int imported, int) { finishDocumentStart(imported); });
    }
    m_imports->add(paths);
}

DocumentImports::Result AppDelegate::readDocument(const QString &path)
{
    // The documents come from outside (a launch, a file manager), not from
    // what the user is doing in the windows: what their import shows must
    // not take the keys the user is typing.
    UnrequestedWindow::Scope unrequested;
    DocumentImports::Result result;
    // Only the last extension counts, in any case: "Plan.v2.XMIND" is read as xmind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("plexora")) {
        PXWorkSpaceDocument document;
        result.imported = document.readFromURL(path, QStringLiteral("plexora"));
        result.reason = document.failureReason();
        // Set only when the import failed and the document says a window already showed the
        // failure.
        result.shownByWindow = !result.imported && document.failureShownByWindow();
    } else if (suffix == QLatin1String("xmind")) {
        PXXMindDocument document;
        result.imported = document.readFromURL(path, QStringLiteral("xmind"));
        result.reason = document.failureReason();
    } else {
        result.reason = QStringLiteral("The file is neither a Plexora document nor an XMind file.");
    }
    return result;
}

void AppDelegate::finishDocumentStart(int imported)
{
    // A document start whose documents all failed still finishes the launch
    // (without counting it), instead of leaving only the splash.
    if (imported > 0 || !m_isFileStart)
        return;
    // Cleared first, so another batch that imports nothing returns above instead of loading
    // everything again and opening a second window.
    m_isFileStart = false;
    loadStartUpObjects();
    closeSplash();
    if (!m_workSpaceModels.empty())
        openNewWindowWithNodeModel(m_workSpaceModels.front());
    else
        loadHomeVC();
    emit mainWindowLoaded();
}

Alert *AppDelegate::lastDocumentFailure() const
{
    // Null until openDocuments has created the importer.
    return m_imports ? m_imports->shownAlert() : nullptr;
}
