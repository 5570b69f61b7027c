/*
 * Turns Qt key and input-method events into modifier flags, key codes, characters and text-system
 * actions, keeping no state between calls. The flags from modifierFlags feed textSystemAction,
 * which first matches named keys together with their exact modifiers and only then falls back to
 * the event's text. Composed text takes a separate path through translateInputMethodEvent, whose
 * caller says whether a composition is under way and must apply the returned actions in list
 * order.
 */
#include "platform/KeyInput.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace KeyInput {

QString commandKeyText()
{
    // The platform's own name of a Command+1 combination, without the 1.
    QString text = QKeySequence(Qt::ControlModifier | Qt::Key_1).toString(QKeySequence::NativeText);
    text.chop(1);
    return text;
}

// Each Qt modifier is tested on its own, so combinations add up: Ctrl+Shift gives 1<<20 | 1<<17,
// which is 0x120000.
quint32 modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftKeyMask;
    if (modifiers & Qt::ControlModifier)
        flags |= CommandKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= OptionKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= ControlKeyMask;
    if (modifiers & Qt::KeypadModifier)
        flags |= NumericPadKeyMask;
    return flags;
}

quint32 modifierFlags(const QKeyEvent &event)
{
    return modifierFlags(event.modifiers());
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// 0 is a real result, the code of A, so a key outside the table has to answer -1 and callers
// cannot test for zero.
int keyCodeForScanCode(quint32 nativeScanCode)
{
    switch (nativeScanCode) {
    case 38: return 0; // A
    case 52: return 6; // Z
    case 53: return 7; // X
    case 54: return 8; // C
    case 55: return 9; // V
    default: return -1;
    }
}

int keyCode(const QKeyEvent &event)
{
    if (event.nativeScanCode() == 0)
        return -1;
    return keyCodeForScanCode(event.nativeScanCode());
}

QString charactersIgnoringModifiers(const QKeyEvent &event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    // Below Key_Escape, Qt's key values are Unicode code points; from there on they stand for keys
    // such as arrows and function keys, which have no character.
    if (key <= 0 || key >= Qt::Key_Escape || isModifierKey(key))
        return {};
    const char32_t ucs = char32_t(key);
    return QString::fromUcs4(&ucs, 1).toLower();
}

static std::optional<TextSystemAction> command(const char *name)
{
    return TextSystemAction{QString::fromLatin1(name), {}};
}

std::optional<TextSystemAction> textSystemAction(const QKeyEvent &event)
{
    const int key = event.key();
    if (isModifierKey(key))
        return std::nullopt;
    // The keypad bit is dropped before the exact comparisons below, so Shift with the keypad's
    // Enter still counts as shiftOnly and inserts a newline.
    const quint32 flags = modifierFlags(event) & ~NumericPadKeyMask;
    const bool plain = flags == 0;
    const bool shiftOnly = flags == ShiftKeyMask;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain || shiftOnly)
            return command("insertNewline:");
        return std::nullopt;
    case Qt::Key_Backspace:
        return plain || shiftOnly ? command("deleteBackward:") : std::nullopt;
    case Qt::Key_Delete:
        return plain ? command("deleteForward:") : std::nullopt;
    case Qt::Key_Left:
        return plain ? command("moveLeft:") : shiftOnly ? command("moveLeftAndModifySelection:") : std::nullopt;
    case Qt::Key_Right:
        return plain ? command("moveRight:") : shiftOnly ? command("moveRightAndModifySelection:") : std::nullopt;
    case Qt::Key_Up:
        return plain ? command("moveUp:") : shiftOnly ? command("moveUpAndModifySelection:") : std::nullopt;
    case Qt::Key_Down:
        return plain ? command("moveDown:") : shiftOnly ? command("moveDownAndModifySelection:") : std::nullopt;
    case Qt::Key_Home:
        return plain ? command("moveToBeginningOfLine:")
                     : shiftOnly ? command("moveToBeginningOfLineAndModifySelection:") : std::nullopt;
    case Qt::Key_End:
        return plain ? command("moveToEndOfLine:")
                     : shiftOnly ? command("moveToEndOfLineAndModifySelection:") : std::nullopt;
    case Qt::Key_Tab:
        return plain ? command("insertTab:") : shiftOnly ? command("insertBacktab:") : std::nullopt;
    // Qt reports Shift+Tab as Key_Backtab, commonly with the Shift flag still set, so the flags
    // are not tested here.
    case Qt::Key_Backtab:
        return command("insertBacktab:");
    case Qt::Key_Escape:
        return command("cancelOperation:");
    default:
        break;
    }
    // Command and Control chords carry no text; Option may (it composes
    // characters on many layouts).
    if (flags & (CommandKeyMask | ControlKeyMask))
        return std::nullopt;
    const QString text = event.text();
    if (text.isEmpty())
        return std::nullopt;
    // One unprintable character rejects the whole text. Surrogates are let through because
    // isPrint() is false for each half of a character outside the basic plane.
    for (const QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate())
            return std::nullopt;
    }
    return TextSystemAction{{}, text};
}

QList<InputMethodAction> translateInputMethodEvent(const QInputMethodEvent &event, bool composing)
{
    QList<InputMethodAction> actions;
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();
    // Committed text goes in before the new marked text, so that a single event can finish one
    // composition and start the next.
    if (!commit.isEmpty())
        actions.append({InputMethodAction::InsertText, commit, 0, 0});
    if (!preedit.isEmpty()) {
        qint64 cursor = preedit.size();
        for (const QInputMethodEvent::Attribute &a : event.attributes()) {
            if (a.type == QInputMethodEvent::Cursor) {
                // An attribute may point outside the preedit: for three characters, start 5
                // becomes 3 and -1 becomes 0. The first cursor attribute decides.
                cursor = std::clamp<qint64>(a.start, 0, preedit.size());
                break;
            }
        }
        actions.append({InputMethodAction::SetMarkedText, preedit, cursor, 0});
    } else if (commit.isEmpty() && composing) {
        actions.append({InputMethodAction::SetMarkedText, QString(), 0, 0});
    }
    return actions;
}

} // namespace KeyInput
