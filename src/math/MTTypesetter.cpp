/*
 * Turns a math list into a tree of positioned displays. The entry points prepare a list, by
 * finalizing it or giving an empty one a placeholder, and reach layOutList, which fuses
 * neighbouring ordinary atoms and runs one MTTypesetter over the result. That object moves a pen,
 * m_currentPosition, from left to right: character atoms gather in the m_currentLine buffers until
 * addDisplayLine flushes them, while fractions, radicals and scripts lay out their parts through
 * nestedList and are spaced by the style font's math table. Displays are created in a shared
 * arena, and y grows upwards.
 */
#include "math/MTTypesetter.h"

#include "math/MTFont.h"
#include "math/MTMathAtomFactory.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Process-wide script-group counter: grows only, never reset.
quint64 g_scriptGroupCounter = 0;

// The styles run from largest to smallest and the code relies on that order: fractionStyle adds 1
// to go a step smaller, and getSpacingInMu tests for values below kStyleScript.
constexpr quint32 kStyleDisplay = 0;
constexpr quint32 kStyleText = 1;
constexpr quint32 kStyleScript = 2;
constexpr quint32 kStyleScriptScript = 3;

// Start of the composed character sequence that holds the last code unit.
// `from` is a boundary of the text (the start, or a start found before: a
// boundary stays one as text is added after it), and only the text from
// there is read, so that a run growing atom by atom is not read whole again
// for every atom.
qsizetype lastComposedCharacterStart(const QString& text, qsizetype from)
{
    if (text.isEmpty())
        return 0;
    // Looking at the last two units is enough for the common case: if neither joins with its
    // neighbour, the last unit is a character by itself and the costlier boundary finder is not
    // needed.
    if (everyCodeUnitIsGrapheme(QStringView(text).last(std::min<qsizetype>(2, text.size()))))
        return text.size() - 1;
    // Clamping to the last unit leaves the finder at least one unit to read. Its positions count
    // from `from`, so `from` is added back to the result below.
    from = std::clamp<qsizetype>(from, 0, text.size() - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, text.size() - from);
    finder.setPosition(text.size() - from);
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? text.size() - 1 : from + start;
}

// Appends `count` copies of `value`. Resizing takes exactly the size asked
// for, so a run grown by resizing would be copied again for every atom;
// the capacity doubles instead.
template <class T, qsizetype Prealloc>
void appendCopies(QVarLengthArray<T, Prealloc>& array, qsizetype count, T value)
{
    const qsizetype size = array.size() + count;
    if (size > array.capacity())
        array.reserve(std::max(size, 2 * array.capacity()));
    array.resize(size, value);
}

} // namespace

// ---------------------------------------------------------------------------
// Small functions

qsizetype unicodeLength(const QString& string)
{
    // Counts code points, so a surrogate pair is one here although QString::size() counts it as
    // two.
    return string.toUcs4().size();
}

// Accepts "#" followed by hex digits, with optional spaces and an optional "0x" before them;
// "#FF8000" gives red 255, green 128 and blue 0, each divided by 255. Reading stops at the first
// character that is not a hex digit, so "#" alone gives black. Only a missing string, an empty one
// or one without the leading "#" gives no colour.
OptionalColor colorFromHexString(const std::optional<QString>& string)
{
    if (!string || string->isEmpty() || string->at(0) != QLatin1Char('#'))
        return std::nullopt;
    const QString digits = string->mid(1);
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i).isSpace())
        ++i;
    if (i + 1 < digits.size() && digits.at(i) == QLatin1Char('0') &&
        (digits.at(i + 1) == QLatin1Char('x') || digits.at(i + 1) == QLatin1Char('X')))
        i += 2;
    quint64 value = 0;
    // Once set, the flag stays set, so later digits cannot bring an overlong number back into
    // range. Such a number ends up as 0xFFFFFFFF, which is white.
    bool overflow = false;
    for (; i < digits.size(); ++i) {
        const char16_t c = digits.at(i).unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            break;
        value = value * 16 + quint64(d);
        if (value > 0xFFFFFFFFull)
            overflow = true;
    }
    const quint32 hex = overflow ? 0xFFFFFFFFu : quint32(value);
    return Color::rgb(double((hex >> 16) & 0xFF) / 255.0, double((hex >> 8) & 0xFF) / 255.0,
                      double(hex & 0xFF) / 255.0, 1.0);
}

// ---------------------------------------------------------------------------
// Entry points

MTMathListDisplayPtr MTTypesetter::createLineForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                         quint32 style, const MTDisplayArenaPtr& arena)
{
    if (!list || !font)
        return nullptr;
    const MTDisplayArenaPtr tree = arena ? arena : MTDisplayArena::create();
    // Layout writes into the list it works on: it changes atom types, fuses atoms and adds
    // placeholders. It therefore runs on the finalized list, which is handed to the arena because
    // this function holds it only in a local.
    MTMathListPtr finalized = list->finalized();
    tree->keepList(finalized);
    return createLineForMathList(finalized, font, style, false, tree);
}

// Does not finalize, unlike the overload without `cramped`: a placeholder for an empty list is
// added to the very list passed in.
MTMathListDisplayPtr MTTypesetter::createLineForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                         quint32 style, bool cramped, const MTDisplayArenaPtr& arena)
{
    const MTMathListPtr target = list ? list : MTMathList::init();
    placeholderIntoEmptyList(target, 1);
    return createLineForMathList(target, font, style, cramped, false, arena);
}

MTMathListDisplayPtr MTTypesetter::createScriptForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                           quint32 style, bool cramped,
                                                           const MTDisplayArenaPtr& arena)
{
    const MTMathListPtr target = list ? list : MTMathList::init();
    placeholderIntoEmptyList(target, 2);
    return createLineForMathList(target, font, style, cramped, false, arena);
}

MTMathListDisplayPtr MTTypesetter::createColumnForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                           quint32 style, bool cramped,
                                                           const MTDisplayArenaPtr& arena)
{
    const MTMathListPtr target = list ? list : MTMathList::init();
    placeholderIntoEmptyList(target, 0);
    return createLineForMathList(target, font, style, cramped, false, arena);
}

MTMathListDisplayPtr MTTypesetter::createLineForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                         quint32 style, bool cramped, bool spaced,
                                                         const MTDisplayArenaPtr& arena)
{
    if (!font)
        return nullptr;
    const MTDisplayArenaPtr tree = arena ? arena : MTDisplayArena::create();
    return tree->handle(layOutList(list, font, style, cramped, spaced, tree));
}

