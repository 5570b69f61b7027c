#include "math/MTMathListBuilder.h"

#include "math/MTMathAtomFactory.h"
#include "math/MTMathList.h"

namespace {

// Limited to ASCII on purpose of the grammar: QChar::isLetter would also accept accented letters
// and let them run on into a command name.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Counts the nesting of main loops for the lifetime of one loop.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : m_depth(depth) { ++m_depth; }
    // Decrementing in the destructor covers the many early returns of the loop, and also an
    // exception thrown by addAtom.
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& m_depth;
};

// Source positions are unsigned, so a negative value is turned into 0 instead of wrapping round to
// a huge offset.
quint64 offset(qint64 v)
{
    return v > 0 ? quint64(v) : 0;
}

} // namespace

MTMathListBuilder::MTMathListBuilder(const QString& string) : m_chars(string), m_length(string.size()) {}

// ---- reading primitives ----

QChar MTMathListBuilder::getNextCharacter()
{
    Q_ASSERT(hasCharacters());
    if (!hasCharacters())
        return QChar();
    return m_chars.at(m_currentChar++);
}

void MTMathListBuilder::unlookCharacter()
{
    Q_ASSERT(m_currentChar > 0);
    if (m_currentChar > 0)
        --m_currentChar;
}

// Skips whatever lies outside the visible ASCII range 33 to 126, which takes in control and
// non-ASCII characters as well as spaces. The first visible character is put back for the caller.
void MTMathListBuilder::skipSpaces()
{
    while (hasCharacters()) {
        const char16_t u = getNextCharacter().unicode();
        if (u < 33 || u > 126)
            continue;
        unlookCharacter();
        return;
    }
}

// Consumes the character only on a match. On a mismatch the spaces before it stay skipped, but the
// character itself is still to be read.
bool MTMathListBuilder::expectCharacter(QChar c)
{
    skipSpaces();
    if (hasCharacters()) {
        if (getNextCharacter() == c)
            return true;
        unlookCharacter();
    }
    return false;
}

QString MTMathListBuilder::readString()
{
    const qint64 start = m_currentChar;
    while (hasCharacters() && isAsciiLetter(m_chars.at(m_currentChar)))
        ++m_currentChar;
    return m_chars.mid(start, m_currentChar - start);
}

// A name is either one of the listed single characters or a run of ASCII letters. "\,x" gives ","
// and leaves x; "\1" gives an empty name and leaves the 1 unread.
QString MTMathListBuilder::readCommand()
{
    static const QString singleChars = QStringLiteral("{}$#%_| ,>;!\\");
    if (hasCharacters()) {
        const QChar ch = getNextCharacter();
        if (singleChars.contains(ch))
            return QString(ch);
        unlookCharacter();
    }
    return readString();
}

std::optional<QString> MTMathListBuilder::readDelimiter()
{
    skipSpaces();
    if (!hasCharacters())
        return std::nullopt;
    const QChar ch = getNextCharacter();
    if (ch == QLatin1Char('\\')) {
        const QString command = readCommand();
        // "\|" is renamed to "||" to keep it apart from a plain "|". Other commands keep their
        // name, so "\{" and "{" both give "{".
        if (command == QLatin1String("|"))
            return QStringLiteral("||");
        return command;
    }
    return QString(ch);
}

std::optional<QString> MTMathListBuilder::readEnvironment()
{
    if (!expectCharacter(QLatin1Char('{'))) {
        setError(MTParseErrorCharacterNotFound, QStringLiteral("Missing {"));
        return std::nullopt;
    }
    skipSpaces();
    // The name consists of letters only: in "{matrix*}" reading stops at the star, and the test
    // for the closing brace then fails.
    const QString env = readString();
    if (!expectCharacter(QLatin1Char('}'))) {
        setError(MTParseErrorCharacterNotFound, QStringLiteral("Missing }"));
        return std::nullopt;
    }
    return env;
}

void MTMathListBuilder::setError(qint64 code, const QString& message)
{
    // The first error wins. Callers up the stack may add a more general one, and this keeps the
    // message set closest to the cause.
    if (!m_error)
        m_error = MTParseError(code, message);
}

