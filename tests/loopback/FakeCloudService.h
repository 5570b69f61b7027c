#pragma once
// A small stateful cloud account service on the loopback server, speaking
// the documented protocol (docs/service-protocols.md, cloud section) under
// "/OssService": users, verify codes, temporary tokens and tokens. Any
// endpoint can be made to fail on cue (a scripted reply in place of the
// service's own, a given number of times or for good).
#include "LoopbackHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Loopback {

class FakeCloudService : public QObject
{
    Q_OBJECT
public:
    static inline const QByteArray kBasePath = QByteArrayLiteral("/OssService");

    explicit FakeCloudService(QObject *parent = nullptr);

    bool start();
    LoopbackHttpServer &server() { return m_server; }
    QString hostAndPort() const { return m_server.hostAndPort(); }

    struct Account
    {
        QString password;
        QString userId;
        QString token;
    };
    // Accounts by e-mail; tokens by value.
    void addAccount(const QString &email, const QString &password, const QString &userId);
    const QHash<QString, Account> &accounts() const { return m_accounts; }
    QString tokenOf(const QString &email) const { return m_accounts.value(email).token; }
    QString codeSentTo(const QString &email) const { return m_codes.value(email); }
    QString tmpTokenOf(const QString &email) const { return m_tmpTokens.value(email); }
    bool isValidToken(const QString &token) const;
    // Every password, code, temporary token and token the service has
    // seen or issued: texts that must never reach a log.
    const QStringList &secrets() const { return m_secrets; }

    // In place of the service's answer at `endpoint` ("/user/login"):
    // `times` times, or for good when negative.
    void setFault(const QByteArray &endpoint, const ScriptedReply &reply, int times = -1);
    // Shorthand: answer this JSON object.
    void setAnswer(const QByteArray &endpoint, const QJsonObject &answer, int times = -1);
    void clearFaults();

    // Rows stored by the data endpoints, by identifier; projects and maps
    // carry the "uploadTime" the service gave them.
    const QHash<QString, QJsonObject> &projects() const { return m_projects; }
    const QHash<QString, QJsonObject> &files() const { return m_files; }
    const QHash<QString, QJsonObject> &nodes() const { return m_nodes; }
    // The upload time the next upload is stamped with ("" : the clock).
    void setNextUploadTime(const QString &time) { m_nextUploadTime = time; }
    // The support-group info and edition answers.
    QJsonObject supportGroup;
    QJsonObject edition;

    // The trash: one entry per trashed project or map, as the trash list
    // answers it ({"identifier", "name", "type", "tworkspace", "tfiles"}).
    const QList<QJsonObject> &trash() const { return m_trash; }
    void addTrashEntry(const QJsonObject &entry) { m_trash.append(entry); }
    // Rows for the service to hold as if uploaded.
    void putProject(const QJsonObject &form) { m_projects.insert(form.value(QStringLiteral("identifier")).toString(), form); }
    void putFile(const QJsonObject &form) { m_files.insert(form.value(QStringLiteral("identifier")).toString(), form); }
    void putNode(const QJsonObject &form) { m_nodes.insert(form.value(QStringLiteral("identifier")).toString(), form); }

    // Pictures received through "/file/up", by node identifier.
    const QHash<QString, QByteArray> &pictures() const { return m_pictures; }
    // Where the service serves a received picture (GET), the "imageUrl" of
    // its node in download replies.
    QString pictureUrl(const QString &identifier) const;

    // The service's own answer to a request (faults aside).
    ScriptedReply answer(const RecordedRequest &request);

    // Requests that reached an endpoint, bodies parsed.
    QList<RecordedRequest> requestsTo(const QByteArray &endpoint) const;
    static QJsonObject bodyOf(const RecordedRequest &request);

private:
    ScriptedReply handle(const RecordedRequest &request);
    QJsonObject serve(const QByteArray &endpoint, const QJsonObject &body);
    QJsonObject receivePictures(const RecordedRequest &request);
    QJsonObject receiveUpload(const QJsonObject &body, bool answerTime);
    QJsonObject download(const QStringList &projectIds, const QStringList &fileIds);
    // The gzip list's summary: project forms with "uploadTime" and
    // "tfileCount", and their folder and map forms; no nodes.
    QJsonObject summary(const QStringList &projectIds);
    bool moveToTrash(const QString &id, bool project);
    bool takeFromTrash(const QString &id, bool restore);
    QJsonObject trashList() const;
    QJsonObject trashDownload(const QStringList &fileIds) const;
    QString uploadTime();
    QJsonObject withFreshToken(QJsonObject answer, const QString &token);
    QString newToken();

    LoopbackHttpServer m_server;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_codes;
    QHash<QString, QString> m_tmpTokens;
    QHash<QString, QByteArray> m_pictures;
    QHash<QString, QJsonObject> m_projects;
    QHash<QString, QJsonObject> m_files;
    QHash<QString, QJsonObject> m_nodes;
    QList<QJsonObject> m_trash;
    QString m_nextUploadTime;
    QHash<QByteArray, std::pair<ScriptedReply, int>> m_faults;
    QStringList m_secrets;
    int m_counter = 0;
};

} // namespace Loopback
