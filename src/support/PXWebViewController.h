#pragma once
// A web page of the application (the questionnaire and the feedback page).
// There is no web engine here: the page shows its address with an Open
// button, and opens the address in the system browser when it appears. Its
// screen name is reported to analytics once per appearance (the base
// view controller does that). An empty address shows
// "plexora.link not configured" and opens nothing.
#include "common/widgets/PXBaseViewController.h"

#include <QUrl>

class QLabel;
class QPushButton;

class PXWebViewController : public PXBaseViewController
{
    Q_OBJECT
public:
    explicit PXWebViewController(QWidget *parent = nullptr);

    // Stores the address; it is opened when the page appears (or at once when
    // it is already showing).
    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }
    // Opens the address through UrlOpener; false when there is none.
    bool openInBrowser();

    // A page's address: the setting's value looked up in "PXLocalize" with
    // the address itself as key, so that a string table can give another.
    static QUrl localizedAddress(const QString &address);
    // The two pages of the application, from "Services/questionnaireUrl"
    // (screen "调查问卷") and "Services/feedbackPageUrl" (screen "意见反馈").
    static PXWebViewController *questionnairePage(QWidget *parent = nullptr);
    static PXWebViewController *feedbackPage(QWidget *parent = nullptr);

    QWidget *contentView = nullptr;
    QLabel *addressLabel = nullptr;
    QPushButton *openButton = nullptr;

protected:
    void viewDidAppear() override;

private:
    void refresh();
    QUrl m_url;
};
