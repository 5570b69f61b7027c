// How the time to parse and to typeset one formula grows with its length.
// For a few kinds of formula (one construction repeated) at 1k, 4k, 16k and
// 64k characters, prints the processor time per character of the parse (the
// editor's entry point: clean-up and parse) and of the typesetting (the
// finalized copy and the display tree), best of three, and the ratio of
// each length's time to the time of the length before it. Four times the
// length should take at most five times the time. Also the memory the
// parsed list and the display tree hold per character, which a formula
// typeset anew must find (and the system map in, unless it was kept from
// the formulas before).
//
//   typeset_length_bench [--kind NAME]... [--lengths 1000,4000,...] [--runs n]
//
// --kind runs only the named kinds (as the table names them); --lengths and
// --runs change the lengths and the number of runs a figure is the best of
// (e.g. `--kind x^ --lengths 1000000 --runs 1` for one formula of 1 MB).
#include "formula_latex.h"

#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTNodePool.h"
#include "math/MTTypesetter.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <malloc.h>
#include <vector>

namespace {

struct Kind {
    const char *name;
    std::function<QString(int)> make;
};

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> all{
        {"a_{i}+b^{2}-", [](int n) { return repeatedFormula(QStringLiteral("a_{i}+b^{2}-"), n, {}, QStringLiteral("a")); }},
        {"\\frac{a}{b}+", [](int n) { return repeatedFormula(QStringLiteral("\\frac{a}{b}+"), n, {}, QStringLiteral("a")); }},
        {"\\alpha\\cdot\\beta\\leq ", [](int n) { return repeatedFormula(QStringLiteral("\\alpha\\cdot\\beta\\leq "), n); }},
        {"matrix cells", [](int n) {
             return repeatedFormula(QStringLiteral("a&b\\\\"), n, QStringLiteral("\\begin{matrix}"),
                                    QStringLiteral("c&d\\end{matrix}"));
         }},
        {"x^", [](int n) { return repeatedFormula(QStringLiteral("x^"), n, {}, QStringLiteral("x")); }},
        {"mixed", [](int n) { return formulaOf(0, n); }},
    };
    return all;
}

// Processor time of this thread in seconds: on a loaded machine the wall
// clock would count the others' work.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

MTMathListPtr parse(const QString &latex)
{
    qint64 location = 0;
    MTParseError error;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
    MTMathListBuilder::buildingStringClear();
    return list;
}

// Bytes held: what the allocator has handed out and not got back (mapped
// blocks included), less the blocks the engine keeps for its next formulas.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd) -
           double(MTBlockChain::keptBlocks()) * double(MTBlockChain::kBlockBytes);
}

struct Times {
    double parse = std::numeric_limits<double>::max();
    double typeset = std::numeric_limits<double>::max();
    // Heap held by the parsed list, and by the display tree beside it.
    double listBytes = 0;
    double treeBytes = 0;
};

// Best of `runs` for the parse and for the typesetting; false when the
// formula does not parse or typeset.
bool measure(const QString &latex, const MTFontPtr &font, int runs, Times &best)
{
    for (int run = 0; run < runs; ++run) {
        const double heapBefore = heapInUse();
        double start = cpuSeconds();
        const MTMathListPtr list = parse(latex);
        best.parse = std::min(best.parse, cpuSeconds() - start);
        if (!list)
            return false;
        const double heapParsed = heapInUse();
        start = cpuSeconds();
        const MTMathListDisplayPtr display = MTTypesetter::createLineForMathList(list, font, 0);
        best.typeset = std::min(best.typeset, cpuSeconds() - start);
        if (!display)
            return false;
        best.listBytes = heapParsed - heapBefore;
        best.treeBytes = heapInUse() - heapParsed;
    }
    return true;
}

QList<int> readLengths(const QString &text)
{
    QList<int> lengths;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int n = part.toInt(); n > 0)
            lengths.append(n);
    return lengths;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);
    QGuiApplication app(argc, argv);

    QStringList only;
    QList<int> lengths{1000, 4000, 16000, 64000};
    int runs = 3;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--kind") && i + 1 < args.size())
            only.append(args.at(++i));
        else if (args.at(i) == QLatin1String("--lengths") && i + 1 < args.size())
            lengths = readLengths(args.at(++i));
        else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else {
            std::fprintf(stderr, "usage: typeset_length_bench [--kind NAME]... [--lengths a,b,...] [--runs n]\n");
            return 1;
        }
    }
    if (lengths.isEmpty())
        return 1;

    const MTFontPtr font = MTFontManager::fontManager()->defaultFont();
    // Warm up: tables and fonts made on first use are not counted.
    Times warmUp;
    measure(formulaOf(0, 200), font, 1, warmUp);

    std::printf("processor time per character, best of %d; ratio: this length's time over the previous length's\n",
                runs);
    std::printf("%-22s %8s %11s %13s %8s %9s %10s %10s %9s %9s\n", "kind", "chars", "parse ns/ch", "typeset ns/ch",
                "parse x", "typeset x", "parse ms", "typeset ms", "list B/ch", "tree B/ch");
    int failed = 0;
    for (const Kind &kind : kinds()) {
        if (!only.isEmpty() && !only.contains(QString::fromUtf8(kind.name)))
            continue;
        Times previous;
        for (const int length : lengths) {
            const QString latex = kind.make(length);
            Times best;
            if (!measure(latex, font, runs, best)) {
                std::printf("%-22s %8lld does not parse or typeset\n", kind.name, static_cast<long long>(latex.size()));
                ++failed;
                break;
            }
            const double chars = double(latex.size());
            const auto ratio = [](double now, double before) {
                return before < std::numeric_limits<double>::max() ? QString::number(now / before, 'f', 2)
                                                                    : QStringLiteral("-");
            };
            std::printf("%-22s %8lld %11.1f %13.1f %8s %9s %10.2f %10.2f %9.0f %9.0f\n", kind.name,
                        static_cast<long long>(latex.size()), best.parse * 1e9 / chars, best.typeset * 1e9 / chars,
                        qPrintable(ratio(best.parse, previous.parse)), qPrintable(ratio(best.typeset, previous.typeset)),
                        best.parse * 1e3, best.typeset * 1e3, best.listBytes / chars, best.treeBytes / chars);
            std::fflush(stdout);
            previous = best;
        }
    }
    return failed == 0 ? 0 : 2;
}
