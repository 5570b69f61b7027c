#pragma once
// The node text label: a node's text in which every formula is one
// placeholder space backed by a live formula editor placed inline.
//
// Content: `text` (one U+0020 per formula, "\n" line breaks), the formula
// list (ascending placeholder index, each with its editor as a child item),
// the caret index, the selection and an input-method composition shown at
// the caret but never part of `text`. The rich text built from them holds
// U+FFFC at each formula's index.
//
// Geometry. The label is a flipped view item: label space is Qt's item
// space (origin top left, y down). Text space has its origin at the bottom
// left with y up: (x, y) of label space is (x, H - y) of text space, see
// textPoint(). Line geometry, hit-testing points and selection rectangles
// are in text space; view and caret frames in label space.
//
// Drawing is split in two: a draw pass lays the drawing copy out, frames the
// inline views (only in the first pass after a refresh), places the caret
// and runs the one-shot action; paint() draws the last pass's layout.
// refreshFrame() queues a pass on the main queue; renderInto() runs one and
// paints at once. Geometry queries use the last pass's layout.
#include "common/widgets/PXResizeView.h"
#include "formulawidgets/editor/MTEditableMathLabelDelegate.h"
#include "model/PXContentLimits.h"
#include "platform/Color.h"
#include "platform/FontRef.h"
#include "platform/HeapOptional.h"
#include "richtext/PXRichText.h"
#include "richtext/RTFrame.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabelDelegate.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class MTEditableMathLabel_Mac;
class PXFunctionOpHistory;
class QKeyEvent;
class PXTextCaretView;
class QTimer;
class UndoManager;

// One laid-out line as the layout operations hand it around.
struct PXCTLineInfo {
    const RTLine* line = nullptr;
    QPointF point;
    QSizeF size;
    qint64 index = 0;
    bool flag = false;
};

// The result of hit-testing a point.
struct PXCaretIndexInfo {
    qint64 lineIndex = 0;
    qint64 index = 0;
    // The point lies more than 5 pt right of its line's left edge.
    bool pastLineStart = false;
};

class PXFunctionLabel : public QObject, public PXResizeView, public MTEditableMathLabelDelegate {
    Q_OBJECT
public:
    static const QString kUndoManagerChangedNotification; // "UndoManagerChangedNotification"

    explicit PXFunctionLabel(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXFunctionLabel() override;

    // ---- Owner ----
    PXFunctionLabelDelegate* delegate() const;
    void setDelegate(PXFunctionLabelDelegate* delegate);

    // ---- Appearance ----
    const FontRef& font() const { return m_font; }
    void setFont(const FontRef& font) { m_font = font; }
    const Color& foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const Color& color) { m_foregroundColor = color; }
    quint64 alignment() const { return m_alignment; }
    void setAlignment(quint64 alignment) { m_alignment = alignment; }
    qint64 lineOffset() const { return m_lineOffset; }
    void setLineOffset(qint64 offset) { m_lineOffset = offset; }
    qint64 xOffset() const { return m_xOffset; }
    void setXOffset(qint64 offset) { m_xOffset = offset; }
    qint64 yOffset() const { return m_yOffset; }
    void setYOffset(qint64 offset) { m_yOffset = offset; }
    bool isMatchLatex() const { return m_isMatchLatex; }
    void setIsMatchLatex(bool on) { m_isMatchLatex = on; }
    // The layer's look (layer()): corner radius 4, black border of width 0;
    // setBackgroundColor() paints it.
    double cornerRadius() const { return layer().cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return layer().borderWidth; }
    void setBorderWidth(double width);
    Color borderColor() const;
    void setBorderColor(const Color& color);
    // Black caret with YES, white with NO; nothing when unchanged.
    void setCaretToDark(bool dark);
    bool caretIsDark() const { return m_caretToDark; }
    ViewItem* caret() const;