// ---- main loop ----

MTMathListPtr MTMathListBuilder::build()
{
    // The atoms and lists of the formula share one pool of memory.
    const MTNodePool::Scope pool;
    MTMathListPtr list = buildInternal(false);
    // Characters left over mean that the outermost loop ended early without reporting an error
    // itself.
    if (hasCharacters() && !m_error)
        setError(MTParseErrorMismatchBraces, QStringLiteral("Mismatched braces: %1").arg(m_chars));
    if (m_error)
        return nullptr;
    return list;
}

// The depth counted here bounds the recursion, and so the use of the stack. It also identifies the
// loop that reads table cells, by comparison with m_separatorDepth.
MTMathListPtr MTMathListBuilder::buildInternal(bool oneCharOnly, QChar stopChar)
{
    NestingGuard guard(m_depth);
    if (m_depth > kMaxNesting) {
        // Reported under the code of a command that made nothing, as before,
        // with a message that says what is wrong.
        setError(MTParseErrorInternalError, QStringLiteral("Formula nested too deeply"));
        return nullptr;
    }
    return buildInternalBody(oneCharOnly, stopChar);
}

// With oneCharOnly set, reads a single token: a character, a command with its arguments, or a
// group. In "x^2y" the script loop takes the 2 and returns, leaving y to the outer loop. With a
// stop character, reads up to and including it. A null result means that an error is set.
MTMathListPtr MTMathListBuilder::buildInternalBody(bool oneCharOnly, QChar stopChar)
{
    const bool hasStop = !stopChar.isNull();
    auto list = MTNodePool::make<MTMathList>();
    // With a stop character, the character just read belongs to the span as well. For "{ab}" at
    // offset 0 the cursor is already at 1, so the list starts at 0 and ends at 4.
    list->source().setLocation(offset(hasStop ? m_currentChar - 1 : m_currentChar));
    MTMathAtomPtr prevAtom;

    while (hasCharacters()) {
        if (m_error)
            return nullptr;
        const QChar ch = getNextCharacter();
        const char16_t u = ch.unicode();

        // These characters cannot be a token, so they are left for the caller and the token is
        // empty, as the superscript in "{x^}".
        if (oneCharOnly && (u == u'^' || u == u'_' || u == u'}' || u == u'&')) {
            unlookCharacter();
            list->source().setEnd(offset(m_currentChar));
            return list;
        }
        // Must come before the test for "}" below, which treats a brace that no loop is waiting
        // for as an error.
        if (hasStop && ch == stopChar) {
            list->source().setEnd(offset(m_currentChar));
            return list;
        }

        MTMathAtomPtr atom;
        if (u == u'^' || u == u'_') {
            const bool isSuper = u == u'^';
            // A script needs a base that allows scripts and has that slot free; otherwise an empty
            // ordinary atom placed at the "^" or "_" carries it. In "x_1^2" both scripts go to x,
            // while in "x^2^3" the 3 goes to a new empty atom.
            if (!prevAtom || (isSuper ? prevAtom->superScript() : prevAtom->subScript()) || !prevAtom->scriptsAllowed()) {
                prevAtom = MTMathAtom::atomWithType(kMTMathAtomOrdinary, QString());
                prevAtom->source().setLocation(offset(m_currentChar - 1));
                prevAtom->source().setLenght(1);
                list->addAtom(prevAtom);
            }
            MTMathListPtr script = buildInternal(true);
            if (!script || m_error)
                return nullptr;
            if (isSuper)
                prevAtom->setSuperScript(script);
            else
                prevAtom->setSubScript(script);
            // A large operator's span grows to cover its scripts. For other atoms the script's own
            // span is widened to take in the "^" or "_": in "x^2" the script moves from location
            // 2, length 1 to location 1, length 2.
            if (prevAtom->type() == kMTMathAtomLargeOperator) {
                prevAtom->source().setEnd(offset(m_currentChar));
            } else {
                MTSource& s = script->source();
                const MTRange r = s.range();
                if (r.location > 0) {
                    s.setLocation(r.location - 1);
                    s.setLenght(r.length + 1);
                }
                list->source().setEnd(offset(m_currentChar));
            }
            continue;
        }
        if (u == u'{') {
            MTMathListPtr group = buildInternal(false, QLatin1Char('}'));
            if (!group || m_error)
                return nullptr;
            // A token that is one group (a script or an argument) is that
            // group: its span starts at the "{" and ends after the "}", as
            // this list's would.
            if (oneCharOnly && list->atoms().isEmpty() && group->source().rangeBegin() == list->source().rangeBegin())
                return group;
            // A script after the group attaches to its last atom, so "{ab}^2" raises b. After an
            // empty group there is no base, and the script gets an empty atom.
            prevAtom = group->atoms().isEmpty() ? nullptr : group->atoms().last();
            list->append(group);
            if (oneCharOnly) {
                list->source().setEnd(offset(m_currentChar));
                return list;
            }
            continue;
        }
        if (u == u'}') {
            setError(MTParseErrorMismatchBraces, QStringLiteral("Mismatched braces."));
            return nullptr;
        }
        if (u == u'&') {
            // Only the loop that reads cells may meet a separator. Inside a cell, "{a & b}" is an
            // error because the group's loop runs one level deeper.
            if (m_depth != m_separatorDepth) {
                setError(MTParseErrorMissingBegin, QStringLiteral("Missing \\begin before &"));
                return nullptr;
            }
            if (m_currentEnv) {
                list->source().setEnd(offset(m_currentChar - 1));
                return list;
            }
            // Outside an environment the "&" turns what was read so far into the first cell of an
            // unnamed table. buildTable reads on to the end of the input, so the table alone is
            // this loop's result.
            MTMathAtomPtr table = buildTable(std::nullopt, list, false, m_currentChar);
            if (!table)
                return nullptr;
            return MTMathList::mathListWithAtoms({table});
        }
        if (u == u'\\') {
            const qint64 backslashAt = m_currentChar - 1;
            const QString command = readCommand();
            // A null result means either that the command does not end the list or that it failed;
            // the error test after it tells the two apart.
            if (MTMathListPtr done = stopCommand(command, list, stopChar, qint64(list->source().rangeBegin())))
                return done;
            if (m_error)
                return nullptr;
            // A modifier changes the previous atom and adds none. If it fails, the error is caught
            // at the top of the next pass or, when the input ends here, by the caller.
            if (applyModifier(command, prevAtom))
                continue;
            const qint64 fontStyle = MTMathAtomFactory::fontStyleWithName(command);
            if (fontStyle != kMTNotFound) {
                // The font applies to one token, so in "\mathbf{a}b" the b has the earlier style
                // again. Both settings are put back before the result is tested, and a font
                // command nested in \text switches spaces off just for its own token.
                const quint64 savedStyle = m_currentFontStyle;
                const bool savedSpaces = m_spacesAllowed;
                m_currentFontStyle = quint64(fontStyle);
                m_spacesAllowed = command == QLatin1String("text");
                MTMathListPtr sub = buildInternal(true);
                m_currentFontStyle = savedStyle;
                m_spacesAllowed = savedSpaces;
                if (!sub || m_error)
                    return nullptr;
                // As after a plain group, a following script goes to the last atom read in the new
                // font.
                prevAtom = sub->atoms().isEmpty() ? nullptr : sub->atoms().last();
                list->append(sub);
                list->source().setEnd(offset(m_currentChar));
                if (oneCharOnly)
                    return list;
                continue;
            }
            atom = atomForCommand(command, backslashAt);
            if (!atom) {
                // Takes effect only if atomForCommand has not already set a more exact error.
                setError(MTParseErrorInternalError, QStringLiteral("Internal error"));
                return nullptr;
            }
            // The span runs from the backslash past the last argument: "\frac12" at offset 0
            // covers 0 to 7.
            atom->source().setLocation(offset(backslashAt));
            atom->source().setEnd(offset(m_currentChar));
        } else {
            if (m_spacesAllowed && u == u' ')
                atom = MTMathAtomFactory::atomForLatexSymbolName(QStringLiteral(" "));
            else
                atom = MTMathAtomFactory::atomForCharacter(ch);
            if (!atom) {
                // A character without an atom is skipped and does not count as the token. While
                // the list is still empty its start moves past the character, so the span begins
                // at the first real content.
                if (list->atoms().isEmpty())
                    list->source().setLocation(offset(m_currentChar));
                continue;
            }
            atom->source().setAtomOrdinary(offset(m_currentChar));
        }

        atom->setFontStyle(m_currentFontStyle);
        list->addAtom(atom);
        list->source().setEnd(offset(m_currentChar));
        prevAtom = std::move(atom);
        if (oneCharOnly)
            return list;
    }

    // The input ended before the stop character. The list is still returned after this, which is
    // why callers test m_error as well as the pointer.
    if (hasStop) {
        if (stopChar == QLatin1Char('}'))
            setError(MTParseErrorMismatchBraces, QStringLiteral("Missing closing brace"));
        else
            setError(MTParseErrorCharacterNotFound,
                     QStringLiteral("Expected character not found: %1").arg(int(stopChar.unicode())));
    }
    list->source().setEnd(offset(m_currentChar));
    return list;
}

