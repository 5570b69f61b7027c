// Help, rating and feedback actions of the project window, the two pane
// buttons and the discussion-group title and QR popover.
#include "app/PXMainViewController.h"
#include "app/PXMainViewControllerCloud.h"
#include "cloud/ui/PXMainCloudActions.h"

#include "app/AppServices.h"
#include "app/PXMainViewControllerPrivate.h"
#include "app/PXWindow.h"
#include "app/PXWindowServices.h"
#include "common/PXAnalytics.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/PXTool.h"
#include "platform/UserDefaults.h"
#include "projects/sidebar/PXTreeNode.h"
#include "support/PXWebViewController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace MainWindowUi;

namespace {
// The record under this key is a map of qqString, edition and qqImage. getQQInfo() writes it and
// storedOrDefaultQR() reads the picture back.
const QString kQQInfo = QStringLiteral("qqInfo");

// Empty or undecodable bytes give a null image, so isNull() on the result tells a failed load from
// a picture.
QImage imageFromData(const QByteArray &data)
{
    QImage img;
    img.loadFromData(data);
    return img;
}

// The picture kept from an earlier load comes first, then the named default. A record whose bytes
// do not decode counts as having no picture and falls through to the default as well.
QImage storedOrDefaultQR()
{
    if (UserDefaults::standard().contains(kQQInfo)) {
        const QImage stored =
            imageFromData(UserDefaults::standard().dictionaryForKey(kQQInfo).value(QStringLiteral("qqImage")).toByteArray());
        if (!stored.isNull())
            return stored;
    }
    return PXTreeNodeImageAS::imageNamed(QStringLiteral("img_qq_qr"));
}
} // namespace

