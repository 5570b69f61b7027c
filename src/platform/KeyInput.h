#pragma once
// Keys as the editors see them, shared by the text label, the formula editor
// and the window's key routing.
//
// Modifier flags follow the desktop convention the editors were written for:
// Command is Ctrl, Option is Alt, Control is Meta. Key codes are the ANSI
// virtual codes of the letters the editors test (A 0, Z 6, X 7, C 8, V 9),
// taken from the physical key (XKB scan code) so that they hold on any
// keyboard layout. The text-system map turns the remaining keys into command
// names ("moveLeft:") or text to insert, and input-method events into
// insert and marked-text calls.
#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;
class QInputMethodEvent;

namespace KeyInput {

// Device-independent modifier flags, Caps Lock left out.
enum ModifierFlag : quint32 {
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    OptionKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20,
    NumericPadKeyMask = 1u << 21,
};

// How this platform names the modifier the editors call Command, as a key
// combination starts with it: "Ctrl+" here, the Command sign on the Mac.
QString commandKeyText();

// The masked flags of a key event.
quint32 modifierFlags(const QKeyEvent &event);
quint32 modifierFlags(Qt::KeyboardModifiers modifiers);
// A modifier key pressed on its own (Shift, Ctrl, Alt, Meta, Caps Lock, ...).
bool isModifierKey(int key);
// The ANSI key code of the physical key for A, Z, X, C, V (scan codes 38,
// 52, 53, 54, 55); -1 for any other key or without a scan code.
int keyCode(const QKeyEvent &event);
int keyCodeForScanCode(quint32 nativeScanCode);
// The key's character without modifiers, lower case for letters ("z" for
// Ctrl+Shift+Z); empty when the key has no character.
QString charactersIgnoringModifiers(const QKeyEvent &event);

// A key of the text system: either a command name or text to insert.
struct TextSystemAction {
    QString command;
    QString text;
    bool isCommand() const { return !command.isEmpty(); }
    bool isText() const { return !text.isEmpty(); }
};
// The text system's reading of a key: "insertNewline:", "deleteBackward:",
// "moveLeft:", "moveLeftAndModifySelection:", "insertTab:",
// "cancelOperation:", ... or printable text; nothing for modifier keys and
// keys it has no meaning for.
std::optional<TextSystemAction> textSystemAction(const QKeyEvent &event);

// One call an input-method event turns into.
struct InputMethodAction {
    enum Kind { InsertText, SetMarkedText };
    Kind kind = InsertText;
    QString text;
    // Marked text arrives as attributed text; its selected range.
    qint64 selectedLocation = 0;
    qint64 selectedLength = 0;
};
// A commit string becomes InsertText; a non-empty preedit then becomes
// SetMarkedText with the selection at the cursor attribute's position (the
// preedit's end without one); when neither is present while a composition
// is under way, an empty SetMarkedText ends it.
QList<InputMethodAction> translateInputMethodEvent(const QInputMethodEvent &event, bool composing);

} // namespace KeyInput
