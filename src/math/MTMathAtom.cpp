/*
 * Builds, copies, finalizes and prints the nodes of a formula tree, in which an atom holds a
 * nucleus, optional script lists and, in many subclasses, further lists. Copying goes through
 * copyBaseTo for the common fields, after which each subclass adds its own. finalized() runs
 * copy() and then finalizeParts(), and a file-wide flag tells the copy step to borrow the
 * original's lists because the second step replaces them. A list member taken with copyList
 * therefore needs a matching line in finalizeParts. Text and dumps walk the same tree recursively,
 * with the dumps collecting their lines in one shared list.
 */
#include "math/MTMathAtom.h"

#include "math/MTMathList.h"
#include "math/MTNodePool.h"
#include "math/MathException.h"

namespace {

const QString kIndent = QStringLiteral("  ");

// Set while finalized() makes the copy whose lists finalizeParts replaces
// at once: the copy then takes the original lists instead of copies that
// would only be copied again.
bool g_listsReplacedAfterCopy = false;

// Sets the flag for one scope and puts the previous value back at its end, also when a copy
// throws. Restoring the saved value instead of false lets scopes nest: MTInner::copy switches the
// flag off inside a scope where finalized() had it on, and the outer setting returns afterwards.
class ListsReplacedAfterCopy {
public:
    explicit ListsReplacedAfterCopy(bool on) : m_saved(g_listsReplacedAfterCopy) { g_listsReplacedAfterCopy = on; }
    ~ListsReplacedAfterCopy() { g_listsReplacedAfterCopy = m_saved; }
    ListsReplacedAfterCopy(const ListsReplacedAfterCopy&) = delete;
    ListsReplacedAfterCopy& operator=(const ListsReplacedAfterCopy&) = delete;

private:
    bool m_saved;
};

// Gives the copy a list of its own, or the original pointer while the flag is set. A borrowed list
// still belongs to the source atom, so nothing may change it before finalizeParts puts another in
// its place. Null stays null in both cases.
MTMathListPtr copyList(const MTMathListPtr& l)
{
    if (g_listsReplacedAfterCopy)
        return l;
    return l ? l->copy() : nullptr;
}

// Whether both hold the very same characters (shared, not just equal).
bool sameText(const QString& a, const QString& b)
{
    // A null and an empty string have the same size and may point at the same characters, so
    // isNull has to be compared as well. A false result for equal but separately stored text costs
    // only an assignment.
    return a.constData() == b.constData() && a.size() == b.size() && a.isNull() == b.isNull();
}

// Null stays null, so a part that was absent before finalizing is still absent after it.
MTMathListPtr finalizeList(const MTMathListPtr& l)
{
    return l ? l->finalized() : nullptr;
}

// Reports a factory call with a type the class can't take. The class name fills both %1 places:
// "MTFraction" with "init" gives "[MTFraction initWithType:value:] cannot be called. Use
// [MTFraction init] instead."
[[noreturn]] void refuse(const QString& cls, const QString& use)
{
    throw MathException(QStringLiteral("InvalidMethod"),
                        QStringLiteral("[%1 initWithType:value:] cannot be called. Use [%1 %2] instead.").arg(cls, use));
}

// An absent list leaves no line at all, so callers can pass optional parts without testing them.
void dumpList(const MTMathListPtr& l, const QString& prefix, QStringList& out)
{
    if (l)
        l->appendDumpData(prefix, out);
}

void dumpListSource(const MTMathListPtr& l, const QString& prefix, int nLevel, QStringList& out)
{
    if (l)
        l->appendDumpMTSource(prefix, nLevel, out);
}

void writeLines(const QStringList& lines)
{
    // noquote keeps QDebug from putting quotes round the line and escaping its backslashes, which
    // the TeX-like text is full of.
    for (const QString& line : lines)
        qCDebug(lcMathTrace).noquote() << line;
}

} // namespace

