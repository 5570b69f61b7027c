// Costs of the shared utilities that callers meet often or that grow:
//   - a web-error log entry, which reads and rewrites the whole file, at
//     several file sizes;
//   - search-hit highlighting of a file-tree row;
//   - modify-time texts both ways;
//   - posting a notification to a few dozen observers.
// Run: bench/common_bench (Google Benchmark options apply).
#include "common/PXDateUtil.h"
#include "common/PXLogTextModel.h"
#include "common/PXStringUtil.h"
#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>

namespace {

void BM_WebLogEntry(benchmark::State &state)
{
    const QString path = PXLogTextModel::webErrorFilePath();
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(state.range(0), 'x'));
    }
    for (auto _ : state)
        PXLogTextModel::sharedLogTextModel()->logWebInfoOfError(QStringLiteral("/path/to/camera.apk"));
    state.SetLabel(QString::number(QFile(path).size() / 1024).append(" KiB at end").toStdString());
}
BENCHMARK(BM_WebLogEntry)->Arg(0)->Arg(64 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

void BM_Highlight(benchmark::State &state)
{
    const QString row = QString::fromUtf8("Équations différentielles du second ordre — chapitre 12");
    for (auto _ : state)
        benchmark::DoNotOptimize(PXStringUtil::highlightedStringForHeightLightKey(row, QStringLiteral("ordre")));
}
BENCHMARK(BM_Highlight)->Unit(benchmark::kMicrosecond);

void BM_ModifyTimeText(benchmark::State &state)
{
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        const QString text = PXDateUtil::stringFromDate(now);
        benchmark::DoNotOptimize(PXDateUtil::stringToDate(text));
    }
}
BENCHMARK(BM_ModifyTimeText)->Unit(benchmark::kMicrosecond);

void BM_PostNotification(benchmark::State &state)
{
    QObject context;
    int hits = 0;
    for (int i = 0; i < 40; ++i)
        NotificationCenter::defaultCenter().addObserver(i % 2 ? "bench.a" : "bench.b", {}, &context,
                                                        [&hits](const Notification &) { ++hits; });
    for (auto _ : state)
        NotificationCenter::defaultCenter().postNotification("bench.a", QVariantMap{{"k", 1}});
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PostNotification)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
