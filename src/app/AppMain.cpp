#include "app/AppMain.h"

#include "app/AppDelegate.h"
#include "app/AppImportProbe.h"
#include "app/PXApplication.h"
#include "app/SingleInstance.h"
#include "common/widgets/PXAlertListView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

void installApplicationInterfaces()
{
    PXImportProbe::setCurrent(std::make_shared<AppImportProbe>());
    PXAlertListView::setSpaceIconProvider(
        []() { return QIcon(QPixmap::fromImage(PXTreeNodeImageAS::shareAsset()->spaceIcon())); });
}

int PXApplicationMain(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    PXApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plexora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLEXORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("plexora"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Every argument is a document path.
    QStringList paths;
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        paths.append(QFileInfo(arg).absoluteFilePath());
    if (SingleInstance::handOver(paths, 500))
        return 0;

    installApplicationInterfaces();

    AppDelegate delegate;
    delegate.setUrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    SingleInstance instance;
    instance.listen();
    QObject::connect(&instance, &SingleInstance::documentsReceived, &delegate,
                     [&delegate](const QStringList &received) { delegate.openDocuments(received); });

    if (qEnvironmentVariableIsSet("PLEXORA_STARTUP_MARK")) {
        // Start-up timing: print the time to the first window, then quit.
        QObject::connect(&delegate, &AppDelegate::mainWindowLoaded, &app, [&sinceStart]() {
            std::printf("startup_ms %.3f\n", double(sinceStart.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, []() { QCoreApplication::exit(0); });
        });
    }

    delegate.applicationOpenURLs(paths);
    delegate.applicationDidFinishLaunching();
    if (!paths.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, paths]() { delegate.openDocuments(paths); });
    return app.exec();
}
