#include "app/AppWindowServices.h"

#include "app/PXMainViewController.h"
#include "app/PXMainViewControllerCloud.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "matheditor/PXFunctionOpHistory.h"

#include <QJsonObject>
#include <QPointer>

namespace {
PXUserInfoView *cloudPanelOf(PXMainViewController *window)
{
    PXMainCloudActions *actions = cloudActionsOf(window);
    return actions ? actions->userInfoView() : nullptr;
}
} // namespace

AppWindowServices::AppWindowServices(std::function<bool(const QUrl &)> opener)
    : m_opener(std::move(opener))
{
    // The client's transfer progress, as the window reads it from here.
    connect(PXServiceSessionUtil::defaultUtil(), &PXServiceSessionUtil::progressValueChanged, this,
            [this](double value, double) { setProgressValue(value); });
}

void AppWindowServices::getQQCode(std::function<void(const std::optional<Reply> &)> handler)
{
    // The client answers on the main thread; a transport failure never
    // reaches the handler, which is what no reply means to the window.
    PXServiceSessionUtil::defaultUtil()->getQQCode([handler](const QJsonObject &info, const QString &state) {
        if (handler)
            handler(Reply{state, info.toVariantMap()});
    });
}

double AppWindowServices::progressValue() const
{
    return PXServiceSessionUtil::defaultUtil()->progressValue();
}

QString AppWindowServices::userToken() const
{
    return PXUser::currentUser().token();
}

bool AppWindowServices::userOnline() const
{
    return PXUser::currentUser().isOnline();
}

void AppWindowServices::clearUserLogin()
{
    // In memory only, with no notification: the next save of the record
    // stores it without the token.
    PXUser &user = PXUser::currentUser();
    user.setIsOnline(false);
    user.setToken(QString());
}

void AppWindowServices::setOpenID(PXMainViewController *window, const QString &identifier)
{
    if (PXUserInfoView *panel = cloudPanelOf(window))
        panel->setOpenID(identifier);
}

void AppWindowServices::mapViewLoadChange(PXMainViewController *window, const PXMapModelPtr &map)
{
    if (PXUserInfoView *panel = cloudPanelOf(window))
        panel->mapViewLoadChange(map);
}

void AppWindowServices::openHistory()
{
    PXFunctionOpHistory::sharedPXFunctionOpHistory().openHistory();
}

bool AppWindowServices::openUrl(const QUrl &url)
{
    return m_opener ? m_opener(url) : PXWindowServices::openUrl(url);
}