// Handles the commands that end the list being read. A list returned here becomes the result of
// the calling loop; null means that the command is not one of these, or that an error was set.
MTMathListPtr MTMathListBuilder::stopCommand(const QString& command, const MTMathListPtr& list, QChar stopChar,
                                             qint64 lastCurrentChar)
{
    static const QHash<QString, std::pair<QString, QString>> fractionCommands{
        {QStringLiteral("over"), {}},
        {QStringLiteral("atop"), {}},
        {QStringLiteral("choose"), {QStringLiteral("("), QStringLiteral(")")}},
        {QStringLiteral("brack"), {QStringLiteral("["), QStringLiteral("]")}},
        {QStringLiteral("brace"), {QStringLiteral("{"), QStringLiteral("}")}},
    };

    if (command == QLatin1String("right")) {
        if (!m_currentInnerAtom) {
            setError(MTParseErrorMissingLeft, QStringLiteral("Missing \\left"));
            return nullptr;
        }
        // Computed before the delimiter is read, while the cursor is right behind the command
        // name, so that the inner list ends just before "\right".
        const qint64 backslashAt = m_currentChar - command.size() - 1;
        MTMathAtomPtr boundary = getBoundaryAtom(command);
        if (!boundary)
            return nullptr;
        // The matching \left branch in atomForCommand looks at this boundary to see whether its
        // body was closed.
        m_currentInnerAtom->setRightBoundary(boundary);
        list->source().setEnd(offset(backslashAt));
        return list;
    }
    auto frac = fractionCommands.constFind(command);
    if (frac != fractionCommands.cend()) {
        // Of these commands only \over draws the fraction line; the others stack the two parts
        // without one.
        auto fraction = MTFraction::initWithRule(command == QLatin1String("over"));
        if (!frac.value().first.isEmpty()) {
            fraction->setLeftDelimiter(frac.value().first);
            fraction->setRightDelimiter(frac.value().second);
        }
        // Like every atom the parser makes, the fraction takes the current
        // font style, so that a fraction written inside a font group reads
        // back the same.
        fraction->setFontStyle(m_currentFontStyle);
        // What this loop has read so far becomes the numerator, and the rest up to the same end
        // the denominator. In "{a+b \over c}" the denominator's loop also consumes the "}", so
        // this list is finished too. A second \over is met inside the denominator and nests there.
        fraction->setNumerator(list);
        // In the loop that reads a table cell, the denominator runs to the
        // end of the cell: its "&" and row breaks end the cell as well.
        const int savedSeparatorDepth = m_separatorDepth;
        // buildInternal adds one level, so for a cell read at depth 3 the denominator runs at
        // depth 4 and has to be the one allowed to see separators.
        if (m_currentEnv && m_depth == m_separatorDepth)
            m_separatorDepth = m_depth + 1;
        MTMathListPtr denominator = buildInternal(false, stopChar);
        m_separatorDepth = savedSeparatorDepth;
        if (!denominator || m_error)
            return nullptr;
        fraction->setDenominator(denominator);
        fraction->source().setLocation(offset(lastCurrentChar));
        fraction->source().setEnd(offset(m_currentChar));
        MTMathListPtr fracList = MTMathList::mathListWithAtoms({fraction});
        fracList->source().setLocation(offset(lastCurrentChar));
        fracList->source().setEnd(offset(m_currentChar));
        return fracList;
    }
    if (command == QLatin1String("\\") || command == QLatin1String("cr")) {
        if (m_depth != m_separatorDepth) {
            setError(MTParseErrorMissingBegin, QStringLiteral("Missing \\begin before \\%1").arg(command));
            return nullptr;
        }
        if (m_currentEnv) {
            // The raised row count is how buildTable learns that this cell was the last of its
            // row.
            m_currentEnv->setNumRows(m_currentEnv->numRows() + 1);
            // The row's last cell ends before the break, as a cell ends
            // before its "&": a cell whose last token is a group ("{}", an
            // empty slot) still covers it, so a caret in it finds this cell.
            const qint64 backslashAt = m_currentChar - command.size() - 1;
            // The backslash lies two characters back for "\\" and three for "\cr". The maximum
            // keeps the end of an empty cell from falling before its start.
            list->source().setEnd(qMax(offset(backslashAt), list->source().rangeBegin()));
            return list;
        }
        // A row break outside an environment starts an unnamed table, with the list read so far as
        // its whole first row.
        MTMathAtomPtr table = buildTable(std::nullopt, list, true, lastCurrentChar);
        if (!table)
            return nullptr;
        return MTMathList::mathListWithAtoms({table});
    }
    if (command == QLatin1String("end")) {
        if (!m_currentEnv) {
            setError(MTParseErrorMissingBegin, QStringLiteral("Missing \\begin"));
            return nullptr;
        }
        const std::optional<QString> env = readEnvironment();
        if (!env)
            return nullptr;
        // The name must match the innermost open table; one opened without a name is shown as
        // "(null)" in the message.
        if (env != m_currentEnv->envName()) {
            setError(MTParseErrorInvalidEnv, QStringLiteral("Begin environment name %1 does not match end name: %2")
                                                 .arg(m_currentEnv->envName().value_or(QStringLiteral("(null)")), *env));
            return nullptr;
        }
        // Steps back over "end", the name, and the backslash and two braces: for "\end{cases}"
        // that is 3 + 5 + 3 = 11 characters, so the cell ends before the command.
        const qint64 endAt = m_currentChar - 3 - env->size() - 3;
        list->source().setEnd(qMax(offset(endAt), list->source().rangeBegin()));
        // Stops the cell loop in buildTable once this cell has been stored.
        m_currentEnv->setEnded(true);
        return list;
    }
    return nullptr;
}

