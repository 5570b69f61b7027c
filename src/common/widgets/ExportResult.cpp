/*
 * Turns the outcome of a file write into user feedback: a success goes to a toast and yields null,
 * a failure builds an alert, opens it as a sheet on the window and returns it.
 */
#include "common/widgets/ExportResult.h"

#include "common/widgets/Alert.h"
#include "common/widgets/PXWarningTool.h"
#include "platform/Bundle.h"

#include <QFileInfo>

namespace ExportResult {

Alert *show(QWidget *window, const QString &path, bool written, const QString &reason)
{
    const QString name = QFileInfo(path).fileName();
    if (written) {
        PXWarningTool::showSuccessWindowWithTitle(
            Bundle::localizedString(QStringLiteral("Exported to “%1”."), QStringLiteral("Localize")).arg(name));
        return nullptr;
    }
    auto *alert = new Alert();
    alert->setObjectName(QStringLiteral("exportFailedAlert"));
    alert->setMessageText(
        Bundle::localizedString(QStringLiteral("The map could not be exported to “%1”."), QStringLiteral("Localize"))
            .arg(name));
    alert->setInformativeText(reason);
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("OK"), QStringLiteral("Localize")));
    // The alert is made without a parent, so this handler is what frees it; a returned pointer
    // must not be used after the sheet has ended.
    alert->beginSheetModalForWindow(window, [alert](qint64) { alert->deleteLater(); });
    return alert;
}

} // namespace ExportResult
