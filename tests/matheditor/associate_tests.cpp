// The editor's side of suggestions: the request built from the words before
// the caret, and the insertion of a chosen suggestion or palette symbol.
#include "EditorHost.h"

#include "math/MTMathListBuilder.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

namespace {
// Puts the caret at an offset through an empty range there, then empties the log so the move
// leaves no entries. m_requests is not cleared.
void associateCaretAt(EditorHost& host, qint64 offset)
{
    host.editor()->loadCaretInfoByCaretSource(MTSource(host.editor()->latex(), MTRange(quint64(offset), 0)));
    host.log().clear();
}

// Gives -1 without a caret, which equals no real offset, so a comparison fails instead of
// crashing.
qint64 associateCaretOffset(const EditorHost& host)
{
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->getLocation() : -1;
}

MTDisplay* caretDisplay(const EditorHost& host)
{
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->display() : nullptr;
}
} // namespace

// Right after load the caret is at the end, so the request covers the whole text unless a
// structure interrupts it.
TEST(EditorSuggestions, RequestsFromTheWordsBeforeTheCaret)
{
    EditorHost host;
    host.load("ab");
    PXAssociateTextInfo request = host.editor()->getAssociateText();
    EXPECT_EQ(request.associateText(), "ab");
    EXPECT_EQ(request.replaceLatex(), "");

    host.load("\\frac{1}{2}/x");
    request = host.editor()->getAssociateText();
    // The fraction shows up as a marker in the words, and its own LaTeX comes separately; the
    // source span 0 to 11 is exactly \frac{1}{2}.
    EXPECT_EQ(request.associateText(), "$$StructBox$$/x");
    EXPECT_EQ(request.replaceLatex(), "\\frac{1}{2}");
    ASSERT_TRUE(host.editor()->structReplaceSource());
    EXPECT_EQ(host.editor()->structReplaceSource()->rangeBegin(), 0u);
    EXPECT_EQ(host.editor()->structReplaceSource()->rangeEnd(), 11u);

    // The same words with no structure before them: no marker, and nothing to replace.
    host.load("/x");
    request = host.editor()->getAssociateText();
    EXPECT_EQ(request.associateText(), "/x");
    EXPECT_EQ(request.replaceLatex(), "");

    // On a placeholder box, after its placeholder atom: nothing to match.
    host.load("\\frac{}{b}");
    // indexOf finds the "{" of the empty numerator at 5, so the caret goes to 6, between the
    // braces.
    associateCaretAt(host, host.editor()->latex().indexOf("{}") + 1);
    ASSERT_TRUE(caretDisplay(host) && caretDisplay(host)->equalAtomType(14));
    host.editor()->setCaretInfo(makeCaret(caretDisplay(host), false, associateCaretOffset(host), 0));
    request = host.editor()->getAssociateText();
    EXPECT_EQ(request.associateText(), "");
    EXPECT_EQ(request.replaceLatex(), "");
}

TEST(EditorSuggestions, TypingAndMovesAskForSuggestions)
{
    EditorHost host;
    host.load("");
    host.type("s");
    host.type("q");
    // Asserted, not expected, because last() on an empty list is undefined.
    ASSERT_FALSE(host.m_requests.isEmpty());
    EXPECT_EQ(host.m_requests.last().associateText(), "sq");
    // Dropped so that the next check sees only requests caused by the arrow key.
    host.m_requests.clear();
    host.key(Qt::Key_Left);
    // One request per step, a step onto the same point included.
    ASSERT_GE(host.m_requests.size(), 1);
    EXPECT_EQ(host.m_requests.last().associateText(), "s");
}

TEST(EditorSuggestions, ASuggestionReplacesExactlyTheTypedWords)
{
    EditorHost host;
    host.load("1+sq");
    ASSERT_EQ(host.editor()->getAssociateText().associateText(), "1+sq");
    // The words passed are only the tail "sq" of the request "1+sq", so "1+" has to survive.
    host.editor()->insertLatex("\\sqrt{ }", 1, "sq");
    const QString text = host.editor()->latex();
    EXPECT_TRUE(text.startsWith("1+\\sqrt")) << text.toStdString();
    EXPECT_FALSE(text.contains("sq{") || text.endsWith("sq")) << text.toStdString();
    // The one match left is the one inside \sqrt; typed letters left behind would make it two.
    EXPECT_EQ(text.count("sq"), 1) << text.toStdString();
    // movefor 1 leaves the caret in the radicand.
    ASSERT_TRUE(caretDisplay(host));
    EXPECT_TRUE(caretDisplay(host)->equalAtomType(14)) << text.toStdString();
}