    // ---- Content ----
    // Stored content: the text and a map from placeholder index (decimal
    // text) to LaTeX. Neither rebuilds nor redraws.
    void setText(const QString& text, const QMap<QString, QString>& withFormulaData);
    void setText(const QString& text) { m_text = text; }
    const QString& text() const { return m_text; }
    QList<PXFormulaData> getFormulaDatas() const;
    const QList<PXFormulaInfoPtr>& formulas() const { return m_formulas; }
    void setFormulas(const QList<PXFormulaInfoPtr>& formulas);
    PXRichText* richText() const { return m_richText.get(); }
    void generateDrawComponents();
    void displayContent(bool notify);
    PXFormulaInfoPtr generateFormulaInfoWithLatex(const QString& latex, qint64 index);
    static QString formatText(const QString& text);
    // LaTeX as a formula editor of the label gets it: a line break "\\"
    // becomes a space outside environments, a prime after f or F is spaced.
    static QString normaliseFormulaLatex(const QString& latex);
    static QString replaceUnicode(const QString& text);
    void cloneDataFromFunctionLabel(PXFunctionLabel* source);
    bool needDrawNewLine();
    RTAttributedString newLineMarkedString() const;
    void getContentSize() {}
    void initialRichText(QSizeF withSize);

    // Component adders.
    void generateTextComponent(qint64 location, qint64 length, qint64 caretIndex);
    std::shared_ptr<PXRTComponent> addTextCompWithText(const QString& text, const FontRef& font, const Color& color);
    std::shared_ptr<PXRTComponent> addTextComponentWithText(const QString& text, const FontRef& font,
                                                           const Color& color);
    std::shared_ptr<PXRTComponent> addMarkedComponentWithText(const RTAttributedString& text);
    void addFormulaComponentWithFormulaInfo(const PXFormulaInfoPtr& info);

    // ---- Editing state ----
    qint64 insertionIndex() const { return m_insertionIndex; }
    void setInsertionIndex(qint64 index) { m_insertionIndex = index; }
    PXTextRange selectRange() const { return m_selectRange; }
    void setSelectRange(PXTextRange range) { m_selectRange = range; }
    const HeapOptional<PXMarkedTextInfo>& markedTextInfo() const { return m_markedTextInfo; }
    void setMarkedTextInfo(const std::optional<PXMarkedTextInfo>& info) { m_markedTextInfo = info; }
    MTEditableMathLabel_Mac* activeEditor() const { return m_activeEditor; }
    qint64 caretIndexBeforeAssociate() const { return m_caretIndexBeforeAssociate; }
    void setCaretIndexBeforeAssociate(qint64 index) { m_caretIndexBeforeAssociate = index; }
    UndoManager* undoMG() const;   // made on first use
    bool isEditing() const { return m_isEditing; }
    bool isFirstResponder() const { return m_isEditing; }
    bool acceptsFirstResponder() const { return true; }
    bool canBecomeKeyView() const { return true; }
    PXFunctionOpHistory* opHistory() const { return m_opHistory; }
    void setOpHistory(PXFunctionOpHistory* history) { m_opHistory = history; }

    void startEditing();
    void endEditing();
    void changeActiveEditor(MTEditableMathLabel_Mac* editor);
    void inactiveFormula();
    // Forgets the selection, telling the owner first.
    void clearSelection();

    // ---- Caret mark ----
    void initialCaretLocation();
    void showCaret();
    void caretBlink();
    void _drawInsertionPointInRect(const QRectF& rect);
    bool caretIsBlinking() const;
    // The composition's total length and its selected location (0 without).
    qint64 markedTextTotalLength() const;
    qint64 markedTextSelectionLength() const;

