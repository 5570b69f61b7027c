#pragma once
// The holder of every user's pending node-picture uploads, as the cloud
// client sees it: resume the pending run of a user key after a successful
// reply, and cancel a user's running upload on logout. The upload queue
// installs itself here; without a holder both calls do nothing.
#include <QString>

class PXPendingUploadHolder
{
public:
    virtual ~PXPendingUploadHolder() = default;
    // `tag` names the operation that asks (for its log lines).
    virtual void startUpload(const QString &userKey, const QString &tag) = 0;
    virtual void cancelUpload(const QString &userKey, const QString &tag) = 0;

    static PXPendingUploadHolder *current(); // not owned
    static void setCurrent(PXPendingUploadHolder *holder);
};