// The core that the entry points and nestedList share. It returns a bare pointer to a display
// created in the arena, so the result must not be used after the arena is gone;
// createLineForMathList wraps it in a handle for outside callers.
MTMathListDisplay* MTTypesetter::layOutList(const MTMathListPtr& list, const MTFontPtr& font, quint32 style,
                                            bool cramped, bool spaced, const MTDisplayArenaPtr& tree)
{
    MTMathListPtr empty;
    if (!list) {
        empty = MTMathList::init();
        tree->keepList(empty);
    }
    const MTMathListPtr& target = list ? list : empty;
    const QList<MTMathAtomPtr> atoms = preprocessMathList(target);
    MTTypesetter typesetter(font, style, cramped, spaced, tree);
    typesetter.createDisplayAtoms(atoms);
    MTRange range(0, 0);
    // The line covers everything from 0 to the end of the last atom in the list itself. The
    // preprocessed array is not used for this, since fused atoms are missing from it.
    if (!target->atoms().isEmpty())
        range = MTRange(0, target->atoms().last()->indexRange().end());
    return tree->create<MTMathListDisplay>(typesetter.m_displayAtoms, range, std::optional<MTSource>(target->source()));
}

// Lays out a part of an atom in the same arena. It passes m_font, the unscaled font, because the
// new typesetter scales from the base size itself; passing m_styleFont would shrink nested parts
// twice.
MTMathListDisplay* MTTypesetter::nestedList(const MTMathListPtr& list, quint32 style, bool cramped,
                                            quint64 placeholderOffset) const
{
    // As the entry points for a line (offset 1), a script (2) and a cell (0).
    MTMathListPtr empty;
    if (!list)
        empty = MTMathList::init();
    const MTMathListPtr& target = list ? list : empty;
    placeholderIntoEmptyList(target, placeholderOffset);
    return layOutList(target, m_font, style, cramped, false, m_arena);
}

// Gives an empty list a visible box. A list holding just a style atom draws nothing and counts as
// empty too; with the placeholder added it has two atoms, so a second pass leaves it alone.
void MTTypesetter::placeholderIntoEmptyList(const MTMathListPtr& list, quint64 offset)
{
    if (!list)
        return;
    const QList<MTMathAtomPtr>& atoms = list->atoms();
    const bool empty = atoms.isEmpty() || (atoms.size() == 1 && atoms.first()->type() == kMTMathAtomStyle);
    if (!empty)
        return;
    MTMathAtomPtr placeholder = MTMathAtomFactory::placeholder();
    placeholder->source().copyFrom(list->source());
    // The placeholder covers no text, and its location is the list's plus the offset: a list at 5
    // with offset 2 puts it at 7. copyFrom has to come first, since it overwrites the range.
    placeholder->source().setLocation(list->source().range().location + offset);
    placeholder->source().setLenghtNoLatex(0);
    list->addAtom(placeholder);
}

Color MTTypesetter::placeholderColor()
{
    return Color::grey(2.0 / 3.0);
}

// Makes variables, numbers and unary operators ordinary and fuses neighbouring ordinary atoms, so
// that they are drawn as one run. For x, y, 2, + the result is x (having absorbed y and 2) and +.
// The atoms themselves are changed, not copies of them.
QList<MTMathAtomPtr> MTTypesetter::preprocessMathList(const MTMathListPtr& list)
{
    if (!list)
        return {};
    const QList<MTMathAtomPtr>& atoms = list->atoms();
    // Until an atom is absorbed the result is the list's own atoms, shared
    // rather than copied; a new array is made only from the first absorbed atom on.
    QList<MTMathAtomPtr> out;
    bool absorbed = false;
    MTMathAtom* prev = nullptr;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        const MTMathAtomPtr& atom = atoms.at(i);
        const MTMathAtomType t = atom->type();
        if (t == kMTMathAtomVariable || t == kMTMathAtomNumber || t == kMTMathAtomUnaryOperator)
            atom->setType(kMTMathAtomOrdinary);
        // An atom that already carries a script cannot absorb the next one, because its script has
        // to stay right behind its own text.
        if (atom->type() == kMTMathAtomOrdinary && prev && prev->type() == kMTMathAtomOrdinary && !prev->subScript() &&
            !prev->superScript() && prev->fuse(atom)) {
            if (!absorbed) {
                // The first i atoms include the one that did the absorbing, so the new array
                // begins with everything kept so far. `prev` is left in place on absorption and
                // can take in the following atom as well.
                out = atoms.first(i);
                absorbed = true;
            }
            continue;
        }
        if (absorbed)
            out.append(atom);
        prev = atom.get();
    }
    return absorbed ? out : atoms;
}

double MTTypesetter::getStyleSize(quint32 style, const MTFontPtr& font)
{
    const double size = font->fontSize();
    switch (style) {
    case kStyleDisplay:
    case kStyleText: return size;
    case kStyleScript: return size * font->mathTable()->scriptScaleDown();
    case kStyleScriptScript: return size * font->mathTable()->scriptScriptScaleDown();
    default: return size;
    }
}

// ---------------------------------------------------------------------------
// Spacing

const MTTypesetter::SpaceTable& MTTypesetter::interElementSpaceTable()
{
    static const SpaceTable table{{
        // Ord  Op  Bin  Rel Open Close Punct Frac/Inner
        {{0, 1, 3, 4, 0, 0, 0, 2}},       // Ordinary
        {{1, 1, -1, 4, 0, 0, 0, 2}},      // Large Operator
        {{3, 3, -1, -1, 3, -1, -1, 3}},   // Binary Operator
        {{4, 4, -1, 0, 4, 0, 0, 4}},      // Relation
        {{0, 0, -1, 0, 0, 0, 0, 0}},      // Open
        {{0, 1, 3, 4, 0, 0, 0, 2}},       // Close
        {{2, 2, -1, 2, 2, 2, 2, 2}},      // Punctuation
        {{2, 1, 3, 4, 2, 0, 2, 2}},       // Fraction / Inner
        {{3, 2, 3, 4, 0, 0, 0, 2}},       // Radical / vector
    }};
    return table;
}

// Radicals and vectors have a row of their own but no column: to the right of another atom they
// are spaced as ordinary, which is why createDisplayAtoms passes kMTMathAtomOrdinary for them.
qint32 MTTypesetter::interElementSpaceIndexForType(MTMathAtomType type, bool row)
{
    switch (type) {
    case kMTMathAtomOrdinary:
    case kMTMathAtomPlaceholder:
    case kMTMathAtomColor: return 0;
    case kMTMathAtomLargeOperator: return 1;
    case kMTMathAtomBinaryOperator: return 2;
    case kMTMathAtomRelation: return 3;
    case kMTMathAtomOpen: return 4;
    case kMTMathAtomClose: return 5;
    case kMTMathAtomPunctuation: return 6;
    case kMTMathAtomFraction:
    case kMTMathAtomInner: return 7;
    case kMTMathAtomRadical:
    case kMTMathAtomVector: return row ? 8 : -1;
    default: return -1;
    }
}

