/*
 * Sets up a complete project window for a test and feeds it input the way a user would. SetUp
 * installs fake services, fixed language, version and fonts through static setters, so they are in
 * place before a controller is built. open() then creates project, canvas, controller, window and
 * probe in that order, and key() and click() send events to the native window rather than to a
 * widget. TearDown deletes the window while the fakes are still installed and clears them
 * afterwards, so nothing leaks into the next test.
 */
#pragma once

// A project window on a recording canvas, shown and first in the window
// order, with recording window services and a probe widget that records
// the keys reaching the widgets.

#include "app_fixture.h"

#include "app/PXMainViewController.h"
#include "RecordingMapView.h"
#include "app/PXWindow.h"
#include "app/PXWindowServices.h"
#include "projects/PXMainControllerEvent.h"

#include <QKeyEvent>
#include <QPushButton>

#include <ostream>

// GoogleTest calls this when a check on a list fails; {"cut", "undo"} prints as [cut, undo].
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
// The quotes make an empty string or a trailing space visible in a failure message.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Handlers run before the call returns, so a test sets the answers first and can check the result
// without waiting. Token and online queries leave no entry in calls.
struct FakeWindowServices : PXWindowServices
{
    // An empty optional stands for no reply; the handler still runs and receives it.
    std::optional<Reply> reply;        // what getQQCode answers
    QByteArray imageData;              // what loadImageData answers
    QStringList calls;
    QList<QUrl> urls;
    QString token;
    bool online = false;

    void getQQCode(std::function<void(const std::optional<Reply> &)> handler) override
    {
        calls << QStringLiteral("getQQCode");
        handler(reply);
    }
    // The address is only logged. Whatever it is, the handler gets imageData, and an empty array
    // plays a failed load.
    void loadImageData(const QUrl &url, std::function<void(const QByteArray &)> handler) override
    {
        calls << QStringLiteral("loadImageData:") + url.toString();
        handler(imageData);
    }
    QString userToken() const override { return token; }
    bool userOnline() const override { return online; }
    void clearUserLogin() override { calls << QStringLiteral("clearUserLogin"); }
    void loadCloudListData(int page) override { calls << QStringLiteral("loadCloudListData:%1").arg(page); }
    void mapViewLoadChange(PXMainViewController *, const PXMapModelPtr &) override { calls << QStringLiteral("mapViewLoadChange"); }
    void openHistory() override { calls << QStringLiteral("openHistory"); }
    // Reports success without opening anything; addresses go to urls, not to calls.
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return true;
    }
};

// Records the keys that reach the widgets.
class KeyProbe : public QWidget
{
public:
    explicit KeyProbe(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    // Takes every key before focus navigation; modifier keys alone are not
    // counted.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(e)->key();
            if (k != Qt::Key_Control && k != Qt::Key_Shift && k != Qt::Key_Alt && k != Qt::Key_Meta)
                keys << k;
            // Modifier presses are also accepted here, though not counted, while releases take the
            // normal QWidget path.
            return true;
        }
        return QWidget::event(e);
    }
};

class WindowTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        services = std::make_shared<FakeWindowServices>();
        PXWindowServices::setCurrent(services);
        PXMainViewController::setShortVersionForTesting(QStringLiteral("1.8.5"));
        PXMainViewController::setPreferredLanguagesForTesting({QStringLiteral("en-US")});
        // Each family yields two rows: Arial gives Arial-Regular with weight 400 and Arial-Bold
        // with weight 700.
        PXMainViewController::setFontSource(
            []() { return QStringList{QStringLiteral("Arial"), QStringLiteral("Times")}; },
            [](const QString &family) {
                return QList<QVariantList>{{family + QStringLiteral("-Regular"), QStringLiteral("Regular"), 400, false},
                                           {family + QStringLiteral("-Bold"), QStringLiteral("Bold"), 700, false}};
            });
    }

    void TearDown() override
    {
        // Null when the test opened no window, and deleting null does nothing.
        delete window;
        AppTest::TearDown();
        PXWindowServices::setCurrent(nullptr);
        PXMainViewController::setShortVersionForTesting({});
        PXMainViewController::setPreferredLanguagesForTesting({});
        PXMainViewController::setFontSource({}, {});
    }

    // The controller in a 1200 x 760 window of the project, shown and in
    // front; whether the window was exposed.
    bool showInWindow(PXMainViewController *owner)
    {
        // The project member must be set before this call, because the window and the controller
        // are bound to it here.
        controller = owner;
        window = new PXWindow(controller);
        window->resize(1200, 760);
        project->setWindow(window);
        controller->setSpaceModel(project);
        window->show();
        const bool exposed = QTest::qWaitForWindowExposed(window);
        // Set after show(), since a widget has no window handle until its native window exists.
        WinReg::setOrderForTesting({window->windowHandle()});
        return exposed;
    }

    // A window for a new project, shown and in front.
    PXMainViewController *open(const QString &name = QStringLiteral("Physics"))
    {
        project = makeProject(name);
        auto canvasOwned = std::make_unique<RecordingMapView>();
        // Taken before the move below, which empties canvasOwned.
        canvas = canvasOwned.get();
        (void)showInWindow(new PXMainViewController(std::move(canvasOwned)));
        probe = new KeyProbe(controller);
        // One pixel is enough to hold the focus and leaves the rest of the window free for clicks.
        probe->setGeometry(0, 0, 1, 1);
        probe->show();
        probe->setFocus();
        return controller;
    }

    // Sends a key press and release through the window; true when the
    // press reached the widgets.
    bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // An earlier key or click may have moved the focus, and the count below relies on the
        // probe having it.
        probe->setFocus();
        const qsizetype before = probe->keys.size();
        QTest::keyClick(window->windowHandle(), Qt::Key(k), mods);
        return probe->keys.size() > before;
    }

    void click(QWidget *w, QPoint at)
    {
        // The event goes to the window, so the widget's local point is first converted to window
        // coordinates; w must be inside the window.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(window, at));
    }

    std::shared_ptr<FakeWindowServices> services;
    PXWorkSpaceModelPtr project;
    // Not owned by the fixture: open() hands the canvas to the controller and keeps this pointer
    // for the test to drive and inspect.
    RecordingMapView *canvas = nullptr;
    PXMainViewController *controller = nullptr;
    PXWindow *window = nullptr;
    KeyProbe *probe = nullptr;
};
