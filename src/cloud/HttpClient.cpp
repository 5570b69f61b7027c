/*
 * Sends requests to outside services through one QNetworkAccessManager and hands each outcome to a
 * completion. send() and sendMultipart() both go through start(), which files a Running record
 * under a new id and ties the reply's signals to it; finish() or cancel() takes the record out
 * again, and whichever comes first decides whether the completion runs. The signal handlers share
 * the record, so a flag set in one of them, such as tooLarge, tells replyFrom() later why the
 * reply was aborted. Flags must be set before abort(), which can emit finished() at once.
 */
#include "cloud/HttpClient.h"

#include "cloud/Logging.h"
#include "cloud/ServiceUrl.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first match in list order wins. A missing header and one with an empty value both give an
// empty array; HttpRequest::hasHeader() tells them apart.
QByteArray findHeader(const HttpHeaderList &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

// "Text/HTML; charset=utf-8" becomes "text/html", the form in which the readers compare types.
QByteArray mimeTypeOf(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// Network errors that stand for an HTTP answer with an error status.
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

} // namespace

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Only the first header of that name gets the value; later duplicates stay, whereas
    // removeHeader() drops them all.
    for (auto &h : headers) {
        if (sameName(h.first, name)) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray &name)
{
    headers.removeIf([&](const auto &h) { return sameName(h.first, name); });
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

// State of one request, owned jointly by m_running and the signal handlers. A handler that still
// holds it after cancel() has dropped the id sees cancelled and does nothing.
struct HttpClient::Running
{
    QPointer<QNetworkReply> reply;
    Completion completion;
    Progress progress;
    bool cancelled = false;
    bool tooLarge = false;
    bool timedOut = false; // cut at the total time-out
    qint64 totalTimeoutSeconds = 0;
    qint64 maxBytes = 0;
    QByteArray body; // read as it arrives, so that the cap holds
};

HttpClient::HttpClient(std::chrono::milliseconds transferTimeout, QObject *parent)
    : QObject(parent)
    , m_timeout(transferTimeout)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    cancelAll();
}

QString HttpClient::urlForLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

quint64 HttpClient::send(const HttpRequest &request, Completion completion, Progress progress)
{
    return start(request, nullptr, std::move(completion), std::move(progress));
}

quint64 HttpClient::sendMultipart(const HttpRequest &request, QHttpMultiPart *form,
                                  Completion completion, Progress progress)
{
    return start(request, form, std::move(completion), std::move(progress));
}

quint64 HttpClient::start(const HttpRequest &request, QHttpMultiPart *form, Completion completion,
                          Progress progress)
{
    // Ids start at 1, which leaves 0 free to mean no request.
    const quint64 id = m_nextId++;
    auto running = std::make_shared<Running>();
    running->completion = std::move(completion);
    running->progress = std::move(progress);
    // Filed before the address check, so that cancel() also works on a refused request whose
    // completion is still queued.
    m_running.insert(id, running);

    if (!isAllowedServiceUrl(request.url)) {
        qCWarning(lcCloud).noquote() << "refused service address" << urlForLog(request.url);
        delete form;
        // Waits for the event loop, so the caller has the id before the completion runs. If
        // cancel() took the entry meanwhile, the lookup fails and nothing is reported.
        QTimer::singleShot(0, this, [this, id] {
            const auto it = m_running.find(id);
            if (it == m_running.end())
                return;
            const std::shared_ptr<Running> r = it.value();
            m_running.erase(it);
            if (r->cancelled || !r->completion)
                return;
            HttpReply reply;
            reply.failure = HttpReply::Failure::Refused;
            reply.errorText = QStringLiteral("address refused");
            r->completion(reply);
        });
        return id;
    }

    QNetworkRequest qrequest(request.url);
    for (const auto &h : request.headers)
        qrequest.setRawHeader(h.first, h.second);
    qrequest.setTransferTimeout(int(m_timeout.count()));
    // No redirect is followed, also on the same host: on a 307 or 308 the
    // body would go out again to wherever the answer points.
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = nullptr;
    if (form) {
        reply = m_manager->sendCustomRequest(qrequest, request.method, form);
        // The form must outlive the upload that reads from it; as a child of the reply it is
        // deleted with it.
        form->setParent(reply);
    } else if (request.method == "GET") {
        reply = m_manager->get(qrequest);
    } else {
        reply = m_manager->sendCustomRequest(qrequest, request.method, request.body);
    }
    running->reply = reply;
    running->maxBytes = m_maxReplyBytes;

    // The total time-out: the idle one restarts with every byte.
    if (m_totalTimeout.count() > 0) {
        // As a child of the reply the timer dies with it, so it cannot fire for a deleted one.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [running] {
            QNetworkReply *r = running->reply;
            if (!r || running->cancelled || r->isFinished())
                return;
            // Set before abort(), as finish() may run inside that call and Qt itself reports only
            // a cancelled operation.
            running->timedOut = true;
            r->abort();
        });
        running->totalTimeoutSeconds = qint64(m_totalTimeout.count() / 1000);
        deadline->start(m_totalTimeout);
    }

    // The body is taken as it arrives and the request cut when it passes
    // the cap, announced or not.
    auto overCap = [running](qint64 bytes) { return running->maxBytes > 0 && bytes > running->maxBytes; };
    // Cuts an announced oversize before its body is read: with the default cap of 67108864 bytes,
    // a Content-Length of 67108865 is refused and 67108864 passes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [running, overCap] {
        QNetworkReply *r = running->reply;
        if (!r || running->cancelled)
            return;
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && overCap(length.toLongLong())) {
            running->tooLarge = true;
            r->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [running, overCap] {
        QNetworkReply *r = running->reply;
        if (!r || running->cancelled || running->tooLarge)
            return;
        // Counts the bytes waiting in the reply before they are copied. With a cap of 100 and 90
        // held, 10 more are taken and 11 abort the request.
        if (overCap(running->body.size() + r->bytesAvailable())) {
            running->tooLarge = true;
            running->body.clear();
            r->abort();
            return;
        }
        running->body += r->readAll();
    });

    if (running->progress) {
        connect(reply, &QNetworkReply::uploadProgress, this,
                [running](qint64 sent, qint64 total) {
                    if (!running->cancelled && running->progress)
                        running->progress(sent, total);
                });
    }
    connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    return id;
}