void PXMainViewController::mailToUs()
{
    QUrl url(QStringLiteral("mailto:") + AppServices::setting(QStringLiteral("support.mailAddress")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Plexora 1.8.5 feedback"));
    // setQuery() replaces the whole query part, so a query contained in the configured address
    // would not survive.
    url.setQuery(query);
    PXWindowServices::current().openUrl(url);
    report(QStringLiteral("一般事件"), QStringLiteral("邮件反馈"));
}

void PXMainViewController::rateUsAction()
{
    PXWindowServices::current().openHistory();
    report(QStringLiteral("项目详情页"), QStringLiteral("点击了评分按钮"));
    // The history has been opened by now whatever this setting holds; an empty address only leaves
    // out the web page.
    const QString review = AppServices::setting(AppServices::kReviewUrlKey);
    if (!review.isEmpty())
        PXWindowServices::current().openUrl(QUrl(review));
}

void PXMainViewController::feedBackAction()
{
    report(QStringLiteral("项目详情页"), QStringLiteral("点击了问题反馈按钮"));
    QWidget *form = PXWindowServices::current().makeFeedBackController();
    // When the window services supply no form, a plain label stands in, so the popover has content
    // either way.
    if (!form) {
        auto *plain = new QLabel(L(QStringLiteral("PXFeedback"), QStringLiteral("Localize")));
        plain->setMargin(16);
        form = plain;
    }
    if (m_feedbackPopover)
        m_feedbackPopover->close();
    m_feedbackPopover = new PXPopover(this);
    m_feedbackPopover->setBehavior(PXPopover::Behavior::ApplicationDefined);
    m_feedbackPopover->setContentView(form);
    m_feedbackPopover->showRelativeToRect(QRectF(feedbackBtn->rect()), feedbackBtn, PXPopover::Edge::MaxY);
    // question() sets this same flag, so opening either the form or the questionnaire records it.
    UserDefaults::standard().setBool(QStringLiteral("questionnaireMark"), true);
    feedbackBtn->setMarked(false);
}

void PXMainViewController::question()
{
    report(QStringLiteral("项目详情页"), QStringLiteral("点击了问卷调查按钮"));
    const QUrl url = PXWebViewController::localizedAddress(AppServices::setting(AppServices::kQuestionnaireUrlKey));
    QWidget *page = PXWindowServices::current().makeWebViewController(url, QStringLiteral("调查问卷"));
    if (!page) {
        auto *plain = new QLabel(url.toString());
        plain->setAlignment(Qt::AlignCenter);
        page = plain;
    }
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // While a window exists it only receives the new page, so another click brings it forward
    // again instead of opening a second one.
    if (m_questionWindow) {
        m_questionWindow->setContentViewController(page);
    } else {
        m_questionWindow = new PXWindow(page);
        m_questionWindow->setWindowTitle(L(QStringLiteral("Questionnaire"), QStringLiteral("PXLocalize")));
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize avail = screen ? screen->size() : QSize(1024, 720);
    // 1024 by 720 is the upper limit, and also the size used when no screen is known. A 1280 by
    // 700 screen gives 1024 by 700, an 800 by 600 one gives 800 by 600.
    m_questionWindow->resize(std::min(1024, avail.width()), std::min(720, avail.height()));
    m_questionWindow->setMinimumSize(300, 312);
    m_questionWindow->makeKeyAndOrderFront();
    UserDefaults::standard().setBool(QStringLiteral("questionnaireMark"), true);
}

void PXMainViewController::help()
{
    PXAnalytics::RecordEvent(QStringLiteral("帮助-按钮"));
    helpBtn->setMarked(false);
    // The flag is stored before the callback is tried, so it is recorded even when no helpBlock is
    // set.
    UserDefaults::standard().setBool(QStringLiteral("HelpMark"), true);
    if (helpBlock)
        helpBlock();
}

void PXMainViewController::hideRightMenuAction()
{
    // One action both opens and closes the pane, chosen by its present visibility. Opening does
    // not pick a page: it works out from the back views which page is showing and sets the tab to
    // match.
    if (!isRightPaneVisible()) {
        report(QStringLiteral("项目详情页"), QStringLiteral("点击了收起右侧工具栏按钮"));
        showRightListView();
        // isHidden() reports a view's own hidden flag, while isVisible() would also depend on its
        // parents. With the tool view shown, the tab is 0 or 1 depending on rightMenuBackview;
        // with it hidden, a shown search view means 2, otherwise 3. After showCloudTab has hidden
        // both, reopening therefore gives 3.
        if (rightToolBackView->isHidden()) {
            if (searchBackView->isHidden()) {
                segmentControl->setSelectedIndex(3);
                cloudActionsOf(this)->loadCloudListData();
            } else {
                segmentControl->setSelectedIndex(2);
            }
        } else {
            segmentControl->setSelectedIndex(rightMenuBackview->isHidden() ? 1 : 0);
        }
        setRightMenuButtonImage(true);
    } else {
        report(QStringLiteral("项目详情页"), QStringLiteral("点击了展开右侧工具栏按钮"));
        hideRightListView();
        // Index -1 leaves no tab selected while the pane is closed; the cloud actions read the
        // same index through selectedRightTab.
        segmentControl->setSelectedIndex(-1);
        setRightMenuButtonImage(false);
    }
}

void PXMainViewController::hideLeftMeunAction()
{
    PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
    // The icon stands for what the next click does, so it is swapped together with the pane.
    if (!isLeftPaneVisible()) {
        showleftListView();
        leftMenuHideBtn->setIcon(QIcon(QPixmap::fromImage(assets->hideLeftMenuImage())));
    } else {
        hideLeftListView();
        leftMenuHideBtn->setIcon(QIcon(QPixmap::fromImage(assets->showLeftMenuImage())));
    }
}

void PXMainViewController::getqqNum()
{
    // The reply may arrive after the window is gone, so the callback holds a guarded pointer
    // instead of this. An empty reply or a state other than 200 leaves the button's title as it
    // was.
    QPointer<PXMainViewController> self(this);
    PXWindowServices::current().getQQCode([self](const std::optional<PXWindowServices::Reply> &reply) {
        if (!self || !reply || reply->state != QLatin1String("200"))
            return;
        self->qqSignBtn->setText(qqTitle(reply->info.value(QStringLiteral("qq")).toString()));
    });
}

void PXMainViewController::popQRCode()
{
    getQQInfo(qqSignBtn);
}

// The current group is asked for first. An unchanged number shows the stored picture, a different
// one loads a new picture, and a refused reply or failed load uses storedOrDefaultQR(). With no
// reply at all, no popover appears.
void PXMainViewController::getQQInfo(QWidget *button)
{
    QPointer<PXMainViewController> self(this);
    // If the button is destroyed while the request runs, this pointer turns null and
    // popQQWithImage() anchors to qqSignBtn instead.
    QPointer<QWidget> anchor(button);
    PXWindowServices::current().getQQCode([self, anchor](const std::optional<PXWindowServices::Reply> &reply) {
        if (!self || !reply)
            return;
        if (reply->state != QLatin1String("200")) {
            self->popQQWithImage(storedOrDefaultQR(), anchor);
            return;
        }
        const QString url = reply->info.value(QStringLiteral("url")).toString();
        const QString qq = reply->info.value(QStringLiteral("qq")).toString();
        const QVariant edition = reply->info.value(QStringLiteral("edition"));
        const bool stored = UserDefaults::standard().contains(kQQInfo);
        const QVariantMap info = UserDefaults::standard().dictionaryForKey(kQQInfo);
        // The group number decides whether the stored picture still applies. The stored flag is
        // needed too: without a record qqString reads as empty and would match a reply that has no
        // number.
        if (stored && info.value(QStringLiteral("qqString")).toString() == qq) {
            self->popQQWithImage(imageFromData(info.value(QStringLiteral("qqImage")).toByteArray()), anchor);
            return;
        }
        PXWindowServices::current().loadImageData(QUrl(url), [self, anchor, qq, edition, stored](const QByteArray &data) {
            if (!self)
                return;
            const QImage img = imageFromData(data);
            if (img.isNull()) {
                // A failed load brings no image: the stored one stays.
                self->popQQWithImage(storedOrDefaultQR(), anchor);
                return;
            }
            // Without a number or an edition the picture is shown but not kept, so an incomplete
            // reply cannot replace a complete record.
            if (!qq.isEmpty() && edition.isValid() && !edition.toString().isEmpty())
                UserDefaults::standard().setObject(
                    kQQInfo, QVariantMap{{QStringLiteral("qqString"), qq},
                                         {QStringLiteral("edition"), edition},
                                         {QStringLiteral("qqImage"), data}});
            // The stored flag was taken before the record was written, so the title changes only
            // when an earlier record held a different number, not on the first load.
            if (stored && !qq.isEmpty())
                self->qqSignBtn->setText(qqTitle(qq));
            self->popQQWithImage(img, anchor);
        });
    });
}

void PXMainViewController::popQQWithImage(const QImage &image, QWidget *button)
{
    auto *root = new PXPopoverRootView();
    root->setFixedSize(180, 248);
    root->setContentColor(QColor(Qt::white));
    auto *imageView = new QLabel(root);
    imageView->setObjectName(QStringLiteral("qqImageView"));
    imageView->setGeometry(0, 0, 180, 248);
    imageView->setAlignment(Qt::AlignCenter);
    // The picture is fitted without distortion: a 300 by 300 code becomes 180 by 180, centred in
    // the height of 248. A null image leaves the label empty.
    if (!image.isNull())
        imageView->setPixmap(QPixmap::fromImage(image).scaled(180, 248, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (m_qqPopover)
        m_qqPopover->close();
    m_qqPopover = new PXPopover(this);
    m_qqPopover->setAttribute(Qt::WA_DeleteOnClose);
    m_qqPopover->setBehavior(PXPopover::Behavior::Transient);
    m_qqPopover->setContentView(root);
    QWidget *anchor = button ? button : qqSignBtn;
    m_qqPopover->showRelativeToRect(QRectF(anchor->rect()), anchor, PXPopover::Edge::MinY);
}
