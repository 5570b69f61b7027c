/*
 * Carries out the launch steps by forwarding each one to a shared object of another subsystem; the
 * class has no data members, so state lives in those objects. The analytics starters read their
 * settings at the moment of the call, so a value must be stored before its step runs. Storage and
 * skins are filled only while their lists are empty, which lets those steps be repeated.
 */
#include "app/AppServices.h"

#include "cloud/PXServiceImage.h"
#include "cloud/PXUser.h"
#include "common/PXSkinManager.h"
#include "common/PXTrackerSink.h"
#include "platform/UserDefaults.h"
#include "store/PXSqliteModelManager.h"
#include "support/ServiceSettings.h"
#include "support/UpdateChecker.h"

#include <QApplication>
#include <QWidget>

// These constants hold the names under which settings are looked up, not the keys or addresses
// themselves.
const QString AppServices::kGATrackingIdKey = QString::fromLatin1(ServiceSettings::kGaTrackingId);
const QString AppServices::kZhuGeAppKeyKey = QString::fromLatin1(ServiceSettings::kZhugeAppKey);
const QString AppServices::kZhuGeSecretKeyKey = QString::fromLatin1(ServiceSettings::kZhugeSecretKey);
const QString AppServices::kAnalyticsAppKeyKey = QString::fromLatin1(ServiceSettings::kEventCountAppKey);
const QString AppServices::kAnalyticsServerKey = QString::fromLatin1(ServiceSettings::kEventCountServer);
const QString AppServices::kAppStoreIdKey = QString::fromLatin1(ServiceSettings::kStoreId);
const QString AppServices::kReviewUrlKey = QStringLiteral("Services/reviewUrl");
const QString AppServices::kQuestionnaireUrlKey = QString::fromLatin1(ServiceSettings::kQuestionnaireUrl);

QString AppServices::setting(const QString &key)
{
    // Trimming makes a value of blanks alone count as empty, so " " leaves a client off just as ""
    // does.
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
    // The update checker offers its buttons by this priority; the check
    // itself does nothing while no feed address is set.
    UpdateChecker *checker = UpdateChecker::shared();
    // Set before the check, so that the check already runs with the new priority.
    checker->setPriority(priority);
    checker->checkVersion();
}

int AppServices::updatePriority() const
{
    // Read back from the shared checker, so a priority set there directly shows here too.
    return UpdateChecker::shared()->priority();
}

void AppServices::checkCurrentUserLogState()
{
    // A saved token is verified with the cloud service in the background.
    PXUser::currentUser().checkLogState();
}

void AppServices::initialZhuGeTrack()
{
    const QString key = setting(kZhuGeAppKeyKey);
    const QString secret = setting(kZhuGeSecretKeyKey);
    // One without the other starts nothing.
    if (!key.isEmpty() && !secret.isEmpty())
        PXTrackerSink::current().initialTrackWithAppKey(key, secret);
}

void AppServices::activateIgnoringOtherApps()
{
    // Null while no window of the application has the focus; nothing is raised then.
    if (QWidget *w = QApplication::activeWindow())
        w->raise();
}

void AppServices::openStorage()
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    // A store without projects is read again on each call; a filled list is left as it is.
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

void AppServices::readPendingImageUploads(const QString &tag)
{
    PXServiceImageFile::sharedPXServiceImageFile()->read(tag);
}
