// Shared main of every test executable: a GUI application object, the
// offscreen platform, a fresh temporary home folder and the build's resources.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#ifdef PLEXORA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("PLEXORA_HOME", home.path().toUtf8());

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
