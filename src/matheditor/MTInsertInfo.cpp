/*
 * Turns typed LaTeX into an edited formula string with a new caret location. An insertion object
 * takes its box and location from a caret, must then be given the formula text, and only after
 * that runs the insertion. The typed text is normalized, kept apart from a command word before it,
 * and then either wrapped together with an unbraced script or inserted at the caret. Both ways end
 * in a trial parse, whose failure drops the new text and restores the caret location. Repeated
 * scripts, slot marks and matrix rows are handled by separate functions that the insertion does
 * not call.
 */
#include "matheditor/MTInsertInfo.h"

#include "math/MTMathListBuilder.h"

// A caret without display info gives a null check box; insertIntoScript then declines and the text
// goes in at the plain location.
MTInsertInfo::MTInsertInfo(const QString& latex, qint64 movefor, const MTCaretInfo& caretInfo)
    : m_checkBox(caretInfo.displayInfo() ? caretInfo.displayInfo()->display : MTDisplayPtr()),
      m_insStr(latex),
      m_insLoc(caretInfo.getLocation()),
      m_movefor(movefor)
{
}

// Keys are compared with the whole inserted text, so a lone "{" becomes \lbrace while the braces
// inside "\frac{ }{ }" stay syntax.
const QHash<QString, QString>& latexEscapeTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("\\"), QStringLiteral("\\backslash")},
        {QStringLiteral(" "), QStringLiteral("\\ ")},
        {QStringLiteral("{"), QStringLiteral("\\lbrace ")},
        {QStringLiteral("}"), QStringLiteral("\\rbrace ")},
    };
    return table;
}

namespace {
// ASCII only, because a command name ends at the first other character; QChar::isLetter would also
// accept accented letters.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
} // namespace

// True when the text before `loc` ends in a command word, so that a letter placed there would be
// read as part of its name. With "\alpha" and loc 6 the scan walks back over the letters to the
// backslash and finds a run of one.
bool MTStandardizeCore::shouldInsertSpaceCharIfNeeded(const QString& text, qint64 loc)
{
    if (text.isEmpty())
        return false;
    const qint64 n = text.size();
    qint64 i = loc - 1;
    if (i < 0 || i >= n)
        i = n - 1;
    if (!isAsciiLetter(text.at(i)))
        return false;
    while (i >= 0 && isAsciiLetter(text.at(i)))
        --i;
    if (i < 0 || text.at(i) != QLatin1Char('\\'))
        return false;
    // The letters are a command's name when the backslash before them is not
    // itself escaped, that is when the run of backslashes ending there is
    // odd: after the row break "\\" letters are plain text, but "\\\cos"
    // is a row break and the command \cos.
    qint64 run = 0;
    while (i - run >= 0 && text.at(i - run) == QLatin1Char('\\'))
        ++run;
    return run % 2 == 1;
}

// Spaces between the script sign and `loc` are passed over, so both "x^" and "x^ " count as
// waiting for an argument.
bool MTStandardizeCore::shouldInsertBracesIfNeeded(const QString& text, qint64 loc)
{
    qint64 i = std::min<qint64>(loc, text.size()) - 1;
    while (i >= 0 && text.at(i) == QLatin1Char(' '))
        --i;
    if (i < 0)
        return false;
    return text.at(i) == QLatin1Char('^') || text.at(i) == QLatin1Char('_');
}

QString MTStandardizeCore::slotMarksAsEmptySlots(const QString& latex)
{
    const QChar mark(0x2B1A);
    if (!latex.contains(mark))
        return latex;
    QString out = latex;
    // The bracketed forms go first: a mark that already has braces must become "{ }", whereas the
    // last replacement alone would turn it into "{{ }}".
    out.replace(QStringLiteral("{\u2B1A}"), QStringLiteral("{ }"));
    out.replace(QStringLiteral("[\u2B1A]"), QStringLiteral("[ ]"));
    out.replace(mark, QStringLiteral("{ }"));
    return out;
}

