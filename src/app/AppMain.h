#pragma once

#include "app/SingleInstance.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class AppDelegate;
class StoreSafety;

// The process entry: the application object, the single-instance hand-over,
// the interfaces the application installs for lower libraries, and the
// launch. Returns the exit code of the event loop.
int PXApplicationMain(int argc, char **argv);

// What a running application holds once started: the delegate and the
// single-instance listener that hands it documents of later launches.
// Made by startApplication, as main does; the end-to-end tests make it the
// same way, with the address opener as the only thing they replace.
struct AppRun
{
    AppRun();
    ~AppRun();
    AppRun(const AppRun &) = delete;
    AppRun &operator=(const AppRun &) = delete;

    std::unique_ptr<StoreSafety> safety;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<SingleInstance> instance;
    // The user chose to quit at start (a damaged store): nothing was
    // launched and the caller ends the process.
    bool quitAtStart = false;
    // Documents handed over by later launches before the store was open
    // (while the user chooses what to do with a damaged store): they are
    // opened once it is.
    QStringList documentsWaitingForStore;
    bool storeAccepted = false;
};

using AppUrlOpener = std::function<bool(const QUrl &)>;

// The launch after the application object exists and the hand-over to a
// running instance was refused: the interfaces for the lower libraries, the
// analytics facade, the delegate, the single-instance listener (with the
// data folder's lock), the store's safety (quit signals, stale staging
// folders removed, a damaged store asked about), the documents of the
// command line, then the delegate's launch. The caller runs the event loop
// unless quitAtStart is set. An empty opener opens addresses with the desktop.
// beforeLaunch, when set, sees the delegate before its launch starts.
std::unique_ptr<AppRun> startApplication(const QStringList &paths, AppUrlOpener opener = {},
                                         const std::function<void(AppDelegate &)> &beforeLaunch = {});

// A start that did not claim the data folder: its lock held by a Plexora
// that does not answer, or a lock file that cannot be taken, is said in a
// window and on stderr; documents the running Plexora did not take are said
// on stderr, and in a window too when stderr is not a terminal (a launch
// from a file manager). Returns the exit code for the process (never 0).
int refuseStart(SingleInstance::Claim claim, const QString &reason, const QStringList &documents = {},
                bool toTerminal = false);

// Installs what the application provides to lower libraries: the window
// probe of the document readers, the project icon of the alert lists, the
// node views of the canvas with their picture view, the map history of a
// project and the renaming of a map's file-tree item.
void installApplicationInterfaces();