    // ---- Measuring, refresh, drawing ----
    QSizeF getRealSizeForFitSize(QSizeF size);
    void refreshFrame(const QRectF& rect);
    void refresh(bool notify);
    // The drawing copy; none before the first refresh.
    const std::optional<RTAttributedString>& attributeText() const { return m_attributeText; }
    // One draw pass over the label's bounds (a dirty rectangle of another
    // size is taken as the bounds).
    void drawRect(const QRectF& dirtyRect);
    void drawRect() { drawRect(bounds()); }
    // A draw pass, then the painting, into a painter in label space.
    void renderInto(QPainter& painter);
    // Whether a pass is queued on the main queue.
    bool drawPassPending() const { return m_drawPassQueued; }
    void clearDrawLayer() {}
    bool isRefreash() const { return m_isRefreash; }
    qint64 latexViewCount() const { return m_latexViewCount; }
    const std::function<void()>& runAfterDrawRectBlock() const { return drawnOrEmpty().runAfterDrawRectBlock; }
    // Queues the draw pass that runs the block.
    void setRunAfterDrawRectBlock(const std::function<void()>& block);
    const QList<double>& lineHeightArr() const;
    const QList<double>& lineWidthArr() const;
    QPainter* context() const { return drawnOrEmpty().context; }
    QRectF rect() const { return m_rect; }

    // ---- Layout and line geometry (text space) ----
    const std::optional<RTFrame>& currentCTFrame() const;
    void getTextFrame();
    // Visits the lines; the visitor returns 0 or 1 to stop, 2 or more to go on.
    void enumerateLineWithCompleteHandle(const std::function<quint64(const PXCTLineInfo&)>& visitor);
    PXCTLineInfo getLineInfoWithLineArray(const QList<RTLine>& lines, const QList<QPointF>& origins, qint64 index);
    QRectF getLineRealRectForLine(const RTLine& line, QPointF point);
    QRectF getLineRealRect(const RTLine& line, QPointF point, const QRectF& bounds) const;
    QPointF GetLinePosWithRelativePos(QPointF point, double lineWidth, qint64 lineNum) const;
    QRectF calculateLineRectForLineInfo(const PXCTLineInfo& info) const;
    double getTotalWidth(const RTLine& line) const;
    double getRealLabelWidth(double width) const;
    double getRealLabelHeight(double height, qint64 lineCount) const;
    // Label space and text space, either way.
    QPointF textPoint(QPointF point) const { return QPointF(point.x(), height() - point.y()); }

    // ---- Caret and hit-testing ----
    PXCaretIndexInfo getCaretIndexInfoAtPoint(QPointF point, bool needRefreshCaretPosition);
    qint64 getIndexOfClickPoint(QPointF point, const RTLine& line, const QRectF& lineRect) const;
    void updateCaretPostion(qint64 index, const PXCTLineInfo& info);
    void updateCaretPositionForIndex(qint64 index);
    void updateCaretPostionForDirection(int direction);
    qint64 getNextIndexforDirection(int direction, qint64 currentLine, qint64 lineCount) const;

    // ---- Range rectangles (the frame path's space, y up) ----
    static qsizetype rectsForRangeWithMode(const RTFrame& frame, qint64 location, qint64 length, int mode,
                                           QRectF* rects, qsizetype maxCount);
    static qsizetype rectsForRange(const RTFrame& frame, qint64 location, qint64 length, QRectF* rects,
                                   qsizetype maxCount);

    // ---- Keys and the text-input client (editing) ----
    void keyDown(const QKeyEvent& event);
    // Text to insert; `attributed` tells how the input method sent it.
    void insertText(const QString& text, bool attributed = false, PXTextRange replacementRange = {});
    void doCommandBySelector(const QString& command);
    void setMarkedText(const RTAttributedString& text, PXTextRange selectedRange, PXTextRange replacementRange = {});
    void setMarkedText(const QString& plainText, PXTextRange selectedRange, PXTextRange replacementRange = {});
    void unmarkText() {}
    PXTextRange selectedRange() const;
    PXTextRange markedRange() const;
    bool hasMarkedText() const { return false; }
    RTAttributedString attributedSubstringForProposedRange(PXTextRange range, PXTextRange* actualRange) const;
    QStringList validAttributesForMarkedText() const { return {}; }
    // The first rectangle of the range in label space (the item's
    // coordinates, which Qt maps to the screen).
    QRectF firstRectForCharacterRange(PXTextRange range, PXTextRange* actualRange);
    // The caret index at a label-space point.
    qint64 characterIndexForPoint(QPointF labelPoint);
    // What the input method reads: the caret rectangle in item coordinates,
    // the text, the caret and anchor positions.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // ---- Text changes ----
    void insertTextWithUndoAction(const QString& text);
    void addText(const QString& text);
    void textInsertWithText(const QString& text);
    void updateFormulaIndexWithStartIndex(qint64 start, qint64 offset);
    void deleteBackward();
    // The forward-delete key: the selection, or else the character (a
    // formula's placeholder, so the whole formula) after the caret, as one
    // undo step.
    void deleteForward();
    void deleteSelectionOrLastCharacter(bool redraw);
    void addMarkedText(const RTAttributedString& text, PXTextRange selectRange);

