// The project data endpoints of the cloud client ("/data/..."), and the
// edition and support-group requests.
#include "cloud/PXServiceSessionUtil.h"

#include "cloud/Logging.h"
#include "cloud/PXServiceImage.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PXServiceTimeInfoData.h"
#include "common/PXLogTextModel.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSpaceBaseModel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kDataOk = QStringLiteral("200");

// Upload bodies carry each list as one JSON text.
QString listText(const QJsonArray &array)
{
    // toJson() yields UTF-8 bytes, so they are read back as UTF-8. An empty array becomes the text
    // "[]", which keeps the key in the body even when there is nothing to list.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Wraps each identifier in the object form the download bodies use, with an empty name: "A", "B"
// gives two objects in that order. Duplicates are kept.
QJsonArray identifierObjects(const QStringList &identifiers)
{
    QJsonArray out;
    for (const QString &id : identifiers)
        out.append(QJsonObject{{QStringLiteral("identifier"), id}, {QStringLiteral("name"), QString()}});
    return out;
}

// Collects the lists of one upload. The JSON arrays go into the request body, while the node
// models are kept beside them because the picture upload that follows the reply needs the models,
// not their JSON.
struct Gathered
{
    QJsonArray spaces;
    QJsonArray files;
    QJsonArray nodeForms;
    QList<PXServiceNodeModelPtr> nodes;

    // Adding through this method keeps nodeForms and nodes in step: entry i of both describes the
    // same node. Entries are dereferenced at once, so the list must hold no null pointers.
    void addNodes(const QList<PXServiceNodeModelPtr> &list)
    {
        for (const auto &n : list) {
            nodeForms.append(n->toJson());
            nodes.append(n);
        }
    }
};

} // namespace

QJsonObject PXServiceSessionUtil::dataOf(const QJsonObject &reply)
{
    QJsonObject data;
    for (const char *key : {"tworkspaces", "tfiles", "tnodes"}) {
        const QString k = QLatin1String(key);
        // A key that is present keeps its value even if that is JSON null; only a missing key
        // becomes the empty text. Other keys of the reply, such as "state", are dropped.
        data.insert(k, reply.contains(k) ? reply.value(k) : QJsonValue(QString()));
    }
    return data;
}

void PXServiceSessionUtil::uploadProjectsWithSpaceModels(
    const std::optional<QList<std::shared_ptr<PXSpaceBaseModel>>> &projects, StateCompletion completion)
{
    // Without a list nothing is sent and the completion does not run. An empty list is different:
    // it goes on and sends three "[]" texts.
    if (!projects)
        return;
    Gathered g;
    for (const auto &project : *projects) {
        if (!project)
            continue;
        g.spaces.append(PXServiceSpaceModel::formOf(*project));
        // A loaded project is read from its models in memory, so the upload carries their present
        // content. A project with neither a root map nor a root identifier contributes its own
        // form only.
        if (const PXMapModelPtr root = project->rootFileModel()) {
            for (const auto &m : PXServiceMapModel::getMapModelsWithSqliteModel(root))
                g.files.append(m->toJson());
            g.addNodes(PXServiceMapModel::getNodeModelsWithSqliteModel(root));
        } else if (!project->rootFileIdentifier().isEmpty()) {
            // Not loaded: what the store holds under the identifiers.
            for (const auto &m : PXServiceMapModel::getMapModelsWithIdentifier(project->rootFileIdentifier())) {
                g.files.append(m->toJson());
                // A map without a root node is still sent as a file, but adds no nodes.
                if (!m->rootNodeIdentifier().isEmpty())
                    g.addNodes(PXServiceNodeModel::getModelsWithIdentifier(m->rootNodeIdentifier()));
            }
        }
    }
    const QJsonObject body{{QStringLiteral("token"), getUserToken()},
                           {QStringLiteral("tworkspaces"), listText(g.spaces)},
                           {QStringLiteral("tfiles"), listText(g.files)},
                           {QStringLiteral("tnodes"), listText(g.nodeForms)}};
    // The gathered lists end with this method, so the reply handler takes its own copy of the node
    // list. The copy is cheap because QList shares its data until one side changes it.
    const QList<PXServiceNodeModelPtr> nodes = g.nodes;
    postJson(QStringLiteral("uploadProjectsWithSpaceModels"), QStringLiteral("/data/dataSynchronousUpload"), body,
             Reader::Json, [this, nodes, completion](const ServiceReply &reply) {
                 // Pictures follow only once the service has accepted the texts. A failed request
                 // also ends here, as its state is "500".
                 if (reply.state != kDataOk) {
                     if (completion)
                         completion(reply.state);
                     return;
                 }
                 // The user id is read when the reply arrives, not when the upload started.
                 auto run = std::make_shared<PXServiceImage>(getUserID());
                 run->uploadNodeImagesWithNodeImageRecords(
                     nodes,
                     [](const PXServiceProgress &p, const QList<PXServiceImageRecord> &) {
                         qCDebug(lcCloud).noquote() << QStringLiteral("PXServiceImage uploadProgress:%1/%2").arg(p.finishedCount).arg(p.totalCount);
                     },
                     [completion](const QString &state) {
                         if (completion)
                             completion(state);
                     });
             });
}

