/*
 * Uploads node pictures in batches and keeps a gzip-packed JSON file of those not yet accepted, so
 * that an interrupted upload can go on later. A run enters its pictures in that list and sends one
 * batch after another; an accepted batch is struck off before the next one is built.
 * uploadImageOnceFinish() gets each result and chooses between the next batch and the end. The
 * user entries, reached through the one shared PXServiceImageFile, restart a run from the stored
 * list. That object also counts the pictures in use by runs, so that a restart leaves them alone.
 */
#include "cloud/PXServiceImage.h"

#include "cloud/Gzip_p.h"
#include "cloud/Logging.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PXServiceSessionUtil.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// The picture file of a node identifier; empty when the identifier is not
// one plain file-name component.
QString picturePath(const QString &identifier)
{
    return PXNodeBaseModel::imagePathWithIdentifier(identifier);
}

// The empty identifier is ruled out separately, whatever path it would give. The test guards names
// read from the pending file and is repeated before a restart.
bool isPlainIdentifier(const QString &identifier)
{
    return !identifier.isEmpty() && !picturePath(identifier).isNull();
}

} // namespace

// ---- one run -------------------------------------------------------------------------

PXServiceImage::PXServiceImage(const QString &userID)
    : m_userID(userID)
{
}

PXServiceImage::~PXServiceImage() = default;

void PXServiceImage::uploadNodeImagesWithNodeImageRecords(const QList<std::shared_ptr<PXServiceNodeModel>> &nodes,
                                                          ProgressHandler progress, Completion completion)
{
    QList<PXServiceImageRecord> records;
    // Keeps nodes that have an identifier, a content image and a picture file on disk. If none
    // passes, the run still starts with an empty list and its completion gets "200" at once.
    for (const auto &node : nodes) {
        if (!node || node->identifier().isEmpty() || node->contentImage().isNull())
            continue;
        const QString path = picturePath(node->identifier());
        if (!path.isNull() && QFile::exists(path))
            records.append({node->identifier(), path});
    }
    uploadNodeImages(records, std::move(progress), std::move(completion));
}

// Sets up the run, then starts it by reporting success for a batch that was not sent. m_uploadNow
// is empty at that moment, so nothing is struck off, the progress handler hears the full count
// once, and the first real batch is built.
void PXServiceImage::uploadNodeImages(const QList<PXServiceImageRecord> &records, ProgressHandler progress,
                                      Completion completion)
{
    // Takes back the mark that end() leaves, so the same object can run again.
    m_cancelled = false;
    m_remaining = records;
    m_uploadNow.clear();
    m_progress = PXServiceProgress(records.size());
    m_handlerUpload = std::move(progress);
    m_handler = std::move(completion);
    PXServiceImageFile *holder = PXServiceImageFile::sharedPXServiceImageFile();
    // One hold for each record, to be matched by one release when its batch is accepted or the run
    // ends.
    for (const PXServiceImageRecord &r : m_remaining)
        holder->hold(m_userID, r.identifier);
    // Pending before the first batch: a quit from here on loses nothing.
    addRemainToService(QStringLiteral("uploadNodeImages"));
    uploadImageOnceFinish(QStringLiteral("200"));
}

// Builds the next batch from the front of m_remaining without removing anything from it; removal
// waits for the server's answer.
QList<PXServiceImageBatchEntry> PXServiceImage::getNodeImageRecords()
{
    m_uploadNow.clear();
    QList<PXServiceImageBatchEntry> entries;
    qint64 sum = 0;
    for (const PXServiceImageRecord &record : std::as_const(m_remaining)) {
        // The picture is read from the node's own picture path, never from
        // a stored path.
        const QString path = picturePath(record.identifier);
        // Noted before the file is checked, so m_uploadNow also names the records skipped below.
        // If the batch goes out and is accepted, they are finished along with it; if no picture at
        // all could be read, the caller clears m_uploadNow and they stay pending.
        m_uploadNow.append(record);
        if (path.isNull() || !QFile::exists(path)) {
            if (m_logDebug)
                qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImage addImage:%1(%2) fileExistsAtPath return false.").arg(path, record.identifier);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (m_logDebug)
                qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImage addImage:%1(%2) dataWithContentsOfFile return nil.").arg(path, record.identifier);
            continue;
        }
        const QByteArray bytes = file.readAll();
        entries.append({record.identifier, bytes});
        sum += bytes.size();
        // Tested after adding, so a picture above the limit still goes out and the last one may
        // overshoot it. With a limit of 10 and sizes 6, 5 and 4, the first batch is 6 and 5 (11 in
        // sum) and the second is 4.
        if (sum > kMaxBodyBytes)
            break;
    }
    return entries;
}