// Code 1 gives its space in every style, codes 2 to 4 only in display and text style. An ordinary
// atom before a relation has code 4, which is 5 mu in text style and 0 in a script.
double MTTypesetter::getSpacingInMu(qint32 code) const
{
    const bool big = m_style < kStyleScript;
    switch (code) {
    case 0: return 0;
    case 1: return 3;
    case 2: return big ? 3 : 0;
    case 3: return big ? 4 : 0;
    case 4: return big ? 5 : 0;
    default: return -1;
    }
}

double MTTypesetter::getInterElementSpace(MTMathAtomType left, MTMathAtomType right) const
{
    const qint32 row = interElementSpaceIndexForType(left, true);
    const qint32 column = interElementSpaceIndexForType(right, false);
    // A pair without a table entry (a type that never reaches spacing) gets none.
    if (row < 0 || column < 0)
        return 0;
    const double mu = getSpacingInMu(interElementSpaceTable()[size_t(row)][size_t(column)]);
    // The -1 of an impossible pair falls below 1 and so adds no space instead of pulling the atoms
    // together.
    return mu >= 1 ? mu * styleTable()->muUnit() : 0;
}

// Moves the pen before a display is made. At the start of a list there is no left neighbour; a
// spaced list then behaves as if an opening delimiter stood there, and createDisplayAtoms does the
// same with a closing one at the end.
void MTTypesetter::addInterElementSpace(const MTMathAtom* previous, MTMathAtomType currentType)
{
    double space = 0;
    if (previous)
        space = getInterElementSpace(previous->type(), currentType);
    else if (m_spaced)
        space = getInterElementSpace(kMTMathAtomOpen, currentType);
    m_currentPosition.rx() += space;
}

// ---------------------------------------------------------------------------
// Typesetter state

quint64 MTTypesetter::lastScriptGroupID()
{
    return g_scriptGroupCounter;
}

MTTypesetter::MTTypesetter(const MTFontPtr& font, quint32 style, bool cramped, bool spaced,
                           const MTDisplayArenaPtr& arena)
    : m_font(font), m_cramped(cramped), m_spaced(spaced), m_arena(arena ? arena : MTDisplayArena::create())
{
    m_currentPosition = QPointF(0, 0);
    // setStyle reads m_font and m_arena, so it can run only after the initializers have set both.
    setStyle(style);
    // This location marks a run without atoms. The first atom replaces the whole range and later
    // ones only add to its length.
    m_currentLineIndexRange = MTRange(kMTNotFoundU, kMTNotFoundU);
}

// Changes the style and its scaled font together; measures taken from styleTable() and text drawn
// in m_styleFont must belong to the same style.
void MTTypesetter::setStyle(quint32 style)
{
    m_style = style;
    m_styleFont = m_arena->styleFont(m_font, getStyleSize(style, m_font));
}

quint32 MTTypesetter::scriptStyle() const
{
    return (m_style == kStyleScript || m_style == kStyleScriptScript) ? kStyleScriptScript : kStyleScript;
}

// Display goes to text, text to script, script to scriptscript, and scriptscript stays, as there
// is no smaller style.
quint32 MTTypesetter::fractionStyle() const
{
    return m_style == kStyleScriptScript ? kStyleScriptScript : m_style + 1;
}

// ---------------------------------------------------------------------------
// Main loop

namespace {
// The text a run draws for an atom. A minus is kept as the ASCII hyphen in the
// atom (the writer, the editor's offsets and stored formulas rely on it) but
// drawn with the font's minus sign, U+2212, which has the width and height of
// the plus; text set in roman (\text, \mathrm) keeps its hyphens. Both are
// one UTF-16 unit, so the run's string indexes stay those of the atoms.
QString drawnNucleus(const MTMathAtom& atom)
{
    const QString& nucleus = atom.nucleus();
    if (atom.fontStyle() == 1 || !nucleus.contains(u'-'))
        return nucleus;
    QString drawn = nucleus;
    drawn.replace(u'-', QChar(0x2212));
    return drawn;
}
} // namespace

