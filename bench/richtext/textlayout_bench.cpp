// What a node text of 21 pieces costs: the document build plus the line
// layout after one run changed (as after a keystroke), index/offset queries
// and drawing one line, at the widths 152 and 300 in a box 200,000 pt tall.
// Baseline in the same run: QTextLayout of the same plain text, font and
// width. Prints median and p99 of each, in microseconds.
#include "FixedFontRegistry.h"

#include "platform/Bundle.h"
#include "platform/FontRef.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "richtext/PXRichText.h"
#include "richtext/RTFrame.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 500;
constexpr double kBoxHeight = 200000;

// Takes the place of a formula view in the document: it only stores the frame it is given, so the
// layout figures contain no typesetting or painting of formulas. Its initial 40 x 20 is the size
// the layout finds.
class BenchView : public PXRTInlineView {
public:
    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF &frame) override { m_frame = frame; }

private:
    QRectF m_frame{0, 0, 40, 20};
};

struct Figures {
    double median = 0;
    double p99 = 0;
};

// The divisor turns the time of a run into the time of one operation, for work too short to be
// timed singly. A run of 5,000 us with 1,000 queries is recorded as 5 us.
Figures measure(const std::function<void()> &work, int runs = kRuns, double divisor = 1)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count() / divisor);
    }
    std::sort(times.begin(), times.end());
    // For 500 runs these are elements 250 and 495 of the sorted times.
    return {times[times.size() / 2], times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))]};
}

