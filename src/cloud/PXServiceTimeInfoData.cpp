/*
 * Works out which parts of a local project the server lacks or holds with another time, sends
 * those and then marks them as uploaded. The reply becomes project summaries and map forms with an
 * identifier index, and the comparison methods look local models up there. An upload fills two
 * lists of models and, at the same positions, the modify times they had; stamp() reads these lists
 * once the service accepts the text. They are members, so run one upload at a time on an object.
 */
#include "cloud/PXServiceTimeInfoData.h"

#include "cloud/Logging.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PreorderWalk.h"
#include "common/PXDateUtil.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXSpaceBaseModel.h"
#include "store/PXSqliteModelManager.h"

#include <QJsonArray>

namespace {
const QString kTimeInfoOk = QStringLiteral("200");
}

// Going through QVariant accepts a value as text or as a number: 42 and "42" both give the
// identifier 42. A missing key leaves empty text or 0.
std::optional<PXTimeInfoProjectData> PXTimeInfoProjectData::fromJson(const QJsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject o = element.toObject();
    PXTimeInfoProjectData d;
    d.identifier = o.value(QStringLiteral("identifier")).toVariant().toString();
    d.uploadTime = o.value(QStringLiteral("uploadTime")).toVariant().toString();
    d.tfileCount = o.value(QStringLiteral("tfileCount")).toVariant().toLongLong();
    d.name = o.value(QStringLiteral("name")).toVariant().toString();
    return d;
}

std::shared_ptr<PXServiceTimeInfoData> PXServiceTimeInfoData::fromJson(const QJsonObject &reply)
{
    auto data = std::make_shared<PXServiceTimeInfoData>();
    const QJsonValue spaces = reply.value(QStringLiteral("tworkspaces"));
    // A value of another type, null included, gives an empty summary and the files are not read
    // either; an absent key is fine. With an empty index every local map counts as changed.
    if (!spaces.isUndefined() && !spaces.isArray())
        return data;
    for (const QJsonValue &v : spaces.toArray())
        if (auto d = PXTimeInfoProjectData::fromJson(v))
            data->tworkspaces.append(*d);
    const QJsonValue files = reply.value(QStringLiteral("tfiles"));
    if (files.isArray()) {
        for (const QJsonValue &v : files.toArray()) {
            if (!v.isObject())
                continue;
            auto form = PXServiceMapModel::fromJson(v.toObject());
            if (!form)
                continue;
            // First match wins.
            if (!data->m_serverFileIndex.contains(form->identifier()))
                data->m_serverFileIndex.insert(form->identifier(), int(data->tfiles.size()));
            // Repeats stay in the list but are not indexed: for A, B, A the index holds A at 0 and
            // B at 1, and the form at 2 is not compared.
            data->tfiles.append(form);
        }
    }
    return data;
}

bool PXServiceTimeInfoData::sameTime(const QString &a, const QString &b)
{
    // Compares the parsed dates, so two identical texts that cannot be parsed still count as
    // different.
    const auto ta = PXDateUtil::stringToDate(a);
    const auto tb = PXDateUtil::stringToDate(b);
    return ta && tb && *ta == *tb;
}

PXMapModelList PXServiceTimeInfoData::findDifferentMapWithMapModel(const PXMapModelPtr &file) const
{
    PXMapModelList out;
    if (!file)
        return out;
    // An unchanged folder does not end the walk; its children are visited either way. Items are
    // keyed by object address, so a model reached twice is listed once.
    walkPreorder(
        file, [](const PXMapModelPtr &m) { return m.get(); },
        [&](const PXMapModelPtr &m) {
            const auto at = m_serverFileIndex.constFind(m->identifier());
            // The order matters: the index entry may be read only once it is known to exist.
            const bool changed = at == m_serverFileIndex.constEnd() || m->modifyTime().isEmpty()
                || !sameTime(m->modifyTime(), tfiles.at(at.value())->modifyTime());
            if (changed)
                out.append(m);
            PXMapModelList children;
            // The visit dereferences each item, so null children are dropped here.
            for (const PXMapModelPtr &c : m->childFileModels())
                if (c)
                    children.append(c);
            return children;
        });
    return out;
}

