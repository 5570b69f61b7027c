// Main of the end-to-end stories: the application object the application
// itself makes, the offscreen platform unless another is asked for, and the
// build's resources. Each story makes its own home folder.
#include "app/PXApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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

    PXApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plexora"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