// Walks the atoms once with two kinds of work. Character atoms are added to the pending run, and
// each other type first flushes that run and then adds its own display at the pen. `prev` is the
// left neighbour for spacing, so a branch that ends in `continue` is invisible to the spacing of
// the atoms around it.
void MTTypesetter::createDisplayAtoms(const QList<MTMathAtomPtr>& preprocessed)
{
    // A display per atom, and up to two more for an atom's scripts.
    m_displayAtoms.reserve(preprocessed.size() * 2 + 2);
    const MTMathAtom* prev = nullptr;
    for (const MTMathAtomPtr& atom : preprocessed) {
        const MTMathAtomType type = atom->type();
        switch (type) {
        case kMTMathAtomOrdinary:
        case kMTMathAtomBinaryOperator:
        case kMTMathAtomRelation:
        case kMTMathAtomOpen:
        case kMTMathAtomClose:
        case kMTMathAtomPunctuation:
        case kMTMathAtomPlaceholder: {
            if (prev) {
                const double space = getInterElementSpace(prev->type(), type);
                // With no pending text the space moves the pen. Inside a run it becomes a kern on
                // the last character instead, so the run stays one display: in "a=b" the space
                // before "=" is stored on "a".
                if (m_currentLine.isEmpty()) {
                    m_currentPosition.rx() += space;
                } else if (space > 0) {
                    m_currentLineLastStart = lastComposedCharacterStart(m_currentLine, m_currentLineLastStart);
                    // All units of the last composed character get the kern, so a surrogate pair
                    // or a letter with combining marks keeps equal values and is not split between
                    // two runs by addDisplayLine.
                    std::fill(m_currentKerns.begin() + m_currentLineLastStart, m_currentKerns.end(),
                              double(float(space)));
                }
            }
            // m_currentLine, m_currentKerns and m_currentPlaceholders hold one entry per UTF-16
            // unit and must grow by the same amount. The size of the nucleus serves for all three
            // because drawnNucleus replaces unit for unit.
            const qsizetype added = atom->nucleus().size();
            m_currentLine += drawnNucleus(*atom);
            appendCopies(m_currentKerns, added, 0.0);
            appendCopies(m_currentPlaceholders, added, type == kMTMathAtomPlaceholder);
            if (m_currentLineIndexRange.location == kMTNotFoundU)
                m_currentLineIndexRange = atom->indexRange();
            else
                m_currentLineIndexRange.length += atom->indexRange().length;
            // Most runs are a few atoms: one allocation instead of growing by one.
            if (m_currentAtoms.capacity() == 0)
                m_currentAtoms.reserve(4);
            // A fused atom is recorded as the atoms it was made from, not as itself.
            if (atom->fusedAtoms().isEmpty())
                m_currentAtoms.append(atom);
            else
                m_currentAtoms.append(atom->fusedAtoms());
            // Scripts are placed at the pen, so the run has to end right after this atom;
            // addDisplayLine moves the pen to the end of the text.
            if (atom->subScript() || atom->superScript()) {
                MTCTLineDisplay* line = addDisplayLine();
                double delta = 0;
                const QString nucleus = drawnNucleus(*atom);
                if (!nucleus.isEmpty()) {
                    const quint16 glyph = findGlyphForCharacterAtIndex(nucleus.size() - 1, nucleus);
                    delta = styleTable()->getItalicCorrection(glyph);
                }
                // With only a superscript the pen itself moves past the slant of the last glyph.
                // With both scripts it stays, and makeScripts shifts just the superscript by
                // delta, which leaves the subscript tucked under the slant.
                if (delta > 0 && !atom->subScript())
                    m_currentPosition.rx() += delta;
                const quint64 end = atom->indexRange().end();
                makeScripts(atom, line, end > 0 ? end - 1 : 0, delta);
            }
            break;
        }
        default:
            // The pending text must be placed first: it belongs to the left of what follows, and a
            // style atom would otherwise change the font of text already read.
            if (!m_currentAtoms.isEmpty())
                addDisplayLine();
            switch (type) {
            case kMTMathAtomLargeOperator: {
                addInterElementSpace(prev, kMTMathAtomLargeOperator);
                if (MTDisplay* display = makeLargeOp(std::static_pointer_cast<MTLargeOperator>(atom)))
                    appendDisplay(display);
                break;
            }
            case kMTMathAtomFraction: {
                addInterElementSpace(prev, kMTMathAtomFraction);
                auto fraction = std::dynamic_pointer_cast<MTFraction>(atom);
                if (!fraction)
                    break;
                MTDisplay* display = makeFraction(fraction);
                appendDisplay(display);
                m_currentPosition.rx() += display->width();
                makeScriptsIfAny(atom, display, atom->indexRange().location, 0);
                break;
            }
            case kMTMathAtomRadical:
            case kMTMathAtomVector: {
                addInterElementSpace(prev, kMTMathAtomOrdinary);
                MTRadicalBaseDisplay* display = nullptr;
                MTMathListPtr degreeList;
                if (type == kMTMathAtomRadical) {
                    auto radical = std::dynamic_pointer_cast<MTRadical>(atom);
                    if (!radical)
                        break;
                    display = makeRadical(radical->radicand(), atom->indexRange(), atom);
                    degreeList = radical->degree();
                } else {
                    auto vector = std::dynamic_pointer_cast<MTVector>(atom);
                    if (!vector)
                        break;
                    display = makeVector(vector, atom->indexRange());
                    degreeList = vector->degree();
                }
                if (degreeList) {
                    // The degree is laid out in scriptscript style whatever the current style is.
                    // The display receives a bare pointer, so the degree is made in the same arena
                    // as the radical.
                    const MTMathListDisplayPtr degree =
                        createLineForMathList(degreeList, m_font, kStyleScriptScript, m_arena);
                    display->setDegree(degree.get(), styleTable());
                }
                appendDisplay(display);
                m_currentPosition.rx() += display->width();
                makeScriptsIfAny(atom, display, atom->indexRange().location, 0);
                break;
            }
            case kMTMathAtomInner: {
                addInterElementSpace(prev, kMTMathAtomInner);
                auto inner = std::dynamic_pointer_cast<MTInner>(atom);
                if (!inner)
                    break;
                MTMathListDisplay* display = nullptr;
                if (inner->leftBoundary() || inner->rightBoundary())
                    display = makeLeftRight(inner);
                else
                    display = nestedList(inner->innerList(), m_style, m_cramped, 1);
                // A nested list does not know where it belongs, so the position is set here,
                // before the pen moves past it.
                display->setPosition(m_currentPosition);
                m_currentPosition.rx() += display->width();
                appendDisplay(display);
                makeScriptsIfAny(atom, display, atom->indexRange().location, 0);
                break;
            }
            case kMTMathAtomUnderline:
            case kMTMathAtomOverline:
            case kMTMathAtomAccent: {
                addInterElementSpace(prev, kMTMathAtomOrdinary);
                // The next atom takes its spacing from prev->type(), so the atom is made ordinary
                // once it has been handled. The local `type` keeps the original value for the
                // choice below.
                atom->setType(kMTMathAtomOrdinary);
                MTDisplay* display = nullptr;
                if (type == kMTMathAtomUnderline)
                    display = makeUnderline(std::static_pointer_cast<MTUnderLine>(atom));
                else if (type == kMTMathAtomOverline)
                    display = makeOverline(std::static_pointer_cast<MTOverLine>(atom));
                else
                    display = makeAccent(std::static_pointer_cast<MTAccent>(atom));
                if (!display)
                    break;
                appendDisplay(display);
                m_currentPosition.rx() += display->width();
                makeScriptsIfAny(atom, display, atom->indexRange().location, 0);
                break;
            }
            case kMTMathAtomSpace: {
                const auto space = std::dynamic_pointer_cast<MTMathSpace>(atom);
                if (space)
                    m_currentPosition.rx() += space->space() * styleTable()->muUnit();
                // In "a", space, "=" the relation is still spaced against "a", on top of the
                // explicit space.
                continue; // the previous atom stays
            }
            case kMTMathAtomStyle: {
                const auto style = std::dynamic_pointer_cast<MTMathStyle>(atom);
                // The new style holds for the remaining atoms of this list only, since each nested
                // list has a typesetter of its own.
                if (style)
                    setStyle(style->style());
                continue; // the previous atom stays
            }
            case kMTMathAtomColor: {
                const auto color = std::dynamic_pointer_cast<MTMathColor>(atom);
                if (!color)
                    break;
                const MTMathListDisplayPtr display =
                    createLineForMathList(color->innerList() ? color->innerList() : MTMathList::init(), m_font,
                                          m_style, m_arena);
                display->setLocalTextColor(colorFromHexString(color->colorString()));
                display->setPosition(m_currentPosition);
                m_currentPosition.rx() += display->width();
                appendDisplay(display.get());
                break;
            }
            case kMTMathAtomTable: {
                addInterElementSpace(prev, kMTMathAtomInner);
                // The table was spaced on its left as an inner atom; changing its type gives the
                // next atom the same view of it.
                atom->setType(kMTMathAtomInner);
                auto table = std::dynamic_pointer_cast<MTMathTable>(atom);
                if (!table)
                    break;
                if (MTDisplay* display = makeTable(table)) {
                    appendDisplay(display);
                    m_currentPosition.rx() += display->width();
                }
                break;
            }
            default:
                // Boundary atoms and unknown types make no display.
                break;
            }
            break;
        }
        prev = atom.get();
    }
    if (!m_currentAtoms.isEmpty())
        addDisplayLine();
    // The closing space is added to the width of the last display, because the pen position is not
    // part of the result and a space added there would be lost.
    if (m_spaced && prev && !m_displayAtoms.isEmpty()) {
        MTDisplay* last = m_displayAtoms.last();
        last->setWidth(last->width() + getInterElementSpace(prev->type(), kMTMathAtomClose));
    }
}

