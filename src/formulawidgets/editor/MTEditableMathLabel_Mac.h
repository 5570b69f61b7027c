#pragma once
// The formula editor a node text embeds: an editing state with a coloured
// border, mouse selection, copy, cut, paste and select-all, snapshot undo
// through its own undo manager, input-method composition shown as an
// underlined formula, Command-key shortcuts and the text-system commands
// (Return, Backspace, arrows, Tab, Escape). Its host forwards keys, text
// input and drags through the entry points; presses arrive at the item.
// Every change is reported to the shared operation trace.
#include "formulawidgets/editor/MTEditableMathLabel.h"
#include "platform/UndoManager.h"

#include <QList>

class MTEditableMathLabel_Mac : public MTEditableMathLabel {
    Q_OBJECT
public:
    static const QString kUndoManagerChangedNotification; // "UndoManagerChangedNotification"

    explicit MTEditableMathLabel_Mac(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~MTEditableMathLabel_Mac() override;

    // State.
    bool isEditing() const { return m_isEditing; }
    const std::optional<MTSource>& selectSource() const { return m_selectSource; }
    const QList<QRectF>& selectRects() const { return m_selectRects; }
    QPointF clickPoint() const { return m_clickPoint; }
    const MTCaretInfoPtr& imeOriginCaretInfo() const { return m_imeOriginCaretInfo; }
    MTRange markedSelectRange() const { return m_markedSelectRange; }
    UndoManager* undoMG() const { return m_undoMG; }
    Color borderColor() const;

    void startEditing(bool moveCaretToEnd);
    void endEdting() override;
    // Not while it is being edited.
    bool rest() override;
    void wake() override;
    void layout();
    bool canUndo() const override;
    bool canRedo() const override;
    void updateCaretPosition(QPointF point) override;

    // Mouse and selection. Points of the entry points are scene points.
    bool mouseDownEvent(QPointF scenePoint) override;
    void mouseDragEvent(QPointF scenePoint) override;
    // `rect` in the formula view's coordinates (y up).
    void selectContent(const QRectF& rect, bool moveToLeft, QPointF startPoint);
    void renderSelection();
    void clearSelection();

    // Clipboard and editing.
    void copyText();
    void cut();
    void paste();
    void selectAll();
    void deleteBackward() override;
    // The forward-delete key: the selection, or else what a backspace takes
    // from the next caret stop to the right (nothing at the formula's end).
    void deleteForward();
    void insertText(const QString& text);
    using MTEditableMathLabel::insertLatex;
    void insertLatex(const QString& latex, qint64 movefor, const QString& originText) override;
    void loadCaretInfoByCaretSource(const std::optional<MTSource>& span) override;

    // Undo.
    void undo();
    void redo();
    void registerUndoAction();
    MTCaretInfoPtr getCurrentCaretInfo(bool withDisplay) const;
    void loadCaretInfoWithUndo(const MTCaretInfoPtr& snapshot);
    void loadCaretInfo(const MTCaretInfoPtr& snapshot);

    // Input method.
    void addMarkedText(const QString& text, MTRange selectRange);
    void clearMarkedState();
    void clearMarkTextAndRefreshContent();
    void insertTempText(const QString& text, qint64 caretOffset);
    void setMarkedTextEventWithString(const QString& text, bool attributed, MTRange selectedRange) override;
    void insertTextEventWithString(const QString& text, bool attributed, MTRange replacementRange) override;
    MTRange selectedRangeEvent() const override { return m_markedSelectRange; }
    MTRange markedRangeEvent() const override { return m_markedSelectRange; }
    QRectF firstRectForCharacterRangeEvent(MTRange range, MTRange* actualRange) const override;
    qint64 characterIndexForPointEvent(QPointF scenePoint) const override;
    void sendAssociateInfo() override;

    // Commands.
    void keyDownEvent(const QKeyEvent& event) override;
    void doCommandEventBySelector(const QString& command) override;

    // The editor's own text-input client: inert, its host is the client.
    void clientInsertText(const QString& text, MTRange replacementRange);
    void clientDoCommandBySelector(const QString& command) { Q_UNUSED(command); }
    void clientSetMarkedText(const QString& text, MTRange selectedRange, MTRange replacementRange);
    void unmarkText();
    MTRange selectedRange() const { return m_markedSelectRange; }
    MTRange markedRange() const { return m_markedSelectRange; }
    bool hasMarkedText() const { return false; }
    QString attributedSubstringForProposedRange(MTRange range) const;
    QStringList validAttributesForMarkedText() const { return {}; }
    QRectF firstRectForCharacterRange(MTRange range) const;
    qint64 characterIndexForPoint(QPointF point) const;

    // Trace.
    void addHistorySelectSource(const QString& name, quint64 type);
    void addHistoryCaretInfo(const QString& name, quint64 type, const QString& tempData = QString());

protected:
    void drawRect(QPainter& painter) override;
    void drawOverlay(QPainter& painter) override;
    void frameDidChange(const QRectF& oldFrame) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void postUndoStateChanged();
    QPointF sceneToEditor(QPointF scenePoint) const;

    bool m_isEditing = false;
    std::optional<MTSource> m_selectSource;
    QList<QRectF> m_selectRects;
    QPointF m_clickPoint;
    MTCaretInfoPtr m_imeOriginCaretInfo;
    MTRange m_markedSelectRange;
    UndoManager* m_undoMG = nullptr;
    bool m_layoutScheduled = false;
};