void PXServiceSessionUtil::uploadFileInInfoData(const QList<std::shared_ptr<PXSpaceBaseModel>> &projects,
                                                const PXMapModelList &maps, PictureProgress imageProgress,
                                                MapUploadCompletion completion)
{
    // With nothing to upload the operation is already over: the completion gets phase 2 and "200"
    // before this method returns, with an empty upload time.
    if (projects.isEmpty() && maps.isEmpty()) {
        if (completion)
            completion(2, QString(), kDataOk);
        return;
    }
    Gathered g;
    for (const auto &project : projects)
        if (project)
            g.spaces.append(PXServiceSpaceModel::formOf(*project));
    // A map for which no form can be made is left out together with its nodes. The others take
    // their nodes from the map model itself, unlike whole projects that are not loaded, whose
    // nodes come from the store.
    for (const PXMapModelPtr &map : maps) {
        const auto form = PXServiceMapModel::createByModel(map.get());
        if (!form)
            continue;
        g.files.append(form->toJson());
        if (!map->rootNodeIdentifier().isEmpty())
            for (const PXNodeModelPtr &node : map->getAllModels())
                g.addNodes({PXServiceNodeModel::createByModel(node.get())});
    }
    const QJsonObject body{{QStringLiteral("token"), getUserToken()},
                           {QStringLiteral("tworkspaces"), listText(g.spaces)},
                           {QStringLiteral("tfiles"), listText(g.files)},
                           {QStringLiteral("tnodes"), listText(g.nodeForms)}};
    const QList<PXServiceNodeModelPtr> nodes = g.nodes;
    postJson(
        QStringLiteral("uploadFileInInfoData"), QStringLiteral("/data/fileSynchronousUpload"), body, Reader::Json,
        [this, nodes, imageProgress, completion](const ServiceReply &reply) {
            // A failed request and a refusal by the service are logged differently, but both end
            // the operation with phase 2 and no upload time. A refusal passes on its own state, so
            // "205" reaches the caller as (2, "", "205").
            if (reply.failed) {
                PXLogTextModel::sharedLogTextModel()->logErrorText(QStringLiteral("文本数据上传失败：%1").arg(reply.state));
                if (completion)
                    completion(2, QString(), QStringLiteral("500"));
                return;
            }
            PXLogTextModel::sharedLogTextModel()->logInfoText(QStringLiteral("文本数据上传完成:%1").arg(reply.state));
            if (reply.state != kDataOk) {
                if (completion)
                    completion(2, QString(), reply.state);
                return;
            }
            const QString uploadTime = reply.object.value(QStringLiteral("uploadTime")).toString();
            // On success the completion runs twice, so a caller must not take this first call for
            // the end. With upload time T it sees (1, T, "200") now and (2, T, state) after the
            // pictures. If the pictures then fail, T is still passed, because the maps are already
            // stored.
            if (completion)
                completion(1, uploadTime, kDataOk);
            auto run = std::make_shared<PXServiceImage>(getUserID());
            run->uploadNodeImagesWithNodeImageRecords(
                nodes,
                [imageProgress](const PXServiceProgress &p, const QList<PXServiceImageRecord> &) {
                    if (imageProgress)
                        imageProgress(p.finishedCount, p.totalCount);
                },
                [uploadTime, completion](const QString &state) {
                    PXLogTextModel::sharedLogTextModel()->logInfoText(QStringLiteral("图片数据上传完成:%1").arg(state));
                    if (completion)
                        completion(2, uploadTime, state);
                });
        },
        [this](qint64 sent, qint64 total) {
            // A total of zero would mean a division by zero, so such reports are skipped. The
            // casts matter: 50 of 200 bytes gives 0.25, where an integer division would stay at 0
            // until the end.
            if (total > 0)
                setProgressValue(double(sent) / double(total));
        });
}

