// The formula editor's side of suggestions: the request built from the
// words before the caret, and the insertion of a chosen suggestion or
// palette symbol in place of those words.
#include "formulawidgets/editor/MTEditableMathLabel.h"

#include "math/MTDisplays.h"
#include "matheditor/MTDeleteCore.h"
#include "matheditor/MTDisplayCaret.h"
#include "matheditor/MTDisplayNavigation.h"
#include "matheditor/MTInsertInfo.h"

#include <QRegularExpression>

namespace {
// Marks a request whose words follow a whole structure. structureTest() puts it before the words;
// insertLatex() finds it in the origin text, strips it and then widens the replacement over that
// structure.
const QString kStructBox = QStringLiteral("$$StructBox$$");

// Gives null for a null display and for a display of another kind, so callers use the result as
// both the cast and the test.
const MTCTLineDisplay* asLine(const MTDisplay* display)
{
    return display && display->kind() == MTDisplayKind::CTLine ? static_cast<const MTCTLineDisplay*>(display)
                                                               : nullptr;
}

PXAssociateTextInfo emptyRequest()
{
    return PXAssociateTextInfo(QString(), QString());
}

// Returns text.size() when only spaces are left, so callers compare the result with the size
// before they read a character.
qsizetype skipSpaces(const QString& text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// The script sign at `at` (spaces skipped) of the text, or a null character.
QChar scriptSignAt(const QString& text, qint64 at)
{
    const qsizetype i = skipSpaces(text, qsizetype(at));
    return i < text.size() && (text.at(i) == u'^' || text.at(i) == u'_') ? text.at(i) : QChar();
}

// Drops an empty script with the sign `sign` that ends the LaTeX ("e^{ }"),
// unless nothing would be left; whether it did.
bool dropTrailingEmptyScript(QString& latex, QChar sign)
{
    static const QRegularExpression emptyScript(QStringLiteral("([\\^_])\\{\\s*\\}\\s*$"));
    const QRegularExpressionMatch m = emptyScript.match(latex);
    // The script's sign must be the typed one: with ^ typed, "e^{ }" becomes "e" but "x_{ }" stays
    // as it is. The LaTeX is changed only when the result is true.
    if (!m.hasMatch() || m.captured(1) != QString(sign))
        return false;
    const QString kept = latex.left(m.capturedStart());
    if (kept.trimmed().isEmpty())
        return false;
    latex = kept;
    return true;
}

// Just inside the script whose sign follows `from` (spaces skipped).
qint64 scriptSlotAfter(const QString& text, qint64 from)
{
    // For "x^{ }" from 1 the sign is at 1 and the brace at 2, so the result is 3. Without a brace
    // it is the first character after the sign that is not a space.
    qsizetype i = skipSpaces(text, qsizetype(from));
    if (i < text.size() && (text.at(i) == u'^' || text.at(i) == u'_'))
        i = skipSpaces(text, i + 1);
    return i < text.size() && text.at(i) == u'{' ? i + 1 : i;
}

// The index of the first empty slot of a structure's LaTeX ("{ }" or a
// degree's "[ ]"), -1 when it has none.
qsizetype firstEmptySlot(const QString& latex)
{
    const qsizetype group = latex.indexOf(QStringLiteral("{ }"));
    const qsizetype degree = latex.indexOf(QStringLiteral("[ ]"));
    // With one kind missing, its -1 loses to the other's index, and with both missing the result
    // is -1. In "\sqrt[ ]{ }" the degree at 5 comes before the group at 8, so 5 is returned.
    if (group < 0 || degree < 0)
        return std::max(group, degree);
    return std::min(group, degree);
}
} // namespace

// Words that begin with a slash may belong to the structure on their left, as in "\frac{1}{2}/".
// The structure's span is then kept in m_structReplaceSource for getAssociateReplaceSource(), and
// its text goes out as the second part of the request. Other words go out unmarked, with an empty
// second part.
PXAssociateTextInfo MTEditableMathLabel::structureTest(const QString& text, const MTDisplay* line,
                                                       const QString& sourceLatex)
{
    if (text.startsWith(u'/')) {
        const std::optional<MTSource> structure = getSourceFromDisplayInfo(::getLeftBrother(line), sourceLatex);
        if (structure && structure->subTitle() && !structure->subTitle()->isEmpty()) {
            m_structReplaceSource = structure;
            return PXAssociateTextInfo(kStructBox + text, *structure->subTitle());
        }
    }
    return PXAssociateTextInfo(text, QString());
}

// Remembers the display and atom index the request was built from. getAssociateReplaceSource()
// searches for the words there when the host sends a suggestion back, so this must be set along
// with each request that carries words.
void MTEditableMathLabel::setAssociateDisplayInfoWithDisplay(const MTDisplay* display, qint64 indexOfAtom)
{
    m_associateDisplayInfo = std::make_shared<MTDisplayInfo>(display ? display->handle() : MTDisplayPtr(), false,
                                                             indexOfAtom);
}

PXAssociateTextInfo MTEditableMathLabel::getAssociateText()
{
    // The caret info is gone while the formula rests, and then the request is empty.
    if (!m_caretInfo || !m_caretInfo->displayInfo() || !m_caretInfo->display())
        return emptyRequest();
    const QString text = latex();
    const MTDisplay* display = m_caretInfo->display();
    const MTCTLineDisplay* line = asLine(display);
    if (!line)
        return getAssociateTextFromDisplay(display, text, m_caretInfo->caretAtLeft(), true);
    const qint64 i = m_caretInfo->indexAtAtoms();
    // n is the last atom before the caret. At the left of atom 2 it is 1, and the range below
    // takes the two atoms 0 and 1; on the right side of atom 2 it is 2, and three atoms are taken.
    const qint64 n = m_caretInfo->caretAtLeft() ? i - 1 : i;
    // Nothing in this line stands before the caret, so the words come from the display to its
    // left.
    if (n < 0)
        return getAssociateFromDisplayInfo(::getLeftBrother(line), text, true);
    const QString s = line->atomString(MTRange(0, quint64(n + 1)));
    if (s.isEmpty())
        return emptyRequest();
    PXAssociateTextInfo request = structureTest(s, line, text);
    setAssociateDisplayInfoWithDisplay(line, n);
    return request;
}

// Builds the request from a display the caret is beside or has passed. A text line gives its
// words, a list is entered through its last child, and a caret at the left of another display
// looks to that display's left neighbour. It and getAssociateFromDisplayInfo() call each other
// until a line or nothing is found.
PXAssociateTextInfo MTEditableMathLabel::getAssociateTextFromDisplay(const MTDisplay* display,
                                                                     const QString& sourceLatex, bool caretAtLeft,
                                                                     bool needCheckFraction)
{
    if (!display)
        return emptyRequest();
    if (const MTCTLineDisplay* line = asLine(display)) {
        const qint64 m = line->atoms().size();
        const qint64 n = caretAtLeft ? m - 1 : m;
        if (n < 0)
            return getAssociateFromDisplayInfo(::getLeftBrother(line), sourceLatex, needCheckFraction);
        // The cap keeps the range inside the line. With three atoms n is 2 or 3, but three atoms
        // are taken in both cases.
        const QString s = line->atomString(MTRange(0, quint64(std::min(n + 1, m))));
        if (s.isEmpty())
            return emptyRequest();
        PXAssociateTextInfo request =
            needCheckFraction ? structureTest(s, line, sourceLatex) : PXAssociateTextInfo(s, QString());
        setAssociateDisplayInfoWithDisplay(line, n);
        return request;
    }
    // This display is behind the caret, so its own content must not enter the request.
    if (caretAtLeft)
        return getAssociateFromDisplayInfo(::getLeftBrother(display), sourceLatex, needCheckFraction);
    if (display->isListDisplay()) {
        const QList<MTDisplayPtr> children = display->getAllChild();
        // The caret is past the list, so the text nearest to it is at the end of the last child.
        if (!children.isEmpty())
            return getAssociateTextFromDisplay(children.last().get(), sourceLatex, false, needCheckFraction);
    }
    return emptyRequest();
}

// Takes a left neighbour as a whole: the caret is past it, so a line gives all its atoms and the
// index of its last one.
PXAssociateTextInfo MTEditableMathLabel::getAssociateFromDisplayInfo(const MTDisplayInfoPtr& info,
                                                                     const QString& sourceLatex,
                                                                     bool needCheckFraction)
{
    if (!info || !info->display)
        return emptyRequest();
    const MTDisplay* display = info->display.get();
    if (const MTCTLineDisplay* line = asLine(display)) {
        const qint64 count = line->atoms().size();
        const QString s = line->atomString(MTRange(0, quint64(count)));
        if (s.isEmpty())
            return emptyRequest();
        PXAssociateTextInfo request =
            needCheckFraction ? structureTest(s, line, sourceLatex) : PXAssociateTextInfo(s, QString());
        setAssociateDisplayInfoWithDisplay(line, count - 1);
        return request;
    }
    return getAssociateTextFromDisplay(display, sourceLatex, false, needCheckFraction);
}

// Finds the span in sourceLatex of the structure before a slash, with its text as the subtitle.
// structureTest() needs both: the span to replace and the text to send. An empty text gives no
// result.
std::optional<MTSource> MTEditableMathLabel::getSourceFromDisplayInfo(const MTDisplayInfoPtr& info,
                                                                      const QString& sourceLatex) const
{
    if (!info || !info->display)
        return std::nullopt;
    const MTDisplay* display = info->display.get();
    if (const MTCTLineDisplay* line = asLine(display)) {
        const QString s = line->atomString(MTRange(0, quint64(line->atoms().size())));
        if (s.isEmpty())
            return std::nullopt;
        // The ranges are signed here and unsigned in MTRange. Raising begin to 0 and end to begin
        // keeps a negative value or length from wrapping to a huge one.
        const qint64 begin = std::max<qint64>(line->rangeBegin(), 0);
        const qint64 end = std::max<qint64>(line->rangeEnd(), begin);
        MTSource span(sourceLatex, MTRange(quint64(begin), quint64(end - begin)));
        span.setSubTitle(s);
        return span;
    }
    if (!display->source())
        return std::nullopt;
    std::optional<MTSource> span = display->source();
    const qint32 listType = display->getMathListType();
    // A script's own source covers only the script, so the span is widened to its script group.
    // Otherwise replacing it would leave part of that group behind.
    if (listType == qint32(kMTLinePositionSubscript) || listType == qint32(kMTLinePositionSuperscript)) {
        if (MTScriptDisplayPtr group = display->getScriptDisplay()) {
            if (group->source()) {
                span = group->source();
            } else {
                const qint64 begin = std::max<qint64>(group->rangeBegin(), 0);
                const qint64 end = std::max<qint64>(group->rangeEnd(), begin);
                span = MTSource(sourceLatex, MTRange(quint64(begin), quint64(end - begin)));
            }
        }
    }
    const QString s = span->rangeString();
    if (s.isEmpty())
        return std::nullopt;
    MTSource copy = MTSource::sourceWithSource(*span);
    copy.setSubTitle(s);
    return copy;
}

// Gives the span of `text` that a suggestion replaces, or nothing when the formula should go in at
// the caret. originText must already be free of the structure mark, since it is searched for in
// the line.
std::optional<MTSource> MTEditableMathLabel::getAssociateReplaceSource(const QString& text,
                                                                       const QString& originText,
                                                                       bool containStruct) const
{
    // An empty span to start with: begin at the end and end at 0. If nothing below narrows it, the
    // test b < c fails; if only the structure is known, min and max give exactly its range.
    qint64 b = text.size();
    qint64 c = 0;
    if (m_associateDisplayInfo && m_associateDisplayInfo->display) {
        const MTDisplay* display = m_associateDisplayInfo->display.get();
        if (const MTCTLineDisplay* line = asLine(display)) {
            const std::optional<MTSource> words =
                ::getSourceByContentText(line, originText, m_associateDisplayInfo->indexAtAtoms);
            b = words ? qint64(words->rangeBegin()) : 0;
            c = words ? qint64(words->rangeEnd()) : 0;
            // Words no longer found in their line are not replaced: the
            // formula goes in at the caret.
            if (!words)
                return std::nullopt;
        } else {
            b = display->rangeBegin();
            c = display->rangeEnd();
        }
    }
    if (containStruct && m_structReplaceSource) {
        // Joins the words and the structure before them. For "\frac{1}{2}/" the words are 11 to 12
        // and the structure 0 to 11, so 0 to 12 is replaced.
        b = std::min(b, qint64(m_structReplaceSource->rangeBegin()));
        c = std::max(c, qint64(m_structReplaceSource->rangeEnd()));
    }
    // The ranges were stored when the request was made and the text may be shorter now, so an end
    // past it is refused.
    if (b < c && c <= text.size())
        return MTSource(text, MTRange(quint64(b), quint64(c - b)));
    return std::nullopt;
}

// Removes the replaced words, inserts the LaTeX and loads the result through
// loadCaretInfoByCaretSource(). The caret goes into a typed script, into the first empty slot when
// movefor is 0, or else behind the insertion and then movefor steps left.
void MTEditableMathLabel::insertLatex(const QString& latexIn, qint64 movefor, const QString& originText)
{
    // A resting formula has no caret info, and without waking the insertion would stop at the
    // check below.
    wake();
    if (latexIn.isEmpty())
        return;
    if (latexIn == QStringLiteral("&")) {
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("MTEditableMathLabel.insertLatex(\"%1\")-413,latex does not support.").arg(latexIn);
        return;
    }
    if (!m_caretInfo)
        return;
    // A suggestion's slot marks become the editor's placeholders, so that
    // the caret can go into them and the formula stores no mark.
    QString latex = MTStandardizeCore::slotMarksAsEmptySlots(latexIn);
    MTSource caret = m_caretInfo->caretSource();
    const QString text = caret.source().value_or(QString());
    // Taken before the words are removed, because the caret's place in a typed script is worked
    // out from the old text.
    const qint64 caretBefore = qint64(caret.rangeBegin());
    QString suffix;
    std::optional<MTSource> replaced;
    if (!originText.isEmpty()) {
        const bool containStruct = originText.contains(kStructBox);
        QString origin = originText;
        origin.remove(kStructBox);
        replaced = getAssociateReplaceSource(text, origin, containStruct);
        if (replaced) {
            qint64 left = 0;
            qint64 right = 0;
            qint64 escapes = 0;
            // The replaced span may cut through groups. Closing braces go back before the new
            // LaTeX and opening ones after it, so one of each turns "x" into "}x{" and the
            // surrounding groups stay balanced.
            replaced->countLossGroupCharWithleftLossCount(&left, &right, &escapes);
            const QString prefix(qsizetype(std::max<qint64>(right, 0)), u'}');
            suffix = QString(qsizetype(std::max<qint64>(left, 0)), u'{');
            latex = prefix + latex + suffix;
            if (const std::optional<MTSource> removed = MTDeleteCore::caretSourceAfterDeleteSource(*replaced))
                caret = *removed;
        }
    }
    // Words typed before a script sign ("e" of "e^", the caret in the new
    // exponent): the words are replaced and the caret stays in the script
    // where it was; a suggestion that ends with an empty script of that kind
    // ("e^{ }") takes the typed script as its own, so that the nucleus gets
    // no second one.
    const QChar typedSign = replaced && !latex.startsWith(u'}') && suffix.isEmpty()
                                ? scriptSignAt(caret.source().value_or(QString()), qint64(caret.rangeBegin()))
                                : QChar();
    const bool intoTypedScript = !typedSign.isNull() && dropTrailingEmptyScript(latex, typedSign);
    const bool caretInTypedScript = !typedSign.isNull() && caretBefore > qint64(replaced->rangeEnd());
    const QString before = caret.source().value_or(QString());
    // The space is tested against the text with the words already removed, since that is what the
    // new LaTeX will join.
    if (MTStandardizeCore::shouldInsertSpaceCharIfNeeded(before, qint64(caret.rangeBegin())))
        latex = QStringLiteral(" ") + latex;
    qint64 back = 0;
    if (MTStandardizeCore::shouldInsertSpaceCharIfNeeded(latex, latex.size())) {
        latex += QStringLiteral(" ");
        // The caret is to stand before the added space, so the space counts as one step back.
        back = 1;
    }
    const QString inserted = caret.insertString(latex, caret.rangeBegin());
    if (inserted.isEmpty())
        return;
    if (caretInTypedScript || intoTypedScript) {
        // What follows the caret is unchanged: the same distance from the end.
        const qint64 slot = caretInTypedScript ? inserted.size() - (text.size() - caretBefore)
                                               : scriptSlotAfter(inserted, qint64(caret.rangeBegin()) + latex.size());
        loadCaretInfoByCaretSource(MTSource(inserted, MTRange(quint64(std::max<qint64>(slot, 0)), 0)));
        return;
    }
    if (movefor == 0) {
        // The first empty slot, a radical's degree included.
        const qsizetype slot = firstEmptySlot(latex);
        // Steps back to just behind the slot's opening sign. "\sqrt{ }" has 8 characters and its
        // slot at 5, so back is 2 and the caret lands at offset 6 of the insertion.
        if (slot >= 0)
            back += latex.size() - slot - 1;
    }
    const qint64 signedQ = qint64(caret.rangeBegin()) + latex.size() - back - suffix.size();
    quint64 q = quint64(signedQ);
    // Keeps the caret inside the text. A negative position is huge once unsigned, so it is also
    // set to the end.
    if (q >= quint64(inserted.size()))
        q = quint64(inserted.size());
    loadCaretInfoByCaretSource(MTSource(inserted, MTRange(q, 0)));
    // The steps are caret moves in the loaded formula, not characters of LaTeX, so they must
    // follow the load.
    for (qint64 i = 0; i < movefor; ++i)
        moveLeft();
}