void PXServiceImage::uploadImageOnce(const QList<PXServiceImageBatchEntry> &entries)
{
    QList<std::pair<QString, QByteArray>> batch;
    for (const PXServiceImageBatchEntry &e : entries)
        batch.append({e.identifier, e.imageData});
    // The reply handler owns this reference, which keeps the run alive until the answer arrives
    // even if its starter has let go. The object must therefore already be owned by a shared_ptr.
    std::shared_ptr<PXServiceImage> self = shared_from_this();
    m_request = PXServiceSessionUtil::defaultUtil()->uploadNodeImagesWithNodeImageRecords(
        batch, [self](const QString &state) { self->uploadImageOnceFinish(state); });
}

void PXServiceImage::removeFromRemaining(const QList<PXServiceImageRecord> &records)
{
    // removeOne() takes out a single equal entry, so a picture listed twice loses one entry for
    // each time it was in the batch, in step with its hold count.
    for (const PXServiceImageRecord &r : records)
        m_remaining.removeOne(r);
}

void PXServiceImage::release(const QList<PXServiceImageRecord> &records)
{
    PXServiceImageFile *holder = PXServiceImageFile::sharedPXServiceImageFile();
    for (const PXServiceImageRecord &r : records)
        holder->release(m_userID, r.identifier);
}

// Closes the run by giving back the holds that are left and setting the cancelled mark, which is
// also the idle state that startUpload() asks for.
void PXServiceImage::end(const QString &state, bool runHandler)
{
    // Batch records are among the remaining ones until finished.
    release(m_remaining);
    m_uploadNow.clear();
    m_cancelled = true;
    if (runHandler && m_handler) {
        // Called through a copy, because the handler may start a new run on this object and so
        // replace m_handler while it is still executing.
        const Completion handler = m_handler;
        handler(state);
    }
}

// Decides what follows a batch. With five records and two pictures to a batch, the progress
// handler is called with 5, 3, 1 and 0 remaining, the first time before anything is sent; then no
// batch is left and the completion gets "200".
void PXServiceImage::uploadImageOnceFinish(const QString &state)
{
    const bool ok = state == QLatin1String("200");
    if (m_cancelled) {
        // Cancelled while the batch was out: a taken batch is finished, a
        // failed one stays pending with the rest; no completion.
        if (ok && !m_uploadNow.isEmpty()) {
            // The pending file is updated while m_uploadNow still names the batch. The batch then
            // leaves m_remaining, so that end() does not release the same holds a second time.
            finishUploadToService(QStringLiteral("cancel"));
            removeFromRemaining(m_uploadNow);
            release(m_uploadNow);
            m_uploadNow.clear();
        }
        end(state, false);
        return;
    }
    if (!ok) {
        // The failed batch is not finished: its pictures stay pending, as
        // does everything not yet sent.
        end(state, true);
        return;
    }
    const QList<PXServiceImageRecord> batch = m_uploadNow;
    finishUploadToService(QStringLiteral("uploadImageOnceFinish"));
    removeFromRemaining(batch);
    release(batch);
    m_progress.updateRemainCount(m_remaining.size());
    if (m_handlerUpload)
        m_handlerUpload(m_progress, batch);
    if (m_cancelled) // cancelled from the progress callback
        return end(state, false);
    m_uploadNow.clear();
    const QList<PXServiceImageBatchEntry> next = getNodeImageRecords();
    if (!next.isEmpty()) {
        uploadImageOnce(next);
        return;
    }
    // Records left now name missing or unreadable files: they stay pending.
    m_uploadNow.clear();
    // Enters again what is no longer listed; items still present are kept as they are. The run
    // ends with "200" all the same, so the completion alone does not tell that pictures were left
    // over.
    addRemainToService(QStringLiteral("uploadImageOnceFinish"));
    end(QStringLiteral("200"), true);
}

void PXServiceImage::finishUploadToService(const QString &)
{
    if (m_uploadNow.isEmpty())
        return;
    // Without loaded data there is no list to strike from; unlike addRemainToService(), this does
    // not read the file.
    const auto data = PXServiceImageFile::sharedPXServiceImageFile()->data();
    if (!data)
        return;
    if (const auto user = data->getUser(m_userID))
        user->finishItems(m_uploadNow, true);
}