    // ---- Caret moves and selection ----
    void setupCaretInitialPosition();
    void caretMoveUp(bool extend);
    void caretMoveDown(bool extend);
    void caretMoveLeft(bool extend);
    void caretMoveRight(bool extend);
    // Home (NO) and End (YES) of the caret's line.
    void caretMoveToLineEdge(bool toEnd, bool extend);
    // Ctrl+Home (NO) and Ctrl+End (YES): the start and the end of the text.
    void caretMoveToTextEdge(bool toEnd, bool extend);
    void handleSelectionWithStartIndex(qint64 previousIndex);
    static PXTextRange newRangeWithIndex(qint64 a, qint64 b);
    // Points in text space.
    void selectTextAtStartPoint(QPointF startPoint, QPointF endPoint);
    // The selection's rectangles in text space, one per line.
    QList<QRectF> selectTextByRange(bool caretIsInFront, bool needRefreshCaretPosition);
    void renderSelection(const QList<QRectF>& rects);
    bool isLocationNewLine(qint64 index) const;
    // Mouse handling: while editing the label places the caret and selects;
    // every press then goes to the resizable view's handling.
    void mouseDown(const ViewEvent& event) override;
    void mouseDragged(const ViewEvent& event) override;
    void mouseUp(const ViewEvent& event) override;
    // The editing part of a press and a drag; points in label space.
    void handleMouseDown(QPointF labelPoint);
    void handleMouseDragged(QPointF labelPoint, QPointF scenePoint);
    QPointF clickPoint() const { return drawnOrEmpty().clickPoint; }

    // ---- Clipboard, undo and formula insertion ----
    static const QString kClipboardTextChangeNotification; // "ClipboardTextChangeNotification"
    void cut();
    void copyText();
    // Pastes the general pasteboard's text or the formula copy at the caret.
    // Text that would make the node's text or the active formula longer
    // than they may be (PXContentLimits) is refused whole, before anything
    // is inserted, and an alert names the limit.
    void paste();
    void selectAll();
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    // Registers the text and formulas as they stand as an undo step, and
    // returns them.
    PXFormulaTextInfo registerUndoAction();
    PXFormulaTextInfo getCurrentFormulaTextInfo() const;
    std::shared_ptr<PXFormulaTextInfo> getCurrentSelectionFormulaTextInfo() const;
    void loadFormulaTextInfo(const PXFormulaTextInfo& info);
    void addFormulaText(const PXFormulaTextInfo& info);
    void addFormulaWithFormuaText(const PXFormulaTextInfo& info, qint64 withInsertLocation,
                                  QList<PXFormulaInfoPtr>& inFormulas);
    // A chosen suggestion, replacing the typed words `originText`.
    void insertLatex(const QString& latex, qint64 movefor, const QString& originText);
    // A palette symbol, into the active formula only.
    void insertLatex(const QString& latex, qint64 moveFor);
    // A suggestion that made a new formula reaches that formula's editor on
    // the next turn of the main queue; input that comes before that turn
    // (keys typed at once, replayed together, or a click) must act after
    // it, as it would a moment later. Every input entry and the end of the
    // edit run the waiting insertion first; the node runs it before it
    // stores an ending edit.
    void insertPendingFormulaLatex();
    void sendAssociateKeyword();
    // The empty request, which hides the owner's suggestions.
    void hideAssociateInfo();

