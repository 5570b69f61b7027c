#pragma once

// The process entry: the application object, the single-instance hand-over,
// the interfaces the application installs for lower libraries, and the
// launch. Returns the exit code of the event loop.

int PXApplicationMain(int argc, char **argv);

// Installs what the application provides to lower libraries: the window
// probe of the document readers, the project icon of the alert lists, the
// node views of the canvas with their picture view, the map history of a
// project and the renaming of a map's file-tree item.
void installApplicationInterfaces();
