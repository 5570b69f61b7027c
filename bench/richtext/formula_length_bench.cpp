// What one long formula costs in a node text label, by its length: the
// label's setText with one formula (parse, typeset, editor), the component
// rebuild and a measure, for several kinds of LaTeX at 500 to 4,000
// characters; time in milliseconds and the growth of the process's
// resident memory while the label holds it. A cost linear in the length
// doubles from one row to the next.
// Usage: formula_length_bench [count]  (count: formulas of 3,899 characters
// in one label, printed after the table; default 20)
//        formula_length_bench --one <shape index> <length> <runs>: one case
//        only, for a profiler
#include "FixedFontRegistry.h"

#include "platform/Bundle.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <cstdio>
#include <unistd.h>

namespace {

// Resident memory of the process in kB.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `unit` repeated to at most `length` characters.
QString repeated(const QString &unit, int length)
{
    QString out;
    while (out.size() + unit.size() <= length)
        out += unit;
    return out;
}

struct Shape
{
    const char *name;
    std::function<QString(int)> make;
};

// One label with `count` formulas of `latex`: milliseconds and kB.
std::pair<double, long> measure(const QString &latex, int count)
{
    settle();
    const long before = residentKb();
    const auto start = std::chrono::steady_clock::now();
    double ms = 0;
    long kb = 0;
    {
        PXFunctionLabel label(QRectF(0, 0, 152, 100000));
        QString text;
        QMap<QString, QString> formulas;
        for (int i = 0; i < count; ++i) {
            formulas.insert(PXFormulaModel::locationText(text.size()), latex);
            text += u' ';
        }
        label.setText(text, formulas);
        label.generateDrawComponents();
        label.getRealSizeForFitSize(QSizeF(152, 100000));
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kb = residentKb() - before;
    }
    settle();
    return {ms, kb};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(Bundle::pathForResource(QStringLiteral("DejaVuSans"), QStringLiteral("ttf")));
    FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(QStringList{QStringLiteral("DejaVu Sans")},
                                                                 QStringLiteral("DejaVu Sans")));

    const Shape shapes[] = {
        {"sums a+b+...", [](int n) { return repeated(QStringLiteral("a+b+"), n); }},
        {"fractions \\frac{a}{b}+...", [](int n) { return repeated(QStringLiteral("\\frac{a}{b}+"), n); }},
        {"scripts x^{2}_{i}+...", [](int n) { return repeated(QStringLiteral("x^{2}_{i}+"), n); }},
        {"nested braces {{...}}",
         [](int n) { return QString(n / 2 - 1, u'{') + QStringLiteral("x") + QString(n / 2 - 1, u'}'); }},
        {"nested roots \\sqrt{\\sqrt{...}}",
         [](int n) {
             const int depth = n / 8;
             return repeated(QStringLiteral("\\sqrt{"), depth * 6) + QStringLiteral("x") + QString(depth, u'}');
         }},
    };
    if (argc > 4 && qstrcmp(argv[1], "--one") == 0) {
        const Shape &shape = shapes[std::clamp(atoi(argv[2]), 0, int(std::size(shapes)) - 1)];
        const QString latex = shape.make(atoi(argv[3]));
        for (int run = 0; run < std::max(1, atoi(argv[4])); ++run) {
            const auto [ms, kb] = measure(latex, 1);
            std::printf("%s, %lld characters: %.1f ms, %ld kB\n", shape.name, (long long)latex.size(), ms, kb);
        }
        return 0;
    }
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    std::printf("%-34s %7s %10s %10s\n", "one formula", "length", "ms", "kB");
    for (const Shape &shape : shapes) {
        for (int length : {500, 1000, 2000, 3899}) {
            const QString latex = shape.make(length);
            const auto [ms, kb] = measure(latex, 1);
            std::printf("%-34s %7lld %10.1f %10ld\n", shape.name, (long long)latex.size(), ms, kb);
        }
    }
    for (const Shape &shape : shapes) {
        const QString latex = shape.make(3899);
        const auto [ms, kb] = measure(latex, count);
        std::printf("%d formulas of %lld characters (%s): %.1f ms, %ld kB\n", count, (long long)latex.size(),
                    shape.name, ms, kb);
    }
    return 0;
}
