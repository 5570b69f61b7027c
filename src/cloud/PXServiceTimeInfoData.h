#pragma once
// The server's summary of what was uploaded before, and the incremental
// upload it drives: the parts of one local project whose modify time
// differs from the server's upload time are sent, and once the service
// has accepted them their local modify times become that upload time.
#include "cloud/PXServiceSessionUtil.h"
#include "model/PXNodeBaseModel.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PXServiceMapModel;
class PXSpaceBaseModel;

// The summary of one uploaded project (an element of "tworkspaces").
class PXTimeInfoProjectData
{
public:
    // Nothing for an element that is not an object.
    static std::optional<PXTimeInfoProjectData> fromJson(const QJsonValue &element);

    QString identifier;
    QString uploadTime;
    qint64 tfileCount = 0;
    QString name;
};

class PXServiceTimeInfoData : public std::enable_shared_from_this<PXServiceTimeInfoData>
{
public:
    using Completion = std::function<void(bool ok)>;

    // The summary of a gzip list reply ("tworkspaces", "tfiles"); elements
    // that are not objects are skipped.
    static std::shared_ptr<PXServiceTimeInfoData> fromJson(const QJsonObject &reply);

    QList<PXTimeInfoProjectData> tworkspaces;
    QList<std::shared_ptr<PXServiceMapModel>> tfiles;
    QList<std::shared_ptr<PXSpaceBaseModel>> uploadProjectData;
    PXMapModelList uploadFileData;

    // The folders and maps of the subtree whose local modify time differs
    // from the server's copy (or that have none there), parent before
    // children. An unreadable time on either side counts as a difference.
    PXMapModelList findDifferentMapWithMapModel(const PXMapModelPtr &file) const;
    // Whether the project's own form is to be sent.
    bool projectDiffers(const PXSpaceBaseModel &project) const;

    // Sends what changed in the project through the client, stamps the
    // service's upload time on what was sent once the text data is
    // accepted, and reports once: true when text and pictures went up.
    void uploadDifferentFileInLocalSpace(const std::shared_ptr<PXSpaceBaseModel> &project,
                                         PXServiceSessionUtil::PictureProgress imageProgress, Completion completion,
                                         PXServiceSessionUtil *util = nullptr);

    // Same instant by the modify-time text; false when either does not read.
    static bool sameTime(const QString &a, const QString &b);

private:
    // Stamps what was sent with the upload time, in one transaction; a
    // model whose modify time changed since its form was built is left as
    // it is, so the edit goes up next time.
    bool stamp(const QString &uploadTime) const;

    QHash<QString, int> m_serverFileIndex; // identifier -> first position in tfiles
    QList<QString> m_sentProjectTimes;     // modify times when the forms were built
    QList<QString> m_sentFileTimes;
};