void PXServiceImage::addRemainToService(const QString &)
{
    if (m_remaining.isEmpty())
        return;
    PXServiceImageFile *holder = PXServiceImageFile::sharedPXServiceImageFile();
    // A run before the start-up read reads the file first, so what is
    // pending there is kept beside this run's pictures.
    if (!holder->data())
        holder->read(QStringLiteral("addRemainToService"));
    const auto data = holder->data();
    if (!data)
        return;
    auto user = data->getUser(m_userID);
    // A user key without an entry gets one here, and addItems() then writes the file once for the
    // whole list.
    if (!user) {
        user = PXServiceImageUser::newUser(m_userID);
        data->addUser(user);
    }
    user->addItems(m_remaining);
}

void PXServiceImage::cancel(const QString &tag)
{
    // Only sets the mark: a batch already sent is not stopped, and its reply then ends the run in
    // uploadImageOnceFinish().
    m_cancelled = true;
    qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImage.cancel(%1)").arg(tag);
}

// ---- pending items ---------------------------------------------------------------------

PXServiceImageItem PXServiceImageItem::newItem(const QString &identifier, const QString &localPath)
{
    return PXServiceImageItem{identifier, localPath};
}

// An item is worth keeping while its picture exists and its node is still in the local database.
// The path is worked out from the identifier; localPath plays no part.
bool PXServiceImageItem::checkData() const
{
    const QString path = picturePath(identifier);
    return !path.isNull() && QFile::exists(path) && PXNodeSqliteModel::existInLocalDB(identifier);
}

QString PXServiceImageItem::description() const
{
    // Tests localPath as stored, so this text can disagree with checkData().
    return QStringLiteral("%1,%2(%3)").arg(identifier, localPath,
                                           QFile::exists(localPath) ? QStringLiteral("Exists") : QStringLiteral("Not Exists"));
}

std::shared_ptr<PXServiceImageUser> PXServiceImageUser::newUser(const QString &userName,
                                                                const QList<PXServiceImageItem> &items)
{
    auto user = std::make_shared<PXServiceImageUser>();
    user->userName = userName;
    user->listImage = items;
    return user;
}

// Returns a copy, so changes to the result do not reach the list.
std::optional<PXServiceImageItem> PXServiceImageUser::getItem(const QString &identifier) const
{
    for (const PXServiceImageItem &item : listImage)
        if (item.identifier == identifier)
            return item;
    return std::nullopt;
}

bool PXServiceImageUser::hasItem(const QString &identifier) const
{
    return getItem(identifier).has_value();
}

// Keeps one entry for each identifier: a repeat returns false and leaves the path that was stored
// first.
bool PXServiceImageUser::addItem(const QString &identifier, const QString &localPath)
{
    if (hasItem(identifier)) {
        qCDebug(lcCloud).noquote() << QStringLiteral("PXServiceImageUser.addItem(%1),has item").arg(identifier);
        return false;
    }
    listImage.append(PXServiceImageItem::newItem(identifier, localPath));
    return true;
}

bool PXServiceImageUser::removeItem(const QString &identifier)
{
    for (qsizetype i = 0; i < listImage.size(); ++i) {
        if (listImage[i].identifier == identifier) {
            // Stopping at the first hit is enough, as addItem() lets no identifier in twice.
            listImage.removeAt(i);
            return true;
        }
    }
    qCDebug(lcCloud).noquote() << QStringLiteral("PXServiceImageUser.removeItem(%1),no item").arg(identifier);
    return false;
}

bool PXServiceImageUser::addItems(const QList<PXServiceImageRecord> &records)
{
    for (const PXServiceImageRecord &r : records)
        addItem(r.identifier, r.localPath);
    // Written once after the loop, even when each record was already listed.
    PXServiceImageFile::sharedPXServiceImageFile()->write(QStringLiteral("addItems"));
    return true;
}

// With save false the removal stays in memory until some later write.
void PXServiceImageUser::finishItems(const QList<PXServiceImageRecord> &records, bool save)
{
    for (const PXServiceImageRecord &r : records)
        removeItem(r.identifier);
    if (save)
        PXServiceImageFile::sharedPXServiceImageFile()->write(QStringLiteral("finishItems"));
}

bool PXServiceImageUser::checkAndRemove()
{
    const qsizetype before = listImage.size();
    // The file is written only if something was dropped, and the result says whether that was so.
    listImage.removeIf([](const PXServiceImageItem &item) { return !item.checkData(); });
    if (listImage.size() == before)
        return false;
    PXServiceImageFile::sharedPXServiceImageFile()->write(QStringLiteral("checkAndRemove"));
    return true;
}

bool PXServiceImageUser::isUploading(const QString &) const
{
    // A finished run counts as not uploading too, because end() sets the cancelled mark.
    return serviceImage && !serviceImage->isCancel();
}

