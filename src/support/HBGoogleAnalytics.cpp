/*
 * Queues analytics hits in a local database and posts them in batches. send() adds the common
 * fields, encodes the hit and hands the text to the main thread, where insertHit() stores it. The
 * timer calls dispatch(), which joins the stored rows into one request body and remembers their
 * rowids; the reply then either deletes those rows or leaves them for a later batch. store() opens
 * the database lazily for all of these paths. m_batchOut keeps a second batch from starting while
 * one is out, and callbacks hold a weak reference to m_alive so that they do nothing once the
 * client is gone.
 */
#include "support/HBGoogleAnalytics.h"

#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "store/PXDatabase.h"
#include "support/HBGASystemInfo.h"
#include "support/Logging.h"
#include "support/ServiceSettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {
std::unique_ptr<HBGoogleAnalytics> &sharedSlot()
{
    static std::unique_ptr<HBGoogleAnalytics> client;
    return client;
}

void alertError(const ServiceError &error)
{
    qCWarning(lcSupport) << "analytics store:" << error.domain << error.code << error.description;
    // A message box needs a QApplication; in a process without one the log line is the whole
    // report.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, HBGASystemInfo::appName(), error.description);
        if (!error.failureReason.isEmpty())
            box.setInformativeText(error.failureReason);
        box.exec();
    }
}
} // namespace

HBGoogleAnalytics::Options HBGoogleAnalytics::Options::fromSettings()
{
    Options options;
    // storeFolder and userAgent stay empty here; the constructor fills them in.
    options.batchUrl = ServiceSettings::serviceUrl(ServiceSettings::value(ServiceSettings::kGaHost),
                                                   QStringLiteral("/batch"));
    options.transport = AnalyticsTransport::shared();
    options.presentError = alertError;
    options.screenResolution = HBGASystemInfo::screenResolutionString();
    options.screenDepth = HBGASystemInfo::screenDepthString();
    options.language = HBGASystemInfo::primaryLanguage();
    return options;
}

HBGoogleAnalytics::HBGoogleAnalytics(Options options) : m_options(std::move(options))
{
    if (m_options.storeFolder.isEmpty())
        m_options.storeFolder = Folders::applicationSupportDirectory() + QLatin1Char('/') + applicationBundleIdentifier();
    if (m_options.userAgent.isEmpty())
        m_options.userAgent = HBGASystemInfo::gaUserAgentString();
    if (!m_options.transport)
        m_options.transport = AnalyticsTransport::shared();
    // The identifier and the option defaults above must be in place before the dispatch below,
    // which already uses the folder, the user agent and the transport.
    m_clientID = persistentClientID();
    m_language = m_options.language;
    m_screenResolution = m_options.screenResolution;
    m_screenDepth = m_options.screenDepth;
    m_timer.setInterval(m_options.interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { dispatch(); });
    // Sends what earlier runs left in the store without waiting out the first interval, which is
    // 120000 ms, or two minutes, by default.
    if (m_options.dispatchAtStart)
        dispatch();
    startDispatching();
}

HBGoogleAnalytics::~HBGoogleAnalytics()
{
    *m_alive = false;
}

HBGoogleAnalytics *HBGoogleAnalytics::sharedInstance()
{
    if (!sharedSlot())
        sharedSlot() = std::make_unique<HBGoogleAnalytics>(Options::fromSettings());
    return sharedSlot().get();
}

void HBGoogleAnalytics::setSharedInstance(std::unique_ptr<HBGoogleAnalytics> client)
{
    // Destroys the previous client, so pointers obtained earlier from sharedInstance() must not be
    // used after this call.
    sharedSlot() = std::move(client);
}

QString HBGoogleAnalytics::persistentClientID()
{
    UserDefaults &defaults = UserDefaults::standard();
    QString id = defaults.stringForKey(clientIdDefaultsKey());
    // A missing and an empty entry are treated alike: a new identifier is made and saved, so that
    // later runs report the same client.
    if (id.isEmpty()) {
        id = newUuidString();
        defaults.setString(clientIdDefaultsKey(), id);
    }
    return id;
}

QString HBGoogleAnalytics::storePath() const
{
    return m_options.storeFolder + QLatin1Char('/') + storeFileName();
}