namespace {

// The kinds of script a nucleus carries.
constexpr int kSuperscriptKind = 1;
// The kinds are separate bits, so a nucleus with both scripts holds 3.
constexpr int kSubscriptKind = 2;

// One brace level of the text: the scripts of the nucleus read last at this
// level, and whether the level is the braced argument of a script.
struct ScriptLevel {
    int kinds = 0;
    bool scriptArgument = false;
};

// The end of the token at `i`: a control word, a control symbol or one
// character.
qsizetype tokenEnd(const QString& text, qsizetype i)
{
    if (text.at(i) != u'\\')
        return i + 1;
    qsizetype j = i + 1;
    if (j < text.size() && isAsciiLetter(text.at(j))) {
        while (j < text.size() && isAsciiLetter(text.at(j)))
            ++j;
        return j;
    }
    // Taking the escaped character along keeps "\{" or "\_" from being read as a brace or a script
    // sign. The bound covers a backslash that ends the text.
    return std::min<qsizetype>(j + 1, text.size());
}

} // namespace

// Puts an empty nucleus "{}" before a script whose kind the current nucleus already has: "x^2^3"
// splits at 3 and becomes "x^2{}^3". A `location` behind a split moves with the text, here from 5
// to 7, while one exactly at the split stays before the "{}". `location` may be null.
QString MTStandardizeCore::separateRepeatedScripts(const QString& latex, qint64* location)
{
    QList<qsizetype> splits;
    QList<ScriptLevel> levels{ScriptLevel{}};
    int pendingScript = 0;
    for (qsizetype i = 0; i < latex.size();) {
        const QChar c = latex.at(i);
        // Skipped before the pending test, so in "x^ 2" the 2 is still taken as the argument.
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (pendingScript != 0) {
            // The script's argument: a braced group, or one token.
            pendingScript = 0;
            if (c == u'{') {
                levels.append(ScriptLevel{0, true});
                ++i;
            } else {
                i = tokenEnd(latex, i);
            }
            continue;
        }
        if (c == u'^' || c == u'_') {
            const int kind = c == u'^' ? kSuperscriptKind : kSubscriptKind;
            ScriptLevel& level = levels.last();
            if (level.kinds & kind) {
                splits.append(i);
                // The inserted "{}" starts a new nucleus that has only this script, so in
                // "x_1^2^3_4" the final subscript needs no second split.
                level.kinds = kind;
            } else {
                level.kinds |= kind;
            }
            pendingScript = kind;
            ++i;
            continue;
        }
        if (c == u'{') {
            levels.append(ScriptLevel{});
            ++i;
            continue;
        }
        if (c == u'}') {
            // The outermost level is never removed, since levels.last() is read throughout the
            // loop; an unmatched closing brace is passed over.
            if (levels.size() > 1) {
                const bool closesScript = levels.last().scriptArgument;
                levels.removeLast();
                // A plain group is a new nucleus and starts without scripts. A script's own braces
                // leave the nucleus unchanged, so the second "^" in "x^{2}^3" is still found.
                if (!closesScript)
                    levels.last().kinds = 0;
            }
            ++i;
            continue;
        }
        const qsizetype end = tokenEnd(latex, i);
        const QStringView word = QStringView(latex).mid(i + 1, end - i - 1);
        // The limits modifiers belong to the operator before them.
        if (!(c == u'\\' && (word == u"limits" || word == u"nolimits")))
            levels.last().kinds = 0;
        i = end;
    }
    if (splits.isEmpty())
        return latex;
    QString out = latex;
    // Runs from the last split to the first because the splits are indices into the unchanged
    // text; inserting at an earlier one first would shift the rest.
    for (qsizetype k = splits.size() - 1; k >= 0; --k) {
        out.insert(splits.at(k), QStringLiteral("{}"));
        if (location && *location > splits.at(k))
            *location += 2;
    }
    return out;
}

bool MTStandardizeCore::isParsable(const QString& latex)
{
    // The builder's building string is saved and put back around the trial parse, so the check
    // leaves it as it was.
    const std::optional<QString> saved = MTMathListBuilder::buildingString();
    qint64 location = 0;
    MTParseError error;
    const bool parsed = MTMathListBuilder::buildFromString(latex, location, &error) != nullptr;
    MTMathListBuilder::setBuildingString(saved);
    return parsed;
}