// Takes a plain integer so that -1 can name a math list, which is not an atom. Any value without a
// case reads as "Ordinary", so the result can't be used to detect an unknown type.
QString mathAtomTypeName(qint64 type)
{
    switch (type) {
    case -1: return QStringLiteral("MathList");
    case kMTMathAtomOrdinary: return QStringLiteral("Ordinary");
    case kMTMathAtomNumber: return QStringLiteral("Number");
    case kMTMathAtomVariable: return QStringLiteral("Variable");
    case kMTMathAtomLargeOperator: return QStringLiteral("Large Operator");
    case kMTMathAtomBinaryOperator: return QStringLiteral("Binary Operator");
    case kMTMathAtomUnaryOperator: return QStringLiteral("Unary Operator");
    case kMTMathAtomRelation: return QStringLiteral("Relation");
    case kMTMathAtomOpen: return QStringLiteral("Open");
    case kMTMathAtomClose: return QStringLiteral("Close");
    case kMTMathAtomFraction: return QStringLiteral("Fraction");
    case kMTMathAtomRadical: return QStringLiteral("Radical");
    case kMTMathAtomVector: return QStringLiteral("vector");
    case kMTMathAtomPunctuation: return QStringLiteral("Punctuation");
    case kMTMathAtomPlaceholder: return QStringLiteral("Placeholder");
    case kMTMathAtomInner: return QStringLiteral("Inner");
    case kMTMathAtomUnderline: return QStringLiteral("Underline");
    case kMTMathAtomOverline: return QStringLiteral("Overline");
    case kMTMathAtomAccent: return QStringLiteral("Accent");
    case kMTMathAtomBoundary: return QStringLiteral("Boundary");
    case kMTMathAtomSpace: return QStringLiteral("Space");
    case kMTMathAtomStyle: return QStringLiteral("Style");
    case kMTMathAtomColor: return QStringLiteral("Color");
    case kMTMathAtomTable: return QStringLiteral("Table");
    default: return QStringLiteral("Ordinary");
    }
}

// ---- MTMathAtom ----

MTMathAtom::MTMathAtom(MTMathAtomType type, const QString& value)
    : m_type(type), m_nucleus(value), m_source(std::nullopt, qint32(type), this)
{
}

MTMathAtom::~MTMathAtom() = default;

// Always throws, because a plain atom can't be made without a type.
void MTMathAtom::init()
{
    throw MathException(QStringLiteral("InvalidMethod"),
                        QStringLiteral("[MTMathAtom init] cannot be called. Use [MTMathAtom initWithType:value:] instead."));
}

// Makes a plain atom whatever the type is; atomWithType is the one that picks a subclass.
MTMathAtomPtr MTMathAtom::initWithType(MTMathAtomType type, const QString& value)
{
    return MTNodePool::make<MTMathAtom>(type, value);
}

// Chooses the class that has the fields the type needs, such as a numerator for a fraction. The
// value reaches only large operators, accents and the types in the default branch; the other cases
// drop it.
MTMathAtomPtr MTMathAtom::atomWithType(MTMathAtomType type, const QString& value)
{
    switch (type) {
    // Limits start on by this route, while MTLargeOperator::initWithType starts with them off.
    case kMTMathAtomLargeOperator: return MTLargeOperator::initWithValue(value, true);
    case kMTMathAtomFraction: return MTNodePool::make<MTFraction>();
    case kMTMathAtomRadical: return MTNodePool::make<MTRadical>();
    case kMTMathAtomVector: return MTNodePool::make<MTVector>();
    case kMTMathAtomInner: return MTNodePool::make<MTInner>();
    case kMTMathAtomUnderline: return MTNodePool::make<MTUnderLine>();
    case kMTMathAtomOverline: return MTNodePool::make<MTOverLine>();
    case kMTMathAtomColor: return MTNodePool::make<MTMathColor>();
    // The passed value is ignored, so placeholders made here share one nucleus.
    case kMTMathAtomPlaceholder: return MTMathAtom::initWithType(type, mtPlaceholderNucleus());
    case kMTMathAtomAccent: return MTAccent::initWithValue(value);
    case kMTMathAtomSpace: return MTMathSpace::initWithSpace(0);
    default: return MTMathAtom::initWithType(type, value);
    }
}

// Null is accepted for every type, so a script can always be cleared. A refused list throws before
// the assignment, which leaves the old script in place.
void MTMathAtom::setSuperScript(const MTMathListPtr& list)
{
    if (list && !scriptsAllowed())
        throw MathException(QStringLiteral("Error"),
                            QStringLiteral("Superscripts not allowed for atom of type %1").arg(mathAtomTypeName(qint64(m_type))));
    m_superScript = list;
}

void MTMathAtom::setSubScript(const MTMathListPtr& list)
{
    if (list && !scriptsAllowed())
        throw MathException(QStringLiteral("Error"),
                            QStringLiteral("Subscripts not allowed for atom of type %1").arg(mathAtomTypeName(qint64(m_type))));
    m_subScript = list;
}

