#pragma once

// The services of other subsystems a project window uses (the cloud
// client and account, the cloud panel, help, feedback and web pages, the
// edit-operation trace, the desktop) behind one seam. The default set is
// quiet: no cloud reply, no user, no pages; a subsystem installs its own.

#include "model/PXMapSqliteModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class PXMainViewController;
class QWidget;

class PXWindowServices : public QObject
{
    Q_OBJECT
public:
    ~PXWindowServices() override = default;

    // ---- cloud client and account ------------------------------------------
    struct Reply
    {
        QString state;     // "200" on success
        QVariantMap info;  // the reply's information
    };
    // Group information; the handler gets no reply on a transport failure.
    virtual void getQQCode(std::function<void(const std::optional<Reply> &)> handler);
    // The client's transfer progress, 0 to 1.
    virtual double progressValue() const { return m_progress; }
    void setProgressValue(double value);
    virtual QString userToken() const { return {}; }
    virtual bool userOnline() const { return false; }
    // Clears the current user's online flag and token.
    virtual void clearUserLogin() {}

    // ---- cloud panel of a window ------------------------------------------------
    // The window's project, and each map its canvas starts to load.
    virtual void setOpenID(PXMainViewController *, const QString &) {}
    virtual void mapViewLoadChange(PXMainViewController *, const PXMapModelPtr &) {}
    virtual void loadCloudListData(int) {}

    // ---- help, feedback, pages -----------------------------------------------
    // The feedback form, a web page controller with its screen name, the
    // help overlay and the what's-new content (its data loaded); a null
    // answer shows a plain panel instead.
    virtual QWidget *makeFeedBackController();
    virtual QWidget *makeWebViewController(const QUrl &url, const QString &screenName);
    virtual QWidget *makeLaunchHelpViewController();
    virtual QWidget *makeNewVersionWindow();
    // Shows the edit-operation trace's folder (only while the trace is on;
    // the trace is the formula editor's and is off here).
    virtual void openHistory() {}

    // ---- desktop ---------------------------------------------------------------
    virtual bool openUrl(const QUrl &url);
    // Loads image data from an https address in the background: at most
    // 2 MB, within 10 s, redirects on the same origin only; the handler gets
    // empty data on any failure or any other address.
    virtual void loadImageData(const QUrl &url, std::function<void(const QByteArray &)> handler);

    static PXWindowServices &current();
    // Replaces the services; null restores the quiet set.
    static void setCurrent(std::shared_ptr<PXWindowServices> services);

    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;
    static constexpr int kImageTimeoutMs = 10000;

signals:
    void progressValueChanged(double newValue, double oldValue);

private:
    double m_progress = 0;
};