TEST(EditorSuggestions, WordsNoLongerFoundAreNotReplaced)
{
    EditorHost host;
    host.load("ab");
    ASSERT_EQ(host.editor()->getAssociateText().associateText(), "ab");
    host.editor()->insertLatex("\\alpha", 0, "zz");
    // "zz" does not stand before the caret, so nothing is removed and the symbol goes in at the
    // caret, followed by a space that ends the command.
    EXPECT_EQ(host.editor()->latex(), "ab\\alpha ");
}

TEST(EditorSuggestions, PaletteSlotAndMovefor)
{
    EditorHost host;
    host.load("");
    host.editor()->insertLatex("\\frac{ }{ }", 0, "");
    // movefor 0: the caret stands just after the first "{".
    const QString text = host.editor()->latex();
    EXPECT_EQ(associateCaretOffset(host), text.indexOf('{') + 1) << text.toStdString();

    host.load("");
    host.log().clear();
    host.editor()->insertLatex("\\frac{ }{ }", 2, "");
    // Two moves left of the end, each step with a request: the numerator box.
    EXPECT_GE(host.log().count("sendAssociateInfo"), 2) << host.log().join(",").toStdString();
    // The two caret moves ask for suggestions but do not count as changes of the text.
    EXPECT_EQ(host.log().count("textModified"), 1);
    ASSERT_TRUE(caretDisplay(host));
    EXPECT_TRUE(caretDisplay(host)->equalAtomType(14));
    // The caret is no further than the first "}", which rules out the denominator's box.
    EXPECT_LT(associateCaretOffset(host), host.editor()->latex().indexOf('}') + 1);
}

TEST(EditorSuggestions, StructureMarkerReplacesTheStructureToo)
{
    EditorHost host;
    host.load("\\frac{1}{2}/x");
    const PXAssociateTextInfo request = host.editor()->getAssociateText();
    ASSERT_EQ(request.associateText(), "$$StructBox$$/x");
    // The request's text goes back with its marker, so both the fraction and "/x" must go;
    // otherwise the old fraction would still stand beside the new one.
    host.editor()->insertLatex("\\frac{\\frac{1}{2}}{x}", 0, request.associateText());
    EXPECT_EQ(host.editor()->latex(), "\\frac{\\frac{1}{2}}{x}");
}

// Runs over the shipped resource itself: the keys are the LaTeX to insert and the values the
// movefor, so an entry added there is tested without a change here.
TEST(EditorSuggestions, EveryMoveforEntryLandsInTheFirstEmptyBox)
{
    bool ok = false;
    const QVariantMap table =
        PropertyList::readFile(Bundle::pathForResource("moveforList", "plist", "formulaassist"), &ok).toMap();
    ASSERT_TRUE(ok);
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(table.isEmpty());
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // A new host for each entry keeps the caret and text of one from affecting the next.
        EditorHost host;
        host.load("");
        host.editor()->insertLatex(it.key(), it.value().toLongLong(), "");
        qint64 location = 0;
        EXPECT_TRUE(MTMathListBuilder::buildFromString(host.editor()->latex(), location)) << it.key().toStdString();
        MTMathListBuilder::buildingStringClear();
        ASSERT_TRUE(caretDisplay(host)) << it.key().toStdString();
        EXPECT_TRUE(caretDisplay(host)->equalAtomType(14)) << it.key().toStdString();
        // The first box in the text: no placeholder stands before the caret.
        const QString text = host.editor()->latex();
        // A missing kind of box counts as the end of the text, so the smaller offset wins. For
        // "\sqrt[]{}" that is min(5, 7) = 5, and the caret is expected at 6.
        const qint64 firstBox = std::min(text.indexOf("[]") >= 0 ? text.indexOf("[]") : text.size(),
                                         text.indexOf("{}") >= 0 ? text.indexOf("{}") : text.size());
        EXPECT_EQ(associateCaretOffset(host), firstBox + 1) << it.key().toStdString() << " in " << text.toStdString();
    }
}

TEST(EditorSuggestions, ALeftOverBraceFollowsTheFormula)
{
    // The typed words sit in a braced group right of a fraction: the span
    // from the fraction to the words leaves that group's "{" open.
    EditorHost host;
    host.load("\\frac{1}{2}{/x}");
    // One unit before the end is inside the group, between x and its "}".
    associateCaretAt(host, host.editor()->latex().size() - 1);
    const PXAssociateTextInfo request = host.editor()->getAssociateText();
    ASSERT_EQ(request.associateText(), "$$StructBox$$/x");
    host.editor()->insertLatex("\\frac{\\frac{1}{2}}{x}", 0, request.associateText());
    const QString text = host.editor()->latex();
    // The replaced span ends before the group's "}", so the "{" taken with it is put back after
    // the new formula and pairs with that brace.
    EXPECT_EQ(text, "\\frac{\\frac{1}{2}}{x}{}");
    // The closing pair "{}" is two units long, so the caret stands right after the inserted
    // formula: 23 - 2 = 21.
    EXPECT_EQ(associateCaretOffset(host), text.size() - 2);
}
