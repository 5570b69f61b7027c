#pragma once
// The cloud side of a project window: the window's cloud actions and its
// cloud panel, made on first use and kept for the life of the window, and
// the cloud commands of the window controller.
class PXMainCloudActions;
class PXMainViewController;

// The cloud actions of the window (made on first call, with the cloud panel
// placed into the window's cloud pane).
PXMainCloudActions *cloudActionsOf(PXMainViewController *controller);

// Window set-up: the window observes the cloud client's upload progress,
// and the file commands' upload reaches the cloud actions.
void connectCloud(PXMainViewController *controller);
