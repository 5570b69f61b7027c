// Speed of the formula path a view takes, over a corpus of student formulas
// (one per line, blank lines skipped): parse only, parse + typeset, and
// parse + typeset + paint into a reused image through the view's paint path.
// Each pass runs once to warm up, then repeats the whole corpus for at least
// the minimum time. Prints formulas per second and microseconds per formula,
// the lines that failed to parse and the peak resident memory.
//
//   typeset_bench [corpus] [--min-time seconds] [--pass name]... [--dump]
//   typeset_bench [corpus] [--min-time seconds] --compare OTHER_BUILD [--rounds n]
//
// --pass runs only the named passes ("parse", "typeset", "render"); --dump
// prints every formula's display tree (kind, geometry, ranges, spans, the
// glyphs of its text runs) instead of timing, so that two builds can be
// compared line by line. --compare runs this program and another build of
// it (an older commit) as child processes, alternating which goes first, for
// n rounds (5 by default), and prints each row's median rate with its range
// for both and the ratio of the medians, by elapsed time and, where both
// builds print it, by processor time.
//
// Exits with 2 when a line does not parse or typeset.
#include "math/MTDisplays.h"
#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTMathUILabel.h"
#include "math/MTTypesetter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <ctime>
#include <algorithm>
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

// Processor time of this process in seconds: unlike the elapsed time it
// does not count the time other programs of a busy machine take.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs `pass` over the corpus once, then repeatedly for at least `minSeconds`.
void measure(const char* name, const QStringList& corpus, double minSeconds,
             const std::function<void(const QString&)>& pass)
{
    for (const QString& line : corpus)
        pass(line);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    qint64 formulas = 0;
    do {
        for (const QString& line : corpus)
            pass(line);
        formulas += corpus.size();
    } while (timer.nsecsElapsed() < qint64(minSeconds * 1e9));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    std::printf("%-28s %12.0f formulas/s %10.2f us/formula %10.2f cpu us/formula\n", name,
                double(formulas) / seconds, seconds * 1e6 / double(formulas), cpu * 1e6 / double(formulas));
}

// One line per display, children indented below it; numbers exact.
void dumpDisplay(const MTDisplay* display, int depth, QString& out)
{
    if (!display) {
        out += QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("(none)\n");
        return;
    }
    const auto num = [](double v) { return QString::number(v, 'g', 17); };
    QString line = QString(depth * 2, QLatin1Char(' ')) + display->className();
    line += QStringLiteral(" pos=%1,%2 a=%3 d=%4 w=%5 range=%6,%7 script=%8 group=%9 sub=%10")
                .arg(num(display->position().x()), num(display->position().y()), num(display->ascent()),
                     num(display->descent()), num(display->width()))
                .arg(display->range().location)
                .arg(display->range().length)
                .arg(display->hasScript())
                .arg(display->groupID())
                .arg(display->subIndexType());
    if (display->source())
        line += QStringLiteral(" src=%1,%2").arg(display->source()->range().location).arg(display->source()->range().length);
    if (display->textColor())
        line += QStringLiteral(" color=%1").arg(display->textColor()->toQColor().name(QColor::HexArgb));
    if (display->localTextColor())
        line += QStringLiteral(" local=%1").arg(display->localTextColor()->toQColor().name(QColor::HexArgb));
    if (const auto* list = dynamic_cast<const MTMathListDisplay*>(display))
        line += QStringLiteral(" type=%1 index=%2").arg(list->type()).arg(list->index());
    if (const auto* text = dynamic_cast<const MTCTLineDisplay*>(display)) {
        line += QStringLiteral(" text=\"%1\" atoms=%2").arg(text->attributedString().string()).arg(text->atoms().size());
        for (const TextLine::GlyphRun& run : text->line().glyphRuns()) {
            line += QStringLiteral(" [%1+%2 %3pt").arg(run.stringStart).arg(run.stringLength).arg(num(run.font.pointSize()));
            for (qsizetype i = 0; i < run.glyphs.size(); ++i)
                line += QStringLiteral(" %1@%2,%3").arg(run.glyphs.at(i)).arg(num(run.positions.at(i).x()),
                                                                               num(run.positions.at(i).y()));
            line += QLatin1Char(']');
        }
        for (const AttributedString::Run& run : text->attributedString().runs())
            line += QStringLiteral(" {%1+%2 k=%3%4}")
                        .arg(run.start)
                        .arg(run.length)
                        .arg(num(run.attributes.kern))
                        .arg(run.attributes.foregroundColor ? QStringLiteral(" c=") + run.attributes.foregroundColor->name()
                                                            : QString());
    }
    if (const auto* glyph = dynamic_cast<const MTGlyphDisplay*>(display))
        line += QStringLiteral(" glyph=%1 shift=%2 size=%3")
                    .arg(glyph->glyph())
                    .arg(num(glyph->shiftDown()), num(glyph->font()->fontSize()));
    if (const auto* built = dynamic_cast<const MTGlyphConstructionDisplay*>(display)) {
        line += QStringLiteral(" shift=%1 glyphs=").arg(num(built->shiftDown()));
        for (size_t i = 0; i < built->glyphs().size(); ++i)
            line += QStringLiteral("%1@%2 ").arg(built->glyphs()[i]).arg(num(built->positions()[i].y()));
    }
    out += line + QLatin1Char('\n');
    for (const MTDisplay* child : display->allChildren())
        dumpDisplay(child, depth + 1, out);
}

