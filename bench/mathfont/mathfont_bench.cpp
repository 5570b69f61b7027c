// What the typesetter pays per style copy of a font, per text run and per
// glyph query.
#include "math/MTFont.h"
#include "math/MTFontManager.h"
#include "math/TextLine.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

// The size flips between 10 and 14 after every pass, so each copy asks for a different size than
// the copy just before it. Reading axisHeight from the new copy makes the math table part of the
// timed work.
void copyFontWithSize(benchmark::State &state)
{
    const auto font = MTFontManager::fontManager()->defaultFont();
    double size = 14;
    for (auto _ : state) {
        auto copy = font->copyFontWithSize(size);
        benchmark::DoNotOptimize(copy->mathTable()->axisHeight());
        size = size == 14 ? 10 : 14;
    }
}
BENCHMARK(copyFontWithSize);

// The suggestion popup loads its font by name for every formula.
void initFontWithName(benchmark::State &state)
{
    for (auto _ : state) {
        auto font = MTFont::initFontWithName(QStringLiteral("texgyretermes-math"), 13);
        benchmark::DoNotOptimize(font->mathTable()->axisHeight());
    }
}
BENCHMARK(initFontWithName);

void textLineOfARun(benchmark::State &state)
{
    // The attributes and the string are built once, before the loop, so only the construction of
    // the line and its two measurements are timed.
    TextAttributes attributes;
    attributes.font = MTFontManager::fontManager()->defaultFont()->ctFont();
    const AttributedString run(QStringLiteral("x+y=2ab▋"), attributes);
    for (auto _ : state) {
        TextLine line(run);
        benchmark::DoNotOptimize(line.width());
        benchmark::DoNotOptimize(line.inkBounds());
    }
}
BENCHMARK(textLineOfARun);

void glyphQueries(benchmark::State &state)
{
    // Held in a local for the whole loop, because the table below is a reference reached through
    // this copy.
    const auto font = MTFontManager::fontManager()->defaultFont()->copyFontWithSize(14);
    const MTFontMathTable &table = *font->mathTable();
    // Looked up once outside the loop, which keeps the search by name out of the figure.
    const quint16 paren = font->getGlyphWithName(QStringLiteral("parenleft"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.getVerticalVariantsForGlyph(paren));
        benchmark::DoNotOptimize(table.getVerticalGlyphAssemblyForGlyph(paren));
        benchmark::DoNotOptimize(table.getTopAccentAdjustment(paren));
        benchmark::DoNotOptimize(font->ctFont().bounds(paren));
    }
}
BENCHMARK(glyphQueries);

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QGuiApplication is constructed, so this has to come
    // first. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BENCH_RESOURCES);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