namespace {

// The length of the token the script-brace pass takes as a script's
// argument at `i`: a command word, an escaped character or one code unit.
qsizetype scriptTokenLength(const QString& s, qsizetype i)
{
    if (i >= s.size())
        return 0;
    if (s.at(i) != QLatin1Char('\\'))
        return 1;
    qsizetype j = i + 1;
    while (j < s.size() && isAsciiLetter(s.at(j)))
        ++j;
    // No letters followed the backslash, so the next character belongs to the token; a backslash
    // that ends the text counts as one.
    if (j == i + 1 && j < s.size())
        ++j;
    return j - i;
}

// Text typed right after a bare "^" or "_" becomes the script's argument.
// The clean-up pass braces only the first token of it, so text of more
// than one token (a \left...\right pair, an environment, two letters) is
// put in braces here; a trailing space that kept a command word apart is
// not needed inside them.
void braceScriptArgument(const QString& formula, qint64 location, QString& insStr, qint64& offset)
{
    if (!MTStandardizeCore::shouldInsertBracesIfNeeded(formula, location))
        return;
    QString body = insStr;
    qint64 trimmed = 0;
    if (body.endsWith(QLatin1Char(' '))
        && MTStandardizeCore::shouldInsertSpaceCharIfNeeded(body.left(body.size() - 1), body.size() - 1)) {
        body.chop(1);
        trimmed = 1;
    }
    // A single token needs no braces. `insStr` is left untouched here, including the trailing
    // space of a lone command word such as "\alpha ".
    if (body.isEmpty() || body.startsWith(QLatin1Char('{')) || scriptTokenLength(body, 0) == body.size())
        return;
    insStr = QLatin1Char('{') + body + QLatin1Char('}');
    // A caret that was to stand inside the typed text stays there; one at its
    // end goes after the closing brace.
    const qint64 fromEnd = offset + trimmed;
    // Offsets count back from the end of the inserted text. An offset of -2 becomes -3 to step
    // over the new closing brace, while -1 that only stood before the dropped space becomes 0.
    offset = fromEnd >= 0 ? 0 : fromEnd - 1;
}

} // namespace

void normalizeInsertText(MTInsertInfo& info)
{
    QString s = info.insStr();
    // The space ends a command word, and the offset of -1 keeps the caret directly after the word,
    // before that space.
    if (MTStandardizeCore::shouldInsertSpaceCharIfNeeded(s, s.size())) {
        s += QLatin1Char(' ');
        info.setOffset(info.offset() - 1);
    }
    if (s == QStringLiteral("^") || s == QStringLiteral("_")) {
        s += QStringLiteral("{}");
        // Puts the caret between the new braces: "^" typed after "x" gives "x^{}" with the caret
        // at 3.
        info.setOffset(info.offset() - 1);
    } else if (s == QStringLiteral("*")) {
        s = QString(QChar(0x00B7));
    } else {
        const auto it = latexEscapeTable().constFind(s);
        if (it != latexEscapeTable().constEnd())
            s = it.value();
    }
    info.setInsStr(s);
}

bool hasSpaceAfterLocation(const QString& text, qint64 p)
{
    return p >= 0 && p < text.size() - 1 && text.at(p + 1) == QLatin1Char(' ');
}

// Handles typing in a script that has no braces by wrapping the old argument and the new text
// together. For "x^2" with "3" typed at 3, k is 1, the result is "x^{23}" and the caret goes to 5.
// Returns false, with `info` unchanged, when the caret is not in a script list or the script is
// already braced.
bool insertIntoScript(MTInsertInfo& info)
{
    const MTDisplay* box = info.checkBox().get();
    const MTDisplay* parent = box ? box->parentDisplay() : nullptr;
    if (!parent || !parent->isListDisplay())
        return false;
    const qint32 type = parent->getMathListType();
    if (type != qint32(kMTLinePositionSubscript) && type != qint32(kMTLinePositionSuperscript))
        return false;
    if (!parent->source())
        return false;
    const QString f = info.formulaString().value_or(QString());
    const qint64 L = f.size();
    const qint64 b = qint64(parent->source()->range().location);
    const qint64 e = std::min<qint64>(L, qint64(parent->source()->range().end()));
    // If the range holds no script sign, the opening brace goes at the start of the range.
    qint64 k = b - 1;
    for (qint64 j = e - 1; j >= b; --j) {
        if (j < 0 || j >= L)
            continue;
        const QChar c = f.at(j);
        if (c == QLatin1Char('^') || c == QLatin1Char('_')) {
            k = j;
            break;
        }
        // An opening brace met before any script sign means the argument is already grouped.
        if (c == QLatin1Char('{'))
            return false;
    }
    const QString& ins = info.insStr();
    const qint64 t = ins.size();
    qint64 p = info.insLoc();
    QString m = f;
    m.insert(qsizetype(std::clamp<qint64>(p, 0, L)), ins);
    const qint64 from = std::clamp<qint64>(k + 1, 0, m.size());
    // The script's end moves by the length of the inserted text, because `m` already contains it.
    const qint64 to = std::clamp<qint64>(e + t, from, m.size());
    const QString temp = f.left(qsizetype(std::max<qint64>(k + 1, 0))) + QLatin1Char('{') + m.mid(from, to - from)
        + QLatin1Char('}') + m.mid(to);
    info.setTemp(temp);
    // The caret passes the inserted text and the added opening brace; an offset set by
    // normalization still counts.
    info.setOffset(info.offset() + t + 1);
    p += info.offset();
    info.setInsLoc(p);
    return true;
}

