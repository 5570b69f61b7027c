#pragma once

// The services the launch brings up that live in other subsystems (crash
// reporter, analytics clients, update checker, cloud user, picture-upload
// file, storage, skins) behind one seam, so the launch order can be
// recorded and services not built yet stay quiet. Keys and addresses come
// from settings; an empty setting leaves its client off. Keys are never
// logged.

#include <QString>

class AppServices
{
public:
    virtual ~AppServices() = default;

    virtual void initialCrashReporterInAppDidLaunch();
    virtual void initialGAITrackerInAppDidLaunchWithKey();
    virtual void setUpdatePriority(int priority);
    virtual void checkCurrentUserLogState();
    virtual void initialZhuGeTrack();
    virtual void activateIgnoringOtherApps();
    // Opens the storage manager (both databases) and reads the project list
    // when it is empty.
    virtual void openStorage();
    virtual void loadSkins();
    virtual void startAnalyticsClient();
    // Loads the pending picture uploads; tag names the caller.
    virtual void readPendingImageUploads(const QString &tag);

    int updatePriority() const { return m_updatePriority; }

    // Settings (user defaults) holding keys and addresses; empty by default.
    static QString setting(const QString &key);
    static const QString kGATrackingIdKey;      // "analytics.gaTrackingId"
    static const QString kZhuGeAppKeyKey;       // "analytics.eventAppKey"
    static const QString kZhuGeSecretKeyKey;    // "analytics.eventSecretKey"
    static const QString kAnalyticsAppKeyKey;   // "analytics.clientAppKey"
    static const QString kAnalyticsServerKey;   // "analytics.server"
    static const QString kAppStoreIdKey;        // "appStoreId"
    static const QString kReviewUrlKey;         // "reviewURL"
    static const QString kQuestionnaireUrlKey;  // "questionnaireURL"

private:
    int m_updatePriority = 0;
};
