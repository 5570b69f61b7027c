// The CSV writer's quoting and lines, and the key readings shared by the
// editors: modifier flags, physical key codes, the text-system map and the
// input-method translator.
#include "platform/CsvWriter.h"
#include "platform/KeyInput.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CsvWriter, QuotesOnlyFieldsThatNeedIt)
{
    EXPECT_EQ(CsvWriter::escapeField("plain"), "plain");
    EXPECT_EQ(CsvWriter::escapeField("a,b"), "\"a,b\"");
    // The eight characters of the input become twelve: each inner quote is doubled and a pair goes
    // around the whole.
    EXPECT_EQ(CsvWriter::escapeField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvWriter::escapeField("two\nlines"), "\"two\nlines\"");
    // A lone carriage return calls for quotes just as a line feed does.
    EXPECT_EQ(CsvWriter::escapeField("cr\r"), "\"cr\r\"");
    EXPECT_EQ(CsvWriter::escapeField(""), "");
    // The empty middle field leaves two commas side by side, the backslash passes through
    // unchanged, and the line ends in a single line feed.
    EXPECT_EQ(CsvWriter::formatLine({"a", "", "\\frac{1}{2},x"}), "a,,\"\\frac{1}{2},x\"\n");
}

TEST(CsvWriter, ReplacesTheFileWithUtf8Lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These 44 bytes are replaced by nine, so a writer that did not truncate the file would
        // leave a tail of the old text behind. The inner scope closes the file before the writer
        // opens it.
        old.write("old content that is longer than the new one\n");
    }
    CsvWriter writer(path);
    ASSERT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.writeLine({"x", "α·β"}));
    // The writer is closed before the file is read back, so that no line can still sit in a
    // buffer.
    EXPECT_TRUE(writer.close());
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(in.readAll()), QString::fromUtf8("x,α·β\n"));
}

TEST(CsvWriter, UnwritablePathReportsFailure)
{
    CsvWriter writer("/nonexistent-folder/t.csv");
    EXPECT_FALSE(writer.isOpen());
    // After a failed open the writer can still be called: writing and closing both report failure,
    // so a caller that checks only the last result learns of it too.
    EXPECT_FALSE(writer.writeLine({"a"}));
    EXPECT_FALSE(writer.close());
}

TEST(KeyInput, ModifierFlagsMapCommandOptionControl)
{
    using namespace KeyInput;
    // This follows Qt's macOS convention, where ControlModifier stands for the Command key and
    // MetaModifier for the Control key.
    EXPECT_EQ(modifierFlags(Qt::ControlModifier), quint32(CommandKeyMask));
    EXPECT_EQ(modifierFlags(Qt::AltModifier), quint32(OptionKeyMask));
    EXPECT_EQ(modifierFlags(Qt::MetaModifier), quint32(ControlKeyMask));
    EXPECT_EQ(modifierFlags(Qt::ShiftModifier | Qt::ControlModifier), quint32(ShiftKeyMask | CommandKeyMask));
    EXPECT_EQ(modifierFlags(Qt::KeypadModifier), quint32(NumericPadKeyMask));
    EXPECT_EQ(modifierFlags(Qt::NoModifier), 0u);
}