// Sends the user's stored pictures as one run and returns whether it started. The same
// PXServiceImage is used again for later runs; a new one has to report isCancel() to get past the
// check below.
bool PXServiceImageUser::startUpload(const QString &tag)
{
    if (!serviceImage)
        serviceImage = std::make_shared<PXServiceImage>(userName);
    if (!serviceImage->isCancel()) {
        qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImageUser.startUpload(%1),is uploading").arg(tag);
        return false;
    }
    // Comes before the list is walked, so that pictures or nodes deleted in the meantime are not
    // sent.
    checkAndRemove();
    PXServiceImageFile *holder = PXServiceImageFile::sharedPXServiceImageFile();
    QList<PXServiceImageRecord> records;
    for (const PXServiceImageItem &item : std::as_const(listImage)) {
        // Pictures another run of this key is sending are left to it.
        if (!isPlainIdentifier(item.identifier) || holder->isHeld(userName, item.identifier))
            continue;
        // The path is derived anew, so a stored localPath that no longer fits does no harm.
        records.append({item.identifier, picturePath(item.identifier)});
    }
    if (records.isEmpty()) {
        qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImageUser.startUpload(%1),no uploading").arg(tag);
        return false;
    }
    // Counted only when a run really starts, not when there was nothing to send. startUploadFor()
    // asks hasRetryTimes() before it comes here.
    ++tryTimes;
    // No handlers are passed, so the outcome shows only in what remains on the pending list.
    serviceImage->uploadNodeImages(records, {}, {});
    return true;
}

bool PXServiceImageUser::cancelUpload(const QString &)
{
    if (!isUploading(QString()))
        return false;
    serviceImage->cancel(QStringLiteral("cancelUpload"));
    return true;
}

QString PXServiceImageUser::description() const
{
    return QStringLiteral("%1,Images:%2").arg(userName).arg(listImage.size());
}

// ---- all users and the file ------------------------------------------------------------

std::shared_ptr<PXServiceImageUser> PXServiceImageData::getUser(const QString &userName) const
{
    for (const auto &user : listUser)
        if (user->userName == userName)
            return user;
    return nullptr;
}

// Refuses null and a name already present, so when a file lists a user twice the first entry is
// kept.
bool PXServiceImageData::addUser(const std::shared_ptr<PXServiceImageUser> &user)
{
    if (!user || getUser(user->userName)) {
        qCDebug(lcCloud).noquote() << QStringLiteral("PXServiceImageData.add(%1),has user").arg(user ? user->userName : QString());
        return false;
    }
    listUser.append(user);
    return true;
}

// The try count and the running upload are not stored, so a user read from the file begins without
// them.
QByteArray PXServiceImageData::toJson() const
{
    QJsonArray users;
    for (const auto &user : listUser) {
        QJsonArray images;
        for (const PXServiceImageItem &item : user->listImage)
            images.append(QJsonObject{{QStringLiteral("identifier"), item.identifier},
                                      {QStringLiteral("localPath"), item.localPath}});
        users.append(QJsonObject{{QStringLiteral("logDebug"), user->logDebug ? 1 : 0},
                                 {QStringLiteral("userName"), user->userName},
                                 {QStringLiteral("listImage"), images}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("listUser"), users}}).toJson(QJsonDocument::Compact);
}

// Null means that the text is not a JSON object; an object without "listUser" gives data with no
// users. An item that is not an object reads as an empty identifier and is dropped.
std::shared_ptr<PXServiceImageData> PXServiceImageData::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return nullptr;
    auto data = std::make_shared<PXServiceImageData>();
    for (const QJsonValue &u : document.object().value(QStringLiteral("listUser")).toArray()) {
        if (!u.isObject())
            continue;
        const QJsonObject o = u.toObject();
        auto user = PXServiceImageUser::newUser(o.value(QStringLiteral("userName")).toString());
        user->logDebug = o.value(QStringLiteral("logDebug")).toInt() != 0;
        for (const QJsonValue &i : o.value(QStringLiteral("listImage")).toArray()) {
            const QJsonObject item = i.toObject();
            const QString identifier = item.value(QStringLiteral("identifier")).toString();
            // Identifiers become file names: anything but a plain name is dropped.
            if (!isPlainIdentifier(identifier))
                continue;
            user->addItem(identifier, item.value(QStringLiteral("localPath")).toString());
        }
        data->addUser(user);
    }
    return data;
}