// The rows a run prints: name -> formulas per second of elapsed time, and
// name + " (cpu)" -> formulas per second of processor time when printed.
QMap<QString, double> runRows(const QString& program, const QStringList& arguments)
{
    QMap<QString, double> rows;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        return rows;
    }
    static const QRegularExpression row(QStringLiteral("^(\\S.*?)\\s+(\\d+) formulas/s"));
    static const QRegularExpression cpu(QStringLiteral("([\\d.]+) cpu us/formula"));
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch())
            continue;
        rows.insert(match.captured(1), match.captured(2).toDouble());
        const QRegularExpressionMatch cpuMatch = cpu.match(line);
        if (cpuMatch.hasMatch() && cpuMatch.captured(1).toDouble() > 0)
            rows.insert(match.captured(1) + QStringLiteral(" (cpu)"), 1e6 / cpuMatch.captured(1).toDouble());
    }
    return rows;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Interleaved rounds of this build and `other` over the same corpus.
int compare(const QString& other, const QString& corpusPath, double minSeconds, int rounds)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList arguments{corpusPath, QStringLiteral("--min-time"), QString::number(minSeconds)};
    QMap<QString, QList<double>> before;
    QMap<QString, QList<double>> after;
    QStringList order;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool selfTurn = (round + turn) % 2 == 0;
            const QMap<QString, double> rows = runRows(selfTurn ? self : other, arguments);
            if (rows.isEmpty()) {
                std::fprintf(stderr, "typeset_bench: no figures from %s\n", qPrintable(selfTurn ? self : other));
                return 1;
            }
            for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                (selfTurn ? after : before)[it.key()].append(it.value());
                if (!order.contains(it.key()))
                    order.append(it.key());
            }
        }
    }
    std::printf("corpus: %s, %d interleaved rounds of %.1f s per row\n", qPrintable(corpusPath), rounds, minSeconds);
    std::printf("before: %s\nafter:  %s\n", qPrintable(other), qPrintable(self));
    std::printf("%-26s %28s %28s %8s\n", "formulas/s", "before median [min..max]", "after median [min..max]",
                "after/before");
    for (const QString& name : order) {
        const QList<double>& b = before.value(name);
        const QList<double>& a = after.value(name);
        if (b.isEmpty() || a.isEmpty())
            continue;
        const auto range = [](const QList<double>& v) {
            return QStringLiteral("%1 [%2..%3]")
                .arg(median(v), 0, 'f', 0)
                .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 0)
                .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 0);
        };
        std::printf("%-26s %28s %28s %8.2f\n", qPrintable(name), qPrintable(range(b)), qPrintable(range(a)),
                    median(a) / median(b));
    }
    return 0;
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
    QStringList passes;
    bool dump = false;
    QString other;
    int rounds = 5;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--min-time") && i + 1 < args.size())
            minSeconds = args.at(++i).toDouble();
        else if (args.at(i) == QLatin1String("--pass") && i + 1 < args.size())
            passes.append(args.at(++i));
        else if (args.at(i) == QLatin1String("--dump"))
            dump = true;
        else if (args.at(i) == QLatin1String("--compare") && i + 1 < args.size())
            other = args.at(++i);
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
        else
            corpusPath = args.at(i);
    }
    if (!other.isEmpty())
        return compare(other, corpusPath, minSeconds, rounds);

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

    if (dump) {
        for (const QString& line : corpus) {
            QString out = QStringLiteral("== ") + line + QLatin1Char('\n');
            for (const quint32 style : {0u, 1u}) {
                const MTMathListDisplayPtr tree = MTTypesetter::createLineForMathList(parse(line), font, style);
                dumpDisplay(tree.get(), 0, out);
            }
            std::fputs(out.toUtf8().constData(), stdout);
        }
        return failed == 0 && untypeset == 0 ? 0 : 2;
    }

    const auto runs = [&passes](const char* name) { return passes.isEmpty() || passes.contains(QLatin1String(name)); };
    std::printf("corpus: %s (%lld formulas)\n", qPrintable(corpusPath), static_cast<long long>(corpus.size()));
    if (runs("parse"))
        measure("parse", corpus, minSeconds, [](const QString& latex) { parse(latex); });
    if (runs("typeset"))
        measure("parse + typeset", corpus, minSeconds, [&font](const QString& latex) {
            MTTypesetter::createLineForMathList(parse(latex), font, 0);
        });

    QImage image(800, 200, QImage::Format_ARGB32_Premultiplied);
    MTMathUILabel view(QRectF(0, 0, image.width(), image.height()));
    if (runs("render"))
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