void HBGoogleAnalytics::present(const ServiceError &error)
{
    if (m_errorPresented)
        return;
    // Set before the presenter runs, because alertError() opens a modal box with its own event
    // loop, and another store failure arriving during it would otherwise open a second box.
    m_errorPresented = true;
    if (m_options.presentError)
        m_options.presentError(error);
}

// Opens the queue on first use. A failure is not remembered, so the next use
// tries again; only the first failure is shown to the user.
PXDatabaseQueue *HBGoogleAnalytics::store()
{
    if (m_store)
        return m_store.get();
    const QString folder = m_options.storeFolder;
    const QFileInfo info(folder);
    // mkpath() cannot put a folder where a file stands, so this case gets its own message.
    if (info.exists() && !info.isDir()) {
        present({kHBGoogleAnalyticsErrorDomain, 101,
                 QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(folder),
                 {}});
        return nullptr;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        present({QStringLiteral("NSCocoaErrorDomain"), 512,
                 QStringLiteral("The folder “%1” could not be created.").arg(folder), {}});
        return nullptr;
    }
    auto queue = std::make_unique<PXDatabaseQueue>(storePath());
    // The outcome is carried out of the callback in these two locals, so the error is presented
    // after the database work has ended and not from inside it.
    bool ready = false;
    ServiceError failure;
    queue->inDatabase([&](PXDatabase *db) {
        ready = db->isOpen() && db->executeUpdate(QStringLiteral("CREATE TABLE IF NOT EXISTS Record(text TEXT)"));
        if (!ready)
            failure = {QStringLiteral("NSSQLiteErrorDomain"), db->lastErrorCode(), db->lastErrorMessage(), {}};
    });
    if (!ready) {
        present(failure);
        present({kHBGoogleAnalyticsErrorDomain, 9999, QStringLiteral("Failed to initialize the store"),
                 QStringLiteral("There was an error building up the data file.")});
        return nullptr;
    }
    // Kept only once the table is known to exist; on the failure paths above m_store stays null,
    // which is what makes the next call try again.
    m_store = std::move(queue);
    return m_store.get();
}

void HBGoogleAnalytics::send(const HBGAFieldList &hit)
{
    if (!m_options.batchUrl.isValid())
        return;
    // Works on a copy, so the caller's list is untouched. The values set below replace fields of
    // the same key in place and append the others: with no tracking, user, screen or language
    // values, a hit of t=pageview becomes "t=pageview&v=1&cid=<client id>". An empty or unset
    // value is skipped, so a field the hit brought itself then stays.
    HBGAFieldList fields = hit;
    fields.set(HBGAField::Version, 1);
    if (!m_trackingID.isEmpty())
        fields.set(HBGAField::TrackingId, m_trackingID);
    fields.set(HBGAField::ClientId, m_clientID);
    if (m_userID)
        fields.set(HBGAField::UserId, *m_userID);
    if (!m_screenResolution.isEmpty())
        fields.set(HBGAField::ScreenResolution, m_screenResolution);
    if (m_screenDepth)
        fields.set(HBGAField::ScreenDepth, *m_screenDepth);
    if (!m_language.isEmpty())
        fields.set(HBGAField::UserLanguage, m_language);
    // Encoded before the hop to the main thread, so a later setUserID() or setTrackingID() does
    // not alter a hit already sent.
    const QString text = stringAsWWWURLEncodedFormFromDictionary(fields);
    std::weak_ptr<bool> alive = m_alive;
    runOnMainAsync([this, alive, text] {
        // The queued call can outlive the client; the lock fails once m_alive has been destroyed
        // with it, and the hit is then dropped.
        if (alive.lock())
            insertHit(text);
    });
}

void HBGoogleAnalytics::insertHit(const QString &text)
{
    PXDatabaseQueue *queue = store();
    if (!queue)
        return;
    queue->inDatabase([&](PXDatabase *db) {
        db->executeUpdate(QStringLiteral("INSERT INTO Record(text) VALUES (?)"), {text});
    });
}

QStringList HBGoogleAnalytics::queuedHits()
{
    QStringList hits;
    PXDatabaseQueue *queue = store();
    if (!queue)
        return hits;
    queue->inDatabase([&](PXDatabase *db) {
        // Rowid order is the order of insertion here as long as rows are appended, so the list
        // reads oldest first.
        PXResultSetPtr rows = db->executeQuery(QStringLiteral("SELECT text FROM Record ORDER BY rowid"));
        while (rows && rows->next())
            hits.append(rows->stringForColumn(QStringLiteral("text")));
    });
    return hits;
}

