// Keystroke speed of the node formula editor at font size 21 on a formula of
// about fifty atoms (quadratic formula, a 3x3 matrix, an integral). After a
// warm-up, each kind of step runs N times (default 1000), each followed by a
// paint of the editor into a reused image: a letter typed at the end, a
// letter typed in a matrix cell, Backspace, Left/Right, undo/redo. Prints the
// median and the 99th percentile per step in microseconds, beside a
// baseline of the same run: parse, typeset and paint of the resulting LaTeX
// through the formula view alone.
//
// With --long N, only the figures of typing into a long formula of about N
// characters (fractions, scripts and roots repeated): keys typed one after
// another at its end and in its middle, as a user types them, each with its
// paint; at 20 keys a second each key has 50 ms before the next arrives.
//
//   formula_edit_bench [--steps N] [--long N]
#include "math/MTMathListBuilder.h"
#include "math/MTMathUILabel.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kFormula = QStringLiteral(
    "x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}+\\begin{matrix}a&b&c\\\\d&e&f\\\\g&h&i\\end{matrix}"
    "+\\int_{0}^{1}f(t)dt");

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figures(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return {samples[n / 2], samples[std::min(n - 1, size_t(double(n) * 0.99))]};
}

class Bench {
public:
    Bench() : m_image(800, 300, QImage::Format_ARGB32_Premultiplied)
    {
        m_editor = std::make_unique<MTEditableMathLabel_Mac>(QRectF(0, 0, 100, 50));
        load();
    }

    void load()
    {
        qint64 location = 0;
        MTMathListPtr list = MTMathListBuilder::buildFromString(kFormula, location);
        MTMathListBuilder::buildingStringClear();
        m_editor->setMathList(list, true);
        m_editor->changeFontSize(20);
        m_editor->onGainFocus();
        m_editor->startEditing(true);
        m_editor->undoMG()->removeAllActions();
    }

    void caretAt(qint64 offset)
    {
        m_editor->loadCaretInfoByCaretSource(MTSource(m_editor->latex(), MTRange(quint64(offset), 0)));
    }

    void paint()
    {
        m_image.fill(Qt::white);
        QPainter painter(&m_image);
        m_editor->paint(&painter, nullptr, nullptr);
    }

    // Times `step` + a paint, `count` times; `prepare` runs untimed before.
    std::vector<double> run(int count, const std::function<void()>& prepare, const std::function<void()>& step)
    {
        std::vector<double> samples;
        samples.reserve(size_t(count));
        QElapsedTimer timer;
        for (int i = 0; i < count; ++i) {
            if (prepare)
                prepare();
            timer.start();
            step();
            paint();
            samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
        return samples;
    }

    MTEditableMathLabel_Mac* editor() const { return m_editor.get(); }

private:
    std::unique_ptr<MTEditableMathLabel_Mac> m_editor;
    QImage m_image;
};

std::vector<double> baseline(int count, const QString& latex)
{
    MTMathUILabel label(QRectF(0, 0, 100, 50));
    label.setFontSize(21);
    QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        qint64 location = 0;
        MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location);
        MTMathListBuilder::buildingStringClear();
        label.setMathList(list, false);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (label.needsLayout())
            label.layout();
        label.paint(painter);
        painter.end();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return samples;
}

void print(const char* name, const std::vector<double>& samples, double base)
{
    const Figures f = figures(samples);
    std::printf("%-22s median %8.1f us   p99 %8.1f us   median/baseline %5.2f\n", name, f.median, f.p99,
                base > 0 ? f.median / base : 0.0);
}

