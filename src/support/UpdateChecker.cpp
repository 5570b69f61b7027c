/*
 * Fetches a small JSON feed, decides whether its version is worth offering, and turns the button
 * pressed into stored state. A check runs from checkVersion through handleFeed and shouldPrompt to
 * the presenter, and the answer comes back through didDismissAlert. The two halves meet in the
 * user defaults: didDismissAlert writes the ignored version and the reminder date that
 * shouldPrompt reads at the next check. Set the priority before checking, because it decides which
 * buttons exist and what their indexes mean.
 */
#include "support/UpdateChecker.h"

#include "common/widgets/PXUtil.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "support/Logging.h"
#include "support/PXTrackerManager.h"
#include "support/ServiceSettings.h"
#include "support/UrlOpener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kCategory = QStringLiteral("版本更新提示");

void logChoice(const QString &action)
{
    PXTrackerManager::logEventWithCategory(kCategory, action, std::nullopt, std::nullopt, QVariantMap());
}

QString localizedUpdate(const char *key, const char *fallback)
{
    return Bundle::localizedString(QString::fromUtf8(key), QStringLiteral("PXLocalize1_6"), QString::fromUtf8(fallback));
}

// A non-modal alert with the prompt's buttons in their order.
void presentAlert(UpdateChecker *checker, const UpdateChecker::Prompt &prompt)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Plexora"),
                                localizedUpdate("plexora.update available", "A new version %1 of Plexora is available.")
                                    .arg(prompt.version));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The list position is the index didDismissAlert receives, so the order of adding must match
    // its numbering: Download 0, then Ignore if shown, then Remind.
    QList<QAbstractButton *> buttons;
    buttons << box->addButton(localizedUpdate("plexora.update download", "Download"), QMessageBox::AcceptRole);
    if (prompt.ignoreShown)
        buttons << box->addButton(localizedUpdate("plexora.update ignore", "Ignore"), QMessageBox::RejectRole);
    if (prompt.remindShown)
        buttons << box->addButton(localizedUpdate("plexora.update remind", "Remind me later"), QMessageBox::RejectRole);
    // With the checker as context object, Qt drops the connection when the checker is destroyed,
    // so a box still open cannot call into a dead one.
    QObject::connect(box, &QMessageBox::buttonClicked, checker, [checker, buttons](QAbstractButton *button) {
        checker->didDismissAlert(UpdateChecker::AlertKind::Update, int(buttons.indexOf(button)));
    });
    box->open();
}
} // namespace

UpdateChecker::Options UpdateChecker::Options::fromSettings()
{
    Options options;
    const QUrl url(ServiceSettings::value(ServiceSettings::kUpdateFeedUrl), QUrl::StrictMode);
    // A refused or malformed address leaves feedUrl empty, which checkVersion treats as no feed at
    // all.
    if (url.isValid() && isAllowedServiceUrl(url))
        options.feedUrl = url;
    options.currentVersion = PXUtil::appVersion();
    options.now = [] { return QDateTime::currentDateTime(); };
    return options;
}

UpdateChecker::UpdateChecker(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Options built by hand may leave the clock and the presenter empty; both are filled here
    // because later code calls them without testing.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
    if (!m_options.presentPrompt)
        m_options.presentPrompt = [this](const Prompt &prompt) { presentAlert(this, prompt); };
}

UpdateChecker *UpdateChecker::shared()
{
    // Created at the first call and kept for the life of the process. The settings are read at
    // that moment, so a feed address changed later does not reach this instance.
    static UpdateChecker *checker = new UpdateChecker();
    return checker;
}

