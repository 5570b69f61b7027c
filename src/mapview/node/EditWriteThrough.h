#pragma once

// The text of a node being edited, stored as the user types: half a second
// after the first change not yet written, also while the typing goes on,
// the label's text and formulas are written to the node's row in the form
// the end of the edit stores them. The node model is not touched, so the
// end of the edit still finds the text it started from, makes its one undo
// step and saves the row itself.

class PXMapNodeView;

namespace EditWriteThrough {

// The label of the node changed while it is being edited.
void textChanged(PXMapNodeView *node);
// The edit of the node is ending: its text and formulas are written now,
// before the label and the map do the work that follows the end (which
// stores the row again, as the end of an edit does).
void writeEnding(PXMapNodeView *node);
// The edit of the node ended (its end stores the text itself).
void editEnded(PXMapNodeView *node);
// Writes the text of every edit that changed since its last write, now.
void writeNow();

} // namespace EditWriteThrough
