// Where a formula's memory and time go: formulas of 199 characters (the
// kind a map heavy with formulas carries) are made stage by stage and kept,
// N of each, and the bench prints for each stage the heap it holds per
// formula (what the allocator has handed out and not got back) and the
// processor time it took per formula:
//  - parsed: the math list the parser builds;
//  - typeset: the display tree of a parsed list (its finalized copy with it);
//  - in a node label: one label per 200 formulas, each formula with its
//    editor, as a node shows them, measured for its size;
//  - painted: the same labels painted once (what a formula keeps of what it
//    paints, beside the above).
// Usage: formula_memory_bench [N]  (default 2,000)

#include "formula_latex.h"

#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>

namespace {

// Microseconds of processor time this thread has used: on a loaded machine
// the wall clock would count the others' work.
double threadMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

size_t heapInUse()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return mallinfo2().uordblks;
}

// Runs `make` N times (each keeps what it made until `drop`), prints the
// heap kept and the time taken per formula.
void stage(const char *name, int n, const std::function<void(int)> &make, const std::function<void()> &drop,
           int perCall = 1)
{
    const size_t before = heapInUse();
    const double start = threadMicroseconds();
    for (int i = 0; i < n / perCall; ++i)
        make(i);
    const double us = threadMicroseconds() - start;
    const size_t after = heapInUse();
    std::printf("%-40s %8.1f kB a formula %8.1f us of processor time a formula\n", name,
                double(after - before) / 1024.0 / n, us / n);
    std::fflush(stdout);
    drop();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(200, atoi(argv[1])) / 200 * 200 : 2000;
    std::vector<QString> latex;
    for (int i = 0; i < n; ++i)
        latex.push_back(formulaOf(i, 199));
    std::printf("%d formulas of 199 characters, e.g. %s\n", n, qPrintable(latex.front()));
    const MTFontPtr font = MTFontManager::fontManager()->defaultFont();
    // Warm up: tables, fonts and caches made on first use are not counted.
    {
        qint64 at = 0;
        const MTMathListPtr list = MTMathListBuilder::buildFromString(latex.front(), at);
        MTTypesetter::createLineForMathList(list, font, 0);
        PXFunctionLabel label(QRectF(0, 0, 152, 100000));
        label.setText(QStringLiteral(" "), {{QStringLiteral("0"), latex.front()}});
    }

    std::vector<MTMathListPtr> lists;
    stage("parsed", n, [&](int i) {
            qint64 at = 0;
            lists.push_back(MTMathListBuilder::buildFromString(latex[i], at));
            MTMathListBuilder::buildingStringClear();
        }, [] {});
    std::vector<MTMathListDisplayPtr> displays;
    stage("typeset (display tree, finalized copy)", n,
          [&](int i) { displays.push_back(MTTypesetter::createLineForMathList(lists[i], font, 0)); },
          [&] { displays.clear(); });
    lists.clear();

    std::vector<std::unique_ptr<PXFunctionLabel>> labels;
    stage("in a node label, with its editor", n, [&](int i) {
            auto label = std::make_unique<PXFunctionLabel>(QRectF(0, 0, 152, 100000));
            QString text;
            QMap<QString, QString> formulas;
            for (int f = 0; f < 200; ++f) {
                formulas.insert(PXFormulaModel::locationText(text.size()), latex[(i * 200 + f) % n]);
                text += u' ';
            }
            label->setText(text, formulas);
            label->generateDrawComponents();
            label->getRealSizeForFitSize(QSizeF(152, 100000));
            labels.push_back(std::move(label));
        }, [] {}, 200);
    QImage canvas(160, 4000, QImage::Format_ARGB32_Premultiplied);
    stage("painted, beside the above", n, [&](int i) {
            QPainter painter(&canvas);
            labels[std::size_t(i)]->renderInto(painter);
        }, [&] { labels.clear(); }, 200);
    return 0;
}
