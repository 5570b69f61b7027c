#pragma once
// The web-analytics client: completes each hit with the fields every hit
// carries, keeps it in a local queue (table Record(text) of
// "GoogleAnalytics.storedata" in the application's folder of Application
// Support) and sends everything queued in one batch request on a timer. The
// sent rows are deleted only after an HTTP reply of any status; a transport
// failure keeps them for the next batch. With no batch address the client
// stores and sends nothing.
//
// Everything runs on the main thread; the request's completion comes back
// there through the transport.
#include "support/AnalyticsTransport.h"
#include "support/HBGAFields.h"
#include "support/ServiceError.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PXDatabaseQueue;

inline const QString kHBGoogleAnalyticsErrorDomain = QStringLiteral("HBGoogleAnalyticsErrorDomain");

class HBGoogleAnalytics : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString storeFolder;   // default: <Application Support>/<bundle identifier>
        QUrl batchUrl;         // invalid: the client stores and sends nothing
        std::shared_ptr<AnalyticsTransport> transport;
        std::chrono::milliseconds interval{120000};
        std::chrono::milliseconds timeout{60000};
        // Shows a store error to the user; the first failure only.
        std::function<void(const ServiceError &)> presentError;
        QString userAgent;     // default: HBGASystemInfo::gaUserAgentString()
        QString screenResolution;
        std::optional<QString> screenDepth;
        QString language;
        bool dispatchAtStart = true;

        // Batch address from "Services/gaHost" (path "/batch"), the shared
        // transport, the host's screen and language, an alert as presenter.
        static Options fromSettings();
    };

    explicit HBGoogleAnalytics(Options options);
    ~HBGoogleAnalytics() override;

    // The shared client, made on first use from the settings.
    static HBGoogleAnalytics *sharedInstance();
    // Replaces the shared client (null: the next use makes a new one).
    static void setSharedInstance(std::unique_ptr<HBGoogleAnalytics> client);

    // Completes, encodes and queues one hit.
    void send(const HBGAFieldList &hit);
    // Starts a batch of everything queued; false when nothing is queued, the
    // client is off, the store cannot be opened or a batch is still out.
    bool dispatch();
    void startDispatching();
    void pauseDispatching();
    bool isDispatching() const { return m_timer.isActive(); }

    QString trackingID() const { return m_trackingID; }
    void setTrackingID(const QString &id) { m_trackingID = id; }
    std::optional<QString> userID() const { return m_userID; }
    void setUserID(const std::optional<QString> &id) { m_userID = id; }
    QString clientID() const { return m_clientID; }
    QString screenResolution() const { return m_screenResolution; }
    std::optional<QString> screenDepth() const { return m_screenDepth; }
    QString language() const { return m_language; }
    QString storePath() const;

    // The encoded hits now queued, in row order.
    QStringList queuedHits();

    static QString storeFileName() { return QStringLiteral("GoogleAnalytics.storedata"); }
    static QString clientIdDefaultsKey() { return QStringLiteral("GoogleAnalyticsClientID"); }
    // The identifier kept in the user defaults, created once.
    static QString persistentClientID();

private:
    PXDatabaseQueue *store();
    void present(const ServiceError &error);
    void insertHit(const QString &text);
    void deleteRows(const QList<qint64> &rows);

    Options m_options;
    QString m_trackingID;
    std::optional<QString> m_userID;
    QString m_clientID;
    QString m_screenResolution;
    std::optional<QString> m_screenDepth;
    QString m_language;
    QTimer m_timer;
    std::unique_ptr<PXDatabaseQueue> m_store;
    bool m_batchOut = false;
    bool m_errorPresented = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