bool HBGoogleAnalytics::dispatch()
{
    // Rows stay in the table until their reply arrives, so a second batch started before that
    // would send the same hits twice.
    if (m_batchOut || !m_options.batchUrl.isValid())
        return false;
    QList<qint64> rowids;
    QByteArray body;
    runOnMainSync([&] {
        PXDatabaseQueue *queue = store();
        if (!queue)
            return;
        queue->inDatabase([&](PXDatabase *db) {
            PXResultSetPtr rows = db->executeQuery(QStringLiteral("SELECT rowid, text FROM Record"));
            while (rows && rows->next()) {
                rowids.append(rows->longLongIntForColumn(QStringLiteral("rowid")));
                // One hit per line, with a newline after the last one too. Percent-encoding has
                // turned line breaks inside values into "%0A", so a raw newline can only be a
                // separator.
                body += rows->stringForColumn(QStringLiteral("text")).toUtf8();
                body += '\n';
            }
        });
    });
    // Covers both an empty table and a store that could not be opened, since the callback above
    // leaves the list empty in either case.
    if (rowids.isEmpty())
        return false;
    m_batchOut = true;
    const TransportHeaders headers{{QByteArrayLiteral("User-Agent"), m_options.userAgent.toUtf8()}};
    std::weak_ptr<bool> alive = m_alive;
    // The callback carries the exact rowids of this batch, so hits queued while the request is out
    // are not deleted with it. The URL, headers and body are fixed at this point.
    m_options.transport->post(m_options.batchUrl, headers, body, m_options.timeout,
                              [this, alive, rowids](const TransportReply &reply) {
                                  // Client state and the store are touched on the main thread, so
                                  // the reply is copied and handled there. The lifetime check
                                  // belongs inside this inner call, because the client may be
                                  // destroyed while the call waits.
                                  runOnMainAsync([this, alive, rowids, reply] {
                                      if (!alive.lock())
                                          return;
                                      // Lowered before the error check, so a failed delivery also
                                      // frees the way for the next timer tick to try the same rows
                                      // again.
                                      m_batchOut = false;
                                      if (reply.transportError) {
                                          // The category starts at warning level, so this line
                                          // shows only when logging rules enable info messages.
                                          qCInfo(lcSupport) << "analytics batch not delivered; kept"
                                                            << rowids.size() << "hits";
                                          return;
                                      }
                                      deleteRows(rowids);
                                  });
                              });
    return true;
}

void HBGoogleAnalytics::deleteRows(const QList<qint64> &rows)
{
    PXDatabaseQueue *queue = store();
    if (!queue)
        return;
    // In chunks of bound rowids: one statement per row would keep the main
    // thread for seconds after a large batch.
    constexpr qsizetype kChunk = 500;
    // The chunks share one transaction instead of committing separately. With 1200 rows they hold
    // 500, 500 and 200 rowids.
    queue->inTransaction([&](PXDatabase *db, bool *) {
        for (qsizetype start = 0; start < rows.size(); start += kChunk) {
            const qsizetype count = std::min(kChunk, rows.size() - start);
            QVariantList args;
            args.reserve(count);
            for (qsizetype i = 0; i < count; ++i)
                args.append(rows[start + i]);
            // Three rows give "?,?,?,", and the chop removes the last comma; count is at least 1
            // here because the loop ends when start reaches the size.
            QString marks = QStringLiteral("?,").repeated(count);
            marks.chop(1);
            db->executeUpdate(QStringLiteral("DELETE FROM Record WHERE rowid IN (%1)").arg(marks), args);
        }
    });
}

void HBGoogleAnalytics::startDispatching()
{
    // Restarts the interval even when the timer is already running, so a call shortly before a
    // tick puts that batch off by a full interval.
    m_timer.stop();
    m_timer.start();
}

void HBGoogleAnalytics::pauseDispatching()
{
    // Stops the timer alone: send() goes on queueing, a direct dispatch() still works, and a batch
    // already out is completed.
    m_timer.stop();
}