// Turns the pending text into one line display, moves the pen by its width and empties the
// buffers. Callers check that the run has atoms. The returned line is what scripts are attached
// to.
MTCTLineDisplay* MTTypesetter::addDisplayLine()
{
    // The runs of equal kern and colour, all in the style font.
    const qsizetype length = m_currentLine.size();
    // Counting first lets the array be reserved once. With kerns 5, 5, 0 and no placeholders there
    // are two runs, [0, 2) and [2, 3).
    qsizetype runCount = 0;
    for (qsizetype i = 0; i < length; ++i)
        if (i == 0 || m_currentKerns[i] != m_currentKerns[i - 1] ||
            m_currentPlaceholders[i] != m_currentPlaceholders[i - 1])
            ++runCount;
    QList<AttributedString::Run> runs;
    runs.reserve(runCount);
    const GlyphFont& font = m_styleFont->ctFont();
    for (qsizetype start = 0; start < length;) {
        qsizetype end = start + 1;
        while (end < length && m_currentKerns[end] == m_currentKerns[start] &&
               m_currentPlaceholders[end] == m_currentPlaceholders[start])
            ++end;
        AttributedString::Run& run = runs.emplace_back();
        run.start = start;
        run.length = end - start;
        run.attributes.font = font;
        run.attributes.kern = m_currentKerns[start];
        if (m_currentPlaceholders[start])
            run.attributes.foregroundColor = placeholderColor().toQColor();
        start = end;
    }
    const MTRange range = m_currentLineIndexRange.location == kMTNotFoundU ? MTRange(0, 0) : m_currentLineIndexRange;
    // The line takes the text and the atom array; the next run starts new ones.
    MTCTLineDisplay* const line =
        m_arena->create<MTCTLineDisplay>(AttributedString(std::exchange(m_currentLine, QString()), std::move(runs)),
                                         m_currentPosition, range, m_styleFont,
                                         std::exchange(m_currentAtoms, QList<MTMathAtomPtr>()), std::nullopt);
    appendDisplay(line);
    m_currentPosition.rx() += line->width();
    m_currentKerns.clear();
    m_currentPlaceholders.clear();
    // This index points into the text just handed over; kept, it would start the search for the
    // last character of the next run at a wrong place.
    m_currentLineLastStart = 0;
    m_currentLineIndexRange = MTRange(kMTNotFoundU, kMTNotFoundU);
    return line;
}

void MTTypesetter::makeScriptsIfAny(const MTMathAtomPtr& atom, MTDisplay* display, quint64 index, double delta)
{
    if (atom->subScript() || atom->superScript())
        makeScripts(atom, display, index, delta);
}

// ---------------------------------------------------------------------------
// Scripts

double MTTypesetter::superScriptShiftUp() const
{
    return m_cramped ? styleTable()->superscriptShiftUpCramped() : styleTable()->superscriptShiftUp();
}

// Places one or both scripts at the pen, which must already stand at the right edge of the base,
// and advances it past them. `up` and `down` are distances from the baseline, so a superscript
// sits at y + up and a subscript at y - down. At least one script must be present: without a
// superscript, the subscript is laid out unchecked. The base and its scripts get the same group
// ID.
void MTTypesetter::makeScripts(const MTMathAtomPtr& atom, MTDisplay* display, quint64 index, double delta)
{
    ++g_scriptGroupCounter;
    const quint64 groupID = quint64(qint32(g_scriptGroupCounter));
    display->setHasScript(true);
    display->setGroupID(groupID);

    const MTFontMathTable* table = styleTable();
    double up = 0;
    double down = 0;
    // Beside a tall base such as a fraction the scripts follow its top and bottom edges. For a
    // line of text both start at 0, so the font's standard shifts decide.
    if (display->kind() != MTDisplayKind::CTLine) {
        const MTFontPtr scriptFont = m_arena->styleFont(m_font, getStyleSize(scriptStyle(), m_font));
        up = display->ascent() - scriptFont->mathTable()->superscriptBaselineDropMax();
        down = display->descent() + scriptFont->mathTable()->subscriptBaselineDropMin();
    }
    const double x = m_currentPosition.x();
    const double y = m_currentPosition.y();

    if (!atom->superScript()) {
        MTMathListDisplay* const sub = nestedList(atom->subScript(), scriptStyle(), subscriptCramped(), 2);
        sub->setGroupID(groupID);
        sub->setType(kMTLinePositionSubscript);
        sub->setIndex(index);
        // The largest demand wins: the edge of the base, the standard shift, or the shift that
        // keeps the top of the subscript from rising above subscriptTopMax.
        down = std::max({down, table->subscriptShiftDown(), sub->ascent() - table->subscriptTopMax()});
        sub->setPosition(QPointF(x, y - down));
        appendDisplay(sub);
        m_currentPosition.rx() += sub->width() + table->spaceAfterScript();
        return;
    }

    MTMathListDisplay* const super = nestedList(atom->superScript(), scriptStyle(), superScriptCramped(), 2);
    super->setGroupID(groupID);
    super->setType(kMTLinePositionSuperscript);
    super->setIndex(index);
    // The last term lifts a superscript with a deep descent until its bottom is at least
    // superscriptBottomMin above the baseline.
    up = std::max({up, superScriptShiftUp(), super->descent() + table->superscriptBottomMin()});

    if (!atom->subScript()) {
        super->setPosition(QPointF(x, y + up));
        appendDisplay(super);
        m_currentPosition.rx() += super->width() + table->spaceAfterScript();
        return;
    }

    MTMathListDisplay* const sub = nestedList(atom->subScript(), scriptStyle(), subscriptCramped(), 2);
    sub->setGroupID(groupID);
    sub->setType(kMTLinePositionSubscript);
    sub->setIndex(index);
    down = std::max(down, table->subscriptShiftDown());
    // The free space between the bottom of the superscript and the top of the subscript; it is
    // negative when they overlap. The lack is first made up by lowering the subscript alone.
    const double gap = (up - super->descent()) + (down - sub->ascent());
    if (gap < table->subSuperscriptGapMin()) {
        down += table->subSuperscriptGapMin() - gap;
        // If the superscript's bottom is still below the wanted height, both scripts move up by
        // the same amount, which leaves the gap unchanged. With up 4, down 2, descent 1 and ascent
        // 3 the gap is 2; a minimum of 4 makes down 4, and a wanted bottom of 3.5 then gives up
        // 4.5 and down 3.5, still a gap of 4.
        const double d = table->superscriptBottomMaxWithSubscript() - (up - super->descent());
        if (d > 0) {
            up += d;
            down -= d;
        }
    }
    super->setPosition(QPointF(x + delta, y + up));
    sub->setPosition(QPointF(x, y - down));
    appendDisplay(super);
    appendDisplay(sub);
    // The pen passes the wider script, counting the superscript's slant shift, so the next atom
    // touches neither.
    m_currentPosition.rx() += std::max(super->width() + delta, sub->width()) + table->spaceAfterScript();
}

