#pragma once

// The services the launch brings up that live in other subsystems (crash
// reporter, analytics clients, update checker, cloud user, picture-upload
// file, storage, skins) behind one seam, so that tests can record the
// launch order. Keys and addresses come from settings; an empty setting
// leaves its client off. Keys are never logged.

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

    // The update checker's priority.
    int updatePriority() const;

    // Settings (user defaults of the "Services/" group) holding keys and
    // addresses; empty by default.
    static QString setting(const QString &key);
    static const QString kGATrackingIdKey;      // "Services/gaTrackingId"
    static const QString kZhuGeAppKeyKey;       // "Services/zhugeAppKey"
    static const QString kZhuGeSecretKeyKey;    // "Services/zhugeSecretKey"
    static const QString kAnalyticsAppKeyKey;   // "Services/eventCountAppKey"
    static const QString kAnalyticsServerKey;   // "Services/eventCountServer"
    static const QString kAppStoreIdKey;        // "Services/storeId"
    static const QString kReviewUrlKey;         // "Services/reviewUrl"
    static const QString kQuestionnaireUrlKey;  // "Services/questionnaireUrl"
};
