// Costs of usage reporting:
//   - logEventWithCategory (it runs on every click): median and p99 over
//     10,000 events, the web-analytics client storing each hit in its queue
//     and the outside kits recording;
//   - one dispatch of 10,000 queued hits to a server on 127.0.0.1: the time
//     to build the batch body (fetch and join) and the whole round trip,
//     with the body's size.
// Run: bench/analytics_bench (prints its figures; no options).
#include "analytics_fakes.h"

#include "LoopbackHttpServer.h"
#include "support/HBGoogleAnalytics.h"
#include "support/PXTrackerManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sorts its own copy, so the caller's order stays as recorded, and picks the nearest rank without
// interpolating. p is a fraction from 0 to 1. With 10,000 values, p 0.99 gives 0.99 * 9999 + 0.5 =
// 9899.51, so index 9899, and p 1.0 gives the maximum. The list must not be empty, because size()
// - 1 is unsigned and would wrap.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Counts the request body without answering late.
class TimingTransport final : public AnalyticsTransport
{
public:
    explicit TimingTransport(std::shared_ptr<AnalyticsTransport> inner) : m_inner(std::move(inner)) {}
    void post(const QUrl &url, const TransportHeaders &headers, const QByteArray &body,
              std::chrono::milliseconds timeout, std::function<void(const TransportReply &)> done) override
    {
        // The clock is read before the request is handed on, so the inner transport's work is not
        // counted. sinceDispatch has to be started by the caller just before the dispatch, and a
        // further post would overwrite both figures.
        bodyBuiltNs = sinceDispatch.nsecsElapsed();
        bodySize = body.size();
        m_inner->post(url, headers, body, timeout, std::move(done));
    }
    QElapsedTimer sinceDispatch;
    qint64 bodyBuiltNs = 0;
    qint64 bodySize = 0;

private:
    std::shared_ptr<AnalyticsTransport> m_inner;
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    Loopback::LoopbackHttpServer server;
    if (!server.listen())
        return 1;
    // Shared between main and the client's options, so the figures can still be read here after
    // the client has posted through it.
    auto timing = std::make_shared<TimingTransport>(AnalyticsTransport::shared());
    HBGoogleAnalytics::Options options;
    options.storeFolder = home.filePath(QStringLiteral("ga"));
    options.batchUrl = server.url(QStringLiteral("/batch"));
    options.transport = timing;
    options.screenResolution = QStringLiteral("1920x1080");
    options.screenDepth = QStringLiteral("24-bits");
    options.language = QStringLiteral("zh-CN");
    HBGoogleAnalytics::setSharedInstance(std::make_unique<HBGoogleAnalytics>(options));
    HBGoogleAnalytics *client = HBGoogleAnalytics::sharedInstance();
    // Keeps the hits in the queue while the loop runs, so that the explicit dispatch further down
    // has them all to send.
    client->pauseDispatching();
    OutsideKits::setEventCount(std::make_shared<RecordingEventCount>());
    OutsideKits::setUsageKit(std::make_shared<RecordingUsageKit>());
    OutsideKits::setCrashReporter(std::make_shared<RecordingCrashReporter>());

    constexpr int kEvents = 10000;
    std::vector<double> micros;
    micros.reserve(kEvents);
    QElapsedTimer timer;
    for (int i = 0; i < kEvents; ++i) {
        timer.start();
        // Label and value are given only when i is a multiple of 3, so 3,334 of the 10,000 events
        // carry both and the rest carry neither.
        PXTrackerManager::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("点击了问题反馈按钮"),
                                               i % 3 ? std::nullopt : std::optional<QString>(QStringLiteral("label")),
                                               i % 3 ? std::nullopt : std::optional<qint64>(i), QVariantMap());
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::printf("logEventWithCategory, %d events: median %.1f us, p99 %.1f us, max %.1f us\n", kEvents,
                percentile(micros, 0.5), percentile(micros, 0.99), percentile(micros, 1.0));

    const qsizetype queued = client->queuedHits().size();
    // One clock serves both figures: the body time is a part of the round trip, not an addition to
    // it.
    timing->sinceDispatch.start();
    if (!client->dispatch())
        return 2;
    // An empty queue is the sign that the hits were delivered and deleted. If the wait runs out
    // first, the figures are still printed, marked as not finished, and the exit code is 3.
    const bool done = Loopback::waitUntil([&] { return client->queuedHits().isEmpty(); }, 60000);
    const qint64 roundTripNs = timing->sinceDispatch.nsecsElapsed();
    std::printf("dispatch of %lld hits: body built in %.1f ms, %lld bytes; delivered and deleted in %.1f ms%s\n",
                (long long)queued, double(timing->bodyBuiltNs) / 1e6, (long long)timing->bodySize,
                double(roundTripNs) / 1e6, done ? "" : " (not finished)");
    // Drops the client while the server, the application and the temporary folder still exist, as
    // these locals go only when main returns.
    HBGoogleAnalytics::setSharedInstance(nullptr);
    return done ? 0 : 3;
}
