// Latency of formula-suggestion requests on the shipped tables.
//
//   suggest_bench [words-file]     timings: median, p99 and max per request
//                                  (all words, and the worst cases alone) and
//                                  the median time of a fresh table load
//   suggest_bench --show word...   the suggestions and replaced texts
//
// Lines of the words file: one request text each; "@worst " marks a worst
// case; empty lines and lines starting with "#" are skipped.

#include "formulaassist/PXAssistSupport.h"
#include "formulaassist/PXAssociateLibrary.h"
#include "formulaassist/PXAssociateManager.h"
#include "formulaassist/PXAssociateTool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Word {
    QString text;
    bool worst = false;
};

// A file that cannot be opened gives the same empty result as a file without words, and main turns
// both into exit code 1.
std::vector<Word> readWords(const QString &path)
{
    std::vector<Word> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        QString line = in.readLine();
        // Only truly empty lines are skipped: a line of spaces is kept and becomes a request.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Word w;
        if (line.startsWith(QLatin1String("@worst "))) {
            w.worst = true;
            // Drops the 7 characters of the marker, its space included, so "@worst abc" is
            // requested as "abc".
            line = line.mid(7);
        }
        w.text = line;
        out.push_back(w);
    }
    return out;
}

struct Stats {
    double median = 0, p99 = 0, max = 0;
};

// Takes its own copy of the samples, so sorting leaves the caller's vector in the order of
// measurement. Without samples all three figures stay 0.
Stats statsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    // With an even count this is the upper of the two middle samples: of 10 it takes index 5.
    s.median = v[v.size() / 2];
    // The index is cut to a whole number: 1000 samples give index 990, while 50 give 49, the last,
    // so that a small set shows its maximum as p99.
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    s.max = v.back();
    return s;
}

void print(const char *label, const Stats &s, size_t n)
{
    std::printf("%-28s n=%-6zu median %.4f ms   p99 %.4f ms   max %.4f ms\n", label, n, s.median, s.p99, s.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the first call into PXAssist; a value already set in the environment wins over
    // the built-in one.
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    const QString folder = PXAssist::tablesDirectory();
    QStringList args = app.arguments().mid(1);

    if (!args.isEmpty() && args.first() == QLatin1String("--show")) {
        PXAssociateTool *tool = PXAssociateTool::defaultTool();
        for (const QString &word : args.mid(1)) {
            std::printf("%s\n", word.toUtf8().constData());
            // The suggestion itself is the key under which the text it replaces is looked up.
            tool->generateAssociateResultWithText(word, [tool](const QStringList &list) {
                for (const QString &latex : list)
                    std::printf("    %-40s <- %s\n", latex.toUtf8().constData(),
                                tool->matchLatexDic().value(latex).toUtf8().constData());
            });
        }
        return 0;
    }

    const QString wordsPath = args.isEmpty() ? QStringLiteral(PLEXORA_BENCH_WORDS) : args.first();
    const std::vector<Word> words = readWords(wordsPath);
    if (words.empty()) {
        std::fprintf(stderr, "no words in %s\n", wordsPath.toUtf8().constData());
        return 1;
    }

    std::vector<double> loads;
    // An odd count, so the median is a true middle sample, index 10.
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        PXAssociateLibrary library(folder);
        PXAssociateTool tool(folder, nullptr, &library);
        // The sample is taken before the scope ends, so destruction is not timed. The tool,
        // declared last, goes before the library it was given.
        loads.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    PXAssociateTool *tool = PXAssociateTool::defaultTool();
    // Warm up: compile the patterns once, as the first keystrokes would.
    for (const Word &w : words)
        tool->generateAssociateResultWithText(w.text, nullptr);

    std::vector<double> all, worst;
    qint64 mostCombinations = 0;
    const int rounds = 5;
    // Whole passes over the list, so the five samples of a word are spread over the run instead of
    // following one another.
    for (int r = 0; r < rounds; ++r) {
        for (const Word &w : words) {
            QElapsedTimer t;
            t.start();
            tool->generateAssociateResultWithText(w.text, nullptr);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            all.push_back(ms);
            // A worst case counts in both sets, so it also weighs on the figures for all words.
            if (w.worst)
                worst.push_back(ms);
            // Read after the clock, outside the timed span, and before the next request.
            mostCombinations =
                std::max(mostCombinations, PXAssociateManager::shareAssociateManager()->lastRunJoinCombinations());
        }
    }
    std::printf("suggest_bench: %zu words x %d rounds, tables in %s\n", words.size(), rounds,
                folder.toUtf8().constData());
    print("requests (all words)", statsOf(all), all.size());
    // Without marked words this row shows n=0 and zeros.
    print("requests (worst cases)", statsOf(worst), worst.size());
    const Stats load = statsOf(loads);
    std::printf("%-28s n=%-6zu median %.4f ms\n", "table load (fresh)", loads.size(), load.median);
    std::printf("%-28s %lld (limit %lld)\n", "most join combinations", static_cast<long long>(mostCombinations),
                static_cast<long long>(PXAssociateManager::kJoinCombinationLimit));
    // The targets are only printed for the reader: the exit code is 0 whatever the timings.
    std::printf("targets: median <= 0.5 ms, p99 <= 2 ms, load <= 50 ms\n");
    return 0;
}
