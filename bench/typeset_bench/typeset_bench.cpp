// Speed of the formula path a view takes, over a corpus of student formulas
// (one per line, blank lines skipped): parse only, parse + typeset, and
// parse + typeset + paint into a reused image through the view's paint path.
// Each pass runs once to warm up, then repeats the whole corpus for at least
// the minimum time. Prints formulas per second and microseconds per formula,
// the lines that failed to parse and the peak resident memory.
//
//   typeset_bench [corpus] [--min-time seconds]
//
// Exits with 2 when a line does not parse or typeset.
#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTMathUILabel.h"
#include "math/MTTypesetter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

QStringList readCorpus(const QString& path, bool* ok)
{
    QStringList lines;
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*ok)
        return lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

MTMathListPtr parse(const QString& latex)
{
    qint64 location = 0;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, nullptr);
    MTMathListBuilder::buildingStringClear();
    return list;
}

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Runs `pass` over the corpus once, then repeatedly for at least `minSeconds`.
void measure(const char* name, const QStringList& corpus, double minSeconds,
             const std::function<void(const QString&)>& pass)
{
    for (const QString& line : corpus)
        pass(line);
    QElapsedTimer timer;
    timer.start();
    qint64 formulas = 0;
    do {
        for (const QString& line : corpus)
            pass(line);
        formulas += corpus.size();
    } while (timer.nsecsElapsed() < qint64(minSeconds * 1e9));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-28s %12.0f formulas/s %10.2f us/formula\n", name, double(formulas) / seconds,
                seconds * 1e6 / double(formulas));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    QGuiApplication app(argc, argv);

    QString corpusPath = QStringLiteral(PLEXORA_TYPESET_CORPUS);
    double minSeconds = 1.0;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--min-time") && i + 1 < args.size())
            minSeconds = args.at(++i).toDouble();
        else
            corpusPath = args.at(i);
    }
    bool ok = false;
    const QStringList corpus = readCorpus(corpusPath, &ok);
    if (!ok || corpus.isEmpty()) {
        std::fprintf(stderr, "typeset_bench: cannot read formulas from %s\n", qPrintable(corpusPath));
        return 1;
    }

    const MTFontPtr font = MTFontManager::fontManager()->defaultFont();
    int failed = 0;
    int untypeset = 0;
    for (const QString& line : corpus) {
        const MTMathListPtr list = parse(line);
        if (!list) {
            ++failed;
            std::fprintf(stderr, "does not parse: %s\n", qPrintable(line));
        } else if (!MTTypesetter::createLineForMathList(list, font, 0)) {
            ++untypeset;
            std::fprintf(stderr, "does not typeset: %s\n", qPrintable(line));
        }
    }

    std::printf("corpus: %s (%lld formulas)\n", qPrintable(corpusPath), static_cast<long long>(corpus.size()));
    measure("parse", corpus, minSeconds, [](const QString& latex) { parse(latex); });
    measure("parse + typeset", corpus, minSeconds, [&font](const QString& latex) {
        MTTypesetter::createLineForMathList(parse(latex), font, 0);
    });

    QImage image(800, 200, QImage::Format_ARGB32_Premultiplied);
    MTMathUILabel view(QRectF(0, 0, image.width(), image.height()));
    measure("parse + typeset + render", corpus, minSeconds, [&](const QString& latex) {
        view.setLatex(latex);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        view.paint(painter);
    });

    std::printf("failed to parse: %d\n", failed);
    std::printf("peak resident memory: %.1f MiB\n", peakResidentMiB());
    // A corpus line that does not go through is a fault of the corpus or the engine.
    return failed == 0 && untypeset == 0 ? 0 : 2;
}