// Returns true for \limits and \nolimits even when they fail, so that the caller does not go on to
// look them up as atoms. With no atom before them the cast gives null and the error is set.
bool MTMathListBuilder::applyModifier(const QString& modifier, const MTMathAtomPtr& atom)
{
    const bool limits = modifier == QLatin1String("limits");
    if (!limits && modifier != QLatin1String("nolimits"))
        return false;
    auto op = std::dynamic_pointer_cast<MTLargeOperator>(atom);
    if (op && op->type() == kMTMathAtomLargeOperator)
        op->setLimits(limits);
    else
        setError(MTParseErrorInvalidLimits, limits ? QStringLiteral("limits can only be applied to an operator.")
                                                   : QStringLiteral("nolimits can only be applied to an operator."));
    return true;
}

// Expects the cursor right behind the command name, from which the start is worked out. For
// "\left(" at offset 0 the boundary covers 0 to 6, command and delimiter together.
MTMathAtomPtr MTMathListBuilder::getBoundaryAtom(const QString& delimiterType)
{
    const qint64 start = m_currentChar - delimiterType.size() - 1;
    const std::optional<QString> delim = readDelimiter();
    if (!delim) {
        setError(MTParseErrorMissingDelimiter, QStringLiteral("Missing delimiter for \\%1").arg(delimiterType));
        return nullptr;
    }
    MTMathAtomPtr boundary = MTMathAtomFactory::boundaryAtomForDelimiterName(*delim);
    if (!boundary) {
        setError(MTParseErrorInvalidDelimiter, QStringLiteral("Invalid delimiter for \\%1: %2").arg(delimiterType, *delim));
        return nullptr;
    }
    boundary->source().setLocation(offset(start));
    boundary->source().setEnd(offset(m_currentChar));
    return boundary;
}

