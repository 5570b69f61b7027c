// End to end through the windows, with its own main: the first stage starts
// on an empty home, creates a project from the home window and a new map
// with Ctrl+N, types "Newton 2" into the new map's root node, whose edit
// starts by itself, clicks the empty canvas, finds the text in the database
// file, and quits with Ctrl+Q; the second stage starts on the same home, finds the project
// window with the new map showing "Newton 2" and closes it, which ends the
// application. Events go through each window's QWindow. With PLEXORA_SCREENSHOT_DIR set, the first stage
// grabs the screen after the home window and after the project window.
// The projects stage starts on an empty home too and grabs, window by
// window, the home window with its templates, the new-map window and the
// project window on each of the four right-panel tabs.
//
//   app_e2e first|second       the two stages (PLEXORA_HOME must be set)
//   app_e2e projects <folder>  home.png, newmap.png, right-panel-*.png
//   app_e2e grab <file.png>    grabs the whole screen (for a running plexora)

#include "app/AppDelegate.h"
#include "app/AppMain.h"
#include "app/PXApplication.h"
#include "app/PXMainViewController.h"
#include "projects/PXHomeViewController.h"
#include "projects/PXMapCreateController.h"
#include "projects/PXMainControllerEvent.h"
#include "model/PXMapSqliteModel.h"
#include "platform/UserDefaults.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "app/PXMapViewAdapter.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

bool isOneFlatColour(const QImage &image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

bool grabScreen(const QString &path)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QImage image = screen->grabWindow(0).toImage();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool saved = image.save(path);
    std::printf("%s %dx%d%s\n", qPrintable(path), image.width(), image.height(),
                isOneFlatColour(image) ? " (one flat colour)" : "");
    return saved && !isOneFlatColour(image);
}

void screenshot(const char *name)
{
    const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300);
    check(grabScreen(QDir(dir).filePath(QString::fromLatin1(name))), name);
}

// A grab of one window's content; fails when it is missing or one flat
// colour.
bool grabWindow(QWidget *window, const QString &path)
{
    if (!window)
        return false;
    const QImage image = window->grab().toImage();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool saved = image.save(path);
    std::printf("%s %dx%d%s\n", qPrintable(path), image.width(), image.height(),
                isOneFlatColour(image) ? " (one flat colour)" : "");
    return saved && !isOneFlatColour(image);
}

// True when the part of a window a child widget covers shows more than one
// colour, as a grid with items in it does.
bool childAreaIsDrawn(QWidget *window, QWidget *child)
{
    if (!window || !child)
        return false;
    return !isOneFlatColour(window->grab(QRect(child->mapTo(window, QPoint(0, 0)), child->size())).toImage());
}

// The root node view of the window's canvas, or null.
PXMapNodeView *rootNodeView(PXMainViewController *controller)
{
    return controller ? dynamic_cast<PXMapNodeView *>(controller->mapView()->rootNode()) : nullptr;
}

// The stored text of a map's root node, read from the database file itself.
QString storedRootText(const QString &mapIdentifier)
{
    PXDatabase db(QDir(qEnvironmentVariable("PLEXORA_HOME")).filePath(QStringLiteral("user.sqlite")));
    if (!db.open())
        return QStringLiteral("<no database>");
    PXResultSetPtr rs = db.executeQuery(
        QStringLiteral("select nodeString from t1_node where mapIdentifier = ? and nodeType = 0"), {mapIdentifier});
    return rs && rs->next() ? rs->stringForColumn(QStringLiteral("nodeString")) : QStringLiteral("<no root row>");
}

PXMainViewController *controllerOf(const PXWorkSpaceModelPtr &p)
{
    auto *w = p ? qobject_cast<PXWindow *>(p->window().data()) : nullptr;
    return w ? qobject_cast<PXMainViewController *>(w->contentViewController()) : nullptr;
}

