/*
 * Keeps a list of JSON items in memory with a line-per-item copy on disk, and posts the whole list
 * as one request. Construction reads back what an earlier run left, enqueue adds to the end of
 * both, and flush sends a snapshot without removing it. Only the reply handler shortens the list,
 * from the front, and then rewrites the file to match. One batch is out at a time, which lets a
 * plain count identify the sent items.
 */
#include "support/BatchUploader.h"

#include "support/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

BatchUploader::BatchUploader(QString queueFile, std::shared_ptr<AnalyticsTransport> transport,
                             BodyBuilder bodyBuilder, std::chrono::milliseconds interval,
                             std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_queueFile(std::move(queueFile)), m_transport(std::move(transport)),
      m_bodyBuilder(std::move(bodyBuilder)), m_timeout(timeout)
{
    if (!m_transport)
        m_transport = AnalyticsTransport::shared();
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
    load();
}

BatchUploader::~BatchUploader()
{
    *m_alive = false;
}

void BatchUploader::setTarget(const QUrl &url, const TransportHeaders &headers)
{
    m_url = url;
    m_headers = headers;
}

void BatchUploader::load()
{
    QFile file(m_queueFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // Lines are parsed one by one, so a line that is not a JSON object is skipped and those
        // after it still load.
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_items.append(doc.object());
    }
}

void BatchUploader::enqueue(const QJsonObject &item)
{
    // In memory first: the item can still go out in this run when the file cannot be opened.
    m_items.append(item);
    QDir().mkpath(QFileInfo(m_queueFile).absolutePath());
    QFile file(m_queueFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcSupport) << "cannot append to the queue file" << m_queueFile;
        return;
    }
    file.write(QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n');
}

void BatchUploader::rewrite()
{
    QSaveFile file(m_queueFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QJsonObject &item : std::as_const(m_items))
        file.write(QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n');
    if (!file.commit())
        qCWarning(lcSupport) << "cannot rewrite the queue file" << m_queueFile;
}

bool BatchUploader::flush()
{
    if (m_batchOut || !m_url.isValid() || m_items.isEmpty())
        return false;
    QJsonArray items;
    for (const QJsonObject &item : std::as_const(m_items))
        items.append(item);
    const qsizetype sent = m_items.size();
    const QByteArray body = QJsonDocument(m_bodyBuilder ? m_bodyBuilder(items) : QJsonObject{{"items", items}})
                                .toJson(QJsonDocument::Compact);
    TransportHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    headers += m_headers;
    // Set before post, so that a transport that replies inside the call clears the flag afterwards
    // and does not leave it stuck.
    m_batchOut = true;
    std::weak_ptr<bool> alive = m_alive;
    m_transport->post(m_url, headers, body, m_timeout, [this, alive, sent](const TransportReply &reply) {
        // The uploader may be gone when the reply comes, so this test precedes any use of a
        // member.
        if (!alive.lock())
            return;
        m_batchOut = false;
        if (reply.transportError)
            return;
        // With 3 items sent and 2 queued meanwhile, the first 3 go and the 2 stay.
        m_items.erase(m_items.begin(), m_items.begin() + std::min(sent, m_items.size()));
        rewrite();
    });
    return true;
}

void BatchUploader::startTimer()
{
    m_timer.start();
}

void BatchUploader::stopTimer()
{
    m_timer.stop();
}