// Subclasses append this after their own text. The superscript comes first whatever order the two
// were set in: 2 above and i below give "^{2}_{i}", and an atom without scripts gives an empty
// string.
QString MTMathAtom::scriptsString() const
{
    QString s;
    if (m_superScript)
        s += QStringLiteral("^{") + m_superScript->stringValue() + QLatin1Char('}');
    if (m_subScript)
        s += QStringLiteral("_{") + m_subScript->stringValue() + QLatin1Char('}');
    return s;
}

QString MTMathAtom::stringValue() const
{
    return m_nucleus + scriptsString();
}

QString MTMathAtom::description() const
{
    return mathAtomTypeName(qint64(m_type)) + QStringLiteral(": ") + stringValue();
}

// Carries the fields every atom has; a subclass copy() must add its own members after this call.
// Values a subclass constructor takes, such as a fraction's rule or an operator's limits, are not
// carried here and have to be passed when the target is made.
void MTMathAtom::copyBaseTo(MTMathAtom& target) const
{
    target.m_type = m_type;
    // Most copies were made with this nucleus already.
    if (!sameText(target.m_nucleus, m_nucleus))
        target.m_nucleus = m_nucleus;
    // Assigned directly instead of through the setters, so the check for allowed scripts is not
    // run again on a copy.
    target.m_superScript = copyList(m_superScript);
    target.m_subScript = copyList(m_subScript);
    target.m_indexRange = m_indexRange;
    target.m_fontStyle = m_fontStyle;
    target.m_source.copyFrom(m_source);
}

// Passing the nucleus to the constructor makes both atoms share the same characters, which lets
// copyBaseTo skip assigning it.
MTMathAtomPtr MTMathAtom::copy() const
{
    auto c = MTNodePool::make<MTMathAtom>(m_type, m_nucleus);
    copyBaseTo(*c);
    return c;
}

// Overrides call this first and then replace their own lists. Leaving the call out would keep the
// scripts borrowed from the original when it runs from finalized(), so both atoms would hold the
// same script lists.
void MTMathAtom::finalizeParts()
{
    m_superScript = finalizeList(m_superScript);
    m_subScript = finalizeList(m_subScript);
}

// Leaves this atom's own members as they are and returns a separate one. The subclasses take part
// through their copy() and finalizeParts().
MTMathAtomPtr MTMathAtom::finalized() const
{
    // Every list copy() takes is replaced by its finalized form below, which
    // is made from the original list as it would be from a copy of it.
    // The copy and its lists share one pool of memory.
    const MTNodePool::Scope pool;
    MTMathAtomPtr c;
    {
        // The inner block ends the borrowing before finalizeParts runs. With the flag still on, a
        // copy made while the nested lists are being finalized would share lists that nobody
        // replaces.
        const ListsReplacedAfterCopy shallow(true);
        c = copy();
    }
    c->finalizeParts();
    return c;
}

// Collects the lines, logs them and returns the same lines. Nested parts go through appendDumpData
// instead of this method, as otherwise each level would log its lines again. The returned list
// doesn't depend on whether the log category is enabled.
QStringList MTMathAtom::dumpData(const QString& prefix) const
{
    QStringList out;
    appendDumpData(prefix, out);
    writeLines(out);
    return out;
}

QStringList MTMathAtom::dumpMTSource(const QString& prefix, int nLevel) const
{
    QStringList out;
    appendDumpMTSource(prefix, nLevel, out);
    writeLines(out);
    return out;
}

// Each level adds two spaces to the prefix it is given, and the label of a list becomes the prefix
// of that list's own lines. A nested line thus spells out the path that leads to it.
void MTMathAtom::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    out << p + className() + QStringLiteral(".nucleus:") + m_nucleus;
    dumpList(m_superScript, p + className() + QStringLiteral(".superScript"), out);
    dumpList(m_subScript, p + className() + QStringLiteral(".subScript"), out);
}

// Writes the line every atom type starts its source dump with, followed by the lists of its
// scripts. Overrides call it first and then add only their own parts, so they must not list the
// scripts a second time.
void MTMathAtom::appendOwnSourceLine(const QString& prefix, int nLevel, QStringList& out) const
{
    const QString p = prefix + kIndent;
    // Level 0 asks for the full source description and any other level for the short one. The
    // level is handed down unchanged, so one dump uses the same form throughout.
    QString line = p + className() + QLatin1Char(':') + (nLevel != 0 ? m_source.descriptionShort() : m_source.description());
    // The atom's line names only the range of each script; the script's contents follow below, one
    // tab deeper.
    if (m_superScript)
        line += QStringLiteral(",superScript:\"") + m_superScript->source().rangeString() + QLatin1Char('"');
    if (m_subScript)
        line += QStringLiteral(",subScript:\"") + m_subScript->source().rangeString() + QLatin1Char('"');
    out << line;
    dumpListSource(m_superScript, QStringLiteral("\t") + p + QStringLiteral("superScript"), nLevel, out);
    dumpListSource(m_subScript, QStringLiteral("\t") + p + QStringLiteral("subScript"), nLevel, out);
}

