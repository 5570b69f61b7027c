/*
 * Supplies the default behaviour behind the services seam and holds the one current set, which
 * callers reach through current() and setCurrent() can swap. Requests report through handlers run
 * later from the event loop, with an empty result standing for failure. The image loader limits
 * address, time and size before handing bytes on. The page factories build a new widget per call.
 */
#include "app/PXWindowServices.h"

#include "support/PXFeedBackController.h"
#include "support/PXLaunchHelpViewController.h"
#include "support/PXNewVersionWindowController.h"
#include "support/PXWebViewController.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace {
// Built on first use; returning the pointer by reference lets setCurrent() replace it in place.
std::shared_ptr<PXWindowServices> &slot()
{
    static std::shared_ptr<PXWindowServices> s = std::make_shared<PXWindowServices>();
    return s;
}
} // namespace

PXWindowServices &PXWindowServices::current()
{
    return *slot();
}

// Replacing the set may destroy the old one, so a reference from current() must not be kept across
// this call.
void PXWindowServices::setCurrent(std::shared_ptr<PXWindowServices> services)
{
    slot() = services ? std::move(services) : std::make_shared<PXWindowServices>();
}

void PXWindowServices::getQQCode(std::function<void(const std::optional<Reply> &)> handler)
{
    // No cloud client: the request fails as a transport failure would.
    QTimer::singleShot(0, this, [handler]() {
        if (handler)
            handler(std::nullopt);
    });
}

// The value is stored before the signal, so a slot reading the base progressValue() sees the new
// one; an unchanged value is signalled too.
void PXWindowServices::setProgressValue(double value)
{
    const double old = m_progress;
    m_progress = value;
    emit progressValueChanged(value, old);
}

bool PXWindowServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void PXWindowServices::loadImageData(const QUrl &url, std::function<void(const QByteArray &)> handler)
{
    // The address comes from the cloud's support-group reply: https only.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || scheme != QLatin1String("https")) {
        // Deferred so that the handler does not run before this function returns, as with a real
        // download.
        QTimer::singleShot(0, this, [handler]() { handler(QByteArray()); });
        return;
    }
    auto *manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kImageTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = manager->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        // An unknown total is -1 and passes, so the received count enforces the limit: 2097152
        // bytes pass, 2097153 abort.
        if (received > kMaxImageBytes || total > kMaxImageBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, manager, handler, tooLarge]() {
        QByteArray data;
        if (reply->error() == QNetworkReply::NoError && !*tooLarge)
            data = reply->readAll();
        if (data.size() > kMaxImageBytes)
            data.clear();
        // Deleted later because this runs inside the reply's own signal.
        reply->deleteLater();
        manager->deleteLater();
        handler(data);
    });
}

QWidget *PXWindowServices::makeFeedBackController()
{
    // Created without a parent, so the caller has to take ownership.
    return new PXFeedBackController();
}

QWidget *PXWindowServices::makeWebViewController(const QUrl &url, const QString &screenName)
{
    auto *page = new PXWebViewController();
    page->setScreenName(screenName);
    page->setUrl(url);
    return page;
}

QWidget *PXWindowServices::makeLaunchHelpViewController()
{
    return new PXLaunchHelpViewController();
}

QWidget *PXWindowServices::makeNewVersionWindow()
{
    auto *window = new PXNewVersionWindowController();
    window->initData();
    return window;
}
