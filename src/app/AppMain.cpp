#include "app/AppMain.h"

#include "app/AppDelegate.h"
#include "app/AppImportProbe.h"
#include "app/AppWindowServices.h"
#include "app/PXApplication.h"
#include "app/SingleInstance.h"
#include "app/PXMainViewController.h"
#include "app/StoreSafety.h"
#include "app/PXNodePictureView.h"
#include "app/PXWindow.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/PXUserInfoView.h"
#include "common/widgets/UnrequestedWindow.h"
#include "common/widgets/PXAlertListView.h"
#include "documents/PXZipPath.h"
#include "mapview/PXMapView.h"
#include "mapview/node/NodePictureView.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Folders.h"
#include "platform/HeapPages.h"
#include "platform/WinReg.h"
#include "store/PXDatabase.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXTreeNode.h"
#include "support/PXTrackerManager.h"
#include "support/UrlOpener.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcAppStart, "plexora.app.start")
}

void installApplicationInterfaces()
{
    PXImportProbe::setCurrent(std::make_shared<AppImportProbe>());
    PXAlertListView::setSpaceIconProvider(
        []() { return QIcon(QPixmap::fromImage(PXTreeNodeImageAS::shareAsset()->spaceIcon())); });

    registerNodeViews();
    // The cloud panel reads the shared cloud cache; the cloud client's own
    // error messages show as toasts.
    PXUserInfoCloudCache::installSharedCache();
    AccountLook::installClientToasts();
    NodePictureView::setFactory([](const QRectF &frame) -> NodePictureView * { return new PXNodePictureView(frame); });
    // The node menu's photo commands open the photo windows for the node's window.
    PXMainViewController::installPhotoCommands();
    // A map's file-tree item follows its root's text.
    PXMapNodeView::setMapItemRenamer([](const PXMapModelPtr &map, const QString &name) {
        if (const std::shared_ptr<PXTreeNode> item = map ? map->node() : nullptr)
            item->setName(name);
    });
    // The back and forward history of a project window is its project's.
    PXMapView::setMapHistoryAccess(
        [](const std::shared_ptr<PXWorkSpaceModel> &project) -> std::optional<PXMapHistoryLists> {
            const std::shared_ptr<PXFileManager> history = project ? project->fileMG() : nullptr;
            if (!history)
                return std::nullopt;
            PXMapHistoryLists lists;
            lists.previousFiles = [history]() { return history->previousFiles(); };
            lists.setPreviousFiles = [history](const PXMapModelList &files) { history->setPreviousFiles(files); };
            lists.laterFiles = [history]() { return history->laterFiles(); };
            lists.setLaterFiles = [history](const PXMapModelList &files) { history->setLaterFiles(files); };
            lists.currentFile = [history]() { return history->currentFile(); };
            lists.setCurrentFile = [history](const PXMapModelPtr &file) { history->setCurrentFile(file); };
            return lists;
        });
}

namespace {

// An instance that cannot listen runs on, but documents opened from the
// desktop while it runs cannot reach it: said once in the log and once in
// a window over the first window the user works in.
void sayHandOverUnavailable(const QString &reason)
{
    const QString text = QStringLiteral("Plexora cannot receive documents opened from the desktop or with the "
                                        "plexora command while it runs: %1. Such documents are not opened; "
                                        "import them from this window instead.")
                             .arg(reason);
    qCWarning(lcAppStart).noquote() << text;
    auto *poll = new QTimer(qApp);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, text]() {
        QWidget *front = PXWindow::fromWindow(WinReg::mainWindow());
        if (!front)
            front = qobject_cast<PXWindow *>(QApplication::activeWindow());
        if (!front || !front->isVisible() || QApplication::activeModalWidget())
            return;
        poll->stop();
        poll->deleteLater();
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Plexora"),
                                    QStringLiteral("Documents opened from the desktop cannot reach Plexora"),
                                    QMessageBox::Ok, front);
        box->setObjectName(QStringLiteral("handOverUnavailableAlert"));
        box->setInformativeText(text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Nobody asked for it: it must not take the keys typed for the map.
        UnrequestedWindow::show(box, front);
    });
    poll->start();
}

} // namespace

AppRun::AppRun() = default;
AppRun::~AppRun()
{
    // The opener and the window services may hold what the caller gave the
    // launch: they leave with the run.
    UrlOpener::setOpener({});
    PXWindowServices::setCurrent(nullptr);
}