// Tries the symbol table first, then the accents, then the commands built here, so a name found in
// an earlier step hides a later one. Arguments are read as single tokens in source order from the
// shared cursor. The caller sets the source span and font style of the result.
MTMathAtomPtr MTMathListBuilder::atomForCommand(const QString& command, qint64 backslashAt)
{
    if (MTMathAtomPtr atom = MTMathAtomFactory::atomForLatexSymbolName(command))
        return atom;
    if (auto accent = MTMathAtomFactory::accentWithName(command)) {
        MTMathListPtr inner = buildInternal(true);
        if (!inner || m_error)
            return nullptr;
        accent->setInnerList(inner);
        return accent;
    }
    if (command == QLatin1String("frac") || command == QLatin1String("binom")) {
        const bool binom = command == QLatin1String("binom");
        auto fraction = MTFraction::initWithRule(!binom);
        // Reading order matters: in "\frac12" the first token, 1, is the numerator and the second,
        // 2, the denominator.
        MTMathListPtr numerator = buildInternal(true);
        if (!numerator || m_error)
            return nullptr;
        MTMathListPtr denominator = buildInternal(true);
        if (!denominator || m_error)
            return nullptr;
        fraction->setNumerator(numerator);
        fraction->setDenominator(denominator);
        if (binom) {
            fraction->setLeftDelimiter(QStringLiteral("("));
            fraction->setRightDelimiter(QStringLiteral(")"));
        }
        return fraction;
    }
    if (command == QLatin1String("sqrt") || command == QLatin1String("overrightarrow")) {
        MTMathListPtr degree;
        if (hasCharacters()) {
            // The degree is optional and its bracket must follow the command directly.
            // "\sqrt[3]{x}" gives degree 3; for "\sqrt{x}" the brace is put back and the degree
            // stays null.
            if (getNextCharacter() == QLatin1Char('[')) {
                degree = buildInternal(false, QLatin1Char(']'));
                if (!degree || m_error)
                    return nullptr;
            } else {
                unlookCharacter();
            }
        }
        MTMathListPtr radicand = buildInternal(true);
        if (!radicand || m_error)
            return nullptr;
        if (command == QLatin1String("sqrt")) {
            auto rad = MTNodePool::make<MTRadical>();
            rad->setDegree(degree);
            rad->setRadicand(radicand);
            return rad;
        }
        auto vec = MTNodePool::make<MTVector>();
        vec->setDegree(degree);
        vec->setRadicand(radicand);
        return vec;
    }
    if (command == QLatin1String("left")) {
        // Saving the enclosing pair lets \left and \right nest: a \right closes the innermost one,
        // and the outer one is current again once this one is complete.
        std::shared_ptr<MTInner> saved = m_currentInnerAtom;
        auto inner = MTNodePool::make<MTInner>();
        m_currentInnerAtom = inner;
        MTMathAtomPtr left = getBoundaryAtom(command);
        if (!left)
            return nullptr;
        inner->setLeftBoundary(left);
        MTMathListPtr innerList = buildInternal(false);
        if (!innerList || m_error)
            return nullptr;
        // The body's loop can also stop at the end of the input, so a missing boundary is what
        // shows that no \right was met.
        if (!inner->rightBoundary()) {
            setError(MTParseErrorMissingRight, QStringLiteral("Missing \\right"));
            return nullptr;
        }
        inner->setInnerList(innerList);
        m_currentInnerAtom = saved;
        return inner;
    }
    if (command == QLatin1String("overline") || command == QLatin1String("underline")) {
        MTMathListPtr inner = buildInternal(true);
        if (!inner || m_error)
            return nullptr;
        if (command == QLatin1String("overline")) {
            auto over = MTNodePool::make<MTOverLine>();
            over->setInnerList(inner);
            return over;
        }
        auto under = MTNodePool::make<MTUnderLine>();
        under->setInnerList(inner);
        return under;
    }
    if (command == QLatin1String("begin")) {
        const std::optional<QString> env = readEnvironment();
        if (!env)
            return nullptr;
        MTMathAtomPtr table = buildTable(env, nullptr, false, backslashAt);
        // The atoms the factory wraps an environment's table in (the inner
        // list of a fenced matrix or of cases) take the current font style
        // as the table would have taken it unwrapped.
        if (auto inner = std::dynamic_pointer_cast<MTInner>(table); inner && inner->innerList())
            for (const MTMathAtomPtr& atom : inner->innerList()->atoms())
                atom->setFontStyle(m_currentFontStyle);
        return table;
    }
    setError(MTParseErrorInvalidCommand, QStringLiteral("Invalid command \\%1").arg(command));
    return nullptr;
}