    // ---- Formula editors' callbacks ----
    bool shouldBeginEditing(MTEditableMathLabel* editor) override;
    void textModified(MTEditableMathLabel* editor) override;
    void editLabel(MTEditableMathLabel* editor, const QRectF& caretPositionDidChanged) override;
    void sendAssociateInfo(MTEditableMathLabel* editor) override;
    void hideAssociateInfo(MTEditableMathLabel* editor) override;
    void didEndEditing(MTEditableMathLabel* editor) override;
    void pasteRefused(MTEditableMathLabel* editor, PasteRefusal why, const QString& detail) override;

    // ---- Debugging texts ----
    void logCaretIndexInfo(const QString& log) const;
    void logInsertLocation() const;
    QString stringInsertLocation(qint64 index) const;
    static QString desCaretIndexInf(const PXCaretIndexInfo& info);
    static QString rectToString(const QRectF& rect);
    static RTRange subStringFrom(const QString& from, const QString& to, const QString& withStirng);

    // ---- Scene item ----
    QRectF boundingRect() const override;

    // ---- MTEditableMathLabelDelegate ----
    bool respondsTo(MTEditableMathLabelDelegate::Method method) const override;

protected:
    void frameDidChange(const QRectF& oldFrame) override;
    bool sceneEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Draws the last pass's layout (the view's own drawing, over its layer).
    void drawRect(QPainter& painter) override;
    // Whether the label handles this key while editing.
    bool handlesKey(const QKeyEvent& event) const;
    void caretIndexChanged();
    void addHistory(const QString& subID, quint64 type, const QString& tempData = {}) const;
    bool respondsTo(PXFunctionLabelDelegate::Method method) const;
    PXFunctionLabelDelegate* owner() const;
    void queueDrawPass();
    // A refresh of plain text (no formulas, no editing, nothing to run after
    // the pass) leaves its draw pass until the label is painted or its line
    // geometry is asked for, and keeps no laid-out lines meanwhile: a label
    // out of view costs no layout. Every reader of the pass's results
    // settles it first, so the answers are those of a pass run at once.
    bool drawPassDeferrable() const;
    void settleDrawPass();
    // The pass now, also when it is queued for the next turn of the event
    // loop (keys typed faster than it turns): for a move by the laid-out
    // lines and the caret's drawn place, which must be those of the text
    // typed so far. Passes for typed text stay queued, one a turn.
    void runQueuedDrawPass();
    // Gives the editor the natural size of its typeset formula plus its
    // inset of 5 on each side.
    static void sizeEditorToFormula(MTEditableMathLabel_Mac* editor);
    // Removes the editors of these formulas from the view.
    static void removeEditors(const QList<PXFormulaInfoPtr>& formulas);
    void stopCaretTimer();
    void updateCaretColor();
    // The caret, made hidden on first use.
    PXTextCaretView* caretView() const;

