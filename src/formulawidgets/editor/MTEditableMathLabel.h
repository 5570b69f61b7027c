#pragma once
// The view that edits one formula. The formula's LaTeX text is its only
// truth: every edit makes a new LaTeX text and a caret offset in it, parses
// the text again, typesets it again and finds the caret from the offset. A
// text that does not parse is never shown; the formula stays as it was.
//
// The view is a flipped scene item (y down from its top left) holding the
// formula view (MTMathUILabel, y up) at (5, 5); its host places it, calls
// its entry points and hears back through MTEditableMathLabelDelegate. The
// editor never takes keyboard focus itself.
//
// This class holds the edit cycle, typing, backspace, caret moves, the caret
// rectangle, sizing, focus and placeholders, and the suggestion side (the
// request built from the words before the caret, and the insertion of a
// chosen suggestion). MTEditableMathLabel_Mac adds selection, clipboard,
// undo, composition and the event entry points.
#include "common/widgets/ViewItem.h"
#include "formulaassist/PXAssociateTextInfo.h"
#include "math/MTMathUILabel.h"
#include "matheditor/MTCaretInfo.h"
#include "formulawidgets/editor/MTEditableMathLabelDelegate.h"
#include "platform/Color.h"

#include <QObject>
#include <QTransform>

#include <optional>

class QGraphicsSceneMouseEvent;
class QKeyEvent;

Q_DECLARE_METATYPE(MTDisplayPtr)

class MTEditableMathLabel : public QObject, public ViewItem {
    Q_OBJECT
public:
    static const QString kMathDisplayNewNotification;   // "MATH_DISPLAY_NEW"
    static const QString kMathSelectedNewNotification;  // "MATH_SELECTED_NEW"
    static constexpr double kLabelInset = 5;

    explicit MTEditableMathLabel(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~MTEditableMathLabel() override;

    bool isFlipped() const override { return true; }

    // State.
    MTMathUILabel* label() const { return m_label; }
    const MTMathListPtr& mathList() const { wakeToRead(); return m_mathList; }
    const MTCaretInfoPtr& caretInfo() const { wakeToRead(); return m_caretInfo; }
    void setCaretInfo(const MTCaretInfoPtr& caret) { m_caretInfo = caret; }
    MTEditableMathLabelDelegate* delegate() const { return m_delegate; }
    void setDelegate(MTEditableMathLabelDelegate* delegate) { m_delegate = delegate; }
    QPointF caretPosition() const { return m_caretPosition; }
    const QTransform& flipTransform() const { return m_flipTransform; }
    const MTDisplayPtr& lastHolderDisplay() const { return m_lastHolderDisplay; }
    const Color& highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const Color& c) { m_highlightColor = c; }
    const std::optional<QString>& markedText() const { return m_markedText; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }
    const MTDisplayInfoPtr& associateDisplayInfo() const { return m_associateDisplayInfo; }
    const std::optional<MTSource>& structReplaceSource() const { return m_structReplaceSource; }
    // The longest LaTeX a paste may leave in the formula (0: no limit).
    qsizetype maxLatexLength() const { return m_maxLatexLength; }
    void setMaxLatexLength(qsizetype length) { m_maxLatexLength = length; }

