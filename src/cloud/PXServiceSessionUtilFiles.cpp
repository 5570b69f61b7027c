// The picture upload endpoint of the cloud client ("/file/up").
#include "cloud/PXServiceSessionUtil.h"

#include "cloud/Logging.h"
#include "cloud/PXUser.h"
#include "common/PXLogTextModel.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>

// Sends a batch of identifier and image pairs as one multipart request and returns what
// sendMultipart() returns. Both early exits send nothing, return 0 and call the completion before
// this method itself returns, so callers must be ready for that.
quint64 PXServiceSessionUtil::uploadNodeImagesWithNodeImageRecords(
    const QList<std::pair<QString, QByteArray>> &batch, StateCompletion completion)
{
    // With nothing to send, the outcome is the success state.
    if (batch.isEmpty()) {
        if (completion)
            completion(QStringLiteral("200"));
        return 0;
    }
    if (!isConfigured()) {
        if (completion)
            completion(QStringLiteral("500"));
        return 0;
    }
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QJsonArray identifiers;
    for (const auto &[identifier, bytes] : batch) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"nodeImage\"; filename=\"" + identifier.toUtf8() + ".png\"");
        part.setRawHeader("Content-Type", "image/jpeg");
        part.setBody(bytes);
        form->append(part);
        // The identifiers also go into the JSON field in the order of the parts: a batch of A and
        // B gives two image parts and the list A, B.
        identifiers.append(identifier);
    }
    // The token is the one current when the request is made.
    const QJsonObject body{{QStringLiteral("token"), getUserToken()}, {QStringLiteral("identifiers"), identifiers}};
    QHttpPart field;
    field.setRawHeader("Content-Disposition", "form-data; name=\"body\"");
    field.setBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
    form->append(field);

    HttpRequest request = requestSerializer();
    request.url = endpointUrl(QStringLiteral("/file/up"));
    // The boundary has to be the form's own, since it separates the parts in the body.
    request.setHeader("Content-Type", "multipart/form-data;text/plain; charset=utf-8;boundary=" + form->boundary());
    // Read before sending: the user may sign out before the reply arrives, and the reply has to
    // carry the session it was asked in.
    const quint64 session = PXUser::currentUser().session();
    debugLine(QStringLiteral("uploadNodeImagesWithNodeImageRecords"), request.url, "start", false);
    return m_http->sendMultipart(request, form, [this, session, completion](const HttpReply &httpReply) {
        ServiceReply reply = readReply(httpReply, Reader::Picture);
        reply.session = session;
        if (reply.failed)
            PXLogTextModel::sharedLogTextModel()->logErrorText(QStringLiteral("图片数据返回错误：%1").arg(httpReply.errorText));
        else
            PXLogTextModel::sharedLogTextModel()->logInfoText(QStringLiteral("图片数据返回结果：%1").arg(reply.state));
        applyReplyConvention(reply, policyFor(QStringLiteral("/file/up")));
        if (completion)
            completion(reply.state);
    });
}