void firstStage(AppDelegate &delegate)
{
    PXWindow *home = delegate.homeWindow();
    check(home && QTest::qWaitForWindowExposed(home), "home window shown on an empty home");
    if (!home)
        return QCoreApplication::exit(1);
    check(QTest::qWaitForWindowActive(home), "home window is key");
    screenshot("first-start.png");
    QPushButton *newProject = delegate.homeVC()->projectNewBtn();
    const QPoint at = newProject->mapTo(home, newProject->rect().center());
    QTest::mouseClick(home->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    check(!home->isVisible(), "home window closed");
    const auto opened = delegate.openedSpaceModels();
    check(opened.size() == 1, "New Project opened one project window");
    if (opened.size() != 1)
        return QCoreApplication::exit(1);
    auto *window = qobject_cast<PXWindow *>(opened.front()->window().data());
    check(window && QTest::qWaitForWindowActive(window), "project window is key");
    QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    PXMainViewController *controller = controllerOf(opened.front());
    check(controller && controller->selectedMapModel() && controller->selectedMapModel()->name() == QStringLiteral("New File"),
          "Ctrl+N added and shows \"New File\"");
    // Type into the root node's edit, click the empty canvas: the text is
    // stored.
    // The canvas loads the new map on the main queue.
    for (int i = 0; i < 150 && !(controller && controller->mapView()->mapModel() &&
                                 controller->mapView()->mapModel() == controller->selectedMapModel() &&
                                 rootNodeView(controller));
         ++i)
        QTest::qWait(20);
    PXMapNodeView *root = rootNodeView(controller);
    check(root != nullptr && controller->mapView()->mapModel() == controller->selectedMapModel(),
          "the canvas shows the new map's root node");
    if (root) {
        // A new map's root starts its edit by itself, with its text selected.
        for (int i = 0; i < 50 && !root->isEditing(); ++i)
            QTest::qWait(20);
        check(root->isEditing(), "the new map's root node starts editing by itself");
        for (const QChar c : QStringLiteral("Newton 2"))
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        QTest::qWait(50);
        screenshot("project-editing.png");
        auto *adapter = dynamic_cast<PXMapViewAdapter *>(controller->mapView());
        QWidget *viewport = adapter->canvas()->clipView()->viewport();
        const QPoint empty = viewport->mapTo(window, QPoint(12, viewport->height() - 12));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, empty);
        QTest::qWait(50);
        check(!root->isEditing(), "clicking the empty canvas ends editing");
        check(root->text == QStringLiteral("Newton 2"), "the root node shows \"Newton 2\"");
        const QString stored = storedRootText(controller->selectedMapModel()->identifier());
        std::printf("stored root text: \"%s\"\n", qPrintable(stored));
        check(stored == QStringLiteral("Newton 2"), "the database file holds \"Newton 2\"");
    }
    screenshot("project.png");
    // The whole window: right panel shown on the format tab.
    if (controller) {
        controller->hideRightMenuAction();
        QTest::qWait(400);
        screenshot("project-full.png");
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
}

void secondStage(AppDelegate &delegate)
{
    const auto opened = delegate.openedSpaceModels();
    check(opened.size() == 1 && delegate.homeWindow() == nullptr, "the project window opens first, no home window");
    if (opened.size() != 1)
        return QCoreApplication::exit(1);
    PXMainViewController *controller = controllerOf(opened.front());
    // The new map took its root's text as its name, since the project still
    // has the default name.
    check(controller && controller->selectedMapModel() && controller->selectedMapModel()->name() == QStringLiteral("Newton 2"),
          "it shows the new map, named \"Newton 2\" after its root");
    check(controller && controller->mainEvent()->maps().size() == 2, "both maps are stored");
    for (int i = 0; i < 150 && !(controller && controller->mapView()->mapModel() == controller->selectedMapModel() &&
                                 rootNodeView(controller));
         ++i)
        QTest::qWait(20);
    PXMapNodeView *root = rootNodeView(controller);
    check(root && root->text == QStringLiteral("Newton 2"), "its root node shows \"Newton 2\"");
    check(UserDefaults::standard().integerForKey(AppDelegate::kLaunchCountKey) == 2, "launch count 2");
    // Closing the last window ends the application.
    auto *window = qobject_cast<PXWindow *>(opened.front()->window().data());
    if (window)
        window->windowHandle()->close();
    else
        QCoreApplication::exit(1);
}

void projectsStage(AppDelegate &delegate, const QString &dir)
{
    PXWindow *home = delegate.homeWindow();
    check(home && QTest::qWaitForWindowExposed(home), "home window shown on an empty home");
    if (!home)
        return QCoreApplication::exit(1);
    PXHomeViewController *homeVC = delegate.homeVC();
    bool picturesLoaded = homeVC && homeVC->items().size() == 9;
    for (const QImage &image : homeVC ? homeVC->items() : QList<QImage>())
        picturesLoaded = picturesLoaded && !image.isNull();
    check(picturesLoaded, "the home window shows eight template pictures and the Import picture");
    QTest::qWait(300);
    check(grabWindow(home, QDir(dir).filePath(QStringLiteral("home.png"))), "home.png");
    check(childAreaIsDrawn(home, homeVC->backView()), "the home window's grid draws its items");

    QPushButton *newProject = homeVC->projectNewBtn();
    QTest::mouseClick(home->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      newProject->mapTo(home, newProject->rect().center()));
    const auto opened = delegate.openedSpaceModels();
    check(opened.size() == 1, "New Project opened one project window");
    if (opened.size() != 1)
        return QCoreApplication::exit(1);
    auto *window = qobject_cast<PXWindow *>(opened.front()->window().data());
    PXMainViewController *controller = controllerOf(opened.front());
    check(window && controller && QTest::qWaitForWindowActive(window), "project window is key");
    if (!window || !controller)
        return QCoreApplication::exit(1);
    for (int i = 0; i < 150 && !rootNodeView(controller); ++i)
        QTest::qWait(20);

    controller->loadMapCreateWindow();
    PXMapCreateController *newMap = controller->mapCreateWC();
    check(newMap && QTest::qWaitForWindowExposed(newMap), "the new-map window opens");
    if (newMap) {
        check(newMap->items().size() == 20, "the new-map window shows 20 previews");
        QTest::qWait(300);
        check(grabWindow(newMap, QDir(dir).filePath(QStringLiteral("newmap.png"))), "newmap.png");
        check(childAreaIsDrawn(newMap, newMap->scrollBackView()), "the new-map window's grid draws its previews");
        newMap->hide();
    }

    // The right-panel tabs, clicked as a user clicks them.
    const char *names[] = {"right-panel-format.png", "right-panel-skins.png", "right-panel-search.png",
                           "right-panel-cloud.png"};
    for (int tab = 0; tab < 4; ++tab) {
        QWidget *button = controller->segmentControl ? controller->segmentControl->segmentAtIndex(tab) : nullptr;
        check(button != nullptr, names[tab]);
        if (!button)
            continue;
        if (controller->segmentControl->selectedIndex() != tab)
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              button->mapTo(window, button->rect().center()));
        QTest::qWait(500);
        check(grabWindow(window, QDir(dir).filePath(QLatin1String(names[tab]))), names[tab]);
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
}

} // namespace