// ---------------------------------------------------------------------------
// Fractions

double MTTypesetter::numeratorShiftUp(bool hasRule) const
{
    const MTFontMathTable* t = styleTable();
    if (hasRule)
        return m_style == kStyleDisplay ? t->fractionNumeratorDisplayStyleShiftUp() : t->fractionNumeratorShiftUp();
    return m_style == kStyleDisplay ? t->stackTopDisplayStyleShiftUp() : t->stackTopShiftUp();
}

double MTTypesetter::denominatorShiftDown(bool hasRule) const
{
    const MTFontMathTable* t = styleTable();
    if (hasRule)
        return m_style == kStyleDisplay ? t->fractionDenominatorDisplayStyleShiftDown()
                                        : t->fractionDenominatorShiftDown();
    return m_style == kStyleDisplay ? t->stackBottomDisplayStyleShiftDown() : t->stackBottomShiftDown();
}

double MTTypesetter::numeratorGapMin() const
{
    return m_style == kStyleDisplay ? styleTable()->fractionNumeratorDisplayStyleGapMin()
                                    : styleTable()->fractionNumeratorGapMin();
}

double MTTypesetter::denominatorGapMin() const
{
    return m_style == kStyleDisplay ? styleTable()->fractionDenominatorDisplayStyleGapMin()
                                    : styleTable()->fractionDenominatorGapMin();
}

double MTTypesetter::stackGapMin() const
{
    return m_style == kStyleDisplay ? styleTable()->stackDisplayStyleGapMin() : styleTable()->stackGapMin();
}

double MTTypesetter::fractionDelimiterHeight() const
{
    return m_style == kStyleDisplay ? styleTable()->fractionDelimiterDisplayStyleSize()
                                    : styleTable()->fractionDelimiterSize();
}

double MTTypesetter::radicalVerticalGap() const
{
    return m_style == kStyleDisplay ? styleTable()->radicalDisplayStyleVerticalGap()
                                    : styleTable()->radicalVerticalGap();
}

// Lays out both parts one style smaller, the denominator cramped, then starts from the font's
// standard shifts and increases them where the parts would come too close. The pen is not moved;
// the caller does that with the width.
MTDisplay* MTTypesetter::makeFraction(const std::shared_ptr<MTFraction>& fraction)
{
    const quint32 partStyle = fractionStyle();
    MTMathListDisplay* const numerator = nestedList(fraction->numerator(), partStyle, false, 1);
    MTMathListDisplay* const denominator = nestedList(fraction->denominator(), partStyle, true, 1);

    const bool rule = fraction->hasRule();
    double up = numeratorShiftUp(rule);
    double down = denominatorShiftDown(rule);
    const double axis = styleTable()->axisHeight();
    const double thickness = rule ? styleTable()->fractionRuleThickness() : 0;
    if (rule) {
        // Space between the numerator's bottom and the top edge of the rule. With up 6, descent 2,
        // axis 2.5 and thickness 0.5 it is 1.25; if 1.5 is required, up becomes 6.25. The
        // denominator is treated alike from the lower edge.
        const double n = (up - numerator->descent()) - (axis + thickness / 2);
        if (n < numeratorGapMin())
            up += numeratorGapMin() - n;
        const double m = (axis - thickness / 2) - (denominator->ascent() - down);
        if (m < denominatorGapMin())
            down += denominatorGapMin() - m;
    } else {
        // Without a rule only the distance between the two parts counts, and each takes half of
        // the lack: a gap of 1 with a minimum of 3 moves both by 1.
        const double c = (up - numerator->descent()) - (denominator->ascent() - down);
        if (c < stackGapMin()) {
            up += (stackGapMin() - c) / 2;
            down += (stackGapMin() - c) / 2;
        }
    }
    MTFractionDisplay* const display = m_arena->create<MTFractionDisplay>(
        numerator, denominator, m_currentPosition, fraction->indexRange(), std::optional<MTSource>(fraction->source()));
    display->setNumeratorUp(up);
    display->setDenominatorDown(down);
    display->setLineThickness(thickness);
    display->setLinePosition(axis);
    if (fraction->leftDelimiter() || fraction->rightDelimiter())
        return addDelimitersToFractionDisplay(display, fraction);
    return display;
}

// Wraps the fraction and its delimiters in a group that takes over the place at the pen, so the
// parts are positioned from 0 inside it. The delimiter height comes from the font and the style,
// not from the height of the fraction.
MTMathListDisplay* MTTypesetter::addDelimitersToFractionDisplay(MTFractionDisplay* display,
                                                                const std::shared_ptr<MTFraction>& fraction)
{
    const double height = fractionDelimiterHeight();
    double x = 0;
    QList<MTDisplay*> parts;
    bool hasLeft = false;
    // An empty delimiter string adds no glyph, but the fraction is still wrapped in a group.
    if (fraction->leftDelimiter() && !fraction->leftDelimiter()->isEmpty()) {
        MTDisplay* left = findGlyphForBoundary(*fraction->leftDelimiter(), height, std::nullopt);
        left->setRange(MTRange(0, 1));
        left->setPosition(QPointF(0, 0));
        x += left->width();
        left->setSubIndexType(kMTSubIndexTypeLeftDimiter);
        parts.append(left);
        hasLeft = true;
    }
    // Ranges inside the group count its parts: left 0, fraction 1, right 2, or fraction 0 and
    // right 1 when there is no left delimiter.
    display->setRange(hasLeft ? MTRange(1, 1) : MTRange(0, 1));
    display->setPosition(QPointF(x, 0));
    parts.append(display);
    if (fraction->rightDelimiter() && !fraction->rightDelimiter()->isEmpty()) {
        MTDisplay* right = findGlyphForBoundary(*fraction->rightDelimiter(), height, std::nullopt);
        right->setRange(MTRange(hasLeft ? 2 : 1, 1));
        right->setPosition(QPointF(x + display->width(), 0));
        right->setSubIndexType(kMTSubIndexTypeRightDimiter);
        parts.append(right);
    }
    MTMathListDisplay* const group = m_arena->create<MTMathListDisplay>(
        parts, MTRange(0, quint64(parts.size())), std::optional<MTSource>(fraction->source()));
    group->setPosition(m_currentPosition);
    group->setType(kMTLinePositionGroup);
    const quint64 end = fraction->indexRange().end();
    group->setIndex(end > 0 ? end - 1 : 0);
    return group;
}