bool MTInsertInfo::insertLatex()
{
    const QString f = m_formulaString.value_or(QString());
    const qint64 L = f.size();
    // Taken before any adjustment, since a refusal must return the caret to where it stood.
    const qint64 caretLocation = m_insLoc;
    normalizeInsertText(*this);
    qint64 p = m_insLoc;
    if (MTStandardizeCore::shouldInsertSpaceCharIfNeeded(f, p)) {
        if (hasSpaceAfterLocation(f, p))
            ++p;
        else
            m_insStr.prepend(QLatin1Char(' '));
    }
    m_insLoc = p;
    if (insertIntoScript(*this))
        return refuseUnparsable(caretLocation);
    braceScriptArgument(f, p, m_insStr, m_offset);
    QString temp = f;
    if (p >= L)
        temp += m_insStr;
    else
        temp.insert(qsizetype(std::max<qint64>(p, 0)), m_insStr);
    m_temp = temp;
    const qsizetype brace = m_insStr.indexOf(QStringLiteral("{ }"));
    // With `m_movefor` 0 the caret enters the first empty slot: "\frac{ }{ }" has it at index 5,
    // so the caret moves 6, just behind the brace. Otherwise it goes to the end of the text.
    if (m_movefor == 0 && brace >= 0)
        p += brace + 1;
    else
        p += m_insStr.size();
    p += m_offset;
    m_insLoc = p;
    return refuseUnparsable(caretLocation);
}

// Returns true when the new text parses or none was set. On failure the temp text is cleared and
// the refused flag set, but the normalized insert text and offset stay as they are.
bool MTInsertInfo::refuseUnparsable(qint64 caretLocation)
{
    if (!m_temp || MTStandardizeCore::isParsable(*m_temp))
        return true;
    qCDebug(lcMathEditor) << "typing refused, it would leave unparsable text" << *m_temp;
    m_temp.reset();
    m_insLoc = caretLocation;
    m_refused = true;
    return false;
}

bool insertLatex(const MTMathListDisplay*, MTInsertInfo& info)
{
    return info.insertLatex();
}

MTInsertInfoPtr insertLatex(const MTMathListDisplay* root, const QString& latex, qint64 movefor,
                            const MTCaretInfoPtr& caretInfo)
{
    if (!caretInfo)
        return nullptr;
    auto info = std::make_shared<MTInsertInfo>(latex, movefor, *caretInfo);
    info->setFormulaString(caretInfo->caretSource().source().value_or(QString()));
    // The result is not checked here: a refused insertion still returns the object, so callers
    // must look at its state. Null means there was no caret info.
    insertLatex(root, *info);
    return info;
}

std::optional<MTSource> insertMatrixNewLine(const MTDisplay* display)
{
    if (!display)
        return std::nullopt;
    const MTMathTableDisplayPtr table = display->getTableDisplay();
    if (!table)
        return std::nullopt;
    const MTMathListDisplayPtr row = MTMathTableDisplay::childRow(display);
    if (!row || !table->source() || !table->source()->source())
        return std::nullopt;
    QString s = QStringLiteral("\\\\");
    // A row needs one separator fewer than it has columns: three columns give "\\&&", a row of
    // three empty cells.
    for (quint64 c = 1; c < table->columns(); ++c)
        s += QLatin1Char('&');
    const quint64 at = quint64(row->rangeEnd());
    const QString text = table->source()->insertString(s, at);
    return MTSource(text, MTRange(at + 1, 0));
}