// Reads cells until \end or, for an unnamed table, the end of the input, then has the factory
// build the atom. A cell's loop stops at "&", at a row break or at \end, and reports which through
// m_currentEnv. The environment and separator depth are saved so that a table can stand inside a
// cell of another.
MTMathAtomPtr MTMathListBuilder::buildTable(const std::optional<QString>& env, const MTMathListPtr& firstList, bool isRow,
                                            qint64 lastCurrentChar)
{
    std::shared_ptr<MTEnvProperties> savedEnv = m_currentEnv;
    m_currentEnv = MTEnvProperties::initWithName(env);
    const int savedSeparatorDepth = m_separatorDepth;
    // Cells are read through buildInternal, which adds one level to the present depth.
    m_separatorDepth = m_depth + 1;
    QList<QList<MTMathListPtr>> rows;
    rows.append(QList<MTMathListPtr>());
    qsizetype currentRow = 0;
    qsizetype currentCol = 0;
    // The first cell was read before the table was recognised. After a row break reading goes on
    // in row 1, column 0; after "&" it goes on in row 0, column 1.
    if (firstList) {
        rows[0].append(firstList);
        if (isRow) {
            m_currentEnv->setNumRows(1);
            currentRow = 1;
            rows.append(QList<MTMathListPtr>());
        } else {
            currentCol = 1;
        }
    }
    while (!m_currentEnv->ended() && hasCharacters()) {
        MTMathListPtr cell = buildInternal(false);
        if (!cell || m_error)
            return nullptr;
        // This reference points into rows and must not be used after rows grows below, since
        // appending may move its elements.
        QList<MTMathListPtr>& row = rows[currentRow];
        while (row.size() < currentCol)
            row.append(MTNodePool::make<MTMathList>());
        if (currentCol < row.size())
            row[currentCol] = cell;
        else
            row.append(cell);
        // A row break in the cell raised the count past the current row. For "a&b\\c", a leads to
        // column 1, b ends row 0, and c is stored in row 1, column 0.
        if (m_currentEnv->numRows() > currentRow) {
            currentRow = qsizetype(m_currentEnv->numRows());
            while (rows.size() <= currentRow)
                rows.append(QList<MTMathListPtr>());
            currentCol = 0;
        } else {
            ++currentCol;
        }
    }
    // An unnamed table may simply run to the end of the input; a named one has to be closed.
    if (!m_currentEnv->ended() && env) {
        setError(MTParseErrorMissingEnd, QStringLiteral("Missing \\end"));
        return nullptr;
    }
    MTParseError tableError;
    MTMathAtomPtr table = MTMathAtomFactory::tableWithEnvironment(env, rows, &tableError, lastCurrentChar, m_currentChar);
    // The factory reports through its own error object, which is taken over only if parsing has
    // not failed already.
    if (!table && !m_error)
        m_error = tableError;
    m_currentEnv = savedEnv;
    m_separatorDepth = savedSeparatorDepth;
    return table;
}
