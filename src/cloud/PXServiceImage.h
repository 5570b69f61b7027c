#pragma once
// Node pictures go to the cloud service after a project or map upload, in
// batches of about 3 MiB through the multipart endpoint "/file/up", one
// batch after the other. A run adds its pictures to the user's pending
// items (the gzip file "image_service.data" in the home folder) before its
// first batch and removes each batch once the service took it, so a quit,
// a cancel or a failure leaves exactly the pictures not yet taken pending
// for a later run. Everything runs on the main thread.
#include "cloud/PXPendingUploadHolder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PXServiceNodeModel;

class PXServiceProgress
{
public:
    explicit PXServiceProgress(qint64 total = 0) : totalCount(total) {}
    void updateRemainCount(qint64 remain) { finishedCount = totalCount - remain; }
    qint64 totalCount = 0;
    qint64 finishedCount = 0;
};

// {"identifier", "localPath"}
struct PXServiceImageRecord
{
    QString identifier;
    QString localPath;
    friend bool operator==(const PXServiceImageRecord &, const PXServiceImageRecord &) = default;
};

// {"identifier", "imageData"}
struct PXServiceImageBatchEntry
{
    QString identifier;
    QByteArray imageData;
};

class PXServiceImage : public std::enable_shared_from_this<PXServiceImage>
{
public:
    static constexpr qint64 kMaxBodyBytes = 3145728;
    using ProgressHandler = std::function<void(const PXServiceProgress &, const QList<PXServiceImageRecord> &finished)>;
    using Completion = std::function<void(const QString &state)>;

    explicit PXServiceImage(const QString &userID);
    ~PXServiceImage();

    // Records of the nodes that have a picture in memory and a file, then
    // the run.
    void uploadNodeImagesWithNodeImageRecords(const QList<std::shared_ptr<PXServiceNodeModel>> &nodes,
                                              ProgressHandler progress, Completion completion);
    void uploadNodeImages(const QList<PXServiceImageRecord> &records, ProgressHandler progress, Completion completion);
    // The next batch: up to and including the picture that makes the sum
    // pass the limit; missing or unreadable files join it without bytes.
    QList<PXServiceImageBatchEntry> getNodeImageRecords();
    void uploadImageOnceFinish(const QString &state);
    void cancel(const QString &tag);
    bool isCancel() const { return m_cancelled; }

    QString userID() const { return m_userID; }
    const QList<PXServiceImageRecord> &remaining() const { return m_remaining; }
    const QList<PXServiceImageRecord> &uploadingNow() const { return m_uploadNow; }
    const PXServiceProgress &progress() const { return m_progress; }
    bool logDebug() const { return m_logDebug; }

private:
    void uploadImageOnce(const QList<PXServiceImageBatchEntry> &entries);
    void finishUploadToService(const QString &tag);
    void addRemainToService(const QString &tag);
    void removeFromRemaining(const QList<PXServiceImageRecord> &records);
    void release(const QList<PXServiceImageRecord> &records);
    void end(const QString &state, bool runHandler);

    QString m_userID;
    bool m_logDebug = false;
    bool m_cancelled = true;
    QList<PXServiceImageRecord> m_remaining;
    QList<PXServiceImageRecord> m_uploadNow;
    ProgressHandler m_handlerUpload;
    Completion m_handler;
    PXServiceProgress m_progress;
    quint64 m_request = 0;
};

class PXServiceImageItem
{
public:
    static PXServiceImageItem newItem(const QString &identifier, const QString &localPath);
    QString identifier;
    QString localPath;
    // The picture file of the node exists and the node is still stored.
    bool checkData() const;
    PXServiceImageRecord toServiceImageData() const { return {identifier, localPath}; }
    QString description() const;
};

class PXServiceImageUser
{
public:
    static std::shared_ptr<PXServiceImageUser> newUser(const QString &userName,
                                                       const QList<PXServiceImageItem> &items = {});
    QString userName;
    bool logDebug = false;
    QList<PXServiceImageItem> listImage;
    std::shared_ptr<PXServiceImage> serviceImage;
    qint64 tryTimes = 0;

    std::optional<PXServiceImageItem> getItem(const QString &identifier) const;
    bool hasItem(const QString &identifier) const;
    bool addItem(const QString &identifier, const QString &localPath);
    bool removeItem(const QString &identifier);
    bool addItems(const QList<PXServiceImageRecord> &records);
    void finishItems(const QList<PXServiceImageRecord> &records, bool save);
    bool checkAndRemove();
    bool hasUploadTask() const { return !listImage.isEmpty(); }
    bool hasRetryTimes() const { return tryTimes < 5; }
    bool isUploading(const QString &tag) const;
    bool startUpload(const QString &tag);
    bool cancelUpload(const QString &tag);
    QString description() const;
};

class PXServiceImageData
{
public:
    QList<std::shared_ptr<PXServiceImageUser>> listUser;

    std::shared_ptr<PXServiceImageUser> getUser(const QString &userName) const;
    bool addUser(const std::shared_ptr<PXServiceImageUser> &user);
    // The file, or an empty object when it is missing, not gzip or not the
    // expected JSON.
    static std::shared_ptr<PXServiceImageData> read(const QString &tag);
    bool write(const QString &tag) const;

    QByteArray toJson() const;
    static std::shared_ptr<PXServiceImageData> fromJson(const QByteArray &json);
};

class PXServiceImageFile : public PXPendingUploadHolder
{
public:
    // The shared holder (installed as the client's pending-upload holder).
    static PXServiceImageFile *sharedPXServiceImageFile();
    static QString serviceName(); // <home>/image_service.data

    bool read(const QString &tag);
    bool write(const QString &tag) const;
    std::shared_ptr<PXServiceImageData> data() const { return m_data; }

    void startUpload(const QString &userKey, const QString &tag) override { startUploadFor(userKey, tag); }
    void cancelUpload(const QString &userKey, const QString &tag) override { cancelUploadFor(userKey, tag); }
    bool startUploadFor(const QString &userKey, const QString &tag);
    bool cancelUploadFor(const QString &userKey, const QString &tag);

    // Pictures a running run of the key holds; a resumed run skips them.
    void hold(const QString &userKey, const QString &identifier);
    void release(const QString &userKey, const QString &identifier);
    bool isHeld(const QString &userKey, const QString &identifier) const;

    // Tests: forget the data and the runs.
    static void resetForTesting();

private:
    std::shared_ptr<PXServiceImageData> m_data;
    QHash<QString, QHash<QString, int>> m_held;
};
