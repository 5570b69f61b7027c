/*
 * Works out what a backspace makes of the LaTeX text, without changing the display tree.
 * caretSourceAfterDeleteWithCaretInfo hands the caret to backspaceRules, which picks a rule by the
 * kind of display and the side of the caret. The rules for fractions, radicals, large operators
 * and fences cut the structure's span with caretSourceAfterDeleteSource and put the surviving part
 * back with insertKept. Results of the caret entry and of the matrix entry go through keepParsable
 * last. The functions share no state, and offsets refer to the whole text, so an edit must finish
 * with one set of offsets before the next begins.
 */
#include "matheditor/MTDeleteCore.h"

#include "matheditor/MTDisplayCaret.h"
#include "matheditor/MTInsertInfo.h"

namespace {

// A missing display or span gives a null string, which insertKept takes as nothing to put back.
QString spanText(const MTDisplay* d)
{
    return d && d->source() ? d->source()->rangeString() : QString();
}

// Puts `kept` at the caret of `base`; the caret goes after it, or stays at
// its start when `caretAtStart`.
MTDeleteCore::Result insertKept(const MTDeleteCore::Result& base, QString kept, bool caretAtStart)
{
    // With nothing to keep, the caret stays where the cut left it, which may be between braces the
    // cut added.
    if (!base || kept.isEmpty())
        return base;
    // The check looks at the end of `kept` alone. An added space counts in kept.size(), so a caret
    // placed after the kept text also lies after that space.
    if (MTStandardizeCore::shouldInsertSpaceCharIfNeeded(kept, kept.size()))
        kept += QLatin1Char(' ');
    // With the base caret at 3 and "x+1" kept, the new caret is 6, or 3 when it stays at the
    // start.
    const quint64 at = base->range().location;
    const QString text = base->insertString(kept, at);
    return MTSource(text, MTRange(caretAtStart ? at : at + quint64(kept.size()), 0));
}

bool isScriptList(const MTDisplay* d)
{
    const qint32 t = d ? d->getMathListType() : -1;
    return t == qint32(kMTLinePositionSubscript) || t == qint32(kMTLinePositionSuperscript);
}

} // namespace

// Cuts the span, then repairs the joint with a space or with "{}", not both; the space is tried
// first. For a cut at 4 the caret becomes 5 in either case, after the space or between the braces,
// and stays at 4 without a repair.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteSource(const MTSource& span)
{
    if (!span.source())
        return std::nullopt;
    QString t = span.deleteString(span.range());
    // The offset serves as an insertion point below, so a location beyond the text is pulled back
    // to its end.
    const qint64 b = qint64(std::min<quint64>(span.range().location, quint64(span.source()->size())));
    qint64 c = b;
    if (MTStandardizeCore::shouldInsertSpaceCharIfNeeded(t, b)) {
        t.insert(qsizetype(b), QLatin1Char(' '));
        c = b + 1;
    } else if (MTStandardizeCore::shouldInsertBracesIfNeeded(t, b)) {
        t.insert(qsizetype(b), QStringLiteral("{}"));
        c = c + 1;
    }
    return MTSource(t, MTRange(quint64(c), 0));
}

MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteNormalDisplay(const MTDisplay* d)
{
    if (!d || !d->source())
        return std::nullopt;
    return caretSourceAfterDeleteSource(*d->source());
}

// A backspace whose rule would leave text that does not parse is refused:
// the formula stays as it was and the editor moves the caret instead.
MTDeleteCore::Result MTDeleteCore::keepParsable(Result result)
{
    if (result && !MTStandardizeCore::isParsable(result->source().value_or(QString()))) {
        qCDebug(lcMathEditor) << "backspace refused, it would leave unparsable text" << *result->source();
        return std::nullopt;
    }
    return result;
}

// deleteInLastChild comes back through this function, so a result found in a nested child is
// checked there and again on the way out.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(const MTCaretInfo& caret)
{
    return keepParsable(backspaceRules(caret));
}