int main(int argc, char **argv)
{
    const QString stage = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (stage == QLatin1String("grab")) {
        QGuiApplication app(argc, argv);
        if (argc <= 2)
            return 1;
        // The running plexora may still be bringing its window up on a busy
        // machine: the screen is grabbed again until it shows something,
        // for at most ten seconds.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (grabScreen(QString::fromLocal8Bit(argv[2])))
                return 0;
            QTest::qWait(200);
        }
        return 1;
    }
    const bool projects = stage == QLatin1String("projects") && argc > 2;
    if (stage != QLatin1String("first") && stage != QLatin1String("second") && !projects) {
        std::fprintf(stderr, "usage: app_e2e first|second|grab <file>|projects <folder>\n");
        return 2;
    }
    const QString shots = projects ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString home = qEnvironmentVariable("PLEXORA_HOME");
    if (home.isEmpty())
        return 2;
    if (stage != QLatin1String("second")) {
        QDir(home).removeRecursively();
        QDir().mkpath(home);
    }
    PXApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    installApplicationInterfaces();
    AppDelegate delegate;
    QObject::connect(&delegate, &AppDelegate::mainWindowLoaded, &delegate, [&delegate, stage, shots]() {
        QTimer::singleShot(0, &delegate, [&delegate, stage, shots]() {
            if (!shots.isEmpty())
                projectsStage(delegate, shots);
            else if (stage == QLatin1String("first"))
                firstStage(delegate);
            else
                secondStage(delegate);
        });
    });
    QTimer::singleShot(30000, &app, []() {
        check(false, "finished within 30 s");
        QCoreApplication::exit(3);
    });
    delegate.applicationDidFinishLaunching();
    const int code = app.exec();
    check(code == 0, stage != QLatin1String("second") ? "Ctrl+Q ends the event loop with 0"
                                                      : "closing the last window ends the event loop with 0");
    return failures == 0 && code == 0 ? 0 : 1;
}