std::unique_ptr<AppRun> startApplication(const QStringList &paths, AppUrlOpener opener,
                                         const std::function<void(AppDelegate &)> &beforeLaunch)
{
    // The interfaces are the process's: installed once.
    static const bool installed = (installApplicationInterfaces(), true);
    Q_UNUSED(installed);
    // The analytics facade takes the reports of every library.
    PXTrackerManager::install();

    auto run = std::make_unique<AppRun>();
    run->safety = std::make_unique<StoreSafety>();
    StoreSafety::installQuitSignals();
    run->delegate = std::make_unique<AppDelegate>();
    AppDelegate &delegate = *run->delegate;
    if (!opener)
        opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // Every page and mail address of the application goes through the one
    // opener; the project windows reach the cloud client, the current user
    // and their cloud panels through the window services, installed before
    // the first window is made.
    UrlOpener::setOpener(opener);
    PXWindowServices::setCurrent(std::make_shared<AppWindowServices>(opener));
    delegate.setUrlOpener(std::move(opener));
    run->instance = std::make_unique<SingleInstance>();
    if (QString why; !run->instance->listen(&why))
        sayHandOverUnavailable(why);
    // A document handed over while the store is not open yet waits for it:
    // imported now it would meet a store the user has not chosen yet.
    // The alert that asks about a damaged store names them, since quitting
    // there drops them.
    QObject::connect(run->instance.get(), &SingleInstance::documentsReceived, &delegate,
                     [&delegate, waiting = run.get()](const QStringList &received) {
                         if (waiting->storeAccepted) {
                             delegate.openDocuments(received);
                             return;
                         }
                         waiting->documentsWaitingForStore += received;
                         waiting->safety->noteWaitingDocuments(waiting->documentsWaitingForStore);
                     });
    // This process holds the data folder: no other operation runs there.
    PXZipPath::removeStaleStaging();
    // Copies of a read-only store that a killed start left in the temporary
    // folder.
    PXDatabase::removeStaleReadCopies();
    // Files and folders made before (by an older version, a copy, or a
    // library under the user's umask) become the owner's alone.
    if (const int left = Folders::restrictHomeToOwner())
        qCWarning(lcAppStart) << left << "entries of the data folder kept permissions other than the owner's alone";
    if (!run->safety->confirmStoreAtStart()) {
        run->quitAtStart = true;
        if (!run->documentsWaitingForStore.isEmpty())
            qCWarning(lcAppStart).noquote() << QStringLiteral("Plexora quit at start; documents handed over were not "
                                                              "opened: %1")
                                                   .arg(run->documentsWaitingForStore.join(QStringLiteral(", ")));
        return run;
    }
    run->storeAccepted = true;
    QObject::connect(&delegate, &AppDelegate::startUpObjectsLoaded, run->safety.get(),
                     [safety = run->safety.get()]() { safety->storeOpened(); });
    if (beforeLaunch)
        beforeLaunch(delegate);

    // Documents handed over while the store was chosen open as if this
    // launch had been given them.
    const QStringList documents = paths + std::exchange(run->documentsWaitingForStore, {});
    delegate.applicationOpenURLs(documents);
    delegate.applicationDidFinishLaunching();
    if (!documents.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, documents]() { delegate.openDocuments(documents); });
    return run;
}

int refuseStart(SingleInstance::Claim claim, const QString &reason, const QStringList &documents, bool toTerminal)
{
    const QString title = SingleInstance::refusalTitle(claim);
    const QString text = SingleInstance::refusalText(claim, reason, documents);
    std::fprintf(stderr, "plexora: %s\n", qPrintable(text));
    // Documents a running Plexora did not take: a launch from a terminal
    // says so there, and the exit code tells the launcher; one without a
    // terminal (a file manager's) says it in a window, or nobody would see.
    // A data folder in use with no Plexora of this user to be reached (what
    // answers is someone else's) is said in a window wherever it started.
    const bool notTaken =
        claim == SingleInstance::Claim::NotTaken || claim == SingleInstance::Claim::NoOwnInstance;
    if (claim == SingleInstance::Claim::NotTaken && toTerminal)
        return 2;
    QMessageBox box(notTaken ? QMessageBox::Warning : QMessageBox::Critical, QStringLiteral("Plexora"), title);
    box.setObjectName(QStringLiteral("startRefusedAlert"));
    box.setInformativeText(text);
    box.addButton(notTaken ? QStringLiteral("OK") : QStringLiteral("Quit"), QMessageBox::AcceptRole);
    box.exec();
    return notTaken ? 2 : 1;
}

namespace {

// Start-up timing: each step's time since the process began, then, once the
// first window after the splash is exposed, the total; quit.
void markStartUp(QApplication &app, AppDelegate &delegate, const QElapsedTimer &sinceStart)
{
    auto mark = [&sinceStart](const char *step) {
        std::printf("mark %s %.3f\n", step, double(sinceStart.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    };
    mark("application");
    QObject::connect(&delegate, &AppDelegate::startUpObjectsLoaded, &app, [mark]() { mark("startUpObjects"); });
    QObject::connect(&delegate, &AppDelegate::mainWindowLoaded, &app, [mark]() {
        mark("mainWindow");
        auto *poll = new QTimer(qApp);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, qApp, [mark, poll]() {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<PXWindow *>(w) && w->isVisible() && w->windowHandle() &&
                    w->windowHandle()->isExposed()) {
                    poll->stop();
                    mark("exposed");
                    QCoreApplication::exit(0);
                    return;
                }
            }
        });
        poll->start();
    });
}

} // namespace

int PXApplicationMain(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Before the first objects are made: the heap on large pages.
    HeapPages::adviseLargePages();
    PXApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plexora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLEXORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("plexora"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Every argument is a document path.
    QStringList paths;
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        paths.append(QFileInfo(arg).absoluteFilePath());
    QString reason;
    switch (const SingleInstance::Claim claim =
                SingleInstance::claimDataFolder(paths, SingleInstance::handOverTimeoutMs(), &reason)) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Claimed:
        break;
    default:
        return refuseStart(claim, reason, paths, ::isatty(STDERR_FILENO) == 1);
    }

    std::unique_ptr<AppRun> run = startApplication(paths, {}, [&](AppDelegate &delegate) {
        if (qEnvironmentVariableIsSet("PLEXORA_STARTUP_MARK"))
            markStartUp(app, delegate, sinceStart);
    });
    if (run->quitAtStart)
        return 0;
    return app.exec();
}
