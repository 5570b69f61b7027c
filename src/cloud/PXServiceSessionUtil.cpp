/*
 * Sends JSON requests to the cloud service and turns the answers into ServiceReply values for the
 * caller's handler. sendJson joins headers, address and body, passes them to HttpClient and
 * remembers the user's session number; when the answer arrives, readReply decodes it,
 * applyReplyConvention updates the login, and the handler runs last. A table keyed by path decides
 * which answers may mark the user offline or renew the token. PXUser is the shared state: headers
 * are built from it, and answers change and save it. Without a configured host nothing is sent and
 * the handler gets a failure at once.
 */
#include "cloud/PXServiceSessionUtil.h"

#include "cloud/Gzip_p.h"
#include "cloud/HttpReaders.h"
#include "cloud/Logging.h"
#include "cloud/PXPendingUploadHolder.h"
#include "cloud/PXUser.h"
#include "cloud/ServiceUrl.h"
#include "common/PXUtil.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRandomGenerator>


PXServiceSessionUtil *PXServiceSessionUtil::defaultUtil()
{
    // Made once on first use and never released.
    static PXServiceSessionUtil *util = [] {
        auto *made = new PXServiceSessionUtil;
        return made;
    }();
    return util;
}

// The HTTP client is a child object and is destroyed with this one. The random source is a stored
// callable that requestSerializer asks for each request number.
PXServiceSessionUtil::PXServiceSessionUtil(std::chrono::milliseconds transferTimeout, QObject *parent)
    : QObject(parent)
    , m_http(new HttpClient(transferTimeout, this))
    , m_random([] { return QRandomGenerator::global()->generate(); })
{
}

PXServiceSessionUtil::~PXServiceSessionUtil() = default;

// Read from the settings on each call, so a changed address applies to the next request. An
// address of blanks only counts as not set.
QString PXServiceSessionUtil::cloudHost()
{
    return UserDefaults::standard().stringForKey(kCloudHostKey).trimmed();
}

bool PXServiceSessionUtil::isConfigured() const
{
    return !cloudHost().isEmpty();
}

QString PXServiceSessionUtil::notConfiguredText()
{
    return Bundle::localizedString(QStringLiteral("plexora.cloud not configured"), QStringLiteral("PXLocalize1_5"),
                                   QStringLiteral("The cloud service address is not set on this computer."));
}

// Gives empty text without a host; endpointUrl would then hold the bare path, which is why
// sendJson checks isConfigured first.
QString PXServiceSessionUtil::baseUrl() const
{
    const QString host = cloudHost();
    if (host.isEmpty())
        return {};
    // The scheme is added only so that QUrl can separate host and port: "localhost:8080" gives
    // "localhost". Without it QUrl would take "localhost" for the scheme.
    const QString hostName = QUrl(QStringLiteral("http://") + host).host();
    // Plain HTTP is used for a loopback host or when the settings allow it; any other host gets
    // HTTPS.
    const bool plain = isLoopbackHost(hostName) || ServiceSettings::allowPlainHttp();
    return (plain ? QStringLiteral("http://") : QStringLiteral("https://")) + host + kServicePath;
}

QUrl PXServiceSessionUtil::endpointUrl(const QString &path) const
{
    return QUrl(baseUrl() + path);
}

void PXServiceSessionUtil::setProgressValue(double value)
{
    // Off the main thread the call is queued and returns before the value has changed. The object
    // has to live on the main thread, or the queued call would land here and queue itself again.
    if (!isMainThread()) {
        QMetaObject::invokeMethod(this, [this, value] { setProgressValue(value); }, Qt::QueuedConnection);
        return;
    }
    const double old = m_progressValue;
    m_progressValue = value;
    // Sent even when the new value equals the old one; receivers get both and can compare.
    emit progressValueChanged(value, old);
}

// Fills in the headers common to all requests. The address and body are still missing, and
// sendJson adds them and replaces the method.
HttpRequest PXServiceSessionUtil::requestSerializer() const
{
    HttpRequest r;
    r.method = "POST";
    // The C locale keeps the digits and the format the same whatever language the computer uses.
    const QString time = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const quint32 random = m_random ? m_random() : 0;
    // The request number is the time followed directly by six digits: a random value of 7000042
    // leaves 42, padded to 000042. It tells apart requests made within the same second, though
    // equal numbers remain possible.
    const QString id = time + QString::asprintf("%06u", unsigned(random % 1000000u));
    const PXUser &user = PXUser::currentUser();
    r.setHeader("Content-Type", "application/json");
    r.setHeader("Accept", "application/json");
    r.setHeader("request-time", time.toUtf8());
    r.setHeader("request-id", id.toUtf8());
    if (!user.userID().isEmpty())
        r.setHeader("device-code", user.userID().toUtf8());
    r.setHeader("edition", (QStringLiteral("Mac") + PXUtil::appVersion()).toUtf8());
    if (!m_accessToken.isEmpty())
        r.setHeader("access-token", m_accessToken.toUtf8());
    r.setHeader("user-agent", "Mac");
    r.setHeader("app-type", "free");
    return r;
}

