/*
 * Replaces process-wide state (home folder, shared store, fonts, analytics sink, window order)
 * before each test and resets most of it afterwards. A test calls makeDelegate() before launch(),
 * which uses the fixture's `delegate` without checking it. Analytics events land in `tracker` and
 * URLs the delegate opens land in `openedUrls`, where the test can inspect them.
 */
#pragma once

// A fresh home, store and defaults per test; an analytics recorder; helpers
// to make projects and to run a delegate's launch to its first window.

#include "FixedFontRegistry.h"

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/UsbWatcher.h"
#include "common/PXTrackerSink.h"
#include "model/PXDocumentProjects.h"
#include "platform/FontRef.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct TrackerRecorder : PXTrackerSink
{
    QStringList events;  // "category/action"
    QStringList screens;
    // Label, value and the extra map are dropped, so tests can check only the pair: "file" and
    // "open" become "file/open".
    void logEvent(const QString &c, const QString &a, const QString &, qint64, const QVariantMap &) override
    {
        events.append(c + QLatin1Char('/') + a);
    }
    void trackScreenWithName(const QString &name) override { screens.append(name); }
};

struct FakeUsbSource : UsbDeviceSource
{
    QStringList devices;
    explicit FakeUsbSource(QStringList d = {}) : devices(std::move(d)) {}
    QStringList attachedDevices() override { return devices; }
    // Reports success but drops both callbacks, so no device change is ever announced. Tests see
    // just what they put in `devices`.
    bool startMonitoring(std::function<void(const QString &)>, std::function<void()>) override { return true; }
};

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        // Set before the shared manager is reset, so code that runs after the reset sees this
        // test's folder and not the previous one.
        qputenv("PLEXORA_HOME", m_home->path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
        FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(
            QStringList{QStringLiteral("System Sans")}, QStringLiteral("System Sans")));
        tracker = std::make_shared<TrackerRecorder>();
        PXTrackerSink::setCurrent(tracker);
        WinReg::setOrderForTesting({});
        WinReg::setKeyWindowForTesting(nullptr);
    }

    void TearDown() override
    {
        // The delegate goes first, while the tracker, store and fonts it may use are still
        // installed. The temporary home is a member and outlives all of TearDown.
        delegate.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        // Runs the events posted by closing the windows before the globals below are taken away.
        QCoreApplication::processEvents();
        WinReg::setOrderForTesting({});
        WinReg::setKeyWindowForTesting(nullptr);
        PXTrackerSink::setCurrent(nullptr);
        PXSqliteModelManager::resetSharedManagerForTesting();
        FontRegistry::setCurrent(nullptr);
    }

    // Replaces any earlier delegate; the fixture keeps ownership of the returned pointer. Fixed
    // screen size, USB list and language keep a launch independent of the machine.
    AppDelegate *makeDelegate(QSizeF screen = QSizeF(1440, 900), std::unique_ptr<AppServices> services = nullptr)
    {
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->setScreenSizeProvider([screen]() { return screen; });
        delegate->setUsbDeviceSource(std::make_unique<FakeUsbSource>());
        delegate->setPreferredLanguages({QStringLiteral("en-US")});
        delegate->setUrlOpener([this](const QUrl &url) {
            openedUrls.append(url);
            return true;
        });
        return delegate.get();
    }

    // Runs the launch and waits until the first window is loaded.
    bool launch()
    {
        // The spy exists before the launch because the signal may fire during the call; count()
        // catches that case, and otherwise wait() allows five seconds. The result is false on
        // timeout.
        QSignalSpy loaded(delegate.get(), &AppDelegate::mainWindowLoaded);
        delegate->applicationDidFinishLaunching();
        return loaded.count() > 0 || loaded.wait(5000);
    }

    static PXWorkSpaceModelPtr makeProject(const QString &name)
    {
        PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
        const PXWorkSpaceModelPtr project = PXWorkSpaceModel::modelWithIdentifier(PXStore::newIdentifier());
        project->initialDataWithSkinIndex(0, 0, 0);
        project->setName(name);
        project->saveDataToLocal(7);
        // This is a local copy, so the extended list has to be handed back to the manager for the
        // project to appear in it.
        std::vector<PXWorkSpaceModelPtr> list = manager->spaceModels();
        list.push_back(project);
        manager->setSpaceModels(list);
        return project;
    }

    static PXWindow *windowOf(const PXWorkSpaceModelPtr &project)
    {
        // Null when the project has no window or its window is not a PXWindow.
        return qobject_cast<PXWindow *>(project->window().data());
    }

    QString home() const { return m_home->path(); }

    std::shared_ptr<TrackerRecorder> tracker;
    std::unique_ptr<AppDelegate> delegate;
    QList<QUrl> openedUrls;

private:
    std::unique_ptr<QTemporaryDir> m_home;
};
