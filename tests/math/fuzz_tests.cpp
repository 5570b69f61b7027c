#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"
#include "math/MathException.h"

#include <gtest/gtest.h>


using namespace mathtest;

namespace {

// Every span of the tree lies inside a text of the given length.
void checkSpans(const MTMathListPtr& list, qsizetype length, QStringList& bad);

void checkSpan(const MTSource& s, qsizetype length, const QString& what, QStringList& bad)
{
    if (s.range().end() > quint64(length))
        bad << what + s.description();
}

void checkAtom(const MTMathAtomPtr& atom, qsizetype length, QStringList& bad)
{
    checkSpan(atom->source(), length, QStringLiteral("atom "), bad);
    checkSpans(atom->superScript(), length, bad);
    checkSpans(atom->subScript(), length, bad);
    if (auto f = std::dynamic_pointer_cast<MTFraction>(atom)) {
        checkSpans(f->numerator(), length, bad);
        checkSpans(f->denominator(), length, bad);
    } else if (auto r = std::dynamic_pointer_cast<MTRadical>(atom)) {
        checkSpans(r->radicand(), length, bad);
        checkSpans(r->degree(), length, bad);
    } else if (auto v = std::dynamic_pointer_cast<MTVector>(atom)) {
        checkSpans(v->radicand(), length, bad);
        checkSpans(v->degree(), length, bad);
    } else if (auto in = std::dynamic_pointer_cast<MTInner>(atom)) {
        checkSpans(in->innerList(), length, bad);
        if (in->leftBoundary())
            checkSpan(in->leftBoundary()->source(), length, QStringLiteral("left "), bad);
        if (in->rightBoundary())
            checkSpan(in->rightBoundary()->source(), length, QStringLiteral("right "), bad);
    } else if (auto o = std::dynamic_pointer_cast<MTOverLine>(atom)) {
        checkSpans(o->innerList(), length, bad);
    } else if (auto u = std::dynamic_pointer_cast<MTUnderLine>(atom)) {
        checkSpans(u->innerList(), length, bad);
    } else if (auto a = std::dynamic_pointer_cast<MTAccent>(atom)) {
        checkSpans(a->innerList(), length, bad);
    } else if (auto t = std::dynamic_pointer_cast<MTMathTable>(atom)) {
        for (const auto& row : t->cells())
            for (const auto& cell : row)
                checkSpans(cell, length, bad);
    }
}

void checkSpans(const MTMathListPtr& list, qsizetype length, QStringList& bad)
{
    if (!list)
        return;
    checkSpan(list->source(), length, QStringLiteral("list "), bad);
    for (const auto& atom : list->atoms())
        checkAtom(atom, length, bad);
}

// Structure tokens, malformed input included: stray surrogates, line breaks,
// unknown commands and environments.
const QStringList kFuzzTokens = {
    QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("="),
    QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("{"),
    QStringLiteral("}"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("&"), QStringLiteral("\\\\"),
    QStringLiteral("^"), QStringLiteral("_"), QStringLiteral("^"), QStringLiteral("_"), QStringLiteral(" "),
    QStringLiteral("  "), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\t"),
    QStringLiteral("\u4E2D"), QStringLiteral("\u6587"), QStringLiteral("\U0001D715"), QString(QChar(0xD835)),
    QString(QChar(0xDC00)), QStringLiteral("\\"), QStringLiteral("\\frac"), QStringLiteral("\\sqrt"),
    QStringLiteral("\\sqrt["), QStringLiteral("\\overrightarrow"), QStringLiteral("\\left("),
    QStringLiteral("\\left"), QStringLiteral("\\right)"), QStringLiteral("\\right."), QStringLiteral("\\right"),
    QStringLiteral("\\over"), QStringLiteral("\\atop"), QStringLiteral("\\choose"), QStringLiteral("\\binom"),
    QStringLiteral("\\begin{matrix}"), QStringLiteral("\\end{matrix}"), QStringLiteral("\\begin{pmatrix}"),
    QStringLiteral("\\end{pmatrix}"), QStringLiteral("\\begin{cases}"), QStringLiteral("\\end{cases}"),
    QStringLiteral("\\begin{aligned}"), QStringLiteral("\\end{aligned}"), QStringLiteral("\\begin{foo}"),
    QStringLiteral("\\begin"), QStringLiteral("\\end"), QStringLiteral("\\cr"), QStringLiteral("\\limits"),
    QStringLiteral("\\nolimits"), QStringLiteral("\\sum"), QStringLiteral("\\int"), QStringLiteral("\\lim"),
    QStringLiteral("\\mathbf"), QStringLiteral("\\text"), QStringLiteral("\\hat"), QStringLiteral("\\overline"),
    QStringLiteral("\\underline"), QStringLiteral("\\foo"), QStringLiteral("\\{"), QStringLiteral("\\}"),
    QStringLiteral("\\,"), QStringLiteral("\\ "), QStringLiteral("\\|"), QStringLiteral("\\&"),
    QStringLiteral("\\quad"), QStringLiteral("\\displaystyle"), QStringLiteral("\\langle"), QStringLiteral("\\1"),
        };

} // namespace

TEST(MathFuzz, RandomLatexParsesOrFailsCleanly)
{
    const QList<qint64> listedCodes{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14};
    int runs = qEnvironmentVariableIntValue("PLEXORA_MATH_FUZZ_COUNT");
    if (runs <= 0)
        runs = 20000;
    mathtest::LatexGenerator gen(20261214, kFuzzTokens, 40);
    int parsed = 0;
    for (int i = 0; i < runs; ++i) {
        const QString latex = gen.next();
        try {
            qint64 location = latex.size();
            MTParseError error;
            MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
            const QString cleaned = MTMathListBuilder::buildingString().value_or(QString());
            MTMathListBuilder::buildingStringClear();
            ASSERT_GE(location, 0) << latex;
            ASSERT_LE(location, cleaned.size()) << latex;
            if (!list) {
                ASSERT_TRUE(listedCodes.contains(error.code)) << latex << " code " << error.code;
                continue;
            }
            ++parsed;
            QStringList bad;
            checkSpans(list, cleaned.size(), bad);
            ASSERT_TRUE(bad.isEmpty()) << latex << ": " << bad.join(QLatin1Char(' '));
            const QString written = MTMathListBuilder::mathListToString(list);
            MTMathListPtr copy = list->copy();
            MTMathListPtr fin = list->finalized();
            ASSERT_EQ(dumpList(copy), dumpList(list));
            ASSERT_EQ(fin->atoms().size(), list->atoms().size());
            qint64 again = 0;
            MTParseError secondError;
            MTMathListBuilder::buildFromString(written, again, &secondError);
            MTMathListBuilder::buildingStringClear();
        } catch (const MathException& e) {
            FAIL() << latex << ": " << e.what();
        }
    }
    EXPECT_GT(parsed, runs / 20);
}