void MTMathAtom::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
}

// ---- MTFraction ----

MTFraction::MTFraction(bool hasRule) : MTMathAtom(kMTMathAtomFraction, QString()), m_hasRule(hasRule) {}

// The value is ignored and any type but fraction throws, since the class itself fixes the type.
std::shared_ptr<MTFraction> MTFraction::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomFraction)
        refuse(QStringLiteral("MTFraction"), QStringLiteral("init"));
    return MTNodePool::make<MTFraction>();
}

// A fraction of 1 over 2 with a rule gives "\frac{1}{2}", and without one "\atop{1}{2}". A missing
// numerator or denominator leaves its braces empty, so there are always two groups.
QString MTFraction::stringValue() const
{
    QString s = m_hasRule ? QStringLiteral("\\frac") : QStringLiteral("\\atop");
    // One delimiter is enough to write both pairs of brackets, which keeps left and right apart:
    // only a left "(" gives "\frac[(][]{1}{2}".
    if (m_leftDelimiter || m_rightDelimiter)
        s += QStringLiteral("[%1][%2]").arg(m_leftDelimiter.value_or(QString()), m_rightDelimiter.value_or(QString()));
    // A single arg() call fills both places in one pass. With chained calls, a "%2" inside the
    // numerator's text would be taken for the second place.
    s += QStringLiteral("{%1}{%2}").arg(m_numerator ? m_numerator->stringValue() : QString(),
                                         m_denominator ? m_denominator->stringValue() : QString());
    return s + scriptsString();
}

// The rule goes in through the constructor because copyBaseTo knows nothing of it. The delimiters
// are plain optional strings, so an unset one stays unset.
MTMathAtomPtr MTFraction::copy() const
{
    auto c = MTNodePool::make<MTFraction>(m_hasRule);
    copyBaseTo(*c);
    c->m_numerator = copyList(m_numerator);
    c->m_denominator = copyList(m_denominator);
    c->m_leftDelimiter = m_leftDelimiter;
    c->m_rightDelimiter = m_rightDelimiter;
    return c;
}

void MTFraction::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_numerator = finalizeList(m_numerator);
    m_denominator = finalizeList(m_denominator);
}

void MTFraction::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    // Tests whether a delimiter is set, not whether it has text, so an empty one still gets a
    // line. The order follows the fraction as written: left delimiter, numerator, denominator,
    // right delimiter.
    if (m_leftDelimiter)
        out << p + QStringLiteral("MTFraction.leftDelimiter:") + *m_leftDelimiter;
    // The two trailing spaces bring the label to the width of "denominator", so the text after
    // both lines up.
    dumpList(m_numerator, p + QStringLiteral("MTFraction.numerator  "), out);
    dumpList(m_denominator, p + QStringLiteral("MTFraction.denominator"), out);
    if (m_rightDelimiter)
        out << p + QStringLiteral("MTFraction.rightDelimiter:") + *m_rightDelimiter;
}

// The extra tab puts numerator and denominator one step below the atom's own line, like the
// scripts.
void MTFraction::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    const QString p = QStringLiteral("\t") + prefix + kIndent;
    dumpListSource(m_numerator, p + QStringLiteral("MTFraction.numerator  "), nLevel, out);
    dumpListSource(m_denominator, p + QStringLiteral("MTFraction.denominator"), nLevel, out);
}

// ---- MTRadical and MTVector ----

namespace {

// Shared by radicals and vectors, which differ only in the command. The degree's brackets appear
// only when a degree list is set: 3 and x with "\sqrt" give "\sqrt[3]{x}", no degree gives
// "\sqrt{x}", and a missing radicand leaves "{}".
QString radicalText(const QString& command, const MTMathListPtr& degree, const MTMathListPtr& radicand)
{
    QString s = command;
    if (degree)
        s += QStringLiteral("[%1]").arg(degree->stringValue());
    s += QStringLiteral("{%1}").arg(radicand ? radicand->stringValue() : QString());
    return s;
}

} // namespace

QString MTRadical::stringValue() const
{
    return radicalText(QStringLiteral("\\sqrt"), m_degree, m_radicand) + scriptsString();
}

