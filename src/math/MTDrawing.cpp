/*
 * Turns what a display tree paints into a flat list of glyph runs and strokes, and paints that
 * list again later. While record() runs, a thread-local pointer names the active recording, and
 * takeGlyphs() and strokePoints() append to it instead of painting; outside a recording they leave
 * the work to the painter. Each run or stroke stores a start and a count into shared arrays, and a
 * step list keeps the painting order between the two kinds. Only moved coordinates can be kept, so
 * a scaled or turned painter makes the whole recording fail.
 */
#include "math/MTDrawing.h"

#include "math/MTDisplay.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

// A device that paints nothing: recording only follows the painter's
// coordinates and pen.
class NullPaintEngine : public QPaintEngine {
public:
    // Must return true: a painter whose engine fails to begin is inactive and would not follow the
    // pen and the transform that recording reads.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }
};

class NullPaintDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // Gives a one by one device at 72 dpi with a pixel ratio of 1. The scaled ratio is a
    // fixed-point number, so 1 is given as the scale factor itself.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
        case PdmWidthMM:
        case PdmHeightMM:
            return 1;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Mutable because paintEngine() is const but has to hand out a non-const pointer.
    mutable NullPaintEngine m_engine;
};

// The pen colour a recording painter starts with: a glyph or stroke still in
// it takes the pen colour of the painter it is painted into later. No colour
// of a formula has this alpha.
const QColor kPainterPen(1, 2, 3, 4);

// The offset a painter's coordinates stand at, when they are only moved.
bool offsetOf(const QPainter& painter, QPointF* offset)
{
    // The types are ordered by complexity, so anything above a translation, such as scaling or
    // rotation, is refused and *offset is left untouched.
    const QTransform& t = painter.worldTransform();
    if (t.type() > QTransform::TxTranslate)
        return false;
    *offset = QPointF(t.dx(), t.dy());
    return true;
}

} // namespace

// What a recording gathers, in buffers kept per thread from one recording
// to the next; the drawing takes an exact copy at the end.
struct MTDrawing::Recorder {
    MTDrawing* drawing = nullptr;
    bool failed = false;
};

// Returns a reference so that record() can set and clear the pointer. Each thread has its own, so
// a recording does not catch what other threads paint.
MTDrawing::Recorder*& MTDrawing::recorder()
{
    static thread_local Recorder* current = nullptr;
    return current;
}

std::shared_ptr<const MTDrawing> MTDrawing::record(const MTDisplay& display)
{
    // Gathered in this thread's buffers, kept from one recording to the
    // next; a tree's drawing records nothing itself.
    Q_ASSERT(!recorder());
    static thread_local MTDrawing gathered;
    // clear() keeps the capacity, so later recordings on this thread seldom need to allocate.
    gathered.m_runs.clear();
    gathered.m_glyphs.clear();
    gathered.m_positions.clear();
    gathered.m_strokes.clear();
    gathered.m_points.clear();
    gathered.m_steps.clear();
    Recorder recording{&gathered, false};
    recorder() = &recording;
    {
        static thread_local NullPaintDevice device;
        QPainter painter(&device);
        painter.setPen(QPen(kPainterPen));
        display.draw(painter);
    }
    // `recording` is a local object, so the pointer has to be cleared before any return, the
    // failure path included.
    recorder() = nullptr;
    if (recording.failed)
        return nullptr;
    auto drawing = std::make_shared<MTDrawing>();
    drawing->m_runs.assign(gathered.m_runs.begin(), gathered.m_runs.end());
    drawing->m_glyphs.assign(gathered.m_glyphs.begin(), gathered.m_glyphs.end());
    drawing->m_positions.assign(gathered.m_positions.begin(), gathered.m_positions.end());
    drawing->m_strokes.assign(gathered.m_strokes.begin(), gathered.m_strokes.end());
    drawing->m_points.assign(gathered.m_points.begin(), gathered.m_points.end());
    drawing->m_steps.assign(gathered.m_steps.begin(), gathered.m_steps.end());
    return drawing;
}