// Does not return null: a missing or unusable file gives an empty list, and the reason goes to the
// log.
std::shared_ptr<PXServiceImageData> PXServiceImageData::read(const QString &tag)
{
    QFile file(PXServiceImageFile::serviceName());
    if (!file.exists()) {
        qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImageData.read(%1),fileExistsAtPath return NO").arg(tag);
        return std::make_shared<PXServiceImageData>();
    }
    // A file that cannot be opened is treated as empty bytes and so ends in the gzip test below.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!CloudGzip::isGzip(bytes)) {
        qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImageData.read(%1),isGzippedData return NO").arg(tag);
        return std::make_shared<PXServiceImageData>();
    }
    const auto inflated = CloudGzip::inflate(bytes);
    const auto data = inflated ? fromJson(*inflated) : nullptr;
    if (!data) {
        qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceImageData.read(%1),the file maps to nothing").arg(tag);
        return std::make_shared<PXServiceImageData>();
    }
    return data;
}

bool PXServiceImageData::write(const QString &tag) const
{
    // Written whole to a temporary file and renamed: a crash keeps the old file.
    QSaveFile file(PXServiceImageFile::serviceName());
    const QByteArray bytes = CloudGzip::compress(toJson());
    // The tests run from left to right with the commit last, so after an earlier failure the new
    // file does not replace the old one.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcCloud).noquote() << QStringLiteral("PXServiceImageData.write(%1) writeToFile return NO").arg(tag);
        return false;
    }
    return true;
}

namespace {
// Returns a reference to the pointer, so that the caller can fill it on first use.
PXServiceImageFile *&sharedHolder()
{
    static PXServiceImageFile *holder = nullptr;
    return holder;
}
} // namespace

// Creates the object on the first call and keeps it for the life of the process. It registers
// itself as the pending-upload holder unless one is set, so the cloud client can reach it only
// after this has been called.
PXServiceImageFile *PXServiceImageFile::sharedPXServiceImageFile()
{
    PXServiceImageFile *&holder = sharedHolder();
    if (!holder) {
        holder = new PXServiceImageFile;
        if (!PXPendingUploadHolder::current())
            PXPendingUploadHolder::setCurrent(holder);
    }
    return holder;
}

void PXServiceImageFile::resetForTesting()
{
    // The object itself is kept, because its address may be registered as the current holder.
    PXServiceImageFile *holder = sharedPXServiceImageFile();
    holder->m_data.reset();
    holder->m_held.clear();
}

QString PXServiceImageFile::serviceName()
{
    return QDir(Folders::homeDirectory()).filePath(QStringLiteral("image_service.data"));
}

bool PXServiceImageFile::read(const QString &tag)
{
    // Replaces the users in memory, so changes that were not written are lost.
    m_data = PXServiceImageData::read(tag);
    return true;
}

bool PXServiceImageFile::write(const QString &tag) const
{
    // Before anything has been read this returns false and leaves the file alone, so an early call
    // cannot replace it with an empty list.
    return m_data ? m_data->write(tag) : false;
}

// Starts a run only for a known user with no active run, something pending and tries left. It does
// not load the file itself: until read() has been called it returns false.
bool PXServiceImageFile::startUploadFor(const QString &userKey, const QString &tag)
{
    if (!m_data)
        return false;
    const auto user = m_data->getUser(userKey);
    if (!user || user->isUploading(tag) || !user->hasUploadTask() || !user->hasRetryTimes())
        return false;
    return user->startUpload(tag);
}

bool PXServiceImageFile::cancelUploadFor(const QString &userKey, const QString &tag)
{
    if (!m_data)
        return false;
    const auto user = m_data->getUser(userKey);
    return user && user->cancelUpload(tag);
}

// A count and not a flag: two runs with the same picture bring it to 2, the first release leaves
// 1, and isHeld() stays true until the second.
void PXServiceImageFile::hold(const QString &userKey, const QString &identifier)
{
    ++m_held[userKey][identifier];
}

void PXServiceImageFile::release(const QString &userKey, const QString &identifier)
{
    // Releasing a pair that is not held does nothing.
    auto user = m_held.find(userKey);
    if (user == m_held.end())
        return;
    auto it = user->find(identifier);
    if (it == user->end())
        return;
    // The entry goes when its count reaches zero, so a user's table names only pictures still in
    // use.
    if (--it.value() <= 0)
        user->erase(it);
}

bool PXServiceImageFile::isHeld(const QString &userKey, const QString &identifier) const
{
    // value() gives a default for unknown keys, so asking adds no entries and an unknown picture
    // counts as 0.
    return m_held.value(userKey).value(identifier) > 0;
}