MTDeleteCore::Result MTDeleteCore::backspaceRules(const MTCaretInfo& caret)
{
    const MTDisplay* d = caret.display();
    if (!d)
        return std::nullopt;
    // Text runs come before the side test because a caret left of an atom can still delete the
    // atom before it.
    if (d->kind() == MTDisplayKind::CTLine)
        return caretSourceAfterDeleteLineDisplay(caret);
    // For other displays a caret on the left has nothing of the display in front of it, so no rule
    // applies.
    if (caret.caretAtLeft())
        return std::nullopt;
    if (d->isListDisplay()) {
        const auto* list = static_cast<const MTMathListDisplay*>(d);
        const QList<MTDisplay*> children = list->allChildren();
        if (list->type() == kMTLinePositionInner) {
            // The table test must come before the fence rule, or a backspace after a matrix in
            // delimiters would unwrap the delimiters instead of removing a row.
            if (isInnerTable(list))
                return caretSourceAfterDeleteDeleteMatrixDisplay(list);
            if (children.isEmpty())
                return std::nullopt;
            return caretSourceAfterDeleteDeleteFencedDisplay(children.last(), list);
        }
        // The caret stands at the right end of the list, so the last child is what a backspace
        // meets first. An empty list is cut as a whole.
        if (!children.isEmpty())
            return deleteInLastChild(children.last(), caret);
        return caretSourceAfterDeleteNormalDisplay(list);
    }
    if (d->kind() == MTDisplayKind::Glyph) {
        const MTDisplay* parent = d->parentDisplay();
        // A glyph with a nonzero sub-index straight inside an inner list is handled as a
        // delimiter: the fence goes and its content stays. Other glyphs just lose their own span.
        if (d->subIndexType() != 0 && parent && parent->getMathListType() == qint32(kMTLinePositionInner))
            return caretSourceAfterDeleteDeleteFencedDisplay(d, static_cast<const MTMathListDisplay*>(parent));
        return caretSourceAfterDeleteNormalDisplay(d);
    }
    return std::nullopt;
}

MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteLineDisplay(const MTCaretInfo& caret)
{
    const auto* line = static_cast<const MTCTLineDisplay*>(caret.display());
    if (!line || line->kind() != MTDisplayKind::CTLine)
        return std::nullopt;
    // A placeholder run marks an empty box, so the backspace acts on the structure that owns the
    // box, not on the run.
    if (line->equalAtomType(qint32(kMTMathAtomPlaceholder))) {
        const MTDisplayPtr p = line->getContentParent();
        if (!p)
            return std::nullopt;
        switch (p->kind()) {
        case MTDisplayKind::MathList:
            if (isScriptList(p.get()))
                return caretSourceAfterDeleteScriptDisplay(static_cast<const MTMathListDisplay*>(p.get()),
                                                           p->parentDisplay());
            // A placeholder in a list that is not a script has no structure to remove here.
            return std::nullopt;
        case MTDisplayKind::Table:
            return caretSourceAfterDeleteDeleteMatrixDisplay(p.get());
        case MTDisplayKind::Fraction:
            return caretSourceAfterDeleteDeleteFracDisplay(line, static_cast<const MTFractionDisplay*>(p.get()));
        case MTDisplayKind::Radical:
            return caretSourceAfterDeleteDeleteRadicalDisplay(line, static_cast<const MTRadicalDisplay*>(p.get()));
        case MTDisplayKind::LargeOpLimits:
            return caretSourceAfterDeleteDeleteLargeOpDisplay(line,
                                                              static_cast<const MTLargeOpLimitsDisplay*>(p.get()));
        case MTDisplayKind::Vector:
        case MTDisplayKind::Accent:
        case MTDisplayKind::Line:
            return caretSourceAfterDeleteDeleteAccentDisplay(line, p.get());
        // The matrix rule itself gives nullopt when it finds no table for the display, so other
        // kinds can be passed to it.
        default:
            return caretSourceAfterDeleteDeleteMatrixDisplay(p.get());
        }
    }
    const qint64 i = caret.indexAtAtoms();
    // Index of the atom in front of the caret: left of atom 2 means atom 1, right of atom 2 means
    // atom 2. Left of atom 0 gives -1, which the range test below turns into nullopt.
    const qint64 a = caret.caretAtLeft() ? i - 1 : i;
    const qint64 count = line->atoms().size();
    if (a < 0 || a >= count)
        return std::nullopt;
    // Only a run with a single atom can leave the body of an accent or vector empty, and the
    // command would then lack its argument. Longer runs take the plain cut.
    if (count == 1) {
        const MTDisplayPtr p = line->getContentParent();
        if (p && (p->kind() == MTDisplayKind::Accent || p->kind() == MTDisplayKind::Vector))
            return caretSourceAfterDeleteLineDisplay(line, p.get(), true);
    }
    return caretSourceAfterDeleteSource(line->atoms().at(qsizetype(a))->source());
}