    // Derived values.
    QString latex() const;
    double fontSize() const;
    void setFontSize(double size);
    MTEdgeInsets contentInsets() const;
    void setContentInsets(const MTEdgeInsets& insets);
    QSizeF mathDisplaySize() const;
    bool hasText() const;
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<Color>& color);
    virtual bool canUndo() const { return false; }
    virtual bool canRedo() const { return true; }
    virtual bool isFirstResponder() const { return true; }
    void setNeedsLayout();

    // Resting (MTMathUILabel::rest): a formula that is only shown lets go
    // of its list, caret and typeset tree and keeps what it paints. Focus, a
    // press, an edit or becoming the active formula wakes it, with the caret
    // at its end; so does asking for its list or caret. False when it
    // cannot rest (it is being edited, or its view does not rest).
    virtual bool rest();
    virtual void wake();
    bool isResting() const { return m_resting; }
    // setMathList(list, true) followed by rest(), with less work.
    void setMathListAtRest(const MTMathListPtr& mathList);

    // Content.
    void setMathList(const MTMathListPtr& mathList, bool bHolderSelected);
    void changeFontSize(double size);
    void changeTextColor(const Color& color);

    // Editing.
    void insertLatex(const QString& latex, qint64 caretOffset);
    virtual void insertLatex(const QString& latex, qint64 movefor, const QString& originText);
    void insertNewline();
    virtual void deleteBackward();
    virtual void loadCaretInfoByCaretSource(const std::optional<MTSource>& span);
    bool latexDisplayUpdate(const QString& latex, bool bNotification);

    // Caret.
    qint64 moveLeft();
    qint64 moveRight();
    // Right where no caret stop lies further right leaves the formula (the
    // delegate's didEndEditing), as Tab does at the end.
    qint64 moveRightOrLeave();
    // Right by one caret stop; false where no stop lies further right.
    bool moveRightWithinFormula();
    qint64 moveUp();
    qint64 moveDown();
    qint64 moveTab();
    // Shift+Tab: back one slot; at the formula's start it stays.
    qint64 moveBackTab();
    MTCaretInfoPtr caretInfoAtPoint(QPointF point) const;
    void moveCaretToPoint(QPointF point);
    QPointF caretRectForIndex(qint64 offset) const;
    void insertionPointChanged();
    virtual void updateCaretPosition(QPointF point);
    MTDisplayPtr getInsertionDisplay() const;

    // Focus and suggestion messages.
    void onGainFocus();
    void onLostFocus();
    virtual void sendAssociateInfo();
    void hideAssociateView();

    // Suggestion side.
    PXAssociateTextInfo getAssociateText();
    std::optional<MTSource> getAssociateReplaceSource(const QString& text, const QString& originText,
                                                      bool containStruct) const;
    PXAssociateTextInfo getAssociateTextFromDisplay(const MTDisplay* display, const QString& sourceLatex,
                                                    bool caretAtLeft, bool needCheckFraction);
    PXAssociateTextInfo getAssociateFromDisplayInfo(const MTDisplayInfoPtr& info, const QString& sourceLatex,
                                                    bool needCheckFraction);
    std::optional<MTSource> getSourceFromDisplayInfo(const MTDisplayInfoPtr& info, const QString& sourceLatex) const;
    void setAssociateDisplayInfoWithDisplay(const MTDisplay* display, qint64 indexOfAtom);

    // Host event entry points; empty here, filled by the subclass.
    virtual void endEdting() {}
    virtual bool mouseDownEvent(QPointF scenePoint);
    virtual void mouseDragEvent(QPointF scenePoint);
    virtual void keyDownEvent(const QKeyEvent& event);
    virtual void insertTextEventWithString(const QString& text, bool attributed, MTRange replacementRange);
    virtual void doCommandEventBySelector(const QString& command);
    virtual void setMarkedTextEventWithString(const QString& text, bool attributed, MTRange selectedRange);
    virtual MTRange selectedRangeEvent() const { return MTRange(0, 0); }
    virtual MTRange markedRangeEvent() const { return MTRange(0, 0); }
    virtual QRectF firstRectForCharacterRangeEvent(MTRange range, MTRange* actualRange) const;
    virtual qint64 characterIndexForPointEvent(QPointF scenePoint) const;

    // Geometry between the editor (flipped, y down) and the formula view
    // (y up, placed at (5, 5)).
    QPointF editorToLabel(QPointF point) const;
    QPointF labelToEditor(QPointF point) const;
    QRectF labelRectToEditor(const QRectF& rect) const;

    // Scene item.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // The item wants to be painted again (also drawn through update()).
    void displayRequested();

protected:
    // The shared body of moveLeft and moveRight.
    qint64 moveHorizontally(bool left);
    // Called by the constructor of the most derived class's base chain.
    virtual void initialize();
    void contentChanged();
    void sizeToLabel();
    void postMathDisplayNew();
    // Drawing under the formula (selection) and over it (border).
    virtual void drawRect(QPainter& painter);
    virtual void drawOverlay(QPainter& painter);
    void recomputeFlipTransform();
    void frameDidChange(const QRectF& oldFrame) override;
    // Parses with the editor pre-pass and forgets the building string.
    MTMathListPtr parse(const QString& latex, qint64& location, QString* error) const;
    // Applies the structure test to a text taken from `line`.
    PXAssociateTextInfo structureTest(const QString& text, const MTDisplay* line, const QString& sourceLatex);
    bool respondsTo(MTEditableMathLabelDelegate::Method m) const { return m_delegate && m_delegate->respondsTo(m); }
    bool deleteBackwardBase();
    // A caret at the end of the shown formula.
    void placeCaretAtEnd();
    // Drops the list, the caret and what holds a display of the tree, the
    // view at rest.
    void letGoOfTree();
    // Wakes a resting formula for a reader of its state.
    void wakeToRead() const
    {
        if (m_resting)
            const_cast<MTEditableMathLabel*>(this)->wake();
    }

    MTMathUILabel* m_label = nullptr;
    MTMathListPtr m_mathList;
    MTCaretInfoPtr m_caretInfo;
    MTEditableMathLabelDelegate* m_delegate = nullptr;
    QPointF m_caretPosition{-1, -1};
    QTransform m_flipTransform;
    MTDisplayPtr m_lastHolderDisplay;
    Color m_highlightColor;
    std::optional<QString> m_markedText;
    bool m_logDebug = false;
    MTDisplayInfoPtr m_associateDisplayInfo;
    std::optional<MTSource> m_structReplaceSource;
    std::optional<Color> m_backgroundColor;
    qsizetype m_maxLatexLength = 0;
    // Whether the last insertLatex left the formula as it was (the text did
    // not insert or the result did not read), and the reader's reason.
    bool m_insertRefused = false;
    QString m_insertError;
    bool m_resting = false;
};
