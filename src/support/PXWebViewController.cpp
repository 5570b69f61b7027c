/*
 * Shows a web address as selectable text with an Open button and passes it to the system browser.
 * The address held in m_url drives everything: setUrl() stores it, refresh() brings label and
 * button into line with it, and openInBrowser() refuses to act unless it is valid. Opening is
 * triggered by a click, by the page appearing, or by a new address while the page is visible.
 */
#include "support/PXWebViewController.h"

#include "platform/Bundle.h"
#include "support/ServiceSettings.h"
#include "support/UrlOpener.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PXWebViewController::PXWebViewController(QWidget *parent) : PXBaseViewController(parent)
{
    setObjectName(QStringLiteral("PXWebViewController"));
    setMinimumSize(300, 312);
    auto *outer = new QVBoxLayout(this);
    contentView = new QWidget(this);
    outer->addWidget(contentView);
    auto *layout = new QVBoxLayout(contentView);
    layout->addStretch();
    addressLabel = new QLabel(contentView);
    addressLabel->setAlignment(Qt::AlignCenter);
    addressLabel->setWordWrap(true);
    addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(addressLabel);
    openButton = new QPushButton(Bundle::localizedString(QStringLiteral("Open"), QStringLiteral("Localize"),
                                                         QStringLiteral("Open")),
                                 contentView);
    layout->addWidget(openButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    // refresh() disables the button while there is no valid address, so the message is only a
    // fallback for a click that finds none.
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (!openInBrowser())
            UrlOpener::showNotConfigured();
    });
    // Must come after the label and the button are created, because refresh() uses both. m_url is
    // still empty here, so the page starts in its "not configured" state.
    refresh();
}

void PXWebViewController::setUrl(const QUrl &url)
{
    m_url = url;
    refresh();
    // A hidden page leaves the opening to viewDidAppear(); opening here as well would launch the
    // browser twice.
    if (isVisible())
        openInBrowser();
}

void PXWebViewController::refresh()
{
    if (m_url.isValid()) {
        addressLabel->setText(m_url.toString());
    } else {
        addressLabel->setText(Bundle::localizedString(QStringLiteral("plexora.link not configured"),
                                                      QStringLiteral("PXLocalize1_6"),
                                                      QStringLiteral("This link is not set up on this computer.")));
    }
    openButton->setEnabled(m_url.isValid());
}

bool PXWebViewController::openInBrowser()
{
    if (!m_url.isValid())
        return false;
    UrlOpener::open(m_url);
    return true;
}

void PXWebViewController::viewDidAppear()
{
    PXBaseViewController::viewDidAppear();
    // Runs at each appearance, so returning to the page opens the address again. The result is
    // ignored because the label already tells that no address is set.
    openInBrowser();
}

QUrl PXWebViewController::localizedAddress(const QString &address)
{
    if (address.isEmpty())
        return {};
    const QString looked = Bundle::localizedString(address, QStringLiteral("PXLocalize"), address);
    const QUrl url(looked, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return url;
}

// The address is set before the page is shown, so the browser opens only on appearance. With a
// null parent the caller owns the page.
PXWebViewController *PXWebViewController::questionnairePage(QWidget *parent)
{
    auto *page = new PXWebViewController(parent);
    page->setScreenName(QStringLiteral("调查问卷"));
    page->setUrl(localizedAddress(ServiceSettings::value(ServiceSettings::kQuestionnaireUrl)));
    return page;
}

PXWebViewController *PXWebViewController::feedbackPage(QWidget *parent)
{
    auto *page = new PXWebViewController(parent);
    page->setScreenName(QStringLiteral("意见反馈"));
    page->setUrl(localizedAddress(ServiceSettings::value(ServiceSettings::kFeedbackPageUrl)));
    return page;
}