// Replaces exactly the lists that copy() takes, the scripts through the base class and the other
// two here.
void MTRadical::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_radicand = finalizeList(m_radicand);
    m_degree = finalizeList(m_degree);
}

QString MTVector::stringValue() const
{
    return radicalText(QStringLiteral("\\overrightarrow"), m_degree, m_radicand) + scriptsString();
}

void MTVector::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_radicand = finalizeList(m_radicand);
    m_degree = finalizeList(m_degree);
}

std::shared_ptr<MTRadical> MTRadical::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomRadical)
        refuse(QStringLiteral("MTRadical"), QStringLiteral("init"));
    return MTNodePool::make<MTRadical>();
}

// Radicand and degree go through copyList, so they are borrowed or cloned together with the
// scripts, depending on the flag.
MTMathAtomPtr MTRadical::copy() const
{
    auto c = MTNodePool::make<MTRadical>();
    copyBaseTo(*c);
    c->m_radicand = copyList(m_radicand);
    c->m_degree = copyList(m_degree);
    return c;
}

void MTRadical::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    dumpList(m_radicand, p + QStringLiteral("MTRadical.radicand"), out);
    dumpList(m_degree, p + QStringLiteral("MTRadical.degree  "), out);
    // This override doesn't call the base version, so it has to list the scripts itself.
    dumpList(superScript(), p + QStringLiteral("MTRadical.supScript"), out);
    dumpList(subScript(), p + QStringLiteral("MTRadical.subScript"), out);
}

void MTRadical::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    const QString p = QStringLiteral("\t") + prefix + kIndent;
    dumpListSource(m_radicand, p + QStringLiteral("MTRadical.radicand"), nLevel, out);
    dumpListSource(m_degree, p + QStringLiteral("MTRadical.degree  "), nLevel, out);
}

std::shared_ptr<MTVector> MTVector::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomVector)
        refuse(QStringLiteral("MTVector"), QStringLiteral("init"));
    return MTNodePool::make<MTVector>();
}

// Has the same two lists as a radical but builds an MTVector, so the copy keeps its class and its
// command in stringValue.
MTMathAtomPtr MTVector::copy() const
{
    auto c = MTNodePool::make<MTVector>();
    copyBaseTo(*c);
    c->m_radicand = copyList(m_radicand);
    c->m_degree = copyList(m_degree);
    return c;
}

void MTVector::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    dumpList(m_radicand, p + QStringLiteral("MTVector.radicand"), out);
    dumpList(m_degree, p + QStringLiteral("MTVector.degree"), out);
    dumpList(superScript(), p + QStringLiteral("MTVector.supScript"), out);
    dumpList(subScript(), p + QStringLiteral("MTVector.subScript"), out);
}

void MTVector::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    const QString p = prefix + kIndent;
    dumpListSource(m_radicand, p + QStringLiteral("MTVector.radicand"), nLevel, out);
    dumpListSource(m_degree, p + QStringLiteral("MTVector.degree  "), nLevel, out);
}

// ---- MTLargeOperator ----

MTLargeOperator::MTLargeOperator(const QString& value, bool limits)
    : MTMathAtom(kMTMathAtomLargeOperator, value), m_limits(limits)
{
}

// Passes the value on as the nucleus, unlike the factories of the list-holding atoms, and starts
// with limits off.
std::shared_ptr<MTLargeOperator> MTLargeOperator::initWithType(MTMathAtomType type, const QString& value)
{
    if (type != kMTMathAtomLargeOperator)
        refuse(QStringLiteral("MTLargeOperator"), QStringLiteral("initWithValue:limits:"));
    return initWithValue(value, false);
}

// Limits are handed to the constructor because copyBaseTo doesn't carry them. The scripts are the
// only lists taken here.
MTMathAtomPtr MTLargeOperator::copy() const
{
    auto c = MTNodePool::make<MTLargeOperator>(nucleus(), m_limits);
    copyBaseTo(*c);
    return c;
}

void MTLargeOperator::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    // An operator without text gets no nucleus line, while a plain atom writes one even when it is
    // empty.
    if (!nucleus().isEmpty())
        out << p + QStringLiteral("MTLargeOperator.nucleus:") + nucleus();
    dumpList(superScript(), p + QStringLiteral("MTLargeOperator.supScript"), out);
    dumpList(subScript(), p + QStringLiteral("MTLargeOperator.subScript"), out);
}

// ---- inner-list atoms ----

void MTInner::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_innerList = finalizeList(m_innerList);
}

void MTOverLine::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_innerList = finalizeList(m_innerList);
}

void MTUnderLine::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_innerList = finalizeList(m_innerList);
}

