// What a node text label costs from its stored form to the first paint:
// setText, the component rebuild, measuring at the node's width, the
// refresh, one draw pass and the painting into a reused image; and a
// re-measure of unchanged content. Node texts with 5 formulas (about 60
// UTF-16 units) and 10 formulas (about 300, Latin and Chinese), 152 pt
// wide with the node's offsets (line 5, x 10, y 10, centred).
// Baseline in the same run: the same formulas typeset and painted alone by
// formula views, plus the text as one text line. Median and p99 of 500 runs
// in microseconds.
#include "FixedFontRegistry.h"

#include "math/MTMathUILabel.h"
#include "math/TextLine.h"
#include "platform/Bundle.h"
#include "platform/FontRef.h"
#include "richtext/RTFonts.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 500;

struct Figures {
    double median = 0;
    double p99 = 0;
};

// Deletes the editors that earlier runs let go (outside the timing).
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Figures measure(const std::function<void()>& work, int runs = kRuns)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))]};
}

struct Content {
    const char* name;
    QString text;
    QMap<QString, QString> formulas;
};

const QStringList kLatex{
    QStringLiteral("x^{2}+y^{2}"),       QStringLiteral("\\frac{a}{b}"),   QStringLiteral("\\sqrt{2}"),
    QStringLiteral("\\sum_{i=1}^{n}i"),  QStringLiteral("\\alpha+\\beta"), QStringLiteral("\\int_{0}^{1}x dx"),
    QStringLiteral("e^{i\\pi}+1=0"),     QStringLiteral("\\lim_{x\\to 0}f"), QStringLiteral("a_{n+1}"),
    QStringLiteral("\\left(x+1\\right)")};

// Text pieces joined by one placeholder space per formula.
Content makeContent(const char* name, const QStringList& pieces)
{
    Content content{name, QString(), {}};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        content.text += pieces[i];
        if (i + 1 < pieces.size()) {
            content.formulas.insert(PXFormulaModel::locationText(content.text.size()), kLatex[i % kLatex.size()]);
            content.text += u' ';
        }
    }
    return content;
}

void report(const char* what, const Figures& f)
{
    std::printf("%-46s median %9.1f us   p99 %9.1f us\n", what, f.median, f.p99);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(Bundle::pathForResource(QStringLiteral("DejaVuSans"), QStringLiteral("ttf")));
    FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(QStringList{QStringLiteral("DejaVu Sans")},
                                                                 QStringLiteral("DejaVu Sans")));

    const Content contents[] = {
        makeContent("5 formulas, ~60 units",
                    {QStringLiteral("Let us take "), QStringLiteral(" and "), QStringLiteral(" so that "),
                     QStringLiteral(" is "), QStringLiteral(" and then "), QStringLiteral(" holds.")}),
        makeContent("10 formulas, ~300 units, Latin and Chinese",
                    {QStringLiteral("已知函数在闭区间上连续，并且在开区间内可导，同时满足下面的条件 "),
                     QStringLiteral(" where the constant on the right hand side is given by "),
                     QStringLiteral(" 因此根据前面的定理我们可以得到下面的结论 "),
                     QStringLiteral(" and therefore the whole series converges to the value "),
                     QStringLiteral(" 这个积分在整个区间上的值等于 "),
                     QStringLiteral(" which follows directly from the well known identity "),
                     QStringLiteral(" 同时当自变量趋于零时极限存在 "),
                     QStringLiteral(" for every index of the sequence we have "),
                     QStringLiteral(" 其中括号里面的表达式是 "), QStringLiteral(" by the rule of "),
                     QStringLiteral(" 最后得到证明，这就是定理的全部内容，请注意每一步的条件。")}),
    };

    QImage image(152, 600, QImage::Format_ARGB32_Premultiplied);
    const FontRef font = FontRef::systemFont(14);
    for (const Content& content : contents) {
        std::printf("%s: %lld UTF-16 units, %lld formulas\n", content.name, (long long)content.text.size(),
                    (long long)content.formulas.size());
        PXFunctionLabel label(QRectF(0, 0, 152, 100000));
        label.setLineOffset(5);
        label.setXOffset(10);
        label.setYOffset(10);
        label.setAlignment(1);
        const Figures first = measure([&] {
            label.setText(content.text, content.formulas);
            label.generateDrawComponents();
            const QSizeF size = label.getRealSizeForFitSize(QSizeF(152, 100000));
            label.refreshFrame(QRectF(0, 0, size.width(), size.height()));
            image.fill(Qt::white);
            QPainter painter(&image);
            label.renderInto(painter);
        });
        const Figures remeasure = measure([&] { label.getRealSizeForFitSize(QSizeF(152, 100000)); });

        // Baseline: the formulas alone in formula views, and the text as one
        // line, typeset and painted.
        QString plain = content.text;
        const Figures baseline = measure([&] {
            image.fill(Qt::white);
            QPainter painter(&image);
            double y = 0;
            for (const QString& latex : content.formulas) {
                MTMathUILabel view(QRectF(0, 0, 100, 100));
                view.setFontSize(15);
                view.setLatex(latex);
                view.setFrame(QRectF(QPointF(0, 0), view.sizeThatFits()));
                view.layout();
                painter.save();
                painter.translate(0, y);
                view.paint(painter);
                painter.restore();
                y += 3;
            }
            TextAttributes attributes;
            attributes.font = rtGlyphFont(font);
            const TextLine line(AttributedString(plain, attributes));
            painter.save();
            painter.translate(0, 40);
            painter.scale(1, -1);
            line.draw(painter, QPointF(0, 0));
            painter.restore();
        });
        report("  stored form to first paint", first);
        report("  re-measure of unchanged content", remeasure);
        report("  baseline: formula views + one text line", baseline);
        std::printf("  first paint / baseline (median): %.2f\n\n", first.median / baseline.median);
    }
    return 0;
}