bool PXServiceTimeInfoData::projectDiffers(const PXSpaceBaseModel &project) const
{
    for (const PXTimeInfoProjectData &summary : tworkspaces) {
        if (summary.identifier != project.identifier())
            continue;
        // The first summary with this identifier decides; a project without one counts as
        // different.
        return project.modifyTime().isEmpty() || !sameTime(project.modifyTime(), summary.uploadTime);
    }
    return true;
}

void PXServiceTimeInfoData::uploadDifferentFileInLocalSpace(const std::shared_ptr<PXSpaceBaseModel> &project,
                                                            PXServiceSessionUtil::PictureProgress imageProgress,
                                                            Completion completion, PXServiceSessionUtil *util)
{
    if (!project || !project->rootFileModel()) {
        if (completion)
            completion(false);
        return;
    }
    uploadFileData = findDifferentMapWithMapModel(project->rootFileModel());
    uploadProjectData.clear();
    if (projectDiffers(*project))
        uploadProjectData.append(project);
    // Position i here belongs to position i of the upload lists. stamp() compares these times with
    // the current ones to notice edits made during the upload.
    m_sentProjectTimes.clear();
    m_sentFileTimes.clear();
    for (const auto &p : std::as_const(uploadProjectData))
        m_sentProjectTimes.append(p->modifyTime());
    for (const auto &f : std::as_const(uploadFileData))
        m_sentFileTimes.append(f->modifyTime());

    if (!util)
        util = PXServiceSessionUtil::defaultUtil();
    // The callback holds this pointer, which keeps the object and its lists alive until the
    // callback is released; the object must already be owned by a shared_ptr.
    auto self = shared_from_this();
    util->uploadFileInInfoData(uploadProjectData, uploadFileData, std::move(imageProgress),
                               [self, completion](int phase, const QString &uploadTime, const QString &state) {
                                   if (state != kTimeInfoOk) {
                                       if (completion)
                                           completion(false);
                                       return;
                                   }
                                   // Phase 1 stamps the models at once and leaves the completion
                                   // to the later phase. If that one fails, the stamps stay and
                                   // the caller gets false.
                                   if (phase == 1) {
                                       if (!uploadTime.isEmpty())
                                           self->stamp(uploadTime);
                                       return;
                                   }
                                   if (completion)
                                       completion(true);
                               });
}

bool PXServiceTimeInfoData::stamp(const QString &uploadTime) const
{
    QList<std::function<void()>> undo; // restores the models stamped in memory
    const auto note = [](const QString &identifier) {
        qCInfo(lcCloud).noquote()
            << QStringLiteral("PXServiceTimeInfoData.stamp(),%1 changed during the upload").arg(identifier);
    };
    const bool kept = PXSqliteModelManager::dataSaveinTransactionChecked([&] {
        for (qsizetype i = 0; i < uploadProjectData.size(); ++i) {
            const auto p = uploadProjectData.at(i);
            const QString before = m_sentProjectTimes.value(i);
            // A model sent with 10:00 and edited at 10:05 no longer matches, so it keeps 10:05 and
            // is left out of the stamping without failing the transaction.
            if (p->modifyTime() != before) {
                note(p->identifier());
                continue;
            }
            p->changeModifyTimeTo(uploadTime);
            undo.append([p, before] { p->setModifyTime(before); });
        }
        for (qsizetype i = 0; i < uploadFileData.size(); ++i) {
            const auto f = uploadFileData.at(i);
            const QString before = m_sentFileTimes.value(i);
            if (f->modifyTime() != before) {
                note(f->identifier());
                continue;
            }
            f->changeModifyTimeTo(uploadTime);
            undo.append([f, before] { f->setModifyTime(before); });
        }
    });
    if (!kept) {
        // Rolled back: the models keep the times their rows still hold.
        for (const auto &restore : std::as_const(undo))
            restore();
        qCWarning(lcCloud).noquote() << "PXServiceTimeInfoData.stamp(), the upload time was not stored.";
    }
    return kept;
}