// Falls back in two steps when the user has no token: first the placeholder from the settings,
// then the built-in one.
QString PXServiceSessionUtil::getUserToken() const
{
    const QString token = PXUser::currentUser().token();
    if (!token.isEmpty())
        return token;
    const QString placeholder = UserDefaults::standard().stringForKey(kPlaceholderTokenKey);
    return placeholder.isEmpty() ? kDefaultPlaceholderToken : placeholder;
}

// Returns the e-mail address, not PXUser's userID, which goes out as the device-code header. Users
// without an address share one fixed key.
QString PXServiceSessionUtil::getUserID() const
{
    const QString email = PXUser::currentUser().email();
    return email.isEmpty() ? kNoEmailKey : email;
}

// These are values of "state" in the reply body, not HTTP status codes. Other states leave the
// user as is, and nothing is saved.
void PXServiceSessionUtil::checkStatusCode(const QString &state)
{
    if (state == QLatin1String("204") || state == QLatin1String("205") || state == QLatin1String("206")) {
        PXUser::currentUser().configIsOnline(false);
        PXUser::save();
    }
}

// Run after a successful answer: renews the token, marks the user online, saves, and then starts
// the pending uploads for that user.
void PXServiceSessionUtil::setUserTokenFrom(const QString &token, const QString &tag)
{
    PXUser &user = PXUser::currentUser();
    // A success without a token keeps the one we have.
    if (!token.isEmpty())
        user.setToken(token);
    user.configIsOnline(true);
    PXUser::save();
    // The success of a picture upload is left out, so it does not start the pending uploads again
    // from its own answer.
    if (tag != QLatin1String("uploadNodeImagesWithNodeImageRecords")) {
        if (PXPendingUploadHolder *holder = PXPendingUploadHolder::current())
            holder->startUpload(getUserID(), tag);
    }
}

// Unlike setUserTokenFrom, this stores an empty token too and starts no uploads. The token is set
// after the address, so it stands whatever setEmail does to the user.
void PXServiceSessionUtil::setUserTokenAndEmail(const QString &token, const QString &email)
{
    PXUser &user = PXUser::currentUser();
    user.setEmail(email);
    user.setToken(token);
    user.configIsOnline(true);
    PXUser::save();
}