// Repeats the backspace as if the caret stood right of `child`. Script lists, and kinds other than
// lists, runs and glyphs, give nullopt, so a fraction or a script at the end of a list is not
// deleted by one backspace from behind it.
MTDeleteCore::Result MTDeleteCore::deleteInLastChild(const MTDisplay* child, const MTCaretInfo& caret)
{
    if (!child || isScriptList(child))
        return std::nullopt;
    const bool isLine = child->kind() == MTDisplayKind::CTLine;
    if (!child->isListDisplay() && !isLine && child->kind() != MTDisplayKind::Glyph)
        return std::nullopt;
    MTCaretInfo after;
    // A run needs the index of its last atom, 2 for three atoms; the other kinds carry -1.
    const qint64 index = isLine ? static_cast<const MTCTLineDisplay*>(child)->atoms().size() - 1 : -1;
    after.setDisplayInfo(std::make_shared<MTDisplayInfo>(child->handle(), false, index));
    // The rules decide by display, side and index; the span is merely carried along.
    after.setCaretSource(caret.caretSource());
    return caretSourceAfterDeleteWithCaretInfo(after);
}

// Removes the fraction around an emptied box and leaves the text of the opposite box in its place,
// with the caret after it.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteDeleteFracDisplay(const MTDisplay* box,
                                                                          const MTFractionDisplay* s)
{
    if (!s || !s->source())
        return std::nullopt;
    const MTDisplay* num = s->numeratorDisplay();
    // `box` can be the numerator itself or a run inside it. Whatever is not found there is taken
    // to be in the denominator, so the numerator is kept.
    const bool inNumerator = box == num || (box && box->isChildForDisplay(num));
    const QString kept = spanText(inNumerator ? s->denominatorDisplay() : num);
    return insertKept(caretSourceAfterDeleteSource(*s->source()), kept, false);
}

// An emptied radicand leaves the degree behind; otherwise the radicand is what stays.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteDeleteRadicalDisplay(const MTDisplay* box,
                                                                             const MTRadicalDisplay* s)
{
    if (!s || !s->source())
        return std::nullopt;
    const MTDisplay* radicand = s->radicandDisplay();
    QString kept;
    if (box == radicand || (box && box->isChildForDisplay(radicand))) {
        kept = spanText(s->degreeDisplay());
        // The span of the degree may include its square brackets, which would be ordinary
        // characters outside the root: "[3]" is kept as "3", and "[]" keeps nothing.
        if (kept.startsWith(QLatin1Char('[')) && kept.endsWith(QLatin1Char(']')) && kept.size() >= 2)
            kept = kept.mid(1, kept.size() - 2);
    } else {
        kept = spanText(radicand);
    }
    return insertKept(caretSourceAfterDeleteSource(*s->source()), kept, false);
}