// Returns false only when nothing is being recorded. A run that cannot be kept still returns true,
// so the caller paints nothing, and the failed flag makes record() return null.
bool MTDrawing::takeGlyphs(const QPainter& painter, const GlyphFont& font, const quint16* glyphs,
                           const QPointF* positions, qsizetype count)
{
    Recorder* recording = recorder();
    if (!recording)
        return false;
    MTDrawing& d = *recording->drawing;
    Run run;
    if (!offsetOf(painter, &run.offset)) {
        recording->failed = true;
        return true;
    }
    run.font = font;
    const QColor pen = painter.pen().color();
    if (pen != kPainterPen)
        run.color = pen;
    // Glyphs and positions grow together, so one start index serves both. With 5 glyphs stored, a
    // run of 3 gets first = 5 and count = 3, and the next run starts at 8.
    run.first = quint32(d.m_glyphs.size());
    run.count = quint32(count);
    d.m_glyphs.insert(d.m_glyphs.end(), glyphs, glyphs + count);
    d.m_positions.insert(d.m_positions.end(), positions, positions + count);
    // The size is read before the run is added, so it is the index the run is about to get.
    d.m_steps.push_back({false, quint32(d.m_runs.size())});
    d.m_runs.push_back(std::move(run));
    return true;
}

// When painting, it leaves its pen and an empty brush set on the painter, so a caller that needs
// the old ones must put them back. When recording, the painter is not changed.
void MTDrawing::strokePoints(QPainter& painter, const QPen& pen, const QPointF* points, qsizetype count)
{
    if (count < 2)
        return;
    if (Recorder* recording = recorder()) {
        MTDrawing& d = *recording->drawing;
        Stroke stroke;
        if (!offsetOf(painter, &stroke.offset)) {
            recording->failed = true;
            return;
        }
        if (pen.color() != kPainterPen)
            stroke.color = pen.color();
        // Of the pen, only colour, width and cap are kept; draw() gives every stroke a miter join.
        stroke.width = pen.widthF();
        stroke.cap = pen.capStyle();
        stroke.first = quint32(d.m_points.size());
        stroke.count = quint32(count);
        d.m_points.insert(d.m_points.end(), points, points + count);
        d.m_steps.push_back({true, quint32(d.m_strokes.size())});
        d.m_strokes.push_back(stroke);
        return;
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (count == 2) {
        painter.drawLine(points[0], points[1]);
        return;
    }
    QPainterPath path(points[0]);
    for (qsizetype i = 1; i < count; ++i)
        path.lineTo(points[i]);
    painter.drawPath(path);
}

void MTDrawing::draw(QPainter& painter) const
{
    // Each step starts from this saved transform, so offsets do not add up from one step to the
    // next.
    const QTransform base = painter.worldTransform();
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    for (const Step& step : m_steps) {
        if (!step.stroke) {
            const Run& run = m_runs[step.index];
            // The offset is applied first and the painter's own transform after it: under a scale
            // of 2, an offset of (10, 5) lands at (20, 10).
            painter.setWorldTransform(QTransform::fromTranslate(run.offset.x(), run.offset.y()) * base);
            if (run.color.isValid()) {
                QPen own = pen;
                own.setColor(run.color);
                painter.setPen(own);
            }
            run.font.drawGlyphs(painter, m_glyphs.data() + run.first, m_positions.data() + run.first,
                                qsizetype(run.count));
            if (run.color.isValid())
                painter.setPen(pen);
            continue;
        }
        const Stroke& stroke = m_strokes[step.index];
        painter.setWorldTransform(QTransform::fromTranslate(stroke.offset.x(), stroke.offset.y()) * base);
        // Starting from the painter's pen lets a stroke without its own colour take the current
        // one.
        QPen own = pen;
        if (stroke.color.isValid())
            own.setColor(stroke.color);
        own.setWidthF(stroke.width);
        own.setCapStyle(stroke.cap);
        own.setJoinStyle(Qt::MiterJoin);
        strokePoints(painter, own, m_points.data() + stroke.first, qsizetype(stroke.count));
        painter.setPen(pen);
        // strokePoints() has changed pen and brush, and the next glyph run relies on the painter's
        // original pen.
        painter.setBrush(brush);
    }
    painter.setWorldTransform(base);
}
