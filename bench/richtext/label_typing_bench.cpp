// Keystroke-to-repaint latency of a node text label with 10 formulas in
// about 300 UTF-16 units of Latin and Chinese, centred, 152 pt wide with
// the node's offsets (line 5, x 10, y 10). After a warm-up, 1,000 each of:
// a character typed mid-text, Backspace, Shift+Right, undo, and a character
// typed in an active formula; each is followed by the draw pass and the
// painting into a reused image. Baseline in the same run: refreshFrame, the
// draw pass and the painting of the same unchanged content. Median and p99
// in microseconds.
#include "FixedFontRegistry.h"

#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/Bundle.h"
#include "platform/FontRef.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 1000;
// These first runs execute the work and the step between runs in full; only their times are
// dropped.
constexpr int kWarmUp = 50;

struct Figures {
    double median = 0;
    double p99 = 0;
};

// main never enters an event loop, so posted events are delivered only where this is called.
// Deferred deletions need the second call, which names their type, because a general delivery
// outside a loop leaves them queued.
void turn()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Times `work` kRuns times after a warm-up; `between` runs untimed after
// each run (and lets the event loop turn, so undo groups close).
Figures measure(const std::function<void()>& work, const std::function<void()>& between)
{
    std::vector<double> times;
    times.reserve(size_t(kRuns));
    for (int i = 0; i < kWarmUp + kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        if (i >= kWarmUp)
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        // The baseline passes {} here, which makes an empty std::function; calling that would
        // throw.
        if (between)
            between();
        turn();
    }
    // Sorting turns the two figures into plain lookups: with 1,000 times the median is element 500
    // and the p99 element 990. The min keeps the index in range for very few samples.
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))]};
}

// A ratio near 1 means the edit costs hardly more than refreshing and repainting unchanged
// content.
void report(const char* what, const Figures& f, const Figures& baseline)
{
    std::printf("%-40s median %8.1f us   p99 %8.1f us   median / baseline %5.2f\n", what, f.median, f.p99,
                f.median / baseline.median);
}