// Takes both lists from the upload set and leaves all checks, including the one for empty lists,
// to the other overload.
void PXServiceSessionUtil::uploadFileInInfoData(const PXServiceTimeInfoData &upload, PictureProgress imageProgress,
                                                MapUploadCompletion completion)
{
    uploadFileInInfoData(upload.uploadProjectData, upload.uploadFileData, std::move(imageProgress),
                         std::move(completion));
}

void PXServiceSessionUtil::downloadProjectWithIdentifiers(const QStringList &identifiers, DataCompletion completion)
{
    // Here "tworkspaces" is a real JSON array of objects, not a JSON text as in the upload bodies.
    const QJsonObject body{{QStringLiteral("token"), getUserToken()},
                           {QStringLiteral("tworkspaces"), identifierObjects(identifiers)}};
    postJson(QStringLiteral("downloadProjectWithIdentifiers"), QStringLiteral("/data/dataSynchronousDownload"), body,
             Reader::Json, [completion](const ServiceReply &reply) {
                 if (!completion)
                     return;
                 // Only a failed request gives no data. An answer such as "205" without lists
                 // still gives an object, with three empty texts, so the caller has to look at the
                 // state before using it.
                 if (reply.failed)
                     completion(std::nullopt, QStringLiteral("500"));
                 else
                     completion(dataOf(reply.object), reply.state);
             });
}

void PXServiceSessionUtil::requestProjectListFromServerWithCompletion(
    std::function<void(const QString &, const QJsonValue &)> completion)
{
    const QJsonObject body{{QStringLiteral("token"), getUserToken()}};
    postJson(QStringLiteral("requestProjectListFromServerWithCompletion"), QStringLiteral("/data/dataSynchronousList"),
             body, Reader::Json, [completion](const ServiceReply &reply) {
                 // The value is JSON null after a failed request, but undefined when an answer
                 // simply lacks the key.
                 if (completion)
                     completion(reply.state, reply.failed ? QJsonValue() : reply.object.value(QStringLiteral("tworkspaces")));
             });
}

void PXServiceSessionUtil::requestProjectGzipInfo(const QStringList &identifiers, ObjectCompletion completion)
{
    QJsonObject body{{QStringLiteral("token"), getUserToken()}};
    // Without identifiers the key is left out altogether instead of being sent as an empty array.
    // With them it holds plain strings, not the objects identifierObjects() builds.
    if (!identifiers.isEmpty())
        body.insert(QStringLiteral("tworkspaces"), QJsonArray::fromStringList(identifiers));
    const QString path = QStringLiteral("/data/dataInfoGzipList");
    // The body is compressed, so its state cannot be read until it is unpacked. The Raw reader
    // hands the bytes over untouched, and the handler then does the reading and the reply
    // convention itself.
    postJson(QStringLiteral("requestProjectGzipInfo"), path, body, Reader::Raw,
             [this, path, completion](const ServiceReply &raw) {
                 if (raw.failed) {
                     qCInfo(lcCloud).noquote() << QStringLiteral("PXServiceSessionUtil.requestProjectGzipInfo(%1),failure")
                                                      .arg(HttpClient::urlForLog(endpointUrl(path)));
                     if (completion)
                         completion(QStringLiteral("500"), std::nullopt);
                     return;
                 }
                 // A Raw reply that has not failed holds its body, so the optional may be
                 // dereferenced here, but only after the check above.
                 const auto object = decodeGzipData(*raw.raw, QStringLiteral("requestProjectGzipInfo"));
                 // An answer that cannot be unpacked is reported like a failed request, with
                 // "500", although the transport succeeded.
                 if (!object) {
                     qCInfo(lcCloud).noquote() << "PXServiceSessionUtil.requestProjectGzipInfo() 4 nil.";
                     if (completion)
                         completion(QStringLiteral("500"), std::nullopt);
                     return;
                 }
                 // Starting from a copy keeps the session number of the original request, which
                 // the convention needs to tell whose reply this is; only the object and the state
                 // are replaced.
                 ServiceReply reply = raw;
                 reply.object = *object;
                 reply.state = stateText(*object);
                 // The effects come before the completion, so a refreshed token is in place if the
                 // caller sends its next request from there.
                 applyReplyConvention(reply, policyFor(path));
                 if (completion)
                     completion(reply.state, *object);
             });
}

