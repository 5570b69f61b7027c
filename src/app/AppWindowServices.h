#pragma once

// The window services of the running application: the cloud client
// (PXServiceSessionUtil) for the discussion group, the current user
// (PXUser) for the account button, each window's own cloud panel, the
// formula editor's operation trace, and the application's address opener.
// Installed by the launch before the first window is made.

#include "app/PXWindowServices.h"

class AppWindowServices : public PXWindowServices
{
    Q_OBJECT
public:
    // An empty opener opens addresses with the desktop.
    explicit AppWindowServices(std::function<bool(const QUrl &)> opener = {});

    void getQQCode(std::function<void(const std::optional<Reply> &)> handler) override;
    double progressValue() const override;
    QString userToken() const override;
    bool userOnline() const override;
    void clearUserLogin() override;
    void setOpenID(PXMainViewController *window, const QString &identifier) override;
    void mapViewLoadChange(PXMainViewController *window, const PXMapModelPtr &map) override;
    void openHistory() override;
    bool openUrl(const QUrl &url) override;

private:
    std::function<bool(const QUrl &)> m_opener;
};
