#pragma once
// Rich-text tests: the font registry's system font is DejaVu Sans from the
// resources (added to Qt's font database), resolved afresh for each test;
// helpers spin the main queue and catch the engine's log lines.
#include "FixedFontRegistry.h"

#include "platform/Bundle.h"
#include "platform/FontRef.h"
#include "richtext/RTFonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>

class RichTextFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool added = false;
        if (!added) {
            added = true;
            QFontDatabase::addApplicationFont(Bundle::pathForResource(QStringLiteral("DejaVuSans"), QStringLiteral("ttf")));
        }
    }

    void SetUp() override
    {
        FontRegistry::setCurrent(std::make_shared<FixedFontRegistry>(QStringList{QStringLiteral("DejaVu Sans")},
                                                                     QStringLiteral("DejaVu Sans")));
        rtClearFontCache();
        spin(); // drop steps queued by earlier tests
    }

    void TearDown() override
    {
        spin();
        FontRegistry::setCurrent(nullptr);
        rtClearFontCache();
    }

    // One turn of the main queue: what was posted before it runs; what
    // those steps post waits for the next turn.
    static void turn() { QCoreApplication::sendPostedEvents(nullptr, 0); }
    static void spin(int turns = 6)
    {
        for (int i = 0; i < turns; ++i)
            turn();
    }
};

// Collects the messages of the "plexora.richtext" category while alive.
class RichTextLogCapture {
public:
    RichTextLogCapture()
    {
        s_lines = QStringList();
        m_previous = qInstallMessageHandler(&RichTextLogCapture::handle);
    }
    ~RichTextLogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category) == "plexora.richtext")
            s_lines.append(message);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