TEST(KeyInput, KeyCodeComesFromThePhysicalKey)
{
    using namespace KeyInput;
    // A Cyrillic layout: the key is not Z, the physical key is.
    QKeyEvent cyrillic(QEvent::KeyPress, 0x042F, Qt::ControlModifier, 52, 0, 0, QStringLiteral("я"));
    // Only the scan code, 52, leads to the code 6; the key value 0x042F plays no part. The
    // characters still come from the layout.
    EXPECT_EQ(keyCode(cyrillic), 6);
    EXPECT_EQ(charactersIgnoringModifiers(cyrillic), QStringLiteral("я"));
    QKeyEvent noScan(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 0, 0, 0, QStringLiteral("Z"));
    // A scan code of zero gives -1, even though the key itself is Qt::Key_Z: the code is not
    // guessed from the key.
    EXPECT_EQ(keyCode(noScan), -1);
    // The upper-case text comes back in lower case although Shift is not among the modifiers.
    EXPECT_EQ(charactersIgnoringModifiers(noScan), QStringLiteral("z"));
    const struct {
        quint32 scan;
        // Zero is a real key code, given for scan code 38, so callers must compare with -1 to find
        // a key that has none.
        int code;
    } cases[] = {{38, 0}, {52, 6}, {53, 7}, {54, 8}, {55, 9}, {39, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(keyCodeForScanCode(c.scan), c.code) << c.scan;
}

TEST(KeyInput, TextSystemMap)
{
    using namespace KeyInput;
    // The first three fields build the event and the last two hold the expected result. Shift
    // turns an arrow's command into its selecting form but leaves Return alone, and the keypad
    // flag changes nothing. Control with A carries the text "\x01" and yet inserts nothing.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* command;
        const char* insert;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", "insertNewline:", ""},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "insertNewline:", ""},
        {Qt::Key_Return, Qt::ShiftModifier, "\r", "insertNewline:", ""},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "deleteBackward:", ""},
        {Qt::Key_Delete, Qt::NoModifier, "", "deleteForward:", ""},
        {Qt::Key_Left, Qt::KeypadModifier, "", "moveLeft:", ""},
        {Qt::Key_Right, Qt::NoModifier, "", "moveRight:", ""},
        {Qt::Key_Up, Qt::NoModifier, "", "moveUp:", ""},
        {Qt::Key_Down, Qt::NoModifier, "", "moveDown:", ""},
        {Qt::Key_Left, Qt::ShiftModifier, "", "moveLeftAndModifySelection:", ""},
        {Qt::Key_Down, Qt::ShiftModifier, "", "moveDownAndModifySelection:", ""},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "insertTab:", ""},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "insertBacktab:", ""},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "cancelOperation:", ""},
        {Qt::Key_A, Qt::NoModifier, "a", "", "a"},
        {Qt::Key_Asterisk, Qt::ShiftModifier, "*", "", "*"},
        {Qt::Key_A, Qt::ControlModifier, "\x01", "", ""},
        {Qt::Key_Shift, Qt::ShiftModifier, "", "", ""},
        {Qt::Key_Left, Qt::AltModifier, "", "", ""},
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        const auto action = textSystemAction(event);
        // No action is read as two empty strings, which is what the rows for Control with A, Shift
        // alone and Alt with Left expect.
        const QString command = action ? action->command : QString();
        const QString text = action ? action->text : QString();
        EXPECT_EQ(command, QString::fromLatin1(c.command)) << c.key;
        EXPECT_EQ(text, QString::fromLatin1(c.insert)) << c.key;
    }
    EXPECT_TRUE(isModifierKey(Qt::Key_Control));
    EXPECT_FALSE(isModifierKey(Qt::Key_Z));
}

TEST(KeyInput, InputMethodEventsBecomeInsertAndMarkedCalls)
{
    using namespace KeyInput;
    using A = QInputMethodEvent::Attribute;
    {
        // In a Cursor attribute the first number is the position and the second only says whether
        // the cursor is shown, so the length of 1 must not turn into a selected length.
        QInputMethodEvent preedit(QStringLiteral("ab"), {A(QInputMethodEvent::Cursor, 1, 1)});
        const auto actions = translateInputMethodEvent(preedit, false);
        ASSERT_EQ(actions.size(), 1);
        EXPECT_EQ(actions[0].kind, InputMethodAction::SetMarkedText);
        EXPECT_EQ(actions[0].text, "ab");
        EXPECT_EQ(actions[0].selectedLocation, 1);
        EXPECT_EQ(actions[0].selectedLength, 0);
    }
    {
        QInputMethodEvent noCursor(QStringLiteral("abc"), {});
        const auto actions = translateInputMethodEvent(noCursor, true);
        ASSERT_EQ(actions.size(), 1);
        // Without a cursor attribute the selection goes to the end of the marked text, here
        // position 3 after "abc".
        EXPECT_EQ(actions[0].selectedLocation, 3);
    }
    {
        QInputMethodEvent commitThenPreedit(QStringLiteral("c"), {});
        commitThenPreedit.setCommitString(QStringLiteral("ab"));
        const auto actions = translateInputMethodEvent(commitThenPreedit, true);
        // One event can carry both a commit and a new preedit. The insert comes first, so "ab" is
        // settled before "c" becomes the marked text of the next composition.
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0].kind, InputMethodAction::InsertText);
        EXPECT_EQ(actions[0].text, "ab");
        EXPECT_EQ(actions[1].kind, InputMethodAction::SetMarkedText);
        EXPECT_EQ(actions[1].text, "c");
    }
    {
        QInputMethodEvent empty(QString(), {});
        // The flag says whether a composition is open. If so, an empty event must still clear the
        // marked text, which takes a call with empty text; if not, there is nothing to clear and
        // no call is made.
        const auto whileComposing = translateInputMethodEvent(empty, true);
        ASSERT_EQ(whileComposing.size(), 1);
        EXPECT_EQ(whileComposing[0].kind, InputMethodAction::SetMarkedText);
        EXPECT_TRUE(whileComposing[0].text.isEmpty());
        EXPECT_TRUE(translateInputMethodEvent(empty, false).isEmpty());
    }
}
