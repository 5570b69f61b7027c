#pragma once
// The current account of the cloud service: e-mail, token, temporary token
// of a running registration or reset, user id and the online flag. One
// record for the process, kept as JSON text under the user default
// "userKey". Passwords live in memory only and are never written there.
//
// Every change of the online flag through configIsOnline() posts
// "userLogStateChangeNotice" (no object, no user info) synchronously, and
// entering online runs the finish action.
//
// Sign-outs and e-mail changes start a new session: a request remembers the
// session it started in, and a success from an older session neither
// stores its token nor signs the user in.
#include <QJsonObject>
#include <QString>

#include <functional>

class PXUser
{
public:
    static inline const QString kUserDefaultsKey = QStringLiteral("userKey");
    static inline const QString kLogStateChangeNotice = QStringLiteral("userLogStateChangeNotice");

    // The shared record, read from "userKey" on first use (an empty record
    // when there is none or it is not a JSON object).
    static PXUser &currentUser();
    // Writes the shared record to "userKey".
    static void save();
    // The same as save(), as a call on the record.
    void saveUser() const { save(); }

    // Sets the flag: no notification, no action.
    void setIsOnline(bool online) { m_isOnline = online; }
    // Changes the flag; on a change runs the finish action (when going
    // online) and posts the notification. Does not save.
    void configIsOnline(bool online);
    // Start-up: with a token, asks the service whether it is still good and
    // goes online on "200", offline otherwise; without one, goes offline
    // and sends nothing.
    void checkLogState();
    // What signing out does to the record: a new session, token cleared,
    // offline, saved. The e-mail stays.
    void signOut();

    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    QString userID() const { return m_userID; }
    void setUserID(const QString &v) { m_userID = v; }
    QString phoneNum() const { return m_phoneNum; }
    void setPhoneNum(const QString &v) { m_phoneNum = v; }
    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString password() const { return m_password; }
    void setPassword(const QString &v) { m_password = v; }
    QString oldPassword() const { return m_oldPassword; }
    void setOldPassword(const QString &v) { m_oldPassword = v; }
    QString token() const { return m_token; }
    void setToken(const QString &v) { m_token = v; }
    QString tmpToken() const { return m_tmpToken; }
    void setTmpToken(const QString &v) { m_tmpToken = v; }
    bool isOnline() const { return m_isOnline; }
    std::function<void()> finishAction() const { return m_finishAction; }
    void setFinishAction(std::function<void()> action) { m_finishAction = std::move(action); }

    quint64 session() const { return m_session; }
    void beginNewSession() { ++m_session; }

    // The stored form: the fields with a value, "isOnline" as 0 or 1;
    // never the passwords or the finish action.
    QJsonObject toJson() const;
    static PXUser fromJson(const QJsonObject &object);
    static PXUser fromStoredText(const QString &text);

    // Tests: forget the shared record, so the next currentUser() reads
    // "userKey" again.
    static void resetForTesting();

private:
    QString m_name;
    QString m_userID;
    QString m_phoneNum;
    QString m_email;
    QString m_password;
    QString m_oldPassword;
    QString m_token;
    QString m_tmpToken;
    bool m_isOnline = false;
    std::function<void()> m_finishAction;
    quint64 m_session = 0;
};
