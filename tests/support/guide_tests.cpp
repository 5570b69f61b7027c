/*
 * Checks caption sizes, the start button, deferred captions and drawn lines of the learning guide.
 * The size cases call a function directly; the others build widgets and use grab(), which renders
 * off screen and so runs the paint code without a visible window. Labels and pixels are read only
 * after that, because a caption label does not exist until its view is first drawn. The start
 * button is also followed to the notification it posts.
 */
#include "platform/NotificationCenter.h"
#include "support/PXHelpViews.h"
#include "support/PXLaunchHelpViewController.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using Caption = PXLaunchHelpViewController::Caption;
using Metrics = PXLaunchHelpViewController::CaptionMetrics;

// Expected pairs are font then inset, so Music in "zh" means font 25, inset 15. Values differ by
// caption as well as language: "zh" gives 25 for Music but 13 for Flute. The made-up code "xx"
// pins the fallback for a language without its own entry.
TEST(Guide, CaptionSizesByLanguage)
{
    struct Case
    {
        Caption caption;
        QString language;
        Metrics expected;
    } cases[] = {
        {Caption::Music, QStringLiteral("zh"), {25, 15}},      {Caption::Music, QStringLiteral("ko"), {25, 15}},
        {Caption::Music, QStringLiteral("de"), {14, 19}},      {Caption::Music, QStringLiteral("es"), {15, 10}},
        {Caption::Music, QStringLiteral("en"), {16, 20}},      {Caption::Music, QStringLiteral("nl"), {16, 20}},
        {Caption::BassDrum, QStringLiteral("vi"), {12, 10}},   {Caption::BassDrum, QStringLiteral("pt"), {12, 10}},
        {Caption::Flute, QStringLiteral("ru"), {13, 10}},      {Caption::Flute, QStringLiteral("zh"), {13, 10}},
        {Caption::LowStudent, QStringLiteral("ja"), {20, 8}},  {Caption::LowStudent, QStringLiteral("fr"), {11, 3}},
        {Caption::LowStudent, QStringLiteral("de"), {12, 11}}, {Caption::LowStudent, QStringLiteral("es"), {10, 4}},
        {Caption::LowStudent, QStringLiteral("xx"), {12, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        EXPECT_EQ(PXLaunchHelpViewController::metrics(c.caption, false, c.language), c.expected);
    }
    // Sweeps captions by number, which needs enumerators that run without gaps from 0 to
    // HighStudent; one added after it would not be covered. The limits match extremes in the table
    // above: font 25 for Music in "zh", inset 2 for LowStudent in "xx".
    for (const char *code : {"zh", "en", "de", "xx"})
        for (int i = 0; i <= int(Caption::HighStudent); ++i)
            for (bool red : {false, true}) {
                const Metrics m = PXLaunchHelpViewController::metrics(Caption(i), red, QString::fromLatin1(code));
                EXPECT_GE(m.font, 8);
                EXPECT_LE(m.font, 25);
                EXPECT_GE(m.inset, 2);
                EXPECT_LE(m.inset, 20);
            }
}

TEST(Guide, StartButtonInSpanishAndItsNotification)
{
    PXLaunchHelpViewController guide(QStringLiteral("es"));
    guide.grab();
    // Stops the test here if drawing made no label, since the next lines dereference it.
    ASSERT_NE(guide.studyButton->buttonTextFiled(), nullptr);
    EXPECT_EQ(guide.studyButton->buttonTextFiled()->font().pointSize(), 12);
    EXPECT_EQ(guide.studyButton->heightValue, 12);
    EXPECT_EQ(guide.studyButton->buttonTextFiled()->text(), QStringLiteral("Start learning!"));
    // The label's top edge comes from heightValue, so both are 12 in Spanish.
    EXPECT_EQ(guide.studyButton->buttonTextFiled()->y(), 12);
    EXPECT_EQ(guide.helpStudyLabel->font().pointSize(), 12);
    EXPECT_EQ(guide.blackTraditionLabel->height(), 37);

    int posted = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(kDisAppearHelpViewNotification, {}, &context,
                                                    [&](const Notification &n) {
                                                        EXPECT_FALSE(n.object.isValid());
                                                        EXPECT_TRUE(n.userInfo.isEmpty());
                                                        ++posted;
                                                    });
    // The count is read straight after the click with no event loop turn between, so the
    // notification has to be delivered synchronously.
    guide.studyButton->click();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(PXHelpButton::captionPointSize(QStringLiteral("ja")), 14);
    EXPECT_EQ(PXHelpButton::captionPointSize(QStringLiteral("en")), 16);
}

TEST(Guide, CaptionIsMadeAtTheFirstDrawingOnly)
{
    PXHelpImageView view;
    view.resize(100, 40);
    // These values must be set before the first grab(), which builds the label from them: top 10
    // from heightValue, width 100 from the view, height 20.
    view.nameStr = QStringLiteral("Violin");
    view.titleFont = 13;
    view.heightValue = 10;
    EXPECT_EQ(view.nameText(), nullptr);
    view.grab();
    ASSERT_NE(view.nameText(), nullptr);
    EXPECT_EQ(view.nameText()->text(), QStringLiteral("Violin"));
    EXPECT_EQ(view.nameText()->geometry(), QRect(0, 10, 100, 20));
    // A later name change does not reach the existing label, so code that fills in a view has to
    // do it before it is painted.
    view.nameStr = QStringLiteral("Cello");
    view.grab();
    EXPECT_EQ(view.nameText()->text(), QStringLiteral("Violin"));
}

TEST(Guide, GreyCaptionsAndLinePictures)
{
    PXLaunchHelpViewController guide(QStringLiteral("en"));
    // Alpha 77 of 255 is about 30 percent opacity; 255 is fully opaque.
    EXPECT_EQ(guide.drumkitImageView->textColor.alpha(), 77);
    EXPECT_EQ(guide.violinImageView->textColor.alpha(), 77);
    EXPECT_EQ(guide.hitImageView->textColor.alpha(), 255);
    EXPECT_EQ(guide.redDrumkitImageView->textColor.alpha(), 255);
    EXPECT_EQ(guide.MusicImageView->nameStr, QStringLiteral("Musical Instruments"));
    EXPECT_EQ(guide.MusicImageView->titleFont, 16);

    // The rising line goes from the lower-left to the upper-right corner.
    PXHelpLineImageView rising;
    rising.resize(20, 20);
    const QImage up = rising.grab().toImage();
    // White and greys have equal red and green, giving a difference of 0, so only a clearly red
    // stroke passes. The margin of 60 still accepts pixels that are partly blended with the
    // background.
    const auto reddish = [](const QColor &c) { return c.red() - c.green() > 60; };
    EXPECT_TRUE(reddish(up.pixelColor(1, 18)));
    EXPECT_TRUE(reddish(up.pixelColor(18, 1)));
    EXPECT_FALSE(reddish(up.pixelColor(1, 1)));
    PXHelpLine2ImageView falling;
    falling.resize(20, 20);
    const QImage down = falling.grab().toImage();
    EXPECT_TRUE(reddish(down.pixelColor(1, 1)));
    EXPECT_FALSE(reddish(down.pixelColor(1, 18)));

    // The whole guide is painted on each run; only saving the picture depends on the environment
    // variable.
    const QImage image = guide.grab().toImage();
    if (const QByteArray out = qgetenv("PLEXORA_PNG_DIR"); !out.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("learning_guide.png")));
}

} // namespace