private:
    // A formula whose edit ended with nothing in it (no LaTeX, or spaces
    // only) leaves the text with its placeholder; the caret keeps its place
    // in the text. The formula's edit and its leaving are one undo step:
    // undo brings it back as its edit found it, and one made in this edit
    // and left empty leaves no step. `ended` is the editor whose edit
    // ended; any other formula left empty goes too, but not the active one
    // nor one still waiting for the LaTeX of a chosen suggestion.
    void removeFormulasLeftEmpty(const MTEditableMathLabel_Mac* ended);
    // An undo step that brings back the given text and formulas.
    void registerUndoSnapshot(const PXFormulaTextInfo& snapshot);
    // The undo of a formula left empty: the LaTeX the active formula had
    // when its edit began; the formula the label made last, the content
    // its making replaced and the undo steps registered since.
    struct FormulaEdits {
        const MTEditableMathLabel_Mac* active = nullptr;
        QString activeLatexAtStart;
        const MTEditableMathLabel_Mac* made = nullptr;
        PXFormulaTextInfo beforeMade;
        quint64 stepsSinceMade = 0;
    };
    FormulaEdits& formulaEdits();
    std::unique_ptr<FormulaEdits> m_formulaEdits;   // made with the first formula edit
    void refusePaste(PXContentLimits::Limit limit);
    // The waiting insertion of a new formula's suggestion, run by the main
    // queue's turn or by the first input before it.
    struct PendingFormulaLatex {
        std::weak_ptr<PXFormulaInfo> formula;
        QString latex;
        qint64 movefor = 0;
    };
    void runPendingFormulaLatex();
    // Whether the formula is the one still waiting for its suggestion.
    bool awaitsPendingLatex(const PXFormulaInfo& formula) const;
    // The alert of a refused paste, over the label's window.
    void showPasteRefusal(const QString& message, const QString& reason);
    struct MeasureKey {
        quint64 buildCount = 0;
        QSizeF size;
        qint64 xOffset = 0;
        qint64 yOffset = 0;
        bool matchLatex = false;
        qint64 viewCount = 0;
        FontRef font;
        bool operator==(const MeasureKey&) const = default;
    };
    struct DrawnLine {
        QPointF origin; // text space
    };
    QSizeF measure(QSizeF size, int depth);
    void drawText(const QRectF& rect);
    void frameInlineView(const RTRun& run, qsizetype runIndex, qsizetype runCount, double px, double oy,
                         double lineWidth, const QRectF& rect);
    bool caretTakesLine(qint64 caret, qint64 start, qint64 end, qint64 lineCount, bool lastLine) const;
    double fontPointSize() const { return m_font.pointSize; }
    double runHeight(const RTRun& run) const;

    // Content and editing state.
    QString m_text;
    QList<PXFormulaInfoPtr> m_formulas;
    qint64 m_insertionIndex = 0;
    PXTextRange m_selectRange;
    HeapOptional<PXMarkedTextInfo> m_markedTextInfo;
    MTEditableMathLabel_Mac* m_activeEditor = nullptr;
    HeapOptional<PendingFormulaLatex> m_pendingFormulaLatex;
    qint64 m_caretIndexBeforeAssociate = 0;
    mutable UndoManager* m_undoMG = nullptr;   // see undoMG()
    std::unique_ptr<PXRichText> m_richText;
    PXFunctionOpHistory* m_opHistory = nullptr;

    // Appearance.
    FontRef m_font;
    Color m_foregroundColor;
    quint64 m_alignment = 1;
    qint64 m_lineOffset = 0;
    qint64 m_xOffset = 0;
    qint64 m_yOffset = 0;
    mutable PXTextCaretView* m_caret = nullptr;   // see caretView()
    QTimer* m_caretTimer = nullptr;

    // Layout and drawing.
    std::optional<RTAttributedString> m_attributeText;
    QRectF m_rect;
    qint64 m_latexViewCount = 0;
    // The flags together (editing, appearance, layout and drawing).
    bool m_isEditing = false;
    bool m_isMatchLatex = false;
    bool m_caretToDark = false;
    bool m_caretColorDark = true;   // the caret's colour: black, else white
    bool m_copyHasNewLineSpace = false;
    bool m_isRefreash = false;
    bool m_drawPassQueued = false;
    bool m_drawPassDeferred = false;
    bool m_inDrawPass = false;
    std::optional<std::pair<MeasureKey, QSizeF>> m_lastMeasure;
    // The last layout measured; the draw pass moves it into its own box
    // when that gives the same lines (RTFrame::reboxed).
    std::unique_ptr<RTFrame> m_measuredFrame;
    // What only draw passes, painting and presses keep: made by the first
    // of them, so a label that was never drawn holds none of it. Readers
    // that may come first read the empty state instead of making it.
    struct DrawnState {
        std::optional<RTFrame> currentCTFrame;
        QRectF drawnRect;
        QList<DrawnLine> drawnLines;
        QPainter* context = nullptr;
        QList<double> lineHeightArr;
        QList<double> lineWidthArr;
        QPointF clickPoint;   // text space
        std::function<void()> runAfterDrawRectBlock;   // run once by the next pass
    };
    DrawnState& drawn();
    const DrawnState& drawnOrEmpty() const;
    std::unique_ptr<DrawnState> m_drawn;
};
