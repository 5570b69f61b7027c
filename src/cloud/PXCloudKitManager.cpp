/*
 * Reads project, map and node records page by page from the current CloudRecordSource, and writes
 * single records into the local project database. The list fetches turn their arguments into a
 * predicate and end in fetchPaged(), which gathers the pages of a task under its task id in one of
 * three dictionaries; m_mutex guards these and is released before a query or handler runs. The
 * lookups of a single record go through fetchOne() and keep no state. The fetches store nothing in
 * the database: results reach their handler, and the update functions take one record each. Those
 * turn its fields into bound values, run the statement on the database queue and return whether it
 * succeeded.
 */
#include "cloud/PXCloudKitManager.h"

#include "cloud/Logging.h"
#include "common/PXDateUtil.h"
#include "model/PXMapBaseModel.h"
#include "model/PXNodeBaseModel.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QUuid>

#include <chrono>

namespace {

// Each call gives a fresh UUID in upper case without braces, so two fetches of the same kind
// running at once collect their pages under different keys.
QString newTaskId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// The function-local static is built on first use, and C++ makes that first construction safe when
// several threads arrive together.
PXCloudKitManager *PXCloudKitManager::shareInstance()
{
    static PXCloudKitManager manager;
    return &manager;
}

// The source is asked for again on each call, so every page of a fetch goes to whichever source is
// current at that moment.
std::shared_ptr<CloudRecordSource> PXCloudKitManager::privateCloudDatabase()
{
    return CloudRecordSource::current();
}

void PXCloudKitManager::connectiCloudWithComplitionHandler(CloudRecordSource::AccountHandler handler)
{
    privateCloudDatabase()->accountStatus(std::move(handler));
}

// Passing no identifiers means no filter: the query matches every project record.
void PXCloudKitManager::fetchAllProjectWithCompletionHandler(RecordsHandler handler)
{
    shareInstance()->fetchProjectsWithProjectIdentifiers(std::nullopt, newTaskId(), std::move(handler));
}

void PXCloudKitManager::fetchAllFileWithProjectID(const QString &projectIdentifier, RecordsHandler handler)
{
    shareInstance()->fetchMapsWithProjectIdentifier(projectIdentifier, std::move(handler));
}

void PXCloudKitManager::fetchAllNodeWithFileID(const QString &mapIdentifier, RecordsHandler handler)
{
    shareInstance()->fetchNodesWithPredicate(CloudPredicate::equals(QStringLiteral("mapIdentifier"), mapIdentifier),
                                             newTaskId(), std::move(handler));
}

// No list and an empty list both select every project, so a caller with nothing selected must not
// call this expecting an empty result. With {"A","B"} the query asks for the records whose
// identifier is one of the two. Passing the task id of an unfinished task continues it, see
// fetchPaged().
void PXCloudKitManager::fetchProjectsWithProjectIdentifiers(const std::optional<QStringList> &identifiers,
                                                            const QString &taskId, RecordsHandler handler)
{
    const CloudPredicate predicate = identifiers && !identifiers->isEmpty()
        ? CloudPredicate::in(QStringLiteral("identifier"), *identifiers)
        : CloudPredicate::alwaysTrue();
    fetchPaged(kProjectType, predicate, taskId, &PXCloudKitManager::m_workspace, std::move(handler));
}

void PXCloudKitManager::fetchMapsWithProjectIdentifier(const QString &projectIdentifier, RecordsHandler handler)
{
    fetchFileWithPredicate(CloudPredicate::equals(QStringLiteral("workSpaceIdentifier"), projectIdentifier), newTaskId(),
                           std::move(handler));
}

// Unlike the node fetch, a missing predicate is refused here rather than read as "all maps". The
// handler then gets error 3001 before this function returns, and no query or task entry is made.
void PXCloudKitManager::fetchFileWithPredicate(const std::optional<CloudPredicate> &predicate, const QString &taskId,
                                               RecordsHandler handler)
{
    if (!predicate) {
        if (handler)
            handler(std::nullopt, CloudError{QStringLiteral("No Predicate Seted !!!"), 3001, QString()});
        return;
    }
    fetchPaged(kFileType, *predicate, taskId, &PXCloudKitManager::m_map, std::move(handler));
}

// A missing predicate stands for all nodes.
void PXCloudKitManager::fetchNodesWithPredicate(const std::optional<CloudPredicate> &predicate, const QString &taskId,
                                                RecordsHandler handler)
{
    fetchPaged(kNodeType, predicate.value_or(CloudPredicate::alwaysTrue()), taskId, &PXCloudKitManager::m_node,
               std::move(handler));
}

void PXCloudKitManager::fetchAllMaps(RecordsHandler handler)
{
    fetchPaged(kFileType, CloudPredicate::alwaysTrue(), newTaskId(), &PXCloudKitManager::m_map, std::move(handler));
}

void PXCloudKitManager::fetchAllNodes(RecordsHandler handler)
{
    fetchPaged(kNodeType, CloudPredicate::alwaysTrue(), newTaskId(), &PXCloudKitManager::m_node, std::move(handler));
}

void PXCloudKitManager::fetchProjectWithIdentifier(const QString &identifier, RecordHandler handler)
{
    fetchOne(kProjectType, identifier, std::move(handler));
}

void PXCloudKitManager::fetchFileWithIdentifier(const QString &identifier, RecordHandler handler)
{
    fetchOne(kFileType, identifier, std::move(handler));
}

void PXCloudKitManager::fetchNodeWithIdentifier(const QString &identifier, RecordHandler handler)
{
    fetchOne(kNodeType, identifier, std::move(handler));
}

// Asks for a single record and ignores the cursor that may come back. The handler sees one of
// three results: an error without a record, a record without an error, or neither when nothing
// matches. Callers must therefore look at the error before taking a missing record to mean that it
// does not exist.
void PXCloudKitManager::fetchOne(const QString &recordType, const QString &identifier, RecordHandler handler)
{
    privateCloudDatabase()->query(
        recordType, CloudPredicate::equals(QStringLiteral("identifier"), identifier), 1, std::nullopt,
        [handler](const QList<CloudRecord> &records, const std::optional<QByteArray> &,
                  const std::optional<CloudError> &error) {
            if (!handler)
                return;
            if (error)
                handler(std::nullopt, error);
            else
                handler(records.isEmpty() ? std::nullopt : std::optional<CloudRecord>(records.first()), std::nullopt);
        });
}

// True for a task that is still loading or that stopped on an error. A finished task answers
// false, because its last page removes both its records and its cursor.
bool PXCloudKitManager::hasTaskEntries(const QString &taskId) const
{
    QMutexLocker lock(&m_mutex);
    for (const Dictionaries *d : {&m_workspace, &m_map, &m_node})
        if (d->records.contains(taskId) || d->cursors.contains(taskId))
            return true;
    return false;
}

// Loads one page, and its callback calls it again until a page comes without a cursor. If the
// pages bring 3, 3 and 1 records, the first two store a cursor and go on, and the third hands all
// 7 to the handler in one call. The member pointer picks the dictionary pair, so the same code
// serves projects, maps and nodes.
void PXCloudKitManager::fetchPaged(const QString &recordType, const CloudPredicate &predicate, const QString &taskId,
                                   Dictionaries PXCloudKitManager::*dictionaries, RecordsHandler handler)
{
    std::optional<QByteArray> cursor;
    {
        // The lock ends with this block, before the query: the callback takes the same mutex, and
        // a source answering from inside query() would otherwise meet a lock its own thread holds.
        QMutexLocker lock(&m_mutex);
        Dictionaries &d = this->*dictionaries;
        // An entry that is already there belongs to an earlier page or an earlier try. Inserting
        // again would replace its list and lose those records.
        if (!d.records.contains(taskId))
            d.records.insert(taskId, {});
        if (d.cursors.contains(taskId))
            cursor = d.cursors.value(taskId);
    }
    privateCloudDatabase()->query(
        recordType, predicate, kPageSize, cursor,
        [this, recordType, predicate, taskId, dictionaries, handler](
            const QList<CloudRecord> &records, const std::optional<QByteArray> &next, const std::optional<CloudError> &error) {
            std::optional<QList<CloudRecord>> all;
            {
                QMutexLocker lock(&m_mutex);
                Dictionaries &d = this->*dictionaries;
                if (!error) {
                    d.records[taskId] += records;
                    // A cursor means more pages, even when this page was empty. The new one
                    // replaces the cursor just used.
                    if (next)
                        d.cursors.insert(taskId, *next);
                    else {
                        // Taking the list sets "all" even when it is empty, so a fetch without
                        // matches reports an empty list and no error, while an unset "all" further
                        // down just means another page is due.
                        all = d.records.take(taskId);
                        d.cursors.remove(taskId);
                    }
                }
            }
            // The stored cursor is still the one that led to the failed page, so a later call with
            // the same task id asks for that page again and adds to the records already gathered.
            if (error) {
                // The task's records and cursor stay where they are.
                if (handler)
                    handler(std::nullopt, error);
                return;
            }
            if (!all) {
                fetchPaged(recordType, predicate, taskId, dictionaries, handler);
                return;
            }
            if (handler)
                handler(all, std::nullopt);
        });
}

// ---- writers ------------------------------------------------------------------------

namespace {

// A missing field becomes an invalid QVariant, while a field holding an empty text stays an empty
// text; the two remain distinct in the bound values.
QVariant textOrNull(const CloudRecord &record, const QString &key)
{
    const auto t = record.text(key);
    return t ? QVariant(*t) : QVariant();
}

QVariant intOrNull(const CloudRecord &record, const QString &key)
{
    const auto n = record.integer(key);
    return n ? QVariant(*n) : QVariant();
}

// Narrows to 32 bits, so the field's value has to fit that range to arrive unchanged.
QVariant int32OrNull(const CloudRecord &record, const QString &key)
{
    const auto n = record.integer(key);
    return n ? QVariant(qint32(*n)) : QVariant();
}

// Any number other than 0 counts as true, so 2 and -1 both give true; a missing field stays null
// rather than becoming false.
QVariant boolOrNull(const CloudRecord &record, const QString &key)
{
    const auto n = record.integer(key);
    return n ? QVariant(*n != 0) : QVariant();
}

// The text key's value; when it is missing or empty and the decoded
// partner is there, the partner's JSON text instead.
QVariant textOrPartner(const CloudRecord &record, const QString &textKey, const QString &partnerKey)
{
    const auto t = record.text(textKey);
    if (t && !t->isEmpty())
        return *t;
    // A partner that is neither a colour nor a font falls through to the last line, which keeps an
    // empty text as empty and a missing one as null.
    if (const CloudRecordValue *partner = record.value(partnerKey)) {
        if (const auto *colour = std::get_if<Color>(partner))
            return PXNodeBaseModel::jsonStringFromColor(*colour);
        if (const auto *font = std::get_if<FontRef>(partner))
            return PXNodeBaseModel::jsonStringFromFont(*font);
    }
    return t ? QVariant(*t) : QVariant();
}

// Runs the statements on the project database's queue and waits.
bool onProjectQueue(const std::function<bool(PXDatabase *)> &work)
{
    // Stays false without a queue or when the database does not open, so callers see those cases
    // as a failed write. The lambda holds this variable and the work by reference, which relies on
    // inDatabase() returning after it has run.
    bool ok = false;
    const auto queue = PXSqliteModelManager::shareManager()->queue();
    if (!queue)
        return false;
    queue->inDatabase([&](PXDatabase *db) { ok = db && db->open() && work(db); });
    return ok;
}

} // namespace

// Looks for the row first and then updates or inserts, so an existing row keeps the columns not
// named in the update. The three named columns are overwritten even where the record lacks the
// field: a record without a name sets the name to null.
bool PXCloudKitManager::updateWorkSpaceModelWithCloudRecord(const CloudRecord &record)
{
    const QVariant identifier = textOrNull(record, QStringLiteral("identifier"));
    const QVariant name = textOrNull(record, QStringLiteral("name"));
    const QVariant root = textOrNull(record, QStringLiteral("rootFileIdentifier"));
    const QVariant last = textOrNull(record, QStringLiteral("lastOpenFileID"));
    const QString table = QStringLiteral("t1_workspace");
    return onProjectQueue([&](PXDatabase *db) {
        bool exists = false;
        {
            // The result set goes out of scope with this block, before the same connection writes.
            // A select that fails counts as "no row" and leads to the insert.
            PXResultSetPtr rs = db->executeQuery(QStringLiteral("select identifier from %1 where identifier = ?").arg(table),
                                                 {identifier});
            exists = rs && rs->next();
        }
        // Must run straight after the failed statement, since it reads the connection's last
        // error. The log tells the two apart: error-1 is the update, error-2 the insert.
        const auto fail = [&](const char *which) {
            qCWarning(lcCloud).noquote() << QStringLiteral("%1.updateModelWithCloudRecord(),(%2,%3) %4:%5")
                                                .arg(QStringLiteral("PXWorkSpaceModel"), identifier.toString(),
                                                     name.toString(), QLatin1String(which), db->lastErrorMessage());
            return false;
        };
        if (exists) {
            if (!db->executeUpdate(
                    QStringLiteral("update %1 set rootFileIdentifier=?,name=?,lastOpenFileID=? where identifier=?").arg(table),
                    {root, name, last, identifier}))
                return fail("error-1");
            return true;
        }
        if (!db->executeUpdate(
                QStringLiteral("INSERT INTO %1 (identifier,rootFileIdentifier,name,lastOpenFileID) VALUES (?,?,?,?)").arg(table),
                {identifier, root, name, last}))
            return fail("error-2");
        return true;
    });
}

bool PXCloudKitManager::updateMapModelWithCloudRecord(const CloudRecord &record)
{
    // Bound by position: these 15 values must keep the order of the placeholders in
    // PXMapBaseModel::insertOrReplaceSqlString(). The thirteenth is the time of this write, not a
    // date from the record.
    const QVariantList values{
        textOrNull(record, QStringLiteral("identifier")),
        textOrNull(record, QStringLiteral("parentIdentifierKey")),
        textOrNull(record, QStringLiteral("childsIdentifiersKey")), // already JSON text
        textOrNull(record, QStringLiteral("rootNodeIdentifier")),
        textOrNull(record, QStringLiteral("workSpaceIdentifier")),
        textOrNull(record, QStringLiteral("name")),
        intOrNull(record, QStringLiteral("typeKey")),
        intOrNull(record, QStringLiteral("lineStyle")),
        intOrNull(record, QStringLiteral("layoutStyle")),
        intOrNull(record, QStringLiteral("themeStyle")),
        intOrNull(record, QStringLiteral("expanded")),
        intOrNull(record, QStringLiteral("skinIndexKey")),
        PXDateUtil::stringFromDate(std::optional<PXDateUtil::TimePoint>(std::chrono::system_clock::now())),
        boolOrNull(record, QStringLiteral("isFreelayout")),
        textOrNull(record, QStringLiteral("backColor")),
    };
    return onProjectQueue([&](PXDatabase *db) {
        if (db->executeUpdate(PXMapBaseModel::insertOrReplaceSqlString(), values))
            return true;
        qCWarning(lcCloud).noquote() << QStringLiteral("%1.updateModelWithCloudRecord(),%2 error-2:%3")
                                            .arg(QStringLiteral("PXMapSqliteModel"), values.first().toString(),
                                                 db->lastErrorMessage());
        return false;
    });
}

// Builds 39 values in the order of the node statement's placeholders: 25 in the list, then 7
// numbers and 7 texts from the loops. The plain font and colour places are held by nulls so that
// later values do not shift; those settings travel as JSON text further down the list.
bool PXCloudKitManager::updateNodeModelWithCloudRecord(const CloudRecord &record)
{
    const QVariant identifier = textOrNull(record, QStringLiteral("identifier"));
    // Bound as an unsigned 64-bit number, so a negative value would wrap to a very large one.
    const auto alignment = record.integer(QStringLiteral("alignmentKey"));
    QVariantList values{
        identifier,
        QVariant(), // font
        intOrNull(record, QStringLiteral("PXNodeTypeKey")),
        QVariant(), // textColor
        boolOrNull(record, QStringLiteral("PXHideSubNodeKey")),
        textOrNull(record, QStringLiteral("PXNodeStringKey")),
        QVariant(), // borderColor
        QVariant(), // contentColor
        textOrNull(record, QStringLiteral("subNodeIdentifiers")),
        textOrNull(record, QStringLiteral("leftSubNodeIDs")),
        textOrNull(record, QStringLiteral("rightSubNodeIDs")),
        textOrNull(record, QStringLiteral("parentIdentifier")),
        textOrNull(record, QStringLiteral("mapIdentifier")),
        textOrNull(record, QStringLiteral("contentMapIdentifiers")),
        textOrNull(record, QStringLiteral("imageSize")),
        alignment ? QVariant(quint64(*alignment)) : QVariant(),
        intOrNull(record, QStringLiteral("currentContentWidth")),
        textOrPartner(record, QStringLiteral("textColorText"), QStringLiteral("textColorKey")),
        textOrPartner(record, QStringLiteral("borderColorText"), QStringLiteral("borderColorKey")),
        textOrPartner(record, QStringLiteral("contentColorText"), QStringLiteral("contentColorKey")),
        textOrPartner(record, QStringLiteral("fontText"), QStringLiteral("fontKey")),
        textOrNull(record, QStringLiteral("customContentWidth")),
        QVariant(), // contentImageURL
        textOrNull(record, QStringLiteral("PXFormulaString")),
        textOrNull(record, QStringLiteral("link")),
    };
    // The order of the keys in both loops is part of the binding: swapping two of them would put
    // their values into each other's columns.
    for (const char *key : {"borderType", "lineType", "frontLineCap", "frontLinePos", "endLineCap", "endLinePos", "lineThickness"})
        values.append(int32OrNull(record, QLatin1String(key)));
    for (const char *key : {"lineColor", "relativeLocation", "textAttributes", "fgColors", "bgColors", "markLines", "tables"})
        values.append(textOrNull(record, QLatin1String(key)));

    // The picture first: written whole or not at all; an unreadable asset
    // leaves the picture there as it is.
    if (const CloudRecordValue *v = record.value(QStringLiteral("contentImage"))) {
        // Null when the field holds something other than an asset; the picture step is then
        // skipped and the row is still written.
        const auto *asset = std::get_if<CloudAsset>(v);
        const QString id = identifier.toString();
        const QString target = PXNodeBaseModel::imagePathWithIdentifier(id);
        QFile source(asset ? asset->filePath : QString());
        if (asset && !target.isEmpty() && !id.isEmpty() && source.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = source.readAll();
            // QSaveFile does not create folders, so the target's folder has to exist before it
            // opens.
            QDir().mkpath(QFileInfo(target).absolutePath());
            QSaveFile out(target);
            // The checks run left to right: after a short write commit() is not reached, and
            // QSaveFile drops its temporary file, leaving the earlier picture in place. A failure
            // here is logged and does not stop the row from being written.
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                qCWarning(lcCloud).noquote() << QStringLiteral("PXNodeSqliteModel.updateModelWithCloudRecord(),%1 picture not written").arg(id);
        }
    }
    // The result speaks for the row alone; a picture that could not be written does not turn it
    // false.
    return onProjectQueue([&](PXDatabase *db) {
        if (db->executeUpdate(PXNodeBaseModel::insertOrReplaceSqlString(), values))
            return true;
        qCWarning(lcCloud).noquote() << QStringLiteral("%1.updateModelWithCloudRecord(),%2 error-2:%3")
                                            .arg(QStringLiteral("PXNodeSqliteModel"), identifier.toString(),
                                                 db->lastErrorMessage());
        return false;
    });
}
