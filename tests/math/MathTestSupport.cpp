/*
 * Turns parsed formulas into compact text that can be compared, wraps two ways of running the
 * parser, and generates random token strings. dumpList and dumpAtom call each other down through
 * the nested lists, passing withSpans along, so one string covers a whole formula. parseClean and
 * parseRaw both use the builder's static building string and clear it before they return, so that
 * one parse leaves nothing behind for the next.
 */
#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"

namespace mathtest {

// These tags start every dumped atom. checkWritten searches dumps for the Ord and Rel tags, so
// renaming either means changing its replacements too.
QString shortTypeName(quint64 type)
{
    switch (type) {
    case kMTMathAtomOrdinary: return QStringLiteral("Ord");
    case kMTMathAtomNumber: return QStringLiteral("Num");
    case kMTMathAtomVariable: return QStringLiteral("Var");
    case kMTMathAtomLargeOperator: return QStringLiteral("Op");
    case kMTMathAtomBinaryOperator: return QStringLiteral("Bin");
    case kMTMathAtomUnaryOperator: return QStringLiteral("Un");
    case kMTMathAtomRelation: return QStringLiteral("Rel");
    case kMTMathAtomOpen: return QStringLiteral("Open");
    case kMTMathAtomClose: return QStringLiteral("Close");
    case kMTMathAtomFraction: return QStringLiteral("Frac");
    case kMTMathAtomRadical: return QStringLiteral("Rad");
    case kMTMathAtomVector: return QStringLiteral("Vec");
    case kMTMathAtomPunctuation: return QStringLiteral("Punct");
    case kMTMathAtomPlaceholder: return QStringLiteral("Ph");
    case kMTMathAtomInner: return QStringLiteral("Inner");
    case kMTMathAtomUnderline: return QStringLiteral("Under");
    case kMTMathAtomOverline: return QStringLiteral("Over");
    case kMTMathAtomAccent: return QStringLiteral("Acc");
    case kMTMathAtomBoundary: return QStringLiteral("Bd");
    case kMTMathAtomSpace: return QStringLiteral("Space");
    case kMTMathAtomStyle: return QStringLiteral("Style");
    case kMTMathAtomColor: return QStringLiteral("Color");
    case kMTMathAtomTable: return QStringLiteral("Table");
    // Keeping the number lets two unlisted types still dump differently.
    default: return QStringLiteral("T%1").arg(type);
    }
}

static QString span(const MTSource& s)
{
    return QStringLiteral("(%1,%2)").arg(s.range().location).arg(s.range().length);
}

QString dumpList(const MTMathListPtr& list, bool withSpans)
{
    // A missing list gives nil and an empty one gives [], so a comparison can tell them apart.
    if (!list)
        return QStringLiteral("nil");
    QStringList parts;
    for (const auto& atom : list->atoms())
        parts << dumpAtom(atom, withSpans);
    return (withSpans ? span(list->source()) : QString()) + QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// Shared by radicals and vectors. A null degree is left out, while an empty one still shows as
// deg=[]; a cube root of x gives {deg=[Num:3] [Var:x]}.
static QString radicalParts(const MTMathListPtr& degree, const MTMathListPtr& radicand, bool withSpans)
{
    QString s = QStringLiteral("{");
    if (degree)
        s += QStringLiteral("deg=") + dumpList(degree, withSpans) + QLatin1Char(' ');
    return s + dumpList(radicand, withSpans) + QLatin1Char('}');
}

QString dumpAtom(const MTMathAtomPtr& atom, bool withSpans)
{
    if (!atom)
        return QStringLiteral("nil");
    // The parts follow in a fixed order, and defaults add nothing: a variable x with font style 0
    // and the number 2 as superscript gives Var:x^[Num:2].
    QString s = shortTypeName(atom->type());
    if (!atom->nucleus().isEmpty())
        s += QLatin1Char(':') + atom->nucleus();
    if (atom->fontStyle() != 0)
        s += QStringLiteral("/f%1").arg(atom->fontStyle());
    if (auto op = std::dynamic_pointer_cast<MTLargeOperator>(atom))
        s += op->limits() ? QStringLiteral("!lim") : QString();
    // The span comes before any braces, so it reads as this atom's own; nested lists and atoms
    // carry theirs inside.
    if (withSpans)
        s += span(atom->source());
    // The first class that matches ends the chain, so a derived class has to be tested before its
    // base. An atom that matches none gets no extra part.
    if (auto f = std::dynamic_pointer_cast<MTFraction>(atom)) {
        s += QLatin1Char('{');
        if (!f->hasRule())
            s += QStringLiteral("norule ");
        // A delimiter that is absent adds nothing, and with both absent the space goes too. One
        // half with a rule and no delimiters gives Frac{[Num:1]/[Num:2]}.
        if (f->leftDelimiter() || f->rightDelimiter())
            s += f->leftDelimiter().value_or(QString()) + f->rightDelimiter().value_or(QString()) + QLatin1Char(' ');
        s += dumpList(f->numerator(), withSpans) + QLatin1Char('/') + dumpList(f->denominator(), withSpans) + QLatin1Char('}');
    } else if (auto r = std::dynamic_pointer_cast<MTRadical>(atom)) {
        s += radicalParts(r->degree(), r->radicand(), withSpans);
    } else if (auto v = std::dynamic_pointer_cast<MTVector>(atom)) {
        s += radicalParts(v->degree(), v->radicand(), withSpans);
    } else if (auto in = std::dynamic_pointer_cast<MTInner>(atom)) {
        s += QLatin1Char('{') + dumpAtom(in->leftBoundary(), withSpans) + QLatin1Char(' ') + dumpList(in->innerList(), withSpans)
             + QLatin1Char(' ') + dumpAtom(in->rightBoundary(), withSpans) + QLatin1Char('}');
    } else if (auto t = std::dynamic_pointer_cast<MTMathTable>(atom)) {
        // Cells are joined by & and rows by ;, so a table of two rows and two columns reads
        // a&b;c&d, each letter standing for a dumped list. The environment name, if set, comes
        // first with a colon.
        QStringList rows;
        for (const auto& row : t->cells()) {
            QStringList cells;
            for (const auto& cell : row)
                cells << dumpList(cell, withSpans);
            rows << cells.join(QLatin1Char('&'));
        }
        s += QLatin1Char('{') + (t->environment() ? *t->environment() + QLatin1Char(':') : QString()) + rows.join(QLatin1Char(';'))
             + QLatin1Char('}');
    } else if (auto sp = std::dynamic_pointer_cast<MTMathSpace>(atom)) {
        s += QStringLiteral("=%1").arg(sp->space());
    } else if (auto st = std::dynamic_pointer_cast<MTMathStyle>(atom)) {
        s += QStringLiteral("=%1").arg(st->style());
    } else if (auto o = std::dynamic_pointer_cast<MTOverLine>(atom)) {
        s += QLatin1Char('{') + dumpList(o->innerList(), withSpans) + QLatin1Char('}');
    } else if (auto u = std::dynamic_pointer_cast<MTUnderLine>(atom)) {
        s += QLatin1Char('{') + dumpList(u->innerList(), withSpans) + QLatin1Char('}');
    } else if (auto a = std::dynamic_pointer_cast<MTAccent>(atom)) {
        s += QLatin1Char('{') + dumpList(a->innerList(), withSpans) + QLatin1Char('}');
    }
    // The superscript comes first whichever script was written first, so without spans x_1^2 and
    // x^2_1 give the same text.
    if (atom->superScript())
        s += QLatin1Char('^') + dumpList(atom->superScript(), withSpans);
    if (atom->subScript())
        s += QLatin1Char('_') + dumpList(atom->subScript(), withSpans);
    return s;
}

ParseResult parseClean(const QString& latex)
{
    ParseResult r;
    qint64 location = 0;
    r.list = MTMathListBuilder::buildFromString(latex, location, &r.error);
    // The cleaned text has to be fetched before the clear below discards it; if there is none, it
    // becomes an empty string.
    r.cleaned = MTMathListBuilder::buildingString().value_or(QString());
    MTMathListBuilder::buildingStringClear();
    return r;
}

ParseResult parseRaw(const QString& latex)
{
    ParseResult r;
    // This path drives the builder directly instead of through buildFromString, so it has to set
    // the building string itself.
    MTMathListBuilder::setBuildingString(latex);
    MTMathListBuilder builder(latex);
    r.list = builder.build();
    // The builder's error is optional; without one, the result keeps its default error.
    if (builder.error())
        r.error = *builder.error();
    // No cleaning takes place here, so the input itself stands as the cleaned text.
    r.cleaned = latex;
    MTMathListBuilder::buildingStringClear();
    return r;
}

// The symbols join the caller's tokens in one flat list with equal chances, so a handful of tokens
// passed in is drawn rarely beside them. Passing a token several times raises its share.
LatexGenerator::LatexGenerator(quint32 seed, const QStringList& tokens, int maxTokens)
    : m_rng(seed), m_tokens(tokens), m_maxTokens(maxTokens)
{
    // Sorted: the table's own order changes from run to run.
    QStringList names = MTMathAtomFactory::supportedLatexSymbolNames();
    names.sort();
    for (const QString& name : names)
        m_tokens << QLatin1Char('\\') + name;
}

QString LatexGenerator::next()
{
    std::uniform_int_distribution<int> count(0, m_maxTokens);
    // The list must not be empty, or the upper bound would be -1.
    std::uniform_int_distribution<qsizetype> pick(0, m_tokens.size() - 1);
    QString s;
    for (int n = count(m_rng); n > 0; --n)
        s += m_tokens[pick(m_rng)];
    return s;
}

} // namespace mathtest