HttpReply HttpClient::replyFrom(QNetworkReply *reply, const Running &running)
{
    HttpReply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Order matters: our own aborts look like cancelled operations in Qt's error code, so the two
    // flags are checked before that code is read.
    if (running.tooLarge) {
        out.failure = HttpReply::Failure::TooLarge;
        out.status = status.toInt();
        out.errorText = QStringLiteral("reply larger than %1 bytes").arg(running.maxBytes);
        return out;
    }
    if (running.timedOut) {
        out.failure = HttpReply::Failure::Timeout;
        out.errorText = QStringLiteral("no whole reply within %1 s").arg(running.totalTimeoutSeconds);
        return out;
    }
    out.body = running.body;
    if (reply->isOpen())
        out.body += reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append({pair.first, pair.second});
    out.contentType = reply->rawHeader("Content-Type");
    out.mimeType = mimeTypeOf(out.contentType);
    // Qt reports a 404 as an error although the server answered, so with a status present it
    // counts as an answer: failure stays None, and status and body go to the caller.
    if (error == QNetworkReply::NoError || (status.isValid() && isHttpStatusError(error))) {
        out.status = status.toInt();
        if (out.status <= 0) {
            out.failure = HttpReply::Failure::Transport;
            out.errorText = QStringLiteral("no HTTP status");
        } else if (out.status >= 300 && out.status < 400) {
            out.failure = HttpReply::Failure::Redirected;
            // Status and headers stay, so a caller can still read Location.
            out.body.clear();
            out.errorText = QStringLiteral("redirect (HTTP %1) not followed").arg(out.status);
        }
        return out;
    }
    // A connection cut halfway may already have a status and part of a body; both are dropped, so
    // that no partial answer passes for a whole one.
    out.status = 0;
    out.body.clear();
    out.errorText = reply->errorString();
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        out.failure = HttpReply::Failure::Timeout;
    } else {
        out.failure = HttpReply::Failure::Transport;
        out.tlsFailure = error == QNetworkReply::SslHandshakeFailedError;
    }
    return out;
}

void HttpClient::finish(quint64 id)
{
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    const std::shared_ptr<Running> running = it.value();
    // Taken out before the completion runs, so that the completion may send or cancel requests
    // without meeting this one.
    m_running.erase(it);
    QNetworkReply *reply = running->reply;
    if (!reply)
        return;
    // Deleted later because this runs inside the reply's own finished() signal.
    reply->deleteLater();
    if (running->cancelled || !running->completion)
        return;
    // A request cut at the reply cap is told by its flag; cancel() is the
    // only other abort on our side, and a cancelled request never gets here,
    // so any other abort seen now is the transfer time-out.
    const HttpReply result = replyFrom(reply, *running);
    if (result.failure != HttpReply::Failure::None)
        qCInfo(lcCloud).noquote() << "request failed" << urlForLog(reply->url()) << result.errorText;
    running->completion(result);
}

void HttpClient::cancel(quint64 id)
{
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    const std::shared_ptr<Running> running = it.value();
    m_running.erase(it);
    running->cancelled = true;
    if (running->reply) {
        // Disconnected first, since abort() emits finished() and that would lead back into
        // finish().
        running->reply->disconnect(this);
        running->reply->abort();
        running->reply->deleteLater();
    }
}

void HttpClient::cancelAll()
{
    const QList<quint64> ids = m_running.keys();
    for (quint64 id : ids)
        cancel(id);
}