std::optional<QJsonObject> PXServiceSessionUtil::decodeGzipData(const QByteArray &body, const QString &tag) const
{
    // The body is UTF-8 text in which each character stands for one byte of the gzip stream: the
    // bytes C2 8B decode to the character 8B, which Latin-1 turns back into the single byte 8B.
    // Raw gzip bytes would not survive this step.
    const QByteArray stream = QString::fromUtf8(body).toLatin1();
    // The size limit bounds how much memory a small compressed body can take up. A body that is
    // not gzip and one that fails to inflate end the same way.
    const std::optional<QByteArray> inflated = CloudGzip::isGzip(stream) ? CloudGzip::inflate(stream, kMaxInflatedReplyBytes) : std::nullopt;
    if (!inflated) {
        qCWarning(lcCloud).noquote() << QStringLiteral("PXServiceSessionUtil.%1() gzip data error").arg(tag);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*inflated, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcCloud).noquote() << QStringLiteral("PXServiceSessionUtil.%1() json Error(%2)").arg(tag, error.errorString());
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Brings the state to text so that callers compare one type: 200, 200.0 and "200" all give "200".
// A fraction is written with up to 17 digits, and a missing state or another type gives empty
// text, which matches no known state.
QString PXServiceSessionUtil::stateText(const QJsonObject &object)
{
    const QJsonValue state = object.value(QStringLiteral("state"));
    if (state.isString())
        return state.toString();
    if (state.isDouble()) {
        const double d = state.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return {};
}

namespace {
// One flag for the whole process, shared by all instances; the reference lets readReply write it.
bool &lastTls()
{
    static bool tls = false;
    return tls;
}
} // namespace

// Speaks of the latest reply read, whoever sent it, and a later success resets it. To judge one
// particular request use tlsFailure in its ServiceReply.
bool PXServiceSessionUtil::lastFailureWasTls()
{
    return lastTls();
}

// Here failed means that the answer could not be read, not that the service refused: a readable
// reply with state "204" has failed as false, so callers must check the state too.
PXServiceSessionUtil::ServiceReply PXServiceSessionUtil::readReply(const HttpReply &reply, Reader reader)
{
    ServiceReply out;
    out.transport = reply.failure;
    out.tlsFailure = reply.failure == HttpReply::Failure::Transport && reply.tlsFailure;
    out.httpStatus = reply.status;
    lastTls() = out.tlsFailure;
    std::optional<QJsonObject> object;
    switch (reader) {
    case Reader::Json:
        object = HttpReaders::readJson(reply);
        break;
    case Reader::Picture:
        object = HttpReaders::readPictureJson(reply);
        break;
    // A raw reply has no object and, on success, an empty state, so applyReplyConvention changes
    // nothing for it.
    case Reader::Raw:
        out.raw = HttpReaders::readRaw(reply);
        out.failed = !out.raw.has_value();
        out.state = out.failed ? QStringLiteral("500") : QString();
        return out;
    }
    if (!object) {
        out.failed = true;
        out.state = QStringLiteral("500");
        return out;
    }
    out.object = *object;
    out.state = stateText(out.object);
    return out;
}

// The path must match a row exactly; any other path gets the default policy.
PXServiceSessionUtil::EndpointPolicy PXServiceSessionUtil::policyFor(const QString &path)
{
    struct Row
    {
        const char *path;
        bool checkStatus;
        bool refresh;
        const char *tag;
    };
    // Which endpoints mark the user offline on an expired login and which
    // refresh the token on success. The account endpoints handle their
    // states themselves.
    static const Row rows[] = {
        {"/data/dataSynchronousUpload", true, true, ""},
        {"/data/dataSynchronousDownload", true, true, "downloadProjectWithIdentifiers"},
        {"/data/dataEditionList", true, true, "requestProjectEditionList"},
        {"/data/dataSynchronousList", true, true, "requestProjectListFromServerWithCompletion"},
        {"/data/dataInfoGzipList", true, true, "requestProjectGzipInfo"},
        {"/data/fileSynchronousUpload", true, true, "uploadFileInInfoData"},
        {"/data/fileGzipSynchronousDownload", true, true, "downloadGzipFiles"},
        {"/file/up", false, true, "uploadNodeImagesWithNodeImageRecords"},
    };
    // The tag of the "/file/up" row must stay equal to the text compared in setUserTokenFrom,
    // which holds back the pending uploads for it.
    for (const Row &row : rows)
        if (path == QLatin1String(row.path))
            return {row.checkStatus, row.refresh, QString::fromLatin1(row.tag)};
    return {};
}

// An unreadable reply changes nothing about the login, so a broken connection does not mark the
// user offline here.
void PXServiceSessionUtil::applyReplyConvention(const ServiceReply &reply, const EndpointPolicy &policy)
{
    if (reply.failed)
        return;
    if (policy.checkStatusCode)
        checkStatusCode(reply.state);
    // A success of a request sent before a sign-out or an e-mail change
    // signs nobody in.
    if (policy.refreshToken && reply.state == QLatin1String("200")
        && reply.session == PXUser::currentUser().session())
        setUserTokenFrom(reply.object.value(QStringLiteral("token")).toString(), policy.tag);
}

void PXServiceSessionUtil::debugLine(const QString &operation, const QUrl &url, const char *phase, bool always) const
{
    if (!m_logDebug && !always)
        return;
    qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceSessionUtil.%1(%2),%3")
                                     .arg(operation, HttpClient::urlForLog(url), QLatin1String(phase));
}

quint64 PXServiceSessionUtil::postJson(const QString &operation, const QString &path, const QJsonObject &body,
                                    Reader reader, ReplyHandler done, HttpClient::Progress progress, bool alwaysLog)
{
    return sendJson(operation, "POST", path, body, reader, std::move(done), std::move(progress), alwaysLog);
}

// Returns the number HttpClient gives the request, or 0 when nothing was sent. In the latter case
// the handler has already run before this returns, so callers must be ready for it inside the
// call.
quint64 PXServiceSessionUtil::sendJson(const QString &operation, const QByteArray &method, const QString &path,
                                    const QJsonObject &body, Reader reader, ReplyHandler done,
                                    HttpClient::Progress progress, bool alwaysLog)
{
    if (!isConfigured()) {
        qCInfo(lcCloud).noquote() << "cloud service not configured;" << operation << "not sent";
        ServiceReply failed;
        failed.failed = true;
        failed.notConfigured = true;
        failed.state = QStringLiteral("500");
        failed.session = PXUser::currentUser().session();
        if (done)
            done(failed);
        return 0;
    }
    HttpRequest request = requestSerializer();
    request.method = method;
    request.url = endpointUrl(path);
    // A GET carries no body, and the argument is ignored.
    if (method != "GET")
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Taken before sending, so that applyReplyConvention can compare it with the session at the
    // time of the answer.
    const quint64 session = PXUser::currentUser().session();
    debugLine(operation, request.url, "start", alwaysLog);
    const QUrl url = request.url;
    return m_http->send(
        request,
        [this, operation, path, url, reader, session, alwaysLog, done = std::move(done)](const HttpReply &httpReply) {
            ServiceReply reply = readReply(httpReply, reader);
            reply.session = session;
            debugLine(operation, url, reply.failed ? "failure" : "success", alwaysLog);
            // Comes before the handler, which therefore already sees the renewed token or the
            // offline mark.
            applyReplyConvention(reply, policyFor(path));
            if (done)
                done(reply);
        },
        std::move(progress));
}