void MTAccent::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_innerList = finalizeList(m_innerList);
}

void MTMathColor::finalizeParts()
{
    MTMathAtom::finalizeParts();
    m_innerList = finalizeList(m_innerList);
}

std::shared_ptr<MTInner> MTInner::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomInner)
        refuse(QStringLiteral("MTInner"), QStringLiteral("init"));
    return MTNodePool::make<MTInner>();
}

// Null clears the boundary. An atom of any other type throws before the assignment, so the old
// boundary stays.
void MTInner::setLeftBoundary(const MTMathAtomPtr& atom)
{
    if (atom && atom->type() != kMTMathAtomBoundary)
        throw MathException(QStringLiteral("Error"), QStringLiteral("Left boundary must be of type kMTMathAtomBoundary"));
    m_leftBoundary = atom;
}

void MTInner::setRightBoundary(const MTMathAtomPtr& atom)
{
    if (atom && atom->type() != kMTMathAtomBoundary)
        throw MathException(QStringLiteral("Error"), QStringLiteral("Right boundary must be of type kMTMathAtomBoundary"));
    m_rightBoundary = atom;
}

// Boundaries of "(" and ")" around x give "\inner[(]{x}[)]". Only the nucleus of a boundary is
// written, and an absent one leaves out its brackets, so a lone pair is told apart as left or
// right by its place before or after the braces.
QString MTInner::stringValue() const
{
    QString s = QStringLiteral("\\inner");
    if (m_leftBoundary)
        s += QStringLiteral("[%1]").arg(m_leftBoundary->nucleus());
    s += QStringLiteral("{%1}").arg(m_innerList ? m_innerList->stringValue() : QString());
    if (m_rightBoundary)
        s += QStringLiteral("[%1]").arg(m_rightBoundary->nucleus());
    return s + scriptsString();
}

MTMathAtomPtr MTInner::copy() const
{
    auto c = MTNodePool::make<MTInner>();
    copyBaseTo(*c);
    // Taken before the flag is switched off below, so that finalized() still borrows this list
    // instead of cloning one that is about to be replaced.
    c->m_innerList = copyList(m_innerList);
    // The boundaries stay whole copies: finalizing does not replace their lists.
    const ListsReplacedAfterCopy deep(false);
    c->m_leftBoundary = m_leftBoundary ? m_leftBoundary->copy() : nullptr;
    c->m_rightBoundary = m_rightBoundary ? m_rightBoundary->copy() : nullptr;
    return c;
}

// Lists the parts in reading order, with the scripts ahead of the right boundary. A boundary is an
// atom and not a list, so it needs its own null test before it writes its lines.
void MTInner::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    if (m_leftBoundary)
        m_leftBoundary->appendDumpData(p + QStringLiteral("MTInner.lBoundary"), out);
    dumpList(m_innerList, p + className() + QStringLiteral(".innerList"), out);
    dumpList(superScript(), p + QStringLiteral("MTInner.supScript"), out);
    dumpList(subScript(), p + QStringLiteral("MTInner.subScript"), out);
    if (m_rightBoundary)
        m_rightBoundary->appendDumpData(p + QStringLiteral("MTInner.rBoundary"), out);
}

void MTInner::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    const QString p = QStringLiteral("\t") + prefix + kIndent;
    if (m_leftBoundary)
        m_leftBoundary->appendDumpMTSource(p + QStringLiteral("MTInner.lBoundary"), nLevel, out);
    dumpListSource(m_innerList, p + className() + QStringLiteral(".innerList"), nLevel, out);
    if (m_rightBoundary)
        m_rightBoundary->appendDumpMTSource(p + QStringLiteral("MTInner.rBoundary"), nLevel, out);
}

std::shared_ptr<MTOverLine> MTOverLine::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomOverline)
        refuse(QStringLiteral("MTOverline"), QStringLiteral("init"));
    return MTNodePool::make<MTOverLine>();
}

// The inner list must go through copyList here, since finalizeParts replaces it along with the
// scripts.
MTMathAtomPtr MTOverLine::copy() const
{
    auto c = MTNodePool::make<MTOverLine>();
    copyBaseTo(*c);
    c->m_innerList = copyList(m_innerList);
    return c;
}

void MTOverLine::appendDumpData(const QString& prefix, QStringList& out) const
{
    dumpList(m_innerList, prefix + QStringLiteral("MTOverLine.innerList"), out);
    dumpList(superScript(), prefix + QStringLiteral("MTOverLine.supScript"), out);
    dumpList(subScript(), prefix + QStringLiteral("MTOverLine.subScript"), out);
}

