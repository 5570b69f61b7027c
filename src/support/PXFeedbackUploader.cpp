/*
 * Turns a feedback text into a JSON document and posts it, reporting the outcome through a
 * completion callback. Options gathers the address, transport, clock and host facts once, and the
 * constructor fills in a transport or clock that was left null. Sending first rejects bad input
 * and a missing address without any request, then builds the body and interprets the reply. Facts
 * are therefore as old as the uploader, while the clock is read anew for each body.
 */
#include "support/PXFeedbackUploader.h"

#include "common/widgets/PXUtil.h"
#include "support/HBGASystemInfo.h"
#include "support/ServiceSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QSysInfo>

// Collects the host facts, leaving a field at its empty default when the locale does not name a
// real value. The C locale, for instance, yields no language code instead of a misleading one.
FeedbackHostFacts FeedbackHostFacts::current()
{
    FeedbackHostFacts facts;
    facts.machineModel = HBGAHostFacts::current().productName;
    facts.systemVersion = QSysInfo::productVersion();
    const QLocale locale = QLocale::system();
    if (locale.territory() != QLocale::AnyTerritory)
        facts.region = QLocale::territoryToCode(locale.territory());
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        facts.language = QLocale::languageToCode(locale.language());
    return facts;
}

QUrl PXFeedbackUploader::urlForHost(const QString &hostValue)
{
    return ServiceSettings::serviceUrl(hostValue, feedbackPath(), 8080);
}

// The timeout is not set here and keeps its default of 5000 ms. An unusable host setting shows up
// as an invalid url, which isConfigured reports later.
PXFeedbackUploader::Options PXFeedbackUploader::Options::fromSettings()
{
    Options options;
    options.url = urlForHost(ServiceSettings::value(ServiceSettings::kFeedbackHost));
    options.storeId = ServiceSettings::value(ServiceSettings::kStoreId);
    options.transport = AnalyticsTransport::shared();
    options.now = [] { return QDateTime::currentDateTime(); };
    options.facts = FeedbackHostFacts::current();
    options.bundleIdentifier = applicationBundleIdentifier();
    options.shortVersion = PXUtil::appVersion();
    return options;
}

// Hand-built options may omit transport and clock, which are called without null checks later. A
// missing url is left alone, since an invalid one means that sending is not configured.
PXFeedbackUploader::PXFeedbackUploader(Options options) : m_options(std::move(options))
{
    if (!m_options.transport)
        m_options.transport = AnalyticsTransport::shared();
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
}

QJsonObject PXFeedbackUploader::body(const QString &content, const QString &contact, const QString &appName) const
{
    const FeedbackHostFacts &facts = m_options.facts;
    return QJsonObject{
        {QStringLiteral("product_name"), appName},
        {QStringLiteral("package_name"), m_options.bundleIdentifier},
        {QStringLiteral("device_type"), QStringLiteral("%1 %2").arg(facts.machineModel, facts.systemVersion)},
        {QStringLiteral("comments"), content},
        {QStringLiteral("comments_date"), m_options.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("feedback_email"), contact},
        {QStringLiteral("device_id"), m_options.storeId},
        {QStringLiteral("product_version"), m_options.shortVersion},
        {QStringLiteral("region"), facts.region},
        {QStringLiteral("product_language"), facts.language},
        {QStringLiteral("product_type"), QStringLiteral("Mac")},
    };
}

// Checks run in a fixed order: content, contact, then configuration. Empty content on an
// unconfigured computer is thus reported as 4001. Each path calls the completion once, so it must
// not be an empty function.
void PXFeedbackUploader::sendFeedback2ServerWithFeedbackContent(const QString &content,
                                                                const std::optional<QString> &contact,
                                                                const QString &appName, Completion completion)
{
    if (content.isEmpty()) {
        completion(false, ServiceError{QStringLiteral("The feedback content is nil or invalid , Please input again !"),
                                       kEmptyContentCode, {}, {}});
        return;
    }
    // No contact and an empty contact are both accepted and are sent as an empty "feedback_email";
    // only a non-empty address that fails the check gives 4002.
    if (contact && !contact->isEmpty() && !PXUtil::isEmailAddressValid(*contact)) {
        completion(false, ServiceError{QStringLiteral("The email information is nil or invalid , Please input again !"),
                                       kInvalidContactCode, {}, {}});
        return;
    }
    if (!isConfigured()) {
        completion(false, ServiceError{QStringLiteral("Feedback is not set up on this computer."), 0, {}, {}});
        return;
    }
    const QByteArray data =
        QJsonDocument(body(content, contact.value_or(QString()), appName)).toJson(QJsonDocument::Indented);
    // The callback captures the completion by value and not this uploader, so the reply can be
    // handled after the uploader is gone.
    m_options.transport->post(m_options.url, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                              data, m_options.timeout, [completion](const TransportReply &reply) {
                                  // A transport failure is tested first because there is no
                                  // meaningful status then. Among completed replies even another
                                  // 2xx fails: 201 ends as kBadStatusCode.
                                  if (reply.transportError) {
                                      completion(false, ServiceError{QStringLiteral("NSURLErrorDomain"), -1,
                                                                     QStringLiteral("The request did not complete."), {}});
                                  } else if (reply.status != 200) {
                                      completion(false, ServiceError{QStringLiteral("Error occurred,Please try later !"),
                                                                     kBadStatusCode, {}, {}});
                                  } else {
                                      completion(true, std::nullopt);
                                  }
                              });
}