// Builds only the press, with no matching release. The scan code can be set because the undo case
// passes one; the other two native values stay 0.
QKeyEvent key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, quint32 scan = 0)
{
    return QKeyEvent(QEvent::KeyPress, code, modifiers, scan, 0, 0, text);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this must be
    // set before it. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    QApplication app(argc, argv);
    // Fonts can only be added once the application object exists, and the registry has to be in
    // place before the label is created and asks for fonts.
    QFontDatabase::addApplicationFont(Bundle::pathForResource(QStringLiteral("DejaVuSans"), QStringLiteral("ttf")));
    FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(QStringList{QStringLiteral("DejaVu Sans")},
                                                                 QStringLiteral("DejaVu Sans")));

    const QStringList pieces{QStringLiteral("已知函数在闭区间上连续，并且在开区间内可导，同时满足下面的条件 "),
                             QStringLiteral(" where the constant on the right hand side is given by "),
                             QStringLiteral(" 因此根据前面的定理我们可以得到下面的结论 "),
                             QStringLiteral(" and the series converges to "),
                             QStringLiteral(" 这个积分在整个区间上的值等于 "),
                             QStringLiteral(" which follows from the identity "),
                             QStringLiteral(" 同时当自变量趋于零时极限存在 "),
                             QStringLiteral(" for every index we have "),
                             QStringLiteral(" 其中括号里面的表达式是 "),
                             QStringLiteral(" by the rule of "),
                             QStringLiteral(" 最后得到证明，请注意每一步的条件。")};
    const QStringList latex{QStringLiteral("x^{2}+y^{2}"), QStringLiteral("\\frac{a}{b}"), QStringLiteral("\\sqrt{2}"),
                            QStringLiteral("\\sum_{i=1}^{n}i"), QStringLiteral("\\alpha+\\beta"),
                            QStringLiteral("\\int_{0}^{1}x dx"), QStringLiteral("e^{i\\pi}+1=0"),
                            QStringLiteral("\\lim_{x\\to 0}f"), QStringLiteral("a_{n+1}"),
                            QStringLiteral("\\left(x+1\\right)")};
    QString text;
    QMap<QString, QString> formulas;
    // A formula follows each piece but the last, so 11 pieces use the 10 LaTeX strings exactly.
    // The key is taken before the space is appended and is therefore the index of that space:
    // after a first piece of 32 units, the formula sits at 32.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        text += pieces[i];
        if (i + 1 < pieces.size()) {
            formulas.insert(PXFormulaModel::locationText(text.size()), latex[i]);
            text += u' ';
        }
    }

    PXFunctionLabel label(QRectF(0, 0, 152, 100000));
    label.setLineOffset(5);
    label.setXOffset(10);
    label.setYOffset(10);
    label.setAlignment(1);
    label.setText(text, formulas);
    label.generateDrawComponents();
    const QSizeF size = label.getRealSizeForFitSize(QSizeF(152, 100000));
    label.refreshFrame(QRectF(QPointF(0, 0), size));
    // The extra 200 rows leave room for lines that an edit may add, which would otherwise be
    // clipped and so painted too cheaply.
    QImage image(152, int(size.height()) + 200, QImage::Format_ARGB32_Premultiplied);
    // The painter is created and destroyed within each call, so its setup and the clearing of the
    // image count in the baseline and in the edit cases alike.
    auto repaint = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        label.renderInto(painter);
    };
    repaint();
    label.startEditing();
    turn();
    std::printf("label: %lld UTF-16 units, %lld formulas, %.0f x %.0f pt\n", (long long)label.text().size(),
                (long long)label.formulas().size(), label.width(), label.height());

    // Computed once and used by the cases below; it stays a valid index because their untimed
    // steps undo the change in length made by the timed ones.
    const qint64 middle = label.text().size() / 2;
    const Figures baseline = measure(
        [&] {
            label.refreshFrame(label.frame());
            repaint();
        },
        {});
    const Figures typed = measure(
        [&] {
            const QKeyEvent k = key(Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
            label.keyDown(k);
            repaint();
        },
        [&] {
            // Backspace from middle + 1 removes the character at middle, the one just typed there.
            // Putting the index back to middle lets the next run type at the same place, and the
            // text does not grow over the runs.
            label.setInsertionIndex(middle + 1);
            const QKeyEvent back = key(Qt::Key_Backspace);
            label.keyDown(back);
            label.setInsertionIndex(middle);
        });
    label.setInsertionIndex(middle);
    // The untimed k refills the gap, so after the first run it is that k which gets deleted, and
    // the index is back at middle for the next run.
    const Figures backspace = measure(
        [&] {
            const QKeyEvent back = key(Qt::Key_Backspace);
            label.keyDown(back);
            repaint();
        },
        [&] {
            const QKeyEvent k = key(Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
            label.keyDown(k);
        });
    label.setInsertionIndex(20);
    const Figures select = measure(
        [&] {
            const QKeyEvent right = key(Qt::Key_Right, Qt::ShiftModifier);
            label.keyDown(right);
            repaint();
        },
        [&] {
            // Each run extends the selection by one more step, so the figures cover short and long
            // selections. Once the index has passed the middle, the selection starts again from
            // 20.
            if (label.insertionIndex() > middle) {
                label.clearSelection();
                label.setInsertionIndex(20);
            }
        });
    // A selection left by the previous case would be replaced by the next typed character, so it
    // is dropped first.
    label.clearSelection();
    label.setInsertionIndex(middle);
    // Each run undoes the k typed in the step before it. The very first Ctrl+Z comes before any
    // such k, but it falls into the warm-up.
    const Figures undo = measure(
        [&] {
            const QKeyEvent z = key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
            label.keyDown(z);
            repaint();
        },
        [&] {
            // Closes the undo group of the finished run before the new k is typed; the turn in
            // measure then closes the group of the k, so the next Ctrl+Z takes back that character
            // alone.
            turn();
            label.setInsertionIndex(middle);
            const QKeyEvent k = key(Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
            label.keyDown(k);
        });
    // A plain pointer that does not keep the editor alive. It relies on the label holding on to
    // its formulas, and no setText follows that would replace them.
    MTEditableMathLabel_Mac* editor = label.formulas()[4]->formulaEditor().get();
    label.shouldBeginEditing(editor);
    editor->startEditing(true);
    // Here the text goes straight to the formula's editor instead of through the label's keyDown.
    // The untimed deleteBackward takes the y out again, so the formula keeps its length over all
    // runs.
    const Figures inFormula = measure(
        [&] {
            editor->insertTextEventWithString(QStringLiteral("y"), false, MTRange(0, 0));
            repaint();
        },
        [&] { editor->deleteBackward(); });

    std::printf("%-40s median %8.1f us   p99 %8.1f us\n", "baseline: refresh, draw pass, paint", baseline.median,
                baseline.p99);
    report("character typed mid-text", typed, baseline);
    report("Backspace", backspace, baseline);
    report("Shift+Right", select, baseline);
    report("undo", undo, baseline);
    report("character typed in an active formula", inFormula, baseline);
    return 0;
}