void MTOverLine::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    dumpListSource(m_innerList, QStringLiteral("\t") + prefix + kIndent + className() + QStringLiteral(".innerList"), nLevel, out);
}

std::shared_ptr<MTUnderLine> MTUnderLine::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomUnderline)
        refuse(QStringLiteral("MTUnderline"), QStringLiteral("init"));
    return MTNodePool::make<MTUnderLine>();
}

MTMathAtomPtr MTUnderLine::copy() const
{
    auto c = MTNodePool::make<MTUnderLine>();
    copyBaseTo(*c);
    c->m_innerList = copyList(m_innerList);
    return c;
}

void MTUnderLine::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    dumpList(m_innerList, p + QStringLiteral("MTUnderLine.innerList"), out);
    dumpList(superScript(), p + QStringLiteral("MTUnderLine.supScript"), out);
    dumpList(subScript(), p + QStringLiteral("MTUnderLine.subScript"), out);
}

void MTUnderLine::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    dumpListSource(m_innerList, QStringLiteral("\t") + prefix + kIndent + className() + QStringLiteral(".innerList"), nLevel, out);
}

// The value is kept as the accent's nucleus, so this goes on to initWithValue instead of making an
// empty atom.
std::shared_ptr<MTAccent> MTAccent::initWithType(MTMathAtomType type, const QString& value)
{
    if (type != kMTMathAtomAccent)
        refuse(QStringLiteral("MTAccent"), QStringLiteral("initWithValue:"));
    return initWithValue(value);
}

// Building from the nucleus shares its characters with the copy; the inner list follows after the
// base fields.
MTMathAtomPtr MTAccent::copy() const
{
    auto c = MTNodePool::make<MTAccent>(nucleus());
    copyBaseTo(*c);
    c->m_innerList = copyList(m_innerList);
    return c;
}

void MTAccent::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    dumpList(m_innerList, p + className() + QStringLiteral(".innerList"), out);
    dumpList(superScript(), p + className() + QStringLiteral(".supScript"), out);
    dumpList(subScript(), p + className() + QStringLiteral(".subScript"), out);
}

void MTAccent::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    dumpListSource(m_innerList, QStringLiteral("\t") + prefix + kIndent + className() + QStringLiteral(".innerList"), nLevel, out);
}

// ---- space, style, colour ----

std::shared_ptr<MTMathSpace> MTMathSpace::initWithType(MTMathAtomType type, const QString&)
{
    // A type other than space throws before anything is made.
    if (type != kMTMathAtomSpace)
        refuse(QStringLiteral("MTMathSpace"), QStringLiteral("initWithSpace:"));
    // The value string is not read as a width; the space starts at 0.
    return initWithSpace(0);
}

// The width has to go in through the constructor, as copyBaseTo carries only the common fields.
MTMathAtomPtr MTMathSpace::copy() const
{
    auto c = MTNodePool::make<MTMathSpace>(m_space);
    copyBaseTo(*c);
    return c;
}

// The value is ignored here too, and the style number starts at 0.
std::shared_ptr<MTMathStyle> MTMathStyle::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomStyle)
        refuse(QStringLiteral("MTMathStyle"), QStringLiteral("initWithStyle:"));
    return initWithStyle(0);
}

MTMathAtomPtr MTMathStyle::copy() const
{
    auto c = MTNodePool::make<MTMathStyle>(m_style);
    copyBaseTo(*c);
    return c;
}

void MTMathStyle::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kIndent;
    // The style is written as its plain number.
    out << p + QStringLiteral("MTMathStyle.style:%1").arg(m_style);
    dumpList(superScript(), p + QStringLiteral("MTMathStyle.supScript"), out);
    dumpList(subScript(), p + QStringLiteral("MTMathStyle.subScript"), out);
}

std::shared_ptr<MTMathColor> MTMathColor::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomColor)
        refuse(QStringLiteral("MTMathColor"), QStringLiteral("init"));
    return MTNodePool::make<MTMathColor>();
}

// The colour string red around x gives "\color{red}{x}". An unset colour leaves the first braces
// empty, so the contents always stay in the second group.
QString MTMathColor::stringValue() const
{
    return QStringLiteral("\\color{%1}{%2}").arg(m_colorString.value_or(QString()), m_innerList ? m_innerList->stringValue() : QString());
}

// An unset colour string stays unset in the copy, apart from one that is set but empty.
MTMathAtomPtr MTMathColor::copy() const
{
    auto c = MTNodePool::make<MTMathColor>();
    copyBaseTo(*c);
    c->m_innerList = copyList(m_innerList);
    c->m_colorString = m_colorString;
    return c;
}

