/*
 * Opens addresses through one replaceable function that the whole process shares, falling back to
 * the desktop's own handler.
 */
#include "support/UrlOpener.h"

#include "common/widgets/PXWarningTool.h"
#include "platform/Bundle.h"

#include <QDesktopServices>

namespace {
UrlOpener::Opener &slot()
{
    static UrlOpener::Opener opener;
    return opener;
}
} // namespace

namespace UrlOpener {

bool open(const QUrl &url)
{
    // An empty std::function tests false, which is how both the initial state and a null setOpener
    // reach the system handler.
    if (slot())
        return slot()(url);
    return QDesktopServices::openUrl(url);
}

void setOpener(Opener opener)
{
    slot() = std::move(opener);
}

void showNotConfigured()
{
    PXWarningTool::showErrorWindowWithTitle(Bundle::localizedString(
        QStringLiteral("plexora.link not configured"), QStringLiteral("PXLocalize1_6"),
        QStringLiteral("This link is not set up on this computer.")));
}

} // namespace UrlOpener
