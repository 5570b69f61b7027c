/*
 * Lays out a fixed-size help dialog with three bordered buttons and builds the links they open.
 * The constructor creates bands and buttons, connects them and then calls windowDidLoad, which
 * centres the window and adds icons, caption colours and borders. Each click rebuilds its link
 * from the current settings, so a changed setting takes effect without reopening the dialog.
 * Website and contact go through a validity check that can show a notice, while sharing opens its
 * mail link directly.
 */
#include "support/PXHelpWindowController.h"

#include "common/widgets/PXImageTextBtn.h"
#include "common/widgets/PXUtil.h"
#include "platform/Bundle.h"
#include "support/ServiceSettings.h"
#include "support/UrlOpener.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

// The text must not be escaped yet: the percent sign is not among the kept characters, so "%20"
// would become "%2520". A plain space becomes "%20".
QByteArray percentEscapedUrlText(const QString &text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'();:@&=+$,/?#[]~"));
}

namespace {
QString localized(const char *key, const char *table, const QString &fallback = {})
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), fallback);
}

QWidget *plainView(QWidget *parent, const QColor &color, const QRect &frame)
{
    auto *view = new QWidget(parent);
    view->setGeometry(frame);
    // A plain QWidget child does not paint its palette's window colour unless background filling
    // is on.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    return view;
}

// An icon-and-caption button that draws the rounded border (radius 4,
// width 1, grey 0.8) given by addBorderToBtn under its own drawing.
class BorderedImageTextBtn : public PXImageTextBtn
{
public:
    using PXImageTextBtn::PXImageTextBtn;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The border is switched by a dynamic property, so addBorderToBtn can work through the
        // base class pointer without knowing this local class.
        if (property("helpBorder").toBool()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(204, 204, 204), 1));
            painter.setBrush(Qt::white);
            // Moving the edges in by half a pixel keeps the 1-wide pen within the widget; a 120 by
            // 44 button gets a 119 by 43 outline.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        // The base drawing comes last, because the white fill above would otherwise cover the icon
        // and caption.
        PXImageTextBtn::paintEvent(event);
    }
};

void openOrExplain(const QUrl &url)
{
    if (url.isValid())
        UrlOpener::open(url);
    else
        UrlOpener::showNotConfigured();
}
} // namespace

PXHelpWindowController::PXHelpWindowController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PXHelpWindowController"));
    setWindowTitle(localized("Help", "Localize", QStringLiteral("Help")));
    setFixedSize(420, 260);
    topBackView = plainView(this, Qt::white, QRect(0, 0, 420, 70));
    contentView = plainView(this, QColor(245, 246, 247), QRect(0, 70, 420, 130));
    bottomBackView = plainView(this, Qt::white, QRect(0, 200, 420, 60));
    shareBtn = new BorderedImageTextBtn(contentView);
    contactUsBtn = new BorderedImageTextBtn(contentView);
    webBtn = new BorderedImageTextBtn(contentView);
    // Buttons start at x 20, 150 and 280, each 120 wide, which leaves 10 between them and 20 at
    // both sides of the 420 band. A top of 43 centres a height of 44 in 130.
    int x = 20;
    for (PXImageTextBtn *button : {shareBtn, contactUsBtn, webBtn}) {
        button->setGeometry(x, 43, 120, 44);
        x += 130;
    }
    shareBtn->setText(localized("help.share", "PXLocalize", QStringLiteral("Share")));
    contactUsBtn->setText(localized("help.contactUs", "PXLocalize", QStringLiteral("Contact us")));
    webBtn->setText(localized("help.website", "PXLocalize", QStringLiteral("Website")));
    connect(shareBtn, &QAbstractButton::clicked, this, &PXHelpWindowController::shareToFriend);
    connect(contactUsBtn, &QAbstractButton::clicked, this, &PXHelpWindowController::contactUs);
    connect(webBtn, &QAbstractButton::clicked, this, &PXHelpWindowController::website);
    // Runs after the fixed size is set and the buttons exist, as it relies on both.
    windowDidLoad();
}

void PXHelpWindowController::windowDidLoad()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect frame = screen->geometry();
        // Adding the frame's origin keeps the result right when the primary screen does not start
        // at 0,0. On a 1920 by 1080 screen at the origin, this 420 by 260 window moves to (750,
        // 410).
        move(frame.x() + frame.width() / 2 - width() / 2, frame.y() + frame.height() / 2 - height() / 2);
    }
    shareBtn->setIcon(QIcon(Bundle::imagePath(QStringLiteral("help_share_icon"))));
    contactUsBtn->setIcon(QIcon(Bundle::imagePath(QStringLiteral("help_contactus_icon"))));
    webBtn->setIcon(QIcon(Bundle::imagePath(QStringLiteral("help_web_icon"))));
    for (PXImageTextBtn *button : {shareBtn, contactUsBtn, webBtn}) {
        if (QLabel *caption = button->titleLabel()) {
            QPalette palette = caption->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            caption->setPalette(palette);
        }
        addBorderToBtn(button);
    }
}

void PXHelpWindowController::addBorderToBtn(PXImageTextBtn *button)
{
    // Setting a dynamic property does not repaint a widget by itself, hence the explicit update.
    button->setProperty("helpBorder", true);
    button->update();
}

// An empty host must return early, or the link would be built with no host in it. Strict parsing
// also makes a malformed host yield an invalid URL, which callers treat like an unset one.
QUrl PXHelpWindowController::websiteUrl()
{
    const QString host = ServiceSettings::value(ServiceSettings::kWebsiteHost);
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://%1/Plexora/index.html").arg(host), QUrl::StrictMode);
}

// Builds a mail link with no recipient, so the user picks one. It does not depend on the website
// setting: without a valid site only the body is empty, and the link can still be opened.
QUrl PXHelpWindowController::shareUrl()
{
    const QUrl site = websiteUrl();
    const QString text = QStringLiteral("mailto:") +
                         QStringLiteral("?subject=%1%2").arg(localized("Share to you my favorite app:", "PXLocalize1_2"),
                                                             localized("name", "PXLocalize")) +
                         QStringLiteral("&body=%1").arg(site.isValid() ? site.toString() : QString());
    return QUrl::fromEncoded(percentEscapedUrlText(text));
}

QUrl PXHelpWindowController::contactUrl()
{
    const QString address = ServiceSettings::value(ServiceSettings::kSupportEmail);
    if (address.isEmpty())
        return {};
    // The address and version are joined as plain text and escaped once afterwards; the mailto
    // colon, the question mark and the at sign survive because the helper keeps them.
    const QString text = QStringLiteral("mailto:%1?subject=Plexora %2").arg(address, PXUtil::appVersion());
    return QUrl::fromEncoded(percentEscapedUrlText(text));
}

void PXHelpWindowController::shareToFriend()
{
    UrlOpener::open(shareUrl());
}

void PXHelpWindowController::contactUs()
{
    openOrExplain(contactUrl());
}

void PXHelpWindowController::website()
{
    openOrExplain(websiteUrl());
}