// The list is built on the first call and returned by reference afterwards, so indexing it in a
// loop copies nothing.
const QStringList &texts()
{
    static const QStringList list{
        QStringLiteral("The derivative of the function at a point measures how fast its value changes, and it is "),
        QStringLiteral("函数在这一点的导数等于切线的斜率，"),
        QStringLiteral(" and the integral over the interval gives the signed area between the curve and the axis "),
        QStringLiteral("积分表示曲线下方的面积，"),
        QStringLiteral(" so that the fundamental theorem of calculus links both ideas together in one statement "),
        QStringLiteral("微积分基本定理把这两个概念联系在一起。"),
        QStringLiteral(" For a polynomial the rule for powers gives the derivative term by term, namely "),
        QStringLiteral("多项式的导数可以逐项计算，每一项的指数减一，"),
        QStringLiteral(" and for a product the product rule applies, while for a quotient "),
        QStringLiteral("商的导数用商法则，"),
        QStringLiteral(" and chains of functions use the chain rule step by step until done."),
    };
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    // Nothing here is a widget, so the GUI application object is enough; it must exist before
    // fonts are added.
    QGuiApplication app(argc, argv);
    QFontDatabase::addApplicationFont(Bundle::pathForResource(QStringLiteral("DejaVuSans"), QStringLiteral("ttf")));
    FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(QStringList{QStringLiteral("DejaVu Sans")},
                                                                 QStringLiteral("DejaVu Sans")));

    // The components keep plain pointers to these elements, so the vector is given its full size
    // at once and never grows. Declared before the document, it is also destroyed after it.
    std::vector<BenchView> views(10);
    PXRichText document;
    QList<PXRTTextComponent *> textComponents;
    QString plain;
    // 11 texts with a view after each but the last make the 21 pieces.
    for (qsizetype i = 0; i < texts().size(); ++i) {
        // The cast is unchecked, so the type number and the class must agree: 0 goes with the text
        // component here and 2 with the view component below.
        auto *text = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
        text->PXText()(texts()[i]);
        textComponents.append(text);
        plain += texts()[i];
        if (i < 10) {
            auto *view = static_cast<PXRTViewComponent *>(document.addComponentFromPoolWithType(2).get());
            view->PXView()(QVariant::fromValue<PXRTInlineView *>(&views[size_t(i)]))
                ->PXFont()(QVariant::fromValue(FontRef::systemFont(14)))
                ->PXPaddingRight()(1);
            // The object replacement character holds the view's place in the baseline string, so
            // that text also has one character there. QTextLayout is told nothing of the view's
            // size.
            plain += QChar(0xFFFC);
        }
    }
    // Delivers what building the document may have posted, so that it does not fall into the first
    // measurement.
    QCoreApplication::sendPostedEvents();
    std::printf("textlayout_bench: %d components, %lld UTF-16 units, %d runs each\n",
                int(document.componentCount()), static_cast<long long>(document.attributedString().length()), kRuns);

    // A pixel size does not depend on the screen's resolution, unlike a point size.
    QFont qfont(QStringLiteral("DejaVu Sans"));
    qfont.setPixelSize(14);
    QImage image(320, 40, QImage::Format_ARGB32_Premultiplied);

    for (const double width : {152.0, 300.0}) {
        // One run changes each time, as a keystroke changes it.
        int flip = 0;
        auto *edited = textComponents[4];
        const QString original = edited->text();
        RTFrame frame;
        const Figures build = measure([&] {
            // Even runs append an x and odd runs restore the original, so the text differs from
            // the previous run each time without growing. The 500th run has flip 499, which is
            // odd, so the original text is back for the queries and for the next width.
            edited->setText(flip++ % 2 ? original : original + QStringLiteral("x"));
            // The rebuild is requested before the string is read, so its cost belongs to this
            // figure. The frame is kept outside the lambda because the queries and the drawing
            // below use the one from the last run.
            document.setNeedsBuild();
            frame = RTFrame::create(document.attributedString(), QRectF(0, 0, width, kBoxHeight));
        });
        const Figures baseline = measure([&] {
            QTextLayout layout(plain, qfont);
            layout.beginLayout();
            // createLine returns an invalid line once the text is used up, which ends the loop.
            // The width must be set before the next line is created, since it decides where that
            // one starts.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(width);
            layout.endLayout();
        });

        const QList<RTLine> &lines = frame.lines();
        int queries = 0;
        // Must count exactly what the timed loop below does, because it is the divisor: one offset
        // query per UTF-16 unit and 8 position queries per line, so a line of 20 units adds 28.
        for (const RTLine &line : lines)
            queries += int(line.stringRange().length) + 8;
        const Figures query = measure(
            [&] {
                // Writes to a volatile must be carried out, so the compiler cannot drop the
                // queries as unused.
                volatile double sink = 0;
                for (const RTLine &line : lines) {
                    const RTRange range = line.stringRange();
                    for (qsizetype k = range.location; k < range.end(); ++k)
                        sink = sink + line.offsetForStringIndex(k);
                    // Eight evenly spaced positions from the line's start (s = 0) to its full
                    // width (s = 7), both ends included.
                    for (int s = 0; s < 8; ++s)
                        sink = sink + double(line.stringIndexForPosition(line.typographicWidth() * s / 7));
                }
            },
            kRuns, queries);
        const Figures draw = measure([&] {
            image.fill(Qt::white);
            QPainter painter(&image);
            // Moves the origin to the bottom left and turns the y axis upwards. In the 40 pixel
            // high image, the line's y of 12 lands 28 pixels below the top.
            painter.translate(0, image.height());
            painter.scale(1, -1);
            lines.first().draw(painter, QPointF(4, 12));
        });
        // Events posted by the edits are delivered here, outside the timings, before the next
        // width starts.
        QCoreApplication::sendPostedEvents();

        std::printf("width %.0f: %lld lines\n", width, static_cast<long long>(lines.size()));
        std::printf("  build + layout    median %8.1f us  p99 %8.1f us\n", build.median, build.p99);
        std::printf("  QTextLayout       median %8.1f us  p99 %8.1f us  (ratio %.2f)\n", baseline.median, baseline.p99,
                    build.median / baseline.median);
        std::printf("  query             median %8.3f us  p99 %8.3f us  (%d per run)\n", query.median, query.p99,
                    queries);
        std::printf("  draw first line   median %8.1f us  p99 %8.1f us\n", draw.median, draw.p99);
    }
    return 0;
}