int UpdateChecker::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // Numbers are compared, not text: "1.10" is above "1.9" because 10 > 9. The loop runs to the
    // longer list, so "1.9" against "1.9.0" compares 0 with 0 at the end and gives 0. A part that
    // does not parse as a number also counts as 0.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i].toLongLong() : 0;
        const qint64 y = i < right.size() ? right[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool UpdateChecker::shouldPrompt(const QString &version) const
{
    // An equal version is not an update, and an empty one is what a feed without a usable
    // "version" text yields.
    if (version.isEmpty() || compareVersions(version, m_options.currentVersion) <= 0)
        return false;
    const UserDefaults &defaults = UserDefaults::standard();
    if (defaults.stringForKey(ignoredVersionKey()) == version)
        return false;
    // A missing date parses as invalid and holds nothing back. The reminder names no version, so a
    // still newer release also waits until 86400 seconds have passed.
    const QDateTime last = QDateTime::fromString(defaults.stringForKey(lastReminderKey()), Qt::ISODateWithMs);
    if (last.isValid() && last.secsTo(m_options.now()) < 24 * 60 * 60)
        return false;
    return true;
}

bool UpdateChecker::isUpdateDownloadUrl(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && !url.host().isEmpty();
}

UpdateChecker::Prompt UpdateChecker::promptFor(const QString &version, const QUrl &url) const
{
    Prompt prompt;
    prompt.version = version;
    prompt.downloadUrl = url;
    prompt.ignoreShown = m_priority == 2;
    prompt.remindShown = m_priority < 3;
    return prompt;
}

void UpdateChecker::checkVersion()
{
    // Without a feed the signal is emitted before this call returns, so connect to checkFinished
    // first.
    if (!m_options.feedUrl.isValid()) {
        emit checkFinished(false);
        return;
    }
    // The client is made at the first real check and reused, so it keeps the timeout it was
    // created with.
    if (!m_client)
        m_client = std::make_unique<HttpClient>(m_options.timeout);
    HttpRequest request;
    request.method = QByteArrayLiteral("GET");
    request.url = m_options.feedUrl;
    request.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    m_client->send(request, [this](const HttpReply &reply) { handleFeed(reply); });
}

void UpdateChecker::handleFeed(const HttpReply &reply)
{
    if (reply.status != 200) {
        qCInfo(lcSupport) << "update feed not read; status" << reply.status;
        emit checkFinished(false);
        return;
    }
    // A body that is not a JSON object becomes an empty object here; the version is then empty and
    // shouldPrompt turns it down, so no separate parse error path is needed.
    const QJsonObject feed = QJsonDocument::fromJson(reply.body).object();
    const QString version = feed.value(QStringLiteral("version")).toString();
    const QUrl url(feed.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!shouldPrompt(version)) {
        emit checkFinished(false);
        return;
    }
    // Stored before presenting, because didDismissAlert takes the version and address from
    // m_visible and a presenter may answer at once.
    m_visible = promptFor(version, url);
    m_hasVisible = true;
    m_options.presentPrompt(m_visible);
    emit checkFinished(true);
}

void UpdateChecker::didDismissAlert(AlertKind kind, int buttonIndex)
{
    UserDefaults &defaults = UserDefaults::standard();
    if (kind == AlertKind::Details) {
        m_hasVisible = false;
        return;
    }
    // The buttons shown follow the priority, also for an alert this checker
    // did not keep.
    const Prompt prompt = promptFor(m_visible.version, m_visible.downloadUrl);
    // At priority 2 Ignore holds index 1 and Remind moves to 2; at priority 1 Ignore is absent and
    // Remind is 1. At 3 and above this is also 1, but remindShown is false, so that index does
    // nothing.
    const int remindIndex = prompt.ignoreShown ? 2 : 1;
    if (buttonIndex == 0) {
        // Dropping the reminder date means that a user who downloads but does not install is not
        // held back by an old reminder at the next check.
        defaults.removeObjectForKey(lastReminderKey());
        // The address comes from the feed: only an https page is opened (an
        // http, file: or other address would hand the feed's choice of
        // program or plain-text download to the system).
        if (isUpdateDownloadUrl(prompt.downloadUrl))
            UrlOpener::open(prompt.downloadUrl);
        else if (!prompt.downloadUrl.isEmpty())
            qCWarning(lcSupport).noquote() << "update download address refused (https only):"
                                           << prompt.downloadUrl.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString();
        logChoice(QStringLiteral("点击下载更新"));
    } else if (buttonIndex == 1 && prompt.ignoreShown) {
        // shouldPrompt compares this text exactly, so only this one version is silenced. The
        // reminder date goes too, or it could delay the offer of the next version.
        defaults.setString(ignoredVersionKey(), prompt.version);
        defaults.removeObjectForKey(lastReminderKey());
        logChoice(QStringLiteral("点击忽视该版本"));
    } else if (buttonIndex == remindIndex && prompt.remindShown) {
        // shouldPrompt parses this with the same Qt::ISODateWithMs; change both together, or the
        // date reads as invalid and the prompt returns at once.
        defaults.setString(lastReminderKey(), m_options.now().toString(Qt::ISODateWithMs));
        logChoice(QStringLiteral("点击稍后提醒"));
    }
    m_hasVisible = false;
}
