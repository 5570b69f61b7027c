#pragma once
// The one client of the cloud account service. It makes every request of
// the cloud subsystem (JSON POSTs under <base URL> = <scheme>://<host>
// /OssService with the shared headers), turns each reply into a state text,
// keeps the current user's token fresh from the replies, marks the user
// offline when the service says the login expired, resumes the user's
// pending picture uploads after a success, and unpacks the service's
// gzip-as-text replies. Calls and completions run on the main thread.
//
// Settings (user defaults): "Services/cloudHost" ("host[:port]", empty:
// not configured, every endpoint completes at once with "500" and sends
// nothing), "Services/cloudPlaceholderToken" (the token of a user without
// one, "908547" by default) and "Services/allowPlainHttp".
#include "cloud/HttpClient.h"
#include "model/PXNodeBaseModel.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class PXServiceTimeInfoData;
class PXSpaceBaseModel;
class PXUser;

class PXServiceSessionUtil : public QObject
{
    Q_OBJECT
    // The part of the last map upload's body sent so far, 0 to 1.
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged)
public:
    static inline const QString kCloudHostKey = QStringLiteral("Services/cloudHost");
    static inline const QString kPlaceholderTokenKey = QStringLiteral("Services/cloudPlaceholderToken");
    static inline const QString kDefaultPlaceholderToken = QStringLiteral("908547");
    static inline const QString kServicePath = QStringLiteral("/OssService");
    static inline const QString kNoEmailKey = QStringLiteral("------------------");
    // The most a gzip reply may inflate to. The largest real replies are
    // map downloads: a 10,000-node map is about 5 MB of JSON. 128 MB is far
    // above that and bounds what a small hostile stream (a few hundred kB of
    // gzip can inflate to gigabytes) makes the application hold.
    static constexpr qsizetype kMaxInflatedReplyBytes = qsizetype(128) * 1024 * 1024;

    // How a reply body is read.
    enum class Reader { Json, Raw, Picture };

    // One reply after the convention's reading: "500" for a failed request
    // (then object and raw are empty), else the "state" as text (a number
    // as its decimal text; empty without "state").
    struct ServiceReply
    {
        QString state;
        bool failed = false;
        QJsonObject object;            // the JSON reply (Json and Picture readers)
        std::optional<QByteArray> raw; // the body (Raw reader)
        quint64 session = 0;           // the user's session when the request started
        // What went wrong with a failed request, for messages: the
        // transport's failure and the HTTP status (0 without an answer).
        // A failure None with a 2xx status is a reply that could not be read.
        HttpReply::Failure transport = HttpReply::Failure::None;
        bool tlsFailure = false; // a Transport failure of the secure connection
        int httpStatus = 0;
        bool notConfigured = false;
    };
    using ReplyHandler = std::function<void(const ServiceReply &)>;
    using StateCompletion = std::function<void(const QString &state)>;

    // What the client itself does with an endpoint's replies.
    struct EndpointPolicy
    {
        bool checkStatusCode = false; // "204"-"206" mark the user offline
        bool refreshToken = false;    // "200" stores the reply's token
        QString tag;                  // the caller tag of the token refresh
    };
    static EndpointPolicy policyFor(const QString &path);

    // Whether the last request that ended failed at its secure connection
    // (the service's certificate or handshake was refused): messages then
    // say so instead of blaming the Internet connection.
    static bool lastFailureWasTls();

    static PXServiceSessionUtil *defaultUtil();
    explicit PXServiceSessionUtil(std::chrono::milliseconds transferTimeout = HttpClient::kDefaultTransferTimeout,
                                  QObject *parent = nullptr);
    ~PXServiceSessionUtil() override;

    // Settings, read on every call.
    static QString cloudHost();
    bool isConfigured() const;
    // The text the account windows and the sign-in gate show while the
    // service is not configured.
    static QString notConfiguredText();
    QString baseUrl() const; // empty while not configured
    QUrl endpointUrl(const QString &path) const;

    QString accessToken() const { return m_accessToken; } // never set
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);

    // The 32-bit random source of "request-id" (tests inject their own).
    void setRandomSource(std::function<quint32()> source) { m_random = std::move(source); }
    HttpClient *httpClient() const { return m_http; }

    // The shared headers in their order, fresh time and id; no URL or body.
    HttpRequest requestSerializer() const;
    QString getUserToken() const;
    QString getUserID() const;
    void checkStatusCode(const QString &state);
    // Token refresh: token stored, online, saved, then (unless the tag is
    // the picture upload's) the user's pending pictures resumed.
    void setUserTokenFrom(const QString &token, const QString &tag);
    // E-mail and token stored, online, saved; resumes nothing.
    void setUserTokenAndEmail(const QString &token, const QString &email);
    // The gzip-as-text body unpacked to its JSON object, or nothing.
    std::optional<QJsonObject> decodeGzipData(const QByteArray &body, const QString &tag) const;

    // The one road of every JSON request: POST of `body` to the endpoint
    // path, the reply read and passed through the reply convention of the
    // path's policy, then `done`. `operation` names the request in debug
    // lines. Not configured: `done` runs at once with "500". Returns the
    // HTTP client's id of the request (for cancel), 0 when none was sent.
    quint64 postJson(const QString &operation, const QString &path, const QJsonObject &body, Reader reader,
                  ReplyHandler done, HttpClient::Progress progress = {}, bool alwaysLog = false);
    // The same road for any method; a GET sends no body.
    quint64 sendJson(const QString &operation, const QByteArray &method, const QString &path, const QJsonObject &body,
                  Reader reader, ReplyHandler done, HttpClient::Progress progress = {}, bool alwaysLog = false);
    // Reads a reply under the convention (no effects).
    static ServiceReply readReply(const HttpReply &reply, Reader reader);
    static QString stateText(const QJsonObject &object);
    // The effects of a reply's state under a policy.
    void applyReplyConvention(const ServiceReply &reply, const EndpointPolicy &policy);

    // ---- project data endpoints ("/data/...", edition, support group) ----
    using DataCompletion = std::function<void(const std::optional<QJsonObject> &data, const QString &state)>;
    using ObjectCompletion = std::function<void(const QString &state, const std::optional<QJsonObject> &reply)>;
    // (phase, upload time, state): phase 1 the maps are stored and the
    // pictures follow; phase 2 the operation has ended.
    using MapUploadCompletion = std::function<void(int phase, const QString &uploadTime, const QString &state)>;
    using PictureProgress = std::function<void(qint64 finished, qint64 total)>;

    QString getProjectSynDownloadUrl() const { return baseUrl() + QStringLiteral("/data/dataSynchronousDownload"); }
    QString getProjectUrl() const { return baseUrl() + QStringLiteral("/data/dataInfoGzipList"); }
    QString getGzipSynUrl() const { return baseUrl() + QStringLiteral("/data/fileGzipSynchronousDownload"); }

    // Whole projects with their folders, maps and nodes, then their
    // pictures; completes with the picture run's state after a "200".
    void uploadProjectsWithSpaceModels(const std::optional<QList<std::shared_ptr<PXSpaceBaseModel>>> &projects,
                                       StateCompletion completion);
    // Changed maps (and the forms of their projects), then their pictures.
    void uploadFileInInfoData(const QList<std::shared_ptr<PXSpaceBaseModel>> &projects, const PXMapModelList &maps,
                              PictureProgress imageProgress, MapUploadCompletion completion);
    // The same for an upload set: its project and file lists.
    void uploadFileInInfoData(const PXServiceTimeInfoData &upload, PictureProgress imageProgress,
                              MapUploadCompletion completion);
    void downloadProjectWithIdentifiers(const QStringList &identifiers, DataCompletion completion);
    void requestProjectListFromServerWithCompletion(std::function<void(const QString &state, const QJsonValue &tworkspaces)> completion);
    void requestProjectGzipInfo(const QStringList &identifiers, ObjectCompletion completion);
    void downloadGzipFiles(const std::optional<PXMapModelList> &maps, DataCompletion completion);
    void requestProjectEditionList(ObjectCompletion completion);
    // A failed request runs no completion (both).
    void getIsForceID(std::function<void(const QString &state, const QString &edition, const QString &planName,
                                         const QString &force)> completion);
    void getQQCode(std::function<void(const QJsonObject &info, const QString &state)> completion);

    // The lists of a download reply: exactly "tworkspaces", "tfiles" and
    // "tnodes", each the reply's value or the empty text.
    static QJsonObject dataOf(const QJsonObject &reply);

    // The picture upload "/file/up": one multipart POST of the batch's
    // pictures ("nodeImage", "<identifier>.png", image/jpeg) and a "body"
    // field {"token", "identifiers"}. An empty batch completes with "200"
    // without a request. Returns the request id (0 without a request).
    quint64 uploadNodeImagesWithNodeImageRecords(const QList<std::pair<QString, QByteArray>> &batch,
                                                 StateCompletion completion);

    // Account endpoints ("/user/...").
    void getVerifyCodeInSSLModeWithEmailAddress(const QString &email, int codeType, StateCompletion completion);
    void checkVerifyCodeWithEmail(const QString &email, const QString &verifyCode,
                                  std::function<void(const QString &state, const QString &tmpToken)> completion);
    void registerUserWithEmail(const QString &email, const QString &tmpToken, const QString &password,
                               StateCompletion completion);
    void loginUserWithEmail(const QString &email, const QString &password,
                            std::function<void(const QString &state, const QString &token, const QString &userId)> completion);
    // The same with the whole reply, so that a failure can say what failed.
    void loginWithReply(const QString &email, const QString &password, ReplyHandler completion);
    void checkLoginStateWithAccessToken(const QString &token, StateCompletion completion);
    void resetPasswordWithEmailAddress(const QString &email, const QString &password, const QString &tmpToken,
                                       std::function<void(const QString &state, const QString &token)> completion);
    void changePasswordWithEmailAddress(const QString &email, const QString &oldPassword, const QString &password,
                                        StateCompletion completion);
    void deleteUser(const PXUser &user, StateCompletion completion);
    void logoutUserWithAccessToken(const QString &token, StateCompletion completion);

signals:
    void progressValueChanged(double newValue, double oldValue);

private:
    void debugLine(const QString &operation, const QUrl &url, const char *phase, bool always) const;

    HttpClient *m_http = nullptr;
    QString m_accessToken;
    bool m_logDebug = false;
    double m_progressValue = 0.0;
    std::function<quint32()> m_random;
};
