#pragma once
// Caret questions put to the display tree: hit-testing a point, the caret of
// a LaTeX offset, the screen point of an offset, children in LaTeX order,
// tables, content boxes, the displays a span covers and the words typed
// before the caret. Every function takes the display it is asked of first
// and picks its rule by the display's kind; none changes the formula.
//
// Points are y-up; a point given to a display is in its parent's
// coordinates unless said otherwise. Offsets are UTF-16 units over the whole
// LaTeX text. The point (-1, -1) means "no point".
#include "matheditor/MTCaretInfo.h"
#include "math/MTDisplays.h"

#include <QColor>
#include <QList>

class QPainter;

// Hit-testing.
MTCaretInfoPtr caretInfoAtPoint(const MTDisplay* display, QPointF point);
// `point` in the list's own coordinates. Returns the offset written into
// `caretInfo`, or -1 when the display written to `atomWithPoint` (or none)
// must reply.
qint64 closestLocationToPoint(const MTMathListDisplay* list, QPointF point, MTDisplay** atomWithPoint,
                              MTCaretInfo& caretInfo);
qint64 startCaret(const MTMathListDisplay* list, MTCaretInfo& caretInfo);
qint64 endCaret(const MTMathListDisplay* list, MTCaretInfo& caretInfo);
qint64 firstChildStartCaret(const MTMathListDisplay* list, MTCaretInfo& caretInfo);
qint64 lastChildEndCaret(const MTMathListDisplay* list, MTCaretInfo& caretInfo);

// Caret of an offset.
MTCaretInfoPtr caretInfoForLocation(const MTDisplay* display, qint64 offset);
MTCaretInfoPtr caretInfoMyself(const MTDisplay* display, qint64 offset);
MTCaretInfoPtr caretInfoBegin(const MTDisplay* display);
MTCaretInfoPtr caretInfoEnd(const MTDisplay* display);
MTCaretInfoPtr caretInfoForForRange(const MTDisplay* display, qint64 offset);
MTCaretInfoPtr caretInfoForBetweenChild(const MTDisplay* display, qint64 offset);
MTDisplay* childForLocation(const MTDisplay* display, qint64 offset);
bool rangeContain(const MTDisplay* display, qint64 offset);
bool rangeContain(const MTDisplay* display, qint64 offset, const QString& withTitle);

// Caret point of an offset, in the coordinates of the display's parent.
QPointF caretPositionForLocation(const MTDisplay* display, qint64 offset);
bool caretPositionForMyself(const MTDisplay* display, qint64 offset, QPointF* point);
QPointF caretPositionForRange(const MTDisplay* display, qint64 offset);
QPointF caretPositionBetweenChild(const MTDisplay* display, qint64 offset);

// Text runs: atom index <-> offset relative to the run's rangeBegin.
qint64 latextToMathListIndex(const MTCTLineDisplay* line, qint64 offset, bool* caretAtLeft);
qint64 mathListIndexToLatex(const MTCTLineDisplay* line, qint64 count);
// The span of the atoms before `startAtomIndex` (inclusive) whose texts join
// into `text`; nullopt when none do.
std::optional<MTSource> getSourceByContentText(const MTCTLineDisplay* line, const QString& text,
                                               qint64 startAtomIndex);

// Children.
MTDisplay* firstChildInLatex(const MTDisplay* display);
MTDisplay* lastChildInLatex(const MTDisplay* display);

// Tables and content boxes.
bool isTable(const MTDisplay* display);
bool isInnerTable(const MTDisplay* display);
bool isContentBox(const MTDisplay* display, qint64 mode);
MTDisplayInfoPtr getContentBox(const MTDisplay* display, qint64 mode);
MTDisplay* getChildByDisplayInfo(const MTDisplayInfo& info);
// Index of `child` among the children of `box` (script group members count
// base, superscript, subscript).
qint64 childIndexInBox(const MTDisplay* box, const MTDisplay* child);

// Selection and input-method support.
QList<MTDisplayPtr> getDisplayListWithCaretSrouce(MTDisplay* display, const MTSource& span);
MTDisplayPtr getMarkedDisplayForSource(const MTDisplay* display, const MTSource& span);

// Kept for diagnostics; nothing in the editing paths calls them.
void selectedWithColor(MTDisplay* display, const QColor& color);
bool changePlaceHolder(const MTCTLineDisplay* line);
// Strokes the frames (formula coordinates, y-up) onto the painter as given.
void drawBorder(const MTDisplay* display, QPainter& painter);
