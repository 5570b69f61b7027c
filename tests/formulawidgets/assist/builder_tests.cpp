// The web formula builder: the script texts, and the page's answer turned
// into the result dictionary (or none), closing the window and posting
// "formulaString" each time.
#include "formulawidgets/assist/PXFormulaWindowController.h"

#include "platform/NotificationCenter.h"

#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(Builder, ScriptsDoubleBackslashes)
{
    // The formula travels inside a JavaScript string literal, which uses up one level of escaping.
    // Each backslash must be doubled for the page to see the original: one becomes two, and the
    // two before x become four.
    EXPECT_EQ(PXFormulaViewController::initLatexScript(QStringLiteral("\\frac{a}{b}+\\\\x")),
              QStringLiteral("initLatex('\\\\frac{a}{b}+\\\\\\\\x');"));
    EXPECT_EQ(PXFormulaViewController::createImageScript(), "createImage();");

    PXFormulaViewController controller;
    QStringList ran;
    // The runner records scripts instead of running them, so no web page is needed and the order
    // of calls can be compared.
    controller.setScriptRunner([&](const QString& s) { ran.append(s); });
    // The formula has to be set before the page reports that it has loaded, because that report
    // triggers initLatex.
    controller.latex = QStringLiteral("\\alpha");
    controller.pageDidFinishLoad();
    controller.pageDidFinishLoad();   // the formula goes to the page once
    controller.firmulaFinish();
    EXPECT_EQ(ran, (QStringList{"initLatex('\\\\alpha');", "createImage();"}));
}

TEST(Builder, AnswersGiveTheDictionaryOrNone)
{
    struct Case {
        const char* name;
        QString reply;
        bool result;
    };
    // Only the first reply may give a result. The others each break one condition: a usable width,
    // state "200", a data entry, or being JSON at all.
    const Case cases[] = {
        {"success", R"({"state":"200","data":[{"latex":"x^2","height":20.5,"width":30.2}]})", true},
        {"zero width", R"({"state":"200","data":[{"latex":"x^2","height":20,"width":0}]})", false},
        {"other state", R"({"state":"500","data":[{"latex":"x^2","height":20,"width":30}]})", false},
        {"no data", R"({"state":"200"})", false},
        {"not JSON", "createImage failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PXFormulaWindowController window;
        window.resize(300, 300);
        window.showFormulaView(QStringLiteral("x^2"));
        window.show();
        ASSERT_NE(window.contentViewController(), nullptr);
        // Counter and payload are fresh for each case, so a post from one reply cannot satisfy the
        // check of the next.
        int posts = 0;
        QVariant posted;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("formulaString"), QVariant(), &context,
                                                        [&](const Notification& n) {
                                                            ++posts;
                                                            posted = n.object;
                                                        });
        // Plays the part of the page delivering its answer. Success and failure alike must close
        // the window and post exactly once; a failure is recognised by the invalid object in the
        // notification, so listeners have to test for it.
        window.contentViewController()->outputImage(c.reply);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(posts, 1);
        EXPECT_EQ(posted.isValid(), c.result);
        if (c.result) {
            const QVariantMap dict = posted.toMap();
            EXPECT_EQ(dict.value("formulaId").toString(), "12345678");
            EXPECT_EQ(dict.value("formulaLatex").toString(), "x^2");
            // The reply carries a size but no picture; the dictionary holds the picture as base64
            // text of a PNG. Its size is rounded up, so 30.2 by 20.5 becomes 31 by 21 and no edge
            // is cut off.
            const QImage png = QImage::fromData(QByteArray::fromBase64(dict.value("formulaImage").toByteArray()), "PNG");
            EXPECT_EQ(png.size() / png.devicePixelRatio(), QSize(31, 21));   // integral outward
        }
    }
}

TEST(Builder, NotificationReplacesTheContent)
{
    // Neither showFormulaView nor show is called: the window listens from construction on, and the
    // notification alone must create the content with the posted formula.
    PXFormulaWindowController window;
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("formulaLatex"), QStringLiteral("a+b"));
    ASSERT_NE(window.contentViewController(), nullptr);
    EXPECT_EQ(window.contentViewController()->latex, "a+b");
    EXPECT_EQ(window.contentViewController()->doneBtn()->text(), "Done");
    EXPECT_EQ(PXFormulaViewController::pageFolder(), "Symbols1");
}

}  // namespace
