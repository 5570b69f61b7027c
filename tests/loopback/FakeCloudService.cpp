/*
 * Plays a cloud account and sync service out of in-memory tables, so that one request changes what
 * later ones see. The loopback server passes requests to handle, where a scripted fault wins and
 * answer deals with the rest: pictures and gzip lists there, the remaining POST endpoints in
 * serve. Many calls replace the caller's token, so a client has to carry the newest one from reply
 * to reply. Registering takes the calls getCode, checkedCode and registered, in that order, each
 * using what the one before it issued. Codes, temporary tokens, user ids and tokens share one
 * counter.
 */
#include "FakeCloudService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>

namespace Loopback {

// Declared outside the unnamed namespace because answer uses it before its definition; inside that
// namespace it would name a different function.
QStringList identifiersOf(const QJsonValue &v);

namespace {

// The result code is a string in the JSON body, separate from the HTTP status, so a refusal such
// as "201" still arrives as an ordinary JSON reply.
QJsonObject state(const char *code)
{
    return QJsonObject{{QStringLiteral("state"), QLatin1String(code)}};
}

// A missing key and a value that is not a string both read as empty text, so callers test for
// empty before they compare with stored values.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

} // namespace

FakeCloudService::FakeCloudService(QObject *parent)
    : QObject(parent)
{
    // The server tries its queue and its routes before this fallback, so single requests can still
    // be overridden there.
    m_server.setFallback([this](const RecordedRequest &r) { return handle(r); });
}

bool FakeCloudService::start()
{
    return m_server.listen();
}

// The new account has no token and counts as logged out until a login. Adding the same e-mail
// again replaces the whole account, its token included.
void FakeCloudService::addAccount(const QString &email, const QString &password, const QString &userId)
{
    m_accounts.insert(email, Account{password, userId, QString()});
    m_secrets.append(password);
}

bool FakeCloudService::isValidToken(const QString &token) const
{
    // Logged-out accounts hold an empty token, so without this test an empty text would match
    // them.
    if (token.isEmpty())
        return false;
    for (const Account &a : m_accounts)
        if (a.token == token)
            return true;
    return false;
}

void FakeCloudService::setFault(const QByteArray &endpoint, const ScriptedReply &reply, int times)
{
    // The key is the full path, because handle looks it up by request.path: "/user/login" is
    // stored as "/OssService/user/login". A second call for an endpoint replaces the first.
    m_faults.insert(kBasePath + endpoint, {reply, times});
}

void FakeCloudService::setAnswer(const QByteArray &endpoint, const QJsonObject &answer, int times)
{
    setFault(endpoint, ScriptedReply::json(QJsonDocument(answer).toJson(QJsonDocument::Compact)), times);
}

void FakeCloudService::clearFaults()
{
    m_faults.clear();
}

QList<RecordedRequest> FakeCloudService::requestsTo(const QByteArray &endpoint) const
{
    return m_server.requestsTo(kBasePath + endpoint);
}

QJsonObject FakeCloudService::bodyOf(const RecordedRequest &request)
{
    // A body that is not a JSON object yields an empty object, so the endpoints see missing keys
    // rather than an error.
    return QJsonDocument::fromJson(request.body).object();
}

QString FakeCloudService::newToken()
{
    const QString token = QStringLiteral("tok-%1-%2").arg(++m_counter).arg(QString::number(quintptr(this) % 9973));
    m_secrets.append(token);
    return token;
}

// A scripted reply is returned without running answer, so no account, row or token changes for
// that request.
ScriptedReply FakeCloudService::handle(const RecordedRequest &request)
{
    const auto fault = m_faults.find(request.path);
    if (fault != m_faults.end()) {
        // Copied first, since erasing the entry destroys the stored reply.
        const ScriptedReply reply = fault->first;
        // With a count of 2 the first request leaves 1, and the second reaches 0 and removes the
        // entry. A count that is not positive is left alone, so that fault stays until clearFaults
        // or a new setFault.
        if (fault->second > 0 && --fault->second == 0)
            m_faults.erase(fault);
        return reply;
    }
    return answer(request);
}

// The special paths must be tested above the general rule, which turns away anything but a POST
// below the base path.
ScriptedReply FakeCloudService::answer(const RecordedRequest &request)
{
    if (request.path == kBasePath + "/file/up") {
        const QJsonObject answer = receivePictures(request);
        return ScriptedReply::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    if (request.path.startsWith(kBasePath + "/file/img/") && request.method == "GET") {
        // The 10 is the length of "/file/img/", and the four characters cut off are the ".png"
        // that pictureUrl adds: "/OssService/file/img/n1.png" gives "n1".
        const QString id = QString::fromUtf8(request.path.mid(kBasePath.size() + 10)).chopped(4);
        if (!m_pictures.contains(id))
            return ScriptedReply::text("not found", "text/plain", 404);
        return ScriptedReply::text(m_pictures.value(id), "image/jpeg");
    }
    if (request.path == kBasePath + "/custom/getQQGRCode" && request.method == "GET") {
        QJsonObject o = state("200");
        o.insert(QStringLiteral("qqGRCodeInfo"), supportGroup);
        return ScriptedReply::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    if (request.path == kBasePath + "/recycle/dataFileRecycleGzipList"
        || request.path == kBasePath + "/recycle/dataFileRecycleGzipDownload") {
        const QJsonObject body = bodyOf(request);
        QJsonObject o = request.path.endsWith("GzipList") ? trashList()
                                                          : trashDownload(identifiersOf(body.value(QStringLiteral("tfiles"))));
        // The token goes in before compression, because the finished gzip text can't take another
        // key.
        o = withFreshToken(o, body.value(QStringLiteral("token")).toString());
        return ScriptedReply::text(gzipAsText(QJsonDocument(o).toJson(QJsonDocument::Compact)), "text/html");
    }
    if (request.path == kBasePath + "/data/dataInfoGzipList" || request.path == kBasePath + "/data/fileGzipSynchronousDownload") {
        const QJsonObject body = bodyOf(request);
        QJsonObject o;
        if (request.path.endsWith("dataInfoGzipList")) {
            QStringList ids = identifiersOf(body.value(QStringLiteral("tworkspaces")));
            // Only a missing key means every project; an empty array that is present gets an empty
            // summary.
            if (!body.contains(QStringLiteral("tworkspaces")))
                ids = m_projects.keys();
            o = summary(ids);
        } else {
            QStringList ids;
            for (const QJsonValue &v : body.value(QStringLiteral("tfiles")).toArray())
                ids.append(v.toObject().value(QStringLiteral("identifier")).toString());
            // No projects are passed, so the reply holds just the listed maps and their nodes,
            // with "tworkspaces" empty.
            o = download({}, ids);
        }
        o = withFreshToken(o, body.value(QStringLiteral("token")).toString());
        return ScriptedReply::text(gzipAsText(QJsonDocument(o).toJson(QJsonDocument::Compact)), "text/html");
    }
    if (!request.path.startsWith(kBasePath + '/') || request.method != "POST")
        return ScriptedReply::text("not found", "text/plain", 404);
    const QJsonObject body = bodyOf(request);
    // Noted before serve runs, so a rejected password or code is in the list as well.
    for (const char *key : {"password", "oldPassword", "newPassword", "tmpToken", "code"})
        if (body.value(QLatin1String(key)).isString() && !body.value(QLatin1String(key)).toString().isEmpty())
            m_secrets.append(body.value(QLatin1String(key)).toString());
    const QJsonObject answer = serve(request.path.mid(kBasePath.size()), body);
    return ScriptedReply::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// Gives the account holding this token a new one and adds it to the answer; the old token is
// unknown from then on. An empty or unknown token leaves the answer as it is and reports no error.
QJsonObject FakeCloudService::withFreshToken(QJsonObject answer, const QString &token)
{
    for (Account &a : m_accounts) {
        if (!token.isEmpty() && a.token == token) {
            a.token = newToken();
            answer.insert(QStringLiteral("token"), a.token);
            break;
        }
    }
    return answer;
}

// The pictures come first and the JSON part named "body" last, its "identifiers" naming the
// pictures in the same order. With ["n1","n2"] the message must have three parts, and the first is
// stored under n1.
QJsonObject FakeCloudService::receivePictures(const RecordedRequest &request)
{
    const auto parts = splitMultipart(request.body, multipartBoundary(request.header("Content-Type")));
    if (!parts || parts->isEmpty() || parts->last().name != "body")
        return state("201");
    const QJsonObject body = QJsonDocument::fromJson(parts->last().data).object();
    const QJsonArray identifiers = body.value(QStringLiteral("identifiers")).toArray();
    // Checked before the first insert, so an upload whose counts differ stores nothing.
    if (identifiers.size() != parts->size() - 1)
        return state("201");
    for (qsizetype i = 0; i + 1 < parts->size(); ++i)
        m_pictures.insert(identifiers.at(i).toString(), parts->at(i).data);
    return withFreshToken(state("200"), body.value(QStringLiteral("token")).toString());
}

QString FakeCloudService::pictureUrl(const QString &identifier) const
{
    return m_server.url(QString::fromLatin1(kBasePath) + QStringLiteral("/file/img/") + identifier + QStringLiteral(".png")).toString();
}

// A fixed time is not used up: it stamps each upload until setNextUploadTime replaces it.
QString FakeCloudService::uploadTime()
{
    if (!m_nextUploadTime.isEmpty())
        return m_nextUploadTime;
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

namespace {

// Accepts the list as a JSON array or as a string that holds one, such as
// "[{\"identifier\":\"p1\"}]". Text that does not parse gives an empty array, so nothing is stored
// from it.
QJsonArray arrayOfText(const QJsonValue &v)
{
    return v.isString() ? QJsonDocument::fromJson(v.toString().toUtf8()).array() : v.toArray();
}

} // namespace

// Takes both ["m1"] and [{"identifier":"m1"}]. A value that is not an array gives an empty list.
QStringList identifiersOf(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.isObject() ? e.toObject().value(QStringLiteral("identifier")).toString() : e.toString());
    return out;
}

// A row replaces an earlier one with the same identifier as a whole, without merging keys; stored
// rows the upload does not mention stay.
QJsonObject FakeCloudService::receiveUpload(const QJsonObject &body, bool answerTime)
{
    // Read once, so all rows and the answer carry the same stamp even when the clock supplies it.
    const QString time = uploadTime();
    for (const QJsonValue &v : arrayOfText(body.value(QStringLiteral("tworkspaces")))) {
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("uploadTime"), time);
        m_projects.insert(o.value(QStringLiteral("identifier")).toString(), o);
    }
    for (const QJsonValue &v : arrayOfText(body.value(QStringLiteral("tfiles")))) {
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("uploadTime"), time);
        m_files.insert(o.value(QStringLiteral("identifier")).toString(), o);
    }
    for (const QJsonValue &v : arrayOfText(body.value(QStringLiteral("tnodes")))) {
        QJsonObject o = v.toObject();
        m_nodes.insert(o.value(QStringLiteral("identifier")).toString(), o);
    }
    QJsonObject answer = withFreshToken(state("200"), body.value(QStringLiteral("token")).toString());
    if (answerTime)
        answer.insert(QStringLiteral("uploadTime"), time);
    return answer;
}

QJsonObject FakeCloudService::download(const QStringList &projectIds, const QStringList &fileIds)
{
    QJsonArray spaces, files, nodes;
    // A set, so a map that is both named directly and part of a wanted project is sent once.
    QSet<QString> mapIds(fileIds.begin(), fileIds.end());
    for (const QString &id : projectIds) {
        if (!m_projects.contains(id))
            continue;
        spaces.append(m_projects.value(id));
        for (const QJsonObject &f : std::as_const(m_files))
            if (f.value(QStringLiteral("workSpaceIdentifier")).toString() == id)
                mapIds.insert(f.value(QStringLiteral("identifier")).toString());
    }
    // An id with no stored row adds no file, but it remains in mapIds, so nodes that name it as
    // their map are still sent.
    for (const QString &id : mapIds)
        if (m_files.contains(id))
            files.append(m_files.value(id));
    // Nodes in identifier order, so replies are the same from run to run.
    QStringList nodeIds = m_nodes.keys();
    nodeIds.sort();
    for (const QString &nodeId : std::as_const(nodeIds)) {
        // A copy: "imageUrl" goes into the reply and not into the stored node.
        QJsonObject n = m_nodes.value(nodeId);
        if (!mapIds.contains(n.value(QStringLiteral("mapIdentifier")).toString()))
            continue;
        const QString id = n.value(QStringLiteral("identifier")).toString();
        if (m_pictures.contains(id))
            n.insert(QStringLiteral("imageUrl"), pictureUrl(id));
        nodes.append(n);
    }
    QJsonObject o = state("200");
    o.insert(QStringLiteral("tworkspaces"), spaces);
    o.insert(QStringLiteral("tfiles"), files);
    o.insert(QStringLiteral("tnodes"), nodes);
    return o;
}

// Counts while it copies: a project with two rows in m_files gets "tfileCount" 2. Unknown ids are
// skipped.
QJsonObject FakeCloudService::summary(const QStringList &projectIds)
{
    QJsonArray spaces, files;
    for (const QString &id : projectIds) {
        if (!m_projects.contains(id))
            continue;
        qint64 count = 0;
        for (const QJsonObject &f : std::as_const(m_files)) {
            if (f.value(QStringLiteral("workSpaceIdentifier")).toString() != id)
                continue;
            files.append(f);
            ++count;
        }
        QJsonObject p = m_projects.value(id);
        p.insert(QStringLiteral("tfileCount"), count);
        spaces.append(p);
    }
    QJsonObject o = state("200");
    o.insert(QStringLiteral("tworkspaces"), spaces);
    o.insert(QStringLiteral("tfiles"), files);
    return o;
}

// Gathers the removed rows in one entry, which is all takeFromTrash needs to put them back. An id
// that is not stored returns false with nothing changed. Nodes remain in m_nodes, where
// trashDownload finds them.
bool FakeCloudService::moveToTrash(const QString &id, bool project)
{
    QJsonObject entry{{QStringLiteral("identifier"), id}};
    QJsonArray files;
    if (project) {
        if (!m_projects.contains(id))
            return false;
        const QJsonObject form = m_projects.take(id);
        entry.insert(QStringLiteral("name"), form.value(QStringLiteral("name")));
        entry.insert(QStringLiteral("type"), 1);
        entry.insert(QStringLiteral("tworkspace"), form);
        // erase hands back the next position, so the iterator is advanced only where a row is
        // kept.
        for (auto it = m_files.begin(); it != m_files.end();) {
            if (it->value(QStringLiteral("workSpaceIdentifier")).toString() == id) {
                files.append(*it);
                it = m_files.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        if (!m_files.contains(id))
            return false;
        entry.insert(QStringLiteral("name"), m_files.value(id).value(QStringLiteral("name")));
        entry.insert(QStringLiteral("type"), 2);
        // The map and every file below it.
        QStringList open{id};
        // Walks down by "parentIdentifier". For A with child B and grandchild C, open goes from
        // [A] to [B] to [C] to empty.
        while (!open.isEmpty()) {
            const QString current = open.takeFirst();
            if (!m_files.contains(current))
                continue;
            // Taking the row before looking for its children keeps the walk finite: a row that
            // turns up again, say through a loop of parents, is no longer stored and is skipped.
            files.append(m_files.take(current));
            for (const QJsonObject &f : std::as_const(m_files))
                if (f.value(QStringLiteral("parentIdentifier")).toString() == current)
                    open.append(f.value(QStringLiteral("identifier")).toString());
        }
    }
    entry.insert(QStringLiteral("tfiles"), files);
    m_trash.append(entry);
    return true;
}

// Takes the first entry with this identifier out of the trash in both cases; without restore its
// rows are dropped, while nodes stay in m_nodes.
bool FakeCloudService::takeFromTrash(const QString &id, bool restore)
{
    for (qsizetype i = 0; i < m_trash.size(); ++i) {
        // A copy, because the rows are still read after removeAt.
        const QJsonObject entry = m_trash.at(i);
        if (entry.value(QStringLiteral("identifier")).toString() != id)
            continue;
        m_trash.removeAt(i);
        if (restore) {
            if (entry.value(QStringLiteral("tworkspace")).isObject())
                m_projects.insert(id, entry.value(QStringLiteral("tworkspace")).toObject());
            for (const QJsonValue &f : entry.value(QStringLiteral("tfiles")).toArray())
                m_files.insert(f.toObject().value(QStringLiteral("identifier")).toString(), f.toObject());
        }
        return true;
    }
    return false;
}

QJsonObject FakeCloudService::trashList() const
{
    QJsonArray datas;
    for (const QJsonObject &e : m_trash)
        datas.append(e);
    QJsonObject o = state("200");
    o.insert(QStringLiteral("datas"), datas);
    return o;
}

// Nodes follow from the files found in the trash, not from the ids asked for, and go out as
// stored, without "imageUrl".
QJsonObject FakeCloudService::trashDownload(const QStringList &fileIds) const
{
    QJsonArray files, nodes;
    QSet<QString> ids;
    for (const QString &id : fileIds) {
        // The same file can lie in more than one entry; ids makes sure it is sent once, from the
        // first.
        for (const QJsonObject &e : m_trash)
            for (const QJsonValue &f : e.value(QStringLiteral("tfiles")).toArray())
                if (f.toObject().value(QStringLiteral("identifier")).toString() == id && !ids.contains(id)) {
                    files.append(f);
                    ids.insert(id);
                }
    }
    for (const QJsonObject &n : std::as_const(m_nodes))
        if (ids.contains(n.value(QStringLiteral("mapIdentifier")).toString()))
            nodes.append(n);
    QJsonObject o = state("200");
    o.insert(QStringLiteral("tfiles"), files);
    o.insert(QStringLiteral("tnodes"), nodes);
    return o;
}

// What a refusal code means depends on the endpoint: "202" is a taken e-mail for getCode but an
// unknown one for login.
QJsonObject FakeCloudService::serve(const QByteArray &endpoint, const QJsonObject &body)
{
    if (endpoint == "/data/dataSynchronousUpload")
        return receiveUpload(body, false);
    if (endpoint == "/data/fileSynchronousUpload")
        return receiveUpload(body, true);
    if (endpoint == "/data/dataSynchronousList") {
        QJsonArray spaces;
        for (const QJsonObject &p : std::as_const(m_projects))
            spaces.append(p);
        QJsonObject o = withFreshToken(state("200"), text(body, "token"));
        o.insert(QStringLiteral("tworkspaces"), spaces);
        return o;
    }
    if (endpoint == "/data/dataSynchronousDownload")
        return withFreshToken(download(identifiersOf(body.value(QStringLiteral("tworkspaces"))), {}), text(body, "token"));
    if (endpoint == "/recycle/dataRecycle" || endpoint == "/recycle/restoreDataRecycle" || endpoint == "/recycle/deleteRecycle") {
        const bool project = body.contains(QStringLiteral("tworkspaces"));
        const QStringList ids = identifiersOf(body.value(project ? QStringLiteral("tworkspaces") : QStringLiteral("tfiles")));
        // An empty list counts as failure. The move stands before "&& done", so one failure does
        // not stop the later ids: for a, x, b with x unknown, a and b are moved and the answer is
        // "201".
        bool done = !ids.isEmpty();
        for (const QString &id : ids) {
            if (endpoint == "/recycle/dataRecycle")
                done = moveToTrash(id, project) && done;
            else
                done = takeFromTrash(id, endpoint == "/recycle/restoreDataRecycle") && done;
        }
        return withFreshToken(state(done ? "200" : "201"), text(body, "token"));
    }
    if (endpoint == "/data/dataEditionList")
        return withFreshToken(state("200"), text(body, "token"));
    if (endpoint == "/edition/getEdition") {
        QJsonObject o = edition;
        // Set after the copy, so it wins over a "state" inside edition.
        o.insert(QStringLiteral("state"), QStringLiteral("200"));
        return o;
    }

    if (endpoint == "/user/getCode") {
        const QString email = text(body, "to");
        const int method = body.value(QStringLiteral("method")).toInt();
        // Method 1 needs an unregistered e-mail and 2 a registered one; an absent method reads as
        // 0 and is refused.
        if (email.isEmpty() || (method != 1 && method != 2))
            return state("201");
        if (method == 1 && m_accounts.contains(email))
            return state("202"); // already registered
        if (method == 2 && !m_accounts.contains(email))
            return state("203"); // no such account
        // A counter at 4 makes "100005" here. A newer code replaces the earlier one for the same
        // e-mail.
        m_codes.insert(email, QStringLiteral("%1").arg(100000 + ++m_counter));
        m_secrets.append(m_codes.value(email));
        return state("200");
    }
    if (endpoint == "/user/checkedCode") {
        const QString email = text(body, "email");
        // Without the empty test, an e-mail that was never sent a code would pass with an empty
        // "code".
        if (m_codes.value(email).isEmpty() || m_codes.value(email) != text(body, "code"))
            return state("201");
        // The code works once; a wrong try leaves it in place.
        m_codes.remove(email);
        const QString tmp = QStringLiteral("tmp-%1").arg(++m_counter);
        m_tmpTokens.insert(email, tmp);
        m_secrets.append(tmp);
        QJsonObject o = state("200");
        o.insert(QStringLiteral("tmpToken"), tmp);
        return o;
    }
    if (endpoint == "/user/registered" || endpoint == "/user/resetpassword") {
        const QString email = text(body, "email");
        if (m_tmpTokens.value(email).isEmpty() || m_tmpTokens.value(email) != text(body, "tmpToken"))
            return state("201");
        m_tmpTokens.remove(email);
        // Creates the account if there is none, which is how registering works; on a reset the
        // existing account keeps its userId.
        Account &a = m_accounts[email];
        if (a.userId.isEmpty())
            a.userId = QStringLiteral("u%1").arg(++m_counter);
        a.password = text(body, "password");
        a.token = newToken();
        QJsonObject o = state("200");
        o.insert(QStringLiteral("token"), a.token);
        return o;
    }
    if (endpoint == "/user/login") {
        const QString email = text(body, "email");
        if (!m_accounts.contains(email))
            return state("202");
        Account &a = m_accounts[email];
        if (a.password != text(body, "password"))
            return state("201");
        // A new login replaces the token, so one from an earlier login stops being valid.
        a.token = newToken();
        QJsonObject o = state("200");
        o.insert(QStringLiteral("token"), a.token);
        o.insert(QStringLiteral("userId"), a.userId);
        return o;
    }
    if (endpoint == "/user/checkedToken") {
        const QString token = text(body, "token");
        // The check itself swaps a valid token for a new one, so the token just checked is already
        // out of date when the reply arrives.
        for (Account &a : m_accounts) {
            if (!token.isEmpty() && a.token == token) {
                a.token = newToken();
                QJsonObject o = state("200");
                o.insert(QStringLiteral("token"), a.token);
                return o;
            }
        }
        return state("204");
    }
    if (endpoint == "/user/changepassword") {
        const QString email = text(body, "email");
        if (!m_accounts.contains(email))
            return state("202");
        Account &a = m_accounts[email];
        if (a.password != text(body, "oldPassword"))
            return state("201");
        a.password = text(body, "newPassword");
        a.token = newToken();
        QJsonObject o = state("200");
        o.insert(QStringLiteral("token"), a.token);
        return o;
    }
    if (endpoint == "/user/del") {
        // Accounts are keyed by e-mail, which this endpoint expects under "username". Removing an
        // unknown key yields false and so "202".
        return m_accounts.remove(text(body, "username")) ? state("200") : state("202");
    }
    if (endpoint == "/user/logout") {
        const QString token = text(body, "token");
        for (Account &a : m_accounts) {
            // Without the empty test, a logout with no token would match an account already logged
            // out and answer "200".
            if (!token.isEmpty() && a.token == token) {
                a.token.clear();
                return state("200");
            }
        }
        return state("201");
    }
    // An unknown endpoint is refused inside the JSON, whereas answer sends a plain HTTP 404 for
    // other paths and methods.
    return state("404");
}

} // namespace Loopback
