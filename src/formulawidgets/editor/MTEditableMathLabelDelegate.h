#pragma once
// The callbacks with which a formula editor reaches its host. A host
// implements any subset: respondsTo() names the methods it implements, and
// the editor sends only those.
#include <QRectF>
#include <QString>

class MTEditableMathLabel;

class MTEditableMathLabelDelegate {
public:
    enum class Method {
        ReturnPressed,
        TextModified,
        DidBeginEditing,
        DidEndEditing,
        ShouldBeginEditing,
        CaretPositionDidChanged,
        SendAssociateInfo,
        HideAssociateInfo,
        PasteRefused,
    };

    // Why a paste into the formula was refused (the formula is unchanged).
    enum class PasteRefusal {
        TooLong,    // the formula would pass the editor's longest LaTeX
        Unreadable, // the pasted text does not read as a formula here
    };

    virtual ~MTEditableMathLabelDelegate() = default;

    virtual bool respondsTo(Method) const { return false; }

    // The text to insert was exactly one newline character.
    virtual void returnPressed(MTEditableMathLabel*) {}
    // After every committed change of the formula.
    virtual void textModified(MTEditableMathLabel*) {}
    // Declared only; nothing sends it.
    virtual void didBeginEditing(MTEditableMathLabel*) {}
    // The user leaves the formula.
    virtual void didEndEditing(MTEditableMathLabel*) {}
    // A mouse-down while the editor is not editing: whether to start.
    virtual bool shouldBeginEditing(MTEditableMathLabel*) { return false; }
    // The caret rectangle, in the editor's coordinates (y down).
    virtual void editLabel(MTEditableMathLabel*, const QRectF& caretPositionDidChanged) { Q_UNUSED(caretPositionDidChanged); }
    // The text before the caret changed: the host asks getAssociateText().
    virtual void sendAssociateInfo(MTEditableMathLabel*) {}
    // The host hides its suggestions.
    virtual void hideAssociateInfo(MTEditableMathLabel*) {}
    // A paste was refused; `detail` is the reader's reason for an
    // unreadable text (may be empty).
    virtual void pasteRefused(MTEditableMathLabel*, PasteRefusal, const QString& detail) { Q_UNUSED(detail); }
};