// The operator goes together with the emptied limit and the other limit's text stays. Without an
// upper limit `kept` is empty and the result is the bare cut.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteDeleteLargeOpDisplay(const MTDisplay* box,
                                                                             const MTLargeOpLimitsDisplay* s)
{
    if (!s || !s->source())
        return std::nullopt;
    const MTDisplay* upper = s->upperLimitDisplay();
    const bool inUpper = upper && (box == upper || (box && box->isChildForDisplay(upper)));
    const QString kept = spanText(inUpper ? s->lowerLimitDisplay() : upper);
    return insertKept(caretSourceAfterDeleteSource(*s->source()), kept, false);
}

// An accent, vector or line has a single body, which is the emptied one, so no text is kept.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteDeleteAccentDisplay(const MTDisplay*,
                                                                            const MTDisplay* container)
{
    return caretSourceAfterDeleteNormalDisplay(container);
}

// Deleting one delimiter removes the pair as a structure but keeps the content and the other
// delimiter as plain text.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteDeleteFencedDisplay(const MTDisplay* g,
                                                                            const MTMathListDisplay* f)
{
    if (!g || g->kind() != MTDisplayKind::Glyph || !f || !f->source())
        return std::nullopt;
    const QList<MTDisplay*> k = f->allChildren();
    QString kept;
    bool caretAtStart = false;
    if (k.size() >= 2) {
        const QString c = spanText(k.at(1));
        if (k.size() == 3) {
            const qsizetype index = k.indexOf(const_cast<MTDisplay*>(g));
            // Of three children the delimiters are 0 and 2, so 2 - index names the opposite one.
            // For (x), deleting the closing one keeps "(x" with the caret after it; deleting the
            // opening one keeps "x)" with the caret at its start.
            const qsizetype otherIndex = 2 - (index < 0 ? 0 : index);
            const MTDisplay* other = k.at(otherIndex);
            const QString glyph = other->kind() == MTDisplayKind::Glyph
                ? static_cast<const MTGlyphDisplay*>(other)->getGlyphString()
                : spanText(other);
            if (index != 0) {
                kept = glyph + c;
            } else {
                kept = c + glyph;
                caretAtStart = true;
            }
        } else {
            kept = c;
        }
    }
    return insertKept(caretSourceAfterDeleteSource(*f->source()), kept, caretAtStart);
}

MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteDeleteMatrixDisplay(const MTDisplay* display,
                                                                            const MTDisplay*)
{
    return keepParsable(matrixRowRule(display));
}

// A backspace in a matrix removes a whole row, if canRomveRow permits it, and the sole row takes
// the matrix with it.
MTDeleteCore::Result MTDeleteCore::matrixRowRule(const MTDisplay* display)
{
    if (!display)
        return std::nullopt;
    // When the lookup finds no table and the display is itself one, that display is used.
    MTMathTableDisplayPtr table = display->getTableDisplay();
    if (!table && display->kind() == MTDisplayKind::Table)
        table = std::static_pointer_cast<MTMathTableDisplay>(display->handle());
    if (!table)
        return std::nullopt;
    const MTMathListDisplayPtr row = MTMathTableDisplay::childRow(display);
    if (!row || !MTMathTableDisplay::canRomveRow(row.get()))
        return std::nullopt;
    if (table->rows() == 1) {
        // Only the matrix goes (with the \left…\right pair it is the content
        // of), not the rest of the list around it.
        const MTDisplay* removed = table.get();
        const MTDisplay* parent = table->parentDisplay();
        if (parent && isInnerTable(parent))
            removed = parent;
        else if (parent && parent->isListDisplay() && parent->parentDisplay() && isInnerTable(parent->parentDisplay()))
            removed = parent->parentDisplay();
        if (!removed->source())
            return std::nullopt;
        // This cut adds no space or braces at the joint; keepParsable still refuses the result if
        // the text no longer parses.
        const MTSource& span = *removed->source();
        return MTSource(span.deleteString(span.range()), MTRange(span.range().location, 0));
    }
    if (!row->source())
        return std::nullopt;
    const MTSource& span = *row->source();
    const qint64 l = qint64(span.range().location);
    const qint64 n = qint64(span.range().length);
    // A row goes with one two-character separator "\\": the last row with the one before it, other
    // rows with the one after. In "a\\b\\c" row b has l = 3 and n = 1, so 3 to 6 is cut and the
    // caret goes to 1, the end of a. Row c has l = 6, so 4 to 7 is cut and the caret goes to 4.
    const qint64 from = row->index() == table->rows() - 1 ? l - 2 : l;
    // A negative start would wrap in the unsigned range.
    if (from < 0)
        return std::nullopt;
    const QString text = span.deleteString(MTRange(quint64(from), quint64(n + 2)));
    return MTSource(text, MTRange(quint64(std::max<qint64>(l - 2, 0)), 0));
}

MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteScriptDisplay(const MTMathListDisplay* x,
                                                                      const MTDisplay* c)
{
    if (!x || !x->source())
        return std::nullopt;
    MTMathListDisplayPtr other;
    if (c && c->isListDisplay())
        other = static_cast<const MTMathListDisplay*>(c)->getSubOrSupDisplay(x);
    const qint64 a = qint64(x->source()->range().location);
    Result base = caretSourceAfterDeleteSource(*x->source());
    if (!base || !other)
        return base;
    // If the other script remains, the caret must leave the braces that the cut may have added:
    // with a = 5 and the base caret at 6 between "{}", 2 * 6 - 5 = 7 lies after them. Without an
    // addition the result is 5 again.
    const qint64 location = 2 * qint64(base->range().location) - a;
    return MTSource(base->source(), MTRange(quint64(std::max<qint64>(location, 0)), 0));
}

// Empties an accent body but leaves it valid as an argument. From "\hat x" the cut of x at 5 and
// the insertion give "\hat {}" with the caret at 6; "\hat{x}" already has braces and becomes
// "\hat{}" with the caret at 5.
MTDeleteCore::Result MTDeleteCore::caretSourceAfterDeleteLineDisplay(const MTCTLineDisplay* l, const MTDisplay* c,
                                                                    bool needAddBrace)
{
    if (!l || !c || !c->source() || l->rangeBegin() < 0)
        return std::nullopt;
    const MTSource& whole = *c->source();
    const qint64 b0 = l->rangeBegin();
    const qint64 e0 = l->rangeEnd();
    QString t = whole.deleteString(MTRange(quint64(b0), quint64(e0 - b0)));
    qint64 b = b0;
    // The group test must see the text before the cut, because b0 and e0 are offsets into it.
    if (needAddBrace && !formulaIsInGroup(MTSource(whole.source(), MTRange(quint64(b0), quint64(e0 - b0))))) {
        t.insert(qsizetype(b), QStringLiteral("{}"));
        b += 1;
    }
    return MTSource(t, MTRange(quint64(b), 0));
}

// Tells whether the span is enclosed directly by matching {} or [], ignoring spaces between. In "{
// x }" the span 2 to 3 widens to 1 to 4, and the characters at 0 and 4 match.
bool MTDeleteCore::formulaIsInGroup(const MTSource& span)
{
    const QString text = span.source().value_or(QString());
    qint64 b = qint64(span.range().location);
    qint64 e = qint64(span.range().end());
    const qint64 n = text.size();
    while (b > 0 && b - 1 < n && text.at(b - 1) == QLatin1Char(' '))
        --b;
    while (e < n && text.at(e) == QLatin1Char(' '))
        ++e;
    // A span that reaches the start or end of the text has no character on that side to enclose
    // it, and at() must not be called there.
    if (!(b > 0 && e < n))
        return false;
    const QChar open = text.at(b - 1);
    const QChar close = text.at(e);
    return (open == QLatin1Char('{') && close == QLatin1Char('}')) || (open == QLatin1Char('[') && close == QLatin1Char(']'));
}
