// Prints how many of `count` random LaTeX texts parse, and how many of those
// are written to text that does not read back to itself, with the first few
// failures. Exit code 1 when there is a failure. Given a LaTeX text instead
// of a count, it prints the steps of that text's round trip.
#include "LatexRoundTrip.h"
#include "MathTestSupport.h"

#include <QElapsedTimer>
#include <QMap>

#include <cstdio>
#include <cstdlib>

// With a text instead of a count: prints each step of its round trip.
int explain(const QString& latex)
{
    const mathtest::ParseResult p1 = mathtest::parseClean(latex);
    std::printf("cleaned  %s\n", qPrintable(p1.cleaned));
    if (!p1.ok()) {
        std::printf("refused  %lld %s\n", p1.error.code, qPrintable(p1.error.message));
        return 0;
    }
    std::printf("parsed   %s\n", qPrintable(mathtest::dumpList(p1.list, false)));
    const mathtest::RoundTripResult r = mathtest::checkRoundTrip(latex);
    std::printf("written  %s\nagain    %s\n%s\n", qPrintable(r.first), qPrintable(r.second),
                r.problem.isEmpty() ? "round trip ok" : qPrintable(r.problem));
    return r.problem.isEmpty() ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 2 && !QChar(QLatin1Char(argv[1][0])).isDigit())
        return explain(QString::fromUtf8(argv[1]));
    const long long count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20261215u;
    const int maxTokens = argc > 3 ? std::atoi(argv[3]) : 24;
    if (count <= 0 || maxTokens <= 0) {
        std::fprintf(stderr, "usage: %s [count] [seed] [max-tokens]\n", argv[0]);
        return 2;
    }
    mathtest::CommandFuzzGenerator gen(seed, maxTokens);
    long long parsed = 0;
    long long failures = 0;
    QMap<QString, int> shown;
    QElapsedTimer timer;
    timer.start();
    for (long long i = 0; i < count; ++i) {
        const QString latex = gen.next();
        const mathtest::RoundTripResult r = mathtest::checkRoundTrip(latex);
        if (!r.parsed)
            continue;
        ++parsed;
        if (r.problem.isEmpty())
            continue;
        ++failures;
        if (shown.size() < 40 && !shown.contains(latex)) {
            shown.insert(latex, 1);
            std::printf("FAIL %s\n  -> %s\n  %s\n", qPrintable(latex), qPrintable(r.first), qPrintable(r.problem));
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("seed %u, max tokens %d: %lld inputs, %lld parsed (%.1f %%), %lld failures, %.1f s (%.1f us per input)\n",
                seed, maxTokens, count, parsed, count ? 100.0 * double(parsed) / double(count) : 0.0, failures, seconds,
                count ? seconds * 1e6 / double(count) : 0.0);
    return failures == 0 ? 0 : 1;
}
