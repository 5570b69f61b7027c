/*
 * Keeps the one account record of the process, loads it from the user defaults on first use and
 * writes it back as JSON on save(). Setters change memory only, while signOut() also saves. The
 * session number ties a reply to the session it was asked in, and a change of the online flag
 * drives the finish action and the notification.
 */
#include "cloud/PXUser.h"

#include "cloud/Logging.h"
#include "cloud/PXServiceSessionUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

namespace {

std::unique_ptr<PXUser> &sharedRecord()
{
    static std::unique_ptr<PXUser> record;
    return record;
}

// toJson() and fromJson() pair these keys with their own arrays by index, so all three must keep
// the same order.
const char *const kTextKeys[] = {"name", "userID", "phoneNum", "email", "token", "tmpToken"};

} // namespace

PXUser &PXUser::currentUser()
{
    std::unique_ptr<PXUser> &record = sharedRecord();
    if (!record) {
        const QString stored = UserDefaults::standard().stringForKey(kUserDefaultsKey);
        record = std::make_unique<PXUser>(fromStoredText(stored));
    }
    return *record;
}

void PXUser::resetForTesting()
{
    sharedRecord().reset();
}

PXUser PXUser::fromStoredText(const QString &text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCInfo(lcCloud) << "stored user record is not a JSON object; starting empty";
        return {};
    }
    return fromJson(document.object());
}

QJsonObject PXUser::toJson() const
{
    QJsonObject o;
    const QString values[] = {m_name, m_userID, m_phoneNum, m_email, m_token, m_tmpToken};
    for (size_t i = 0; i < std::size(values); ++i)
        if (!values[i].isEmpty())
            o.insert(QLatin1String(kTextKeys[i]), values[i]);
    o.insert(QStringLiteral("isOnline"), m_isOnline ? 1 : 0);
    return o;
}

PXUser PXUser::fromJson(const QJsonObject &o)
{
    PXUser user;
    QString *fields[] = {&user.m_name, &user.m_userID, &user.m_phoneNum, &user.m_email, &user.m_token, &user.m_tmpToken};
    for (size_t i = 0; i < std::size(fields); ++i) {
        const QJsonValue v = o.value(QLatin1String(kTextKeys[i]));
        if (v.isString())
            *fields[i] = v.toString();
    }
    // Passwords of records written by older versions are not taken over:
    // they are dropped at the next save.
    const QJsonValue online = o.value(QStringLiteral("isOnline"));
    // Accepts true as well as 1; a missing value reads as 0 and so as offline.
    user.m_isOnline = online.isBool() ? online.toBool() : online.toDouble() != 0;
    return user;
}

void PXUser::save()
{
    // Takes the shared record, even when saveUser() is called on a copy.
    const QJsonObject o = currentUser().toJson();
    UserDefaults::standard().setString(kUserDefaultsKey,
                                       QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

void PXUser::setEmail(const QString &v)
{
    if (v != m_email)
        beginNewSession();
    m_email = v;
}

void PXUser::configIsOnline(bool online)
{
    if (online == m_isOnline)
        return;
    // Set before the action and the notification run, so both see the new state.
    m_isOnline = online;
    if (online && m_finishAction) {
        // A copy: the action may replace or clear itself.
        const std::function<void()> action = m_finishAction;
        action();
    }
    NotificationCenter::defaultCenter().postNotification(kLogStateChangeNotice);
}

void PXUser::checkLogState()
{
    if (m_token.isEmpty()) {
        configIsOnline(false);
        return;
    }
    const quint64 started = m_session;
    PXServiceSessionUtil::defaultUtil()->checkLoginStateWithAccessToken(m_token, [started](const QString &state) {
        PXUser &user = currentUser();
        // Signing out during the check moves the session from, say, 3 to 4, so a late "200" does
        // not put the user online.
        user.configIsOnline(state == QLatin1String("200") && user.session() == started);
    });
}

void PXUser::signOut()
{
    // The session moves first so that replies still under way count as old, and the token is gone
    // before listeners of the notification run.
    beginNewSession();
    m_token.clear();
    configIsOnline(false);
    save();
}
