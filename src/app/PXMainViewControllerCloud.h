#pragma once
// The cloud side of a project window: the window's cloud actions and its
// cloud panel, made on first use and kept for the life of the window.
class PXMainCloudActions;
class PXMainViewController;

// The cloud actions of the window (made on first call, with the cloud panel
// placed into the window's cloud pane).
PXMainCloudActions *cloudActionsOf(PXMainViewController *controller);