// Keys typed one after another into a formula of about `length`
// characters, at its end and in its middle.
void longFormulaTyping(int length, int keys)
{
    const QString chunk = QStringLiteral("\\frac{a_{1}+b^{2}}{\\sqrt{c}}+x_{i}^{2}-");
    QString formula;
    while (formula.size() + chunk.size() <= length)
        formula += chunk;
    formula += QStringLiteral("y");
    MTEditableMathLabel_Mac editor(QRectF(0, 0, 100, 50));
    QImage image(4000, 300, QImage::Format_ARGB32_Premultiplied);
    auto load = [&] {
        qint64 location = 0;
        MTMathListPtr list = MTMathListBuilder::buildFromString(formula, location);
        MTMathListBuilder::buildingStringClear();
        editor.setMathList(list, true);
        editor.changeFontSize(20);
        editor.onGainFocus();
        editor.startEditing(true);
        editor.undoMG()->removeAllActions();
    };
    for (const bool middle : {false, true}) {
        load();
        const qint64 at = middle ? editor.latex().indexOf(QStringLiteral("x_{i}"), editor.latex().size() / 2)
                                 : editor.latex().size();
        editor.loadCaretInfoByCaretSource(MTSource(editor.latex(), MTRange(quint64(at), 0)));
        std::vector<double> samples;
        QElapsedTimer timer;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < keys; ++i) {
            timer.start();
            editor.insertText(QStringLiteral("q"));
            image.fill(Qt::white);
            QPainter painter(&image);
            editor.paint(&painter, nullptr, nullptr);
            painter.end();
            samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
        const Figures f = figures(samples);
        std::printf("long formula (%lld chars), %d keys typed %s: median %.1f ms, p99 %.1f ms, all %.0f ms "
                    "(%.0f ms at 20 keys/s)\n",
                    qint64(formula.size()), keys, middle ? "in its middle" : "at its end", f.median / 1000.0,
                    f.p99 / 1000.0, double(total.elapsed()), keys * 50.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    QApplication app(argc, argv);
    int steps = 1000;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--steps"))
            steps = std::max(1, QString::fromLocal8Bit(argv[i + 1]).toInt());
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--long")) {
            longFormulaTyping(std::max(10, QString::fromLocal8Bit(argv[i + 1]).toInt()), 100);
            return 0;
        }

    Bench bench;
    MTEditableMathLabel_Mac* editor = bench.editor();
    std::printf("formula: %s\natoms: %lld  steps per kind: %d\n", qPrintable(kFormula),
                editor->mathList() ? qint64(editor->mathList()->atoms().size()) : 0LL, steps);

    // Warm-up.
    bench.run(std::min(steps, 50), nullptr, [&] { editor->insertText(QStringLiteral("q")); });
    bench.load();

    const std::vector<double> base = baseline(steps, bench.editor()->latex());
    const double baseMedian = figures(base).median;
    print("baseline (view only)", base, baseMedian);

    // A letter at the end: each step starts from the loaded formula.
    const qint64 end = editor->latex().size();
    print("type at end", bench.run(steps, [&] { bench.load(); bench.caretAt(end); },
                                   [&] { editor->insertText(QStringLiteral("y")); }),
          baseMedian);
    const qint64 cell = kFormula.indexOf(QStringLiteral("e&f")) + 1;
    print("type in matrix cell", bench.run(steps, [&] { bench.load(); bench.caretAt(cell); },
                                           [&] { editor->insertText(QStringLiteral("z")); }),
          baseMedian);
    print("backspace", bench.run(steps, [&] { bench.load(); bench.caretAt(end); },
                                 [&] { editor->deleteBackward(); }),
          baseMedian);
    bench.load();
    bench.caretAt(end);
    int turn = 0;
    print("left/right", bench.run(steps, nullptr, [&] {
              if ((turn++ / 5) % 2 == 0)
                  editor->moveLeft();
              else
                  editor->moveRight();
          }),
          baseMedian);
    bench.load();
    bench.caretAt(end);
    editor->insertText(QStringLiteral("w"));
    int flip = 0;
    print("undo/redo", bench.run(steps, nullptr, [&] {
              if (flip++ % 2 == 0)
                  editor->undo();
              else
                  editor->redo();
          }),
          baseMedian);
    return 0;
}
