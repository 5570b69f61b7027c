#pragma once
// How undo managers run the actions of a group being undone or redone.
#include <functional>

// Every group being undone or redone runs its actions through `runner`
// (by default they simply run). A higher layer installs one that gives the
// group's stored writes one transaction; it must run the actions exactly
// once. Main thread only.
using UndoGroupRunner = std::function<void(const std::function<void()> &actions)>;
void setUndoGroupRunner(UndoGroupRunner runner);