void PXServiceSessionUtil::downloadGzipFiles(const std::optional<PXMapModelList> &maps, DataCompletion completion)
{
    // Nothing to download counts as success, so "200" can arrive without data: the caller has to
    // test the optional as well as the state.
    if (!maps || maps->isEmpty()) {
        if (completion)
            completion(std::nullopt, kDataOk);
        return;
    }
    QStringList identifiers;
    // Null maps and maps without an identifier are skipped. If none remains, the request still
    // goes out with an empty "tfiles" array.
    for (const PXMapModelPtr &m : *maps)
        if (m && !m->identifier().isEmpty())
            identifiers.append(m->identifier());
    const QJsonObject body{{QStringLiteral("token"), getUserToken()},
                           {QStringLiteral("tfiles"), identifierObjects(identifiers)}};
    const QString path = QStringLiteral("/data/fileGzipSynchronousDownload");
    postJson(QStringLiteral("downloadGzipFiles"), path, body, Reader::Raw,
             [this, path, completion](const ServiceReply &raw) {
                 if (raw.failed) {
                     if (completion)
                         completion(std::nullopt, QStringLiteral("500"));
                     return;
                 }
                 // From here the steps are those of requestProjectGzipInfo(): unpack, read the
                 // state from the unpacked object, apply the convention, then complete. The order
                 // matters, since the state is unknown before unpacking.
                 const auto object = decodeGzipData(*raw.raw, QStringLiteral("downloadGzipFiles"));
                 if (!object) {
                     qCInfo(lcCloud).noquote() << "PXServiceSessionUtil.downloadGzipFiles() jsonObject nil.";
                     if (completion)
                         completion(std::nullopt, QStringLiteral("500"));
                     return;
                 }
                 ServiceReply reply = raw;
                 reply.object = *object;
                 reply.state = stateText(*object);
                 applyReplyConvention(reply, policyFor(path));
                 // The caller gets the three lists only, not the whole object; the state travels
                 // beside them.
                 if (completion)
                     completion(dataOf(*object), reply.state);
             });
}

void PXServiceSessionUtil::requestProjectEditionList(ObjectCompletion completion)
{
    const QJsonObject body{{QStringLiteral("token"), getUserToken()}};
    postJson(QStringLiteral("requestProjectEditionList"), QStringLiteral("/data/dataEditionList"), body, Reader::Json,
             [completion](const ServiceReply &reply) {
                 // The object is absent only for a failed request; another answer passes its whole
                 // reply, whatever its state.
                 if (completion)
                     completion(reply.state, reply.failed ? std::nullopt : std::optional<QJsonObject>(reply.object));
             });
}

void PXServiceSessionUtil::getIsForceID(
    std::function<void(const QString &, const QString &, const QString &, const QString &)> completion)
{
    const QJsonObject body{{QStringLiteral("platform"), QStringLiteral("macOS")}};
    postJson(QStringLiteral("getIsForceID"), QStringLiteral("/edition/getEdition"), body, Reader::Json,
             [completion](const ServiceReply &reply) {
                 if (reply.failed || !completion)
                     return;
                 const QJsonValue force = reply.object.value(QStringLiteral("force"));
                 // The flag may come as a number or as another type, and the caller always gets
                 // text: 1 becomes "1" with no trailing decimals, the text "1" stays, true becomes
                 // "true", and a missing key gives an empty text.
                 const QString forceText = force.isDouble()
                     ? QString::number(force.toDouble(), 'g', QLocale::FloatingPointShortest)
                     : force.toVariant().toString();
                 completion(reply.state, reply.object.value(QStringLiteral("edition")).toVariant().toString(),
                            reply.object.value(QStringLiteral("planName")).toVariant().toString(), forceText);
             });
}

void PXServiceSessionUtil::getQQCode(std::function<void(const QJsonObject &, const QString &)> completion)
{
    // The empty braces are the body, which a GET does not send, so this request carries no user
    // token in a body.
    sendJson(QStringLiteral("getQQCode"), "GET", QStringLiteral("/custom/getQQGRCode"), {}, Reader::Json,
             [completion](const ServiceReply &reply) {
                 if (reply.failed || !completion)
                     return;
                 // A missing key, or a value that is not an object, gives an empty object, so the
                 // caller has to check for its fields.
                 completion(reply.object.value(QStringLiteral("qqGRCodeInfo")).toObject(), reply.state);
             });
}