// ---------------------------------------------------------------------------
// Radicals and vectors

MTRadicalDisplay* MTTypesetter::makeRadical(const MTMathListPtr& radicand, MTRange range, const MTMathAtomPtr& atom)
{
    MTMathListDisplay* const body = nestedList(radicand, m_style, true, 1);
    double clearance = radicalVerticalGap();
    const double thickness = styleTable()->radicalRuleThickness();
    const double bodyHeight = body->ascent() + body->descent();
    MTDisplay* sign = getRadicalGlyphWithHeight(bodyHeight + clearance + thickness);
    const double signAscent = sign->ascent();
    const double signDescent = sign->descent();
    // Half of the sign's surplus goes into the clearance above the body. For a body of 10,
    // clearance 2 and thickness 1, a height of 13 is asked for; a sign of 15 has 2 too many, so
    // the clearance becomes 3.
    const double extra = (signAscent + signDescent) - (bodyHeight + clearance + thickness);
    if (extra > 0)
        clearance += extra / 2;
    const double ruleHeight = body->ascent() + clearance + thickness;
    // Lowers the sign until its top meets the top of the rule: an ascent of 15 and a rule height
    // of 11 give a shift of 4.
    setDownShift(sign, signAscent - ruleHeight);

    MTRadicalDisplay* const display = m_arena->create<MTRadicalDisplay>(
        body, sign, m_currentPosition, range,
        atom ? std::optional<MTSource>(atom->source()) : std::optional<MTSource>());
    display->setAscent(ruleHeight + styleTable()->radicalExtraAscender());
    display->setTopKern(styleTable()->radicalExtraAscender());
    display->setLineThickness(thickness);
    // After the shift the sign reaches signAscent + signDescent - ruleHeight below the baseline,
    // so the deeper of sign and body sets the descent.
    display->setDescent(std::max(signAscent + signDescent - ruleHeight, body->descent()));
    display->setWidth(sign->width() + body->width() + double(display->extLength()));
    return display;
}

// Uses the clearance and rule thickness of a radical for the line above the body, but has no sign,
// so the width is only that of the body plus the display's extra length.
MTVectorDisplay* MTTypesetter::makeVector(const std::shared_ptr<MTVector>& vector, MTRange range)
{
    MTMathListDisplay* const body = nestedList(vector->radicand(), m_style, true, 1);
    double clearance = radicalVerticalGap();
    const double thickness = styleTable()->radicalRuleThickness();
    const double bodyHeight = body->ascent() + body->descent();
    // No sign: its height and width count as 0.
    const double extra = 0 - (bodyHeight + clearance + thickness);
    if (extra > 0)
        clearance += extra / 2;
    const double ruleHeight = body->ascent() + clearance + thickness;
    MTVectorDisplay* const display = m_arena->create<MTVectorDisplay>(
        body, nullptr, m_currentPosition, range, std::optional<MTSource>(vector->source()));
    display->setAscent(ruleHeight + styleTable()->radicalExtraAscender());
    display->setTopKern(styleTable()->radicalExtraAscender());
    display->setLineThickness(thickness);
    display->setDescent(std::max(0 - ruleHeight, body->descent()));
    display->setWidth(body->width() + double(display->extLength()));
    return display;
}

// ---------------------------------------------------------------------------
// Glyphs of a given height

quint16 MTTypesetter::findGlyphForCharacterAtIndex(qsizetype index, const QString& string) const
{
    return m_styleFont->ctFont().glyphForComposedCharacterAt(string, index);
}

// Takes the first variant that is tall enough, which relies on the font listing them from small to
// large: with heights 10, 14 and 20, a request for 12 gets the 14. If none suffices the last one
// is returned with its real measures, so the caller must compare ascent plus descent with the
// height itself.
quint16 MTTypesetter::findGlyph(quint16 glyph, double height, double* glyphAscent, double* glyphDescent,
                                double* glyphWidth) const
{
    QList<quint16> variants = styleTable()->getVerticalVariantsForGlyph(glyph);
    // A lone glyph 0 for some other glyph means that the font offers no variants, so the glyph
    // itself is the only candidate.
    if (variants.isEmpty() || (variants.size() == 1 && variants.first() == 0 && glyph != 0))
        variants = {glyph};
    const GlyphFont& font = m_styleFont->ctFont();
    quint16 chosen = variants.last();
    double a = 0, d = 0, w = 0;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const quint16 v = variants.at(i);
        const GlyphBounds bounds = font.bounds(v);
        // Both measures start at the baseline and are never negative: a glyph from 2 to 8 above it
        // has ascent 8 and descent 0, so its height counts as 8, not 6.
        a = std::max(bounds.top(), 0.0);
        d = std::max(-bounds.bottom(), 0.0);
        w = font.advance(v);
        chosen = v;
        if (a + d >= height)
            break;
    }
    if (glyphAscent)
        *glyphAscent = a;
    if (glyphDescent)
        *glyphDescent = d;
    if (glyphWidth)
        *glyphWidth = w;
    return chosen;
}

