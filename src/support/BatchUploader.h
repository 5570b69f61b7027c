#pragma once
// A small persistent queue of JSON items sent in batches: every item is
// appended as one line to a queue file at once, and a batch of everything
// queued goes out on a timer (and when asked, e.g. at quit) as one JSON
// request. A batch's items leave the queue after an HTTP reply of any
// status; a transport failure (no connection, time-out) keeps them for the
// next batch. Items queued while a batch is out stay. Runs on the thread
// that made it.
#include "support/AnalyticsTransport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class BatchUploader : public QObject
{
    Q_OBJECT
public:
    // Makes the request body of a batch from its items.
    using BodyBuilder = std::function<QJsonObject(const QJsonArray &items)>;

    BatchUploader(QString queueFile, std::shared_ptr<AnalyticsTransport> transport, BodyBuilder bodyBuilder,
                  std::chrono::milliseconds interval, std::chrono::milliseconds timeout,
                  QObject *parent = nullptr);
    ~BatchUploader() override;

    // The address and extra headers of the batch request; an invalid address
    // keeps everything queued.
    void setTarget(const QUrl &url, const TransportHeaders &headers = {});
    QUrl url() const { return m_url; }

    void enqueue(const QJsonObject &item);
    // Sends everything queued now; false when nothing is queued, there is no
    // address or a batch is still out.
    bool flush();
    void startTimer();
    void stopTimer();

    QList<QJsonObject> queuedItems() const { return m_items; }
    bool isBatchOut() const { return m_batchOut; }
    QString queueFile() const { return m_queueFile; }

private:
    void load();
    void rewrite();

    QString m_queueFile;
    std::shared_ptr<AnalyticsTransport> m_transport;
    BodyBuilder m_bodyBuilder;
    std::chrono::milliseconds m_timeout;
    QUrl m_url;
    TransportHeaders m_headers;
    QList<QJsonObject> m_items;
    QTimer m_timer;
    bool m_batchOut = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
