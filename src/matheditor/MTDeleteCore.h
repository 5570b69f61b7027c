#pragma once
// Backspace in a formula as an edit of its LaTeX text. Every rule gives a
// span whose text is the whole new LaTeX text and whose location is the
// caret offset after the deletion, or nullopt when it does not apply (the
// editor then moves the caret instead).
#include "matheditor/MTCaretInfo.h"
#include "math/MTDisplays.h"

class MTDeleteCore {
public:
    using Result = std::optional<MTSource>;

    static Result caretSourceAfterDeleteSource(const MTSource& span);
    static Result caretSourceAfterDeleteNormalDisplay(const MTDisplay* display);
    static Result caretSourceAfterDeleteWithCaretInfo(const MTCaretInfo& caret);
    static Result caretSourceAfterDeleteLineDisplay(const MTCaretInfo& caret);
    static Result deleteInLastChild(const MTDisplay* child, const MTCaretInfo& caret);
    static Result caretSourceAfterDeleteDeleteFracDisplay(const MTDisplay* box, const MTFractionDisplay* container);
    static Result caretSourceAfterDeleteDeleteRadicalDisplay(const MTDisplay* box, const MTRadicalDisplay* container);
    static Result caretSourceAfterDeleteDeleteLargeOpDisplay(const MTDisplay* box,
                                                             const MTLargeOpLimitsDisplay* container);
    static Result caretSourceAfterDeleteDeleteAccentDisplay(const MTDisplay* box, const MTDisplay* container);
    static Result caretSourceAfterDeleteDeleteFencedDisplay(const MTDisplay* delimiter,
                                                            const MTMathListDisplay* container);
    static Result caretSourceAfterDeleteDeleteMatrixDisplay(const MTDisplay* display,
                                                            const MTDisplay* container = nullptr);
    static Result caretSourceAfterDeleteScriptDisplay(const MTMathListDisplay* script, const MTDisplay* container);
    // The sole atom of an accent body: the body keeps "{}" when it had no
    // braces of its own.
    static Result caretSourceAfterDeleteLineDisplay(const MTCTLineDisplay* line, const MTDisplay* container,
                                                    bool needAddBrace);
    static bool formulaIsInGroup(const MTSource& span);

private:
    // The two entry points the editor's backspace calls refuse a result
    // whose text does not parse (nullopt, as when no rule applies).
    static Result keepParsable(Result result);
    static Result backspaceRules(const MTCaretInfo& caret);
    static Result matrixRowRule(const MTDisplay* display);
};
