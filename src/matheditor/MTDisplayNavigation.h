#pragma once
// Caret navigation over the display tree: left and right through every
// caret stop in LaTeX order, up and down between stacked parts, Tab to the
// next slot to fill. The entry points are asked of the root list display.
#include "matheditor/MTDisplayCaret.h"

// Entry points on the root list.
MTCaretInfoPtr moveLeft(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex);
MTCaretInfoPtr moveRight(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex);
// `ptCaret` is the caret's point in the formula view's display coordinates.
MTCaretInfoPtr moveUp(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex, QPointF ptCaret);
MTCaretInfoPtr moveDown(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex,
                        QPointF ptCaret);
MTCaretInfoPtr moveTab(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex);
// Shift+Tab: back one slot (the end of the table cell or structure box before
// the caret's; before the structure from its first box); at the top level,
// the formula's start.
MTCaretInfoPtr moveBackTab(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex);
MTDisplayInfoPtr moveUpDownContentBox(const MTDisplay* display, bool bUp);
MTCaretInfoPtr moveTabContentBox(const MTDisplay* display, qint64 currentIndex);

// Per-display steps.
MTCaretInfoPtr lastCaretIndex(const MTDisplay* display, const MTDisplayInfo& info, qint64 currentIndex);
MTCaretInfoPtr nextCaretIndex(const MTDisplay* display, const MTDisplayInfo& info, qint64 currentIndex);
MTCaretInfoPtr getCaretInfo(const MTDisplay* display, bool left);
MTCaretInfoPtr getBeginCaretInfo(const MTDisplay* display, qint64 offset = -1);
MTCaretInfoPtr getEndCaretInfo(const MTDisplay* display, qint64 offset = -1);
MTCaretInfoPtr getCaretInfoInInnerEnd(const MTMathListDisplay* inner);
MTCaretInfoPtr getCaretInfoInInnerStart(const MTMathListDisplay* inner);
MTDisplayInfoPtr getLeftBrother(const MTDisplay* display);
MTDisplayInfoPtr getRightBrother(const MTDisplay* display);
MTDisplayInfoPtr getRightBrother2(const MTDisplay* display);
MTDisplay* upDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* displayCaret);
MTDisplay* downDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* displayCaret);
MTCaretInfoPtr tabDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* displayCaret,
                          qint64 currentIndex);
MTCaretInfoPtr pointCareInfo(const MTDisplay* display, QPointF point);
bool isPlaceHolderContainer(const MTDisplay* display);
MTDisplay* getInnerWithoutGlyph(const MTMathListDisplay* inner);

// Kept for diagnostics; nothing in the editing paths calls them.
MTDisplay* tabPlaceholder(const MTDisplay* box, const MTDisplay* child);
MTCaretInfoPtr lineTabDisplay(const MTCTLineDisplay* line, qint64 currentIndex);
int pointInDisplay(const MTDisplay* display, QPointF point);
MTCaretInfoPtr pointCareInfoMyself(const MTDisplay* display, QPointF point);