// Builds a tall glyph from parts, trying more and more copies of the extenders until the height is
// reached. Each round knows two heights: `least`, with the parts overlapping as much as their
// connectors allow, and `greatest`, with the smallest stretch found at a joint applied to all
// joints. The offsets are the bottoms of the parts, counted from the first one.
void MTTypesetter::constructGlyphWithParts(const QList<MTGlyphPart>& parts, double height, QList<quint16>* glyphs,
                                           QList<double>* offsets, double* reachedHeight) const
{
    glyphs->clear();
    offsets->clear();
    *reachedHeight = 0;
    if (parts.isEmpty())
        return;
    const double minOverlap = styleTable()->minConnectorOverlap();
    // One round: the parts with each extender repeated `k` times, measured
    // (or, with `ids` and `offs`, also laid out). A round only measures: the
    // lists are made once, for the round chosen, since a tall glyph takes
    // hundreds of rounds and lists of hundreds of parts each.
    struct Round {
        double o = 0;
        double m = std::numeric_limits<double>::max();
        qsizetype n = 0;
        const MTGlyphPart* last = nullptr;
    };
    auto round = [&](int k, QList<quint16>* ids, QList<double>* offs) {
        Round r;
        for (const MTGlyphPart& part : parts) {
            const int repeats = part.isExtender() ? k : 1;
            for (int i = 0; i < repeats; ++i) {
                ++r.n;
                if (ids)
                    ids->append(part.glyph());
                if (r.last) {
                    // Two parts can overlap by no more than the shorter of the connectors that
                    // meet. The room for stretching a joint is the difference between this overlap
                    // and the font's minimum; r.m keeps the smallest one, because the stretch is
                    // the same at every joint.
                    const double maxOverlap = std::min(r.last->endConnectorLength(), part.startConnectorLength());
                    const double least = r.last->fullAdvance() - maxOverlap;
                    const double greatest = r.last->fullAdvance() - minOverlap;
                    r.m = std::min(r.m, greatest - least);
                    r.o += least;
                }
                if (offs)
                    offs->append(double(float(r.o)));
                r.last = &part;
            }
        }
        return r;
    };
    // The tallest assembly of the rounds so far, for parts that cannot reach
    // the height.
    int bestK = -1;
    double bestLeast = -std::numeric_limits<double>::infinity();
    double bestGreatest = -std::numeric_limits<double>::infinity();
    double bestStretch = 0;
    double bestLastAdvance = 0;
    for (int k = 0; k <= kMaxAssemblyRepetitions; ++k) {
        const Round r = round(k, nullptr, nullptr);
        if (r.n == 0)
            continue; // only extenders: repeat them once more
        const double least = r.o + r.last->fullAdvance();
        // Even the tightest assembly is tall enough, so it is used as it stands and may be taller
        // than asked.
        if (least >= height) {
            round(k, glyphs, offsets);
            *reachedHeight = least;
            return;
        }
        // A single part has no joint and r.m still holds its huge starting value, so the stretch
        // is set to 0 here.
        const double stretch = r.n > 1 ? r.m : 0;
        const double greatest = least + stretch * double(r.n - 1);
        if (greatest >= height) {
            round(k, glyphs, offsets);
            QList<double>& offs = *offsets;
            // Spreads the missing height evenly over the joints: three parts with a least height
            // of 16 and a request for 20 shift by 0, 2 and 4. There is no division by zero, as a
            // single part cannot stretch and so does not get here.
            for (qsizetype i = 0; i < r.n; ++i)
                offs[i] = double(float(offs[i] + double(i) * (height - least) / double(r.n - 1)));
            *reachedHeight = r.last->fullAdvance() + offs.last();
            return;
        }
        // Without extenders, or with ones that add nothing, further rounds would repeat the same
        // result up to the limit.
        if (least <= bestLeast && greatest <= bestGreatest)
            break; // another repetition adds no height
        if (least > bestLeast || greatest > bestGreatest) {
            bestK = k;
            bestStretch = stretch;
            bestLastAdvance = r.last->fullAdvance();
        }
        bestLeast = std::max(bestLeast, least);
        bestGreatest = std::max(bestGreatest, greatest);
    }
    // Below the height: the tallest assembly reached, stretched as far as its
    // connectors allow.
    QList<double> bestOffsets;
    if (bestK >= 0)
        round(bestK, glyphs, &bestOffsets);
    for (qsizetype i = 0; i < bestOffsets.size(); ++i)
        bestOffsets[i] = double(float(bestOffsets[i] + double(i) * bestStretch));
    *offsets = bestOffsets;
    *reachedHeight = bestOffsets.isEmpty() ? 0 : bestLastAdvance + bestOffsets.last();
}

// Gives null when the font has no assembly for the glyph, and callers then fall back to the
// largest variant. The glyph passed must be the base one, not a variant of it.
MTGlyphConstructionDisplay* MTTypesetter::constructGlyph(quint16 glyph, double height)
{
    const std::optional<QList<MTGlyphPart>> parts = styleTable()->getVerticalGlyphAssemblyForGlyph(glyph);
    if (!parts || parts->isEmpty())
        return nullptr;
    QList<quint16> glyphs;
    QList<double> offsets;
    double reached = 0;
    constructGlyphWithParts(*parts, height, &glyphs, &offsets, &reached);
    if (glyphs.isEmpty())
        return nullptr;
    MTGlyphConstructionDisplay* const display =
        m_arena->create<MTGlyphConstructionDisplay>(glyphs, offsets, m_styleFont, std::nullopt);
    display->setWidth(m_styleFont->ctFont().advance(glyphs.first()));
    // The assembly stands on the baseline with its whole height as ascent, so callers have to
    // shift it into place with setDownShift.
    display->setAscent(reached);
    display->setDescent(0);
    return display;
}

// A display that does not implement MTDownShift is left where it is, so callers need not know
// which kind of glyph display they hold.
void MTTypesetter::setDownShift(MTDisplay* display, double shiftDown)
{
    if (auto* shift = dynamic_cast<MTDownShift*>(display))
        shift->setShiftDown(shiftDown);
}

MTDisplay* MTTypesetter::getRadicalGlyphWithHeight(double height)
{
    const QString sign = QString(QChar(0x221A));
    const quint16 glyph = findGlyphForCharacterAtIndex(0, sign);
    double a = 0, d = 0, w = 0;
    const quint16 variant = findGlyph(glyph, height, &a, &d, &w);
    // Assembly is tried only when the tallest variant is too short. If that fails too, the short
    // variant is used, so the result can be lower than asked.
    if (a + d < height) {
        if (MTGlyphConstructionDisplay* built = constructGlyph(glyph, height))
            return built;
    }
    MTGlyphDisplay* const display =
        m_arena->create<MTGlyphDisplay>(variant, MTRange(kMTNotFoundU, 0), m_styleFont, std::nullopt, sign);
    display->setAscent(a);
    display->setDescent(d);
    display->setWidth(w);
    return display;
}

// Only the first character of the delimiter is drawn, and the string must not be empty. A variant
// is preferred, then an assembly, then the largest variant after all, so there is always a display
// to return.
MTDisplay* MTTypesetter::findGlyphForBoundary(const QString& delimiter, double height,
                                              const std::optional<MTSource>& source)
{
    const quint16 glyph = findGlyphForCharacterAtIndex(0, delimiter);
    double a = 0, d = 0, w = 0;
    const quint16 variant = findGlyph(glyph, height, &a, &d, &w);
    MTDisplay* result = nullptr;
    if (a + d < height)
        result = constructGlyph(glyph, height);
    if (!result) {
        MTGlyphDisplay* const display =
            m_arena->create<MTGlyphDisplay>(variant, MTRange(kMTNotFoundU, 0), m_styleFont, source, delimiter);
        display->setAscent(a);
        display->setDescent(d);
        display->setWidth(w);
        result = display;
    }
    // Centres the delimiter on the math axis. With ascent 8, descent 2 and the axis at 2.5 the
    // middle is at 3, so it moves down by 0.5.
    setDownShift(result, (result->ascent() - result->descent()) / 2 - styleTable()->axisHeight());
    return result;
}
