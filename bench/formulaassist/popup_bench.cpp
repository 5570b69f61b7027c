// Timings of the formula input assistance views, printed as median and p99
// in milliseconds:
//   - one popup round: clear, five typical rows, sizing;
//   - one page step of the popup (next or previous, alternating);
//   - the palette's start-up with a group of all 191 symbol tiles shown;
//   - the picker's first opening (window, 191 tiles, marks).
// Runs offscreen in a fresh temporary home.
#include "common/grid/DWGridView.h"
#include "formulawidgets/assist/PXAllLatexWindowController.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes the samples by value, so sorting leaves the caller's vector alone, and needs at least one,
// since the median is read without a check for empty. Both figures are picked samples, not
// interpolated: with 20 runs the median is index 10 (the upper middle one) and p99 is index
// size_t(19.8) = 19, the same sample as the maximum.
void report(const char* what, std::vector<double> ms, double target)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    std::printf("%-34s runs %4zu  median %8.3f ms  p99 %8.3f ms  max %8.3f ms  (target %.0f ms)\n", what, ms.size(),
                median, p99, ms.back(), target);
}

// The clock stops after `body` has returned, so destroying the body's own locals counts in each
// sample. Nanoseconds are divided by 1e6 to give fractions of a millisecond.
std::vector<double> timeRuns(int runs, const std::function<void()>& body)
{
    std::vector<double> out;
    out.reserve(size_t(runs));
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        body();
        out.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

// Handling an event can post others, such as a repaint after a layout, so the loop is drained
// several times. It does not wait for timers that are not yet due.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    // The environment has to be set before the QApplication below, which picks its platform plugin
    // while it is constructed. A value given by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    // Declared before the application so that it is destroyed after it: the folder is removed only
    // once the application is gone.
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    DWGridView::setAnimationsEnabled(false);

    // ---- popup ---------------------------------------------------------------
    QGraphicsScene scene(0, 0, 1200, 800);
    auto* popup = new PXMatchFormulaView(QRectF(0, 300, 100, 100));
    // The scene owns the popup from here on and deletes it.
    scene.addItem(popup);
    // One sizing outside the clock, so that any cost of the first call stays out of the samples.
    popup->getViewSize();
    const QStringList typical{QStringLiteral("\\frac{a}{b}"), QStringLiteral("\\sqrt{x^2+y^2}"),
                              QStringLiteral("\\sum_{i=1}^{n} i"), QStringLiteral("\\int_{0}^{1} f(x)dx"),
                              QStringLiteral("\\frac{ }{ }"), QStringLiteral("\\alpha+\\beta"),
                              QStringLiteral("\\sin\\theta"), QStringLiteral("x^{2}"), QStringLiteral("e^{i\\pi}"),
                              QStringLiteral("\\lim_{x\\to 0}")};
    report("popup round (clear, 5 rows, size)", timeRuns(300, [&] {
               popup->removeFunctionView();
               popup->addLatexArr(typical.mid(0, 5));
               popup->getViewSize();
           }),
           16);
    // The last timed round left five rows; paging starts from all ten.
    popup->removeFunctionView();
    popup->addLatexArr(typical);
    popup->getViewSize();
    int step = 0;
    report("popup page step", timeRuns(300, [&] {
               // Even steps go forward and odd ones back, so 300 runs make 150 of each and do not
               // drift towards the last page.
               if (step++ % 2 == 0)
                   popup->nextPage();
               else
                   popup->previousPage();
           }),
           16);

    // ---- palette ---------------------------------------------------------------
    QDir().mkpath(Folders::documentsDirectory());
    // This entry comes on top of the 41 + 72 + 48 + 30 = 191 names asked for below.
    QStringList all{QStringLiteral("formula_add_icon")};
    all += PXAllLatexWindowController::seriesNames(QStringLiteral("template"), 41);
    all += PXAllLatexWindowController::seriesNames(QStringLiteral("symbol"), 72);
    all += PXAllLatexWindowController::seriesNames(QStringLiteral("greekAlphabet"), 48);
    all += PXAllLatexWindowController::seriesNames(QStringLiteral("function"), 30);
    QVariantMap groups{{QStringLiteral("All"), all}};
    // The groups and their order are stored before the first palette is built; the name in the
    // order must equal the key in the map.
    PropertyList::writeFile(PXLatexNewView::groupsFilePath(), groups);
    UserDefaults::standard().setObject(QStringLiteral("fileOrderArr"), QVariantList{QStringLiteral("All")});
    report("palette start-up (191 tiles)", timeRuns(20, [&] {
               QWidget host;
               host.resize(460, 1600);
               // A child of `host`, so it is deleted with it at the end of the run, inside the
               // timed span.
               auto* palette = new PXLatexNewView(&host);
               palette->resize(460, 1600);
               host.show();
               settle();
           }),
           50);

    // ---- picker ----------------------------------------------------------------
    report("picker first opening", timeRuns(20, [&] {
               PXAllLatexWindowController picker;
               picker.show();
               picker.getFileLatexItems(all.mid(0, 20));
               settle();
           }),
           100);
    return 0;
}
