#include "app/AppServices.h"

#include "common/PXSkinManager.h"
#include "common/PXTrackerSink.h"
#include "platform/UserDefaults.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QWidget>

const QString AppServices::kGATrackingIdKey = QStringLiteral("analytics.gaTrackingId");
const QString AppServices::kZhuGeAppKeyKey = QStringLiteral("analytics.eventAppKey");
const QString AppServices::kZhuGeSecretKeyKey = QStringLiteral("analytics.eventSecretKey");
const QString AppServices::kAnalyticsAppKeyKey = QStringLiteral("analytics.clientAppKey");
const QString AppServices::kAnalyticsServerKey = QStringLiteral("analytics.server");
const QString AppServices::kAppStoreIdKey = QStringLiteral("appStoreId");
const QString AppServices::kReviewUrlKey = QStringLiteral("reviewURL");
const QString AppServices::kQuestionnaireUrlKey = QStringLiteral("questionnaireURL");

QString AppServices::setting(const QString &key)
{
    return UserDefaults::standard().stringForKey(key).trimmed();
}

void AppServices::initialCrashReporterInAppDidLaunch()
{
    PXTrackerSink::current().initialCrashReporterInAppDidLaunch();
}

void AppServices::initialGAITrackerInAppDidLaunchWithKey()
{
    const QString id = setting(kGATrackingIdKey);
    if (!id.isEmpty())
        PXTrackerSink::current().initialGAITrackerInAppDidLaunchWithKey(id);
}

void AppServices::setUpdatePriority(int priority)
{
    // No update checker on this platform; the priority is kept for it.
    m_updatePriority = priority;
}

void AppServices::checkCurrentUserLogState()
{
    // The cloud account is not reachable yet: no saved token to verify.
}

void AppServices::initialZhuGeTrack()
{
    const QString key = setting(kZhuGeAppKeyKey);
    const QString secret = setting(kZhuGeSecretKeyKey);
    if (!key.isEmpty() && !secret.isEmpty())
        PXTrackerSink::current().initialTrackWithAppKey(key, secret);
}

void AppServices::activateIgnoringOtherApps()
{
    if (QWidget *w = QApplication::activeWindow())
        w->raise();
}

void AppServices::openStorage()
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    if (manager->spaceModels().empty())
        manager->initData();
}

void AppServices::loadSkins()
{
    PXSkinManager *skins = PXSkinManager::shareManager();
    if (skins->skinModels().isEmpty())
        skins->initData();
}

void AppServices::startAnalyticsClient()
{
    const QString key = setting(kAnalyticsAppKeyKey);
    const QString server = setting(kAnalyticsServerKey);
    if (!key.isEmpty() && !server.isEmpty())
        PXTrackerSink::current().startAnalyticsClient(key, server);
}

void AppServices::readPendingImageUploads(const QString &)
{
    // The picture-upload queue belongs to the cloud client, not built yet.
}