// ---- MTMathTable ----

MTMathTable::MTMathTable(const std::optional<QString>& environment)
    : MTMathAtom(kMTMathAtomTable, QString()), m_environment(environment)
{
}

std::shared_ptr<MTMathTable> MTMathTable::initWithType(MTMathAtomType type, const QString&)
{
    if (type != kMTMathAtomTable)
        refuse(QStringLiteral("MTMathTable"), QStringLiteral("init"));
    return MTNodePool::make<MTMathTable>();
}

// Grows the table as needed; both indexes must be 0 or more. Setting row 1, column 2 in an empty
// table adds rows 0 and 1, fills columns 0 and 1 of row 1 with new empty lists and appends the
// given list as column 2. Row 0 keeps no cells, so rows may differ in length.
void MTMathTable::setCell(const MTMathListPtr& list, qsizetype row, qsizetype column)
{
    while (m_cells.size() < row + 1)
        m_cells.append(QList<MTMathListPtr>());
    // Taken only after the rows exist, because append may move the row storage and leave an
    // earlier reference dangling.
    QList<MTMathListPtr>& r = m_cells[row];
    while (r.size() < column)
        r.append(MTNodePool::make<MTMathList>());
    // The padding stops just short of the wanted column, so a new cell is appended and only an
    // existing one is overwritten.
    if (column < r.size())
        r[column] = list;
    else
        r.append(list);
}

// The column must be 0 or more. Skipped columns are filled with 1, the value getAlignmentForColumn
// gives for unset ones, so padding changes no answer: setting column 2 first stores 1, 1 and then
// the new value.
void MTMathTable::setAlignment(qint64 alignment, qsizetype column)
{
    while (m_alignments.size() < column)
        m_alignments.append(1);
    if (column < m_alignments.size())
        m_alignments[column] = alignment;
    else
        m_alignments.append(alignment);
}

// Safe to ask for a column nobody has set, as every index outside the list, negative ones
// included, gives 1.
qint64 MTMathTable::getAlignmentForColumn(qsizetype column) const
{
    return column >= 0 && column < m_alignments.size() ? m_alignments[column] : 1;
}

// Takes the longest row, since rows need not have the same length: rows of 0 and 3 cells give 3,
// and a table without rows gives 0.
qsizetype MTMathTable::numColumns() const
{
    qsizetype n = 0;
    for (const auto& row : m_cells)
        n = qMax(n, row.size());
    return n;
}

MTMathAtomPtr MTMathTable::copy() const
{
    auto c = MTNodePool::make<MTMathTable>(m_environment);
    copyBaseTo(*c);
    c->m_interRowAdditionalSpacing = m_interRowAdditionalSpacing;
    c->m_interColumnSpacing = m_interColumnSpacing;
    c->m_alignments = m_alignments;
    c->m_cells.reserve(m_cells.size());
    // The rows are rebuilt cell by cell because assigning m_cells as a whole would copy only the
    // pointers, and both tables would hold the same lists. Row lengths and null cells are kept.
    for (const auto& row : m_cells) {
        QList<MTMathListPtr> newRow;
        newRow.reserve(row.size());
        for (const auto& cell : row)
            newRow.append(copyList(cell));
        c->m_cells.append(newRow);
    }
    return c;
}

void MTMathTable::finalizeParts()
{
    MTMathAtom::finalizeParts();
    // Both loops go by reference, as the new list has to be written back into the table's own
    // cell.
    for (auto& row : m_cells)
        for (auto& cell : row)
            cell = finalizeList(cell);
}

void MTMathTable::appendDumpData(const QString& prefix, QStringList& out) const
{
    // The table's address goes into every cell's prefix, so the cells of nested tables can be told
    // apart in one dump.
    const QString p = prefix + kIndent + QStringLiteral("MTMathTable(0x%1)-").arg(mtAddress(this));
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        for (qsizetype j = 0; j < m_cells[i].size(); ++j)
            dumpList(m_cells[i][j], p + QStringLiteral("[%1,%2]").arg(i).arg(j), out);
}

void MTMathTable::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    appendOwnSourceLine(prefix, nLevel, out);
    // Cells are labelled with zero-based row and column. A null cell writes nothing, but the
    // indexes of the cells after it don't shift.
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        for (qsizetype j = 0; j < m_cells[i].size(); ++j)
            dumpListSource(m_cells[i][j], prefix + QStringLiteral("[%1,%2]").arg(i).arg(j), nLevel, out);
}
