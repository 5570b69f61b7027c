/*
 * Checks the view geometry helpers against frames worked out by hand, then how settings strings
 * are looked up. Frames count y upwards from the parent's bottom edge unless the parent is
 * flipped, and they keep fractions while the Qt geometry gets whole pixels. The geometry tests
 * build their own widgets and share nothing. The last string test changes process-wide state, the
 * bundle path, the preferred languages and an environment variable, so the order of its steps
 * matters.
 */
#include "common/widgets/ViewGeometry.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>

namespace {

// A 400 x 300 parent that is not flipped, with one child at (10, 20, 50, 30). The child's far
// edges are therefore x 60 and y 50, the starting point for the expected values below. The host
// owns the child.
struct Hosted {
    QWidget host;
    QWidget* view;
    Hosted() {
        host.resize(400, 300);
        view = new QWidget(&host);
        NSView::setFrame(view, QRectF(10, 20, 50, 30));
    }
};

}  // namespace

// Edge setters move the frame and keep its size: setTail(100) gives y = 100 - 30 = 70 and
// setRight(100) gives x = 100 - 50 = 50. Tail and bottom both mean y + height, which in an
// unflipped parent is the upper edge on screen.
TEST(ViewGeometry, SettersAssignOnePartOfTheFrame) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> set;
        QRectF expected;
    };
    const Case cases[] = {
        {"setX", [](QWidget* w) { NSView::setX(w, 7); }, {7, 20, 50, 30}},
        {"setY", [](QWidget* w) { NSView::setY(w, 7); }, {10, 7, 50, 30}},
        {"setWidth", [](QWidget* w) { NSView::setWidth(w, 7); }, {10, 20, 7, 30}},
        {"setHeight", [](QWidget* w) { NSView::setHeight(w, 7); }, {10, 20, 50, 7}},
        {"setOrigin", [](QWidget* w) { NSView::setOrigin(w, {1, 2}); }, {1, 2, 50, 30}},
        {"setSize", [](QWidget* w) { NSView::setSize(w, {3, 4}); }, {10, 20, 3, 4}},
        {"setTail", [](QWidget* w) { NSView::setTail(w, 100); }, {10, 70, 50, 30}},
        {"setBottom", [](QWidget* w) { NSView::setBottom(w, 100); }, {10, 70, 50, 30}},
        {"setRight", [](QWidget* w) { NSView::setRight(w, 100); }, {50, 20, 50, 30}},
        {"setLeft", [](QWidget* w) { NSView::setLeft(w, 5); }, {5, 20, 50, 30}},
        {"setTop", [](QWidget* w) { NSView::setTop(w, 5); }, {10, 5, 50, 30}},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that no setter sees what an earlier one left behind.
        Hosted h;
        c.set(h.view);
        EXPECT_EQ(NSView::frame(h.view), c.expected) << c.name;
    }
}

TEST(ViewGeometry, GettersAndTail) {
    Hosted h;
    NSView::setTail(h.view, 100);
    EXPECT_EQ(NSView::y(h.view), 70);
    EXPECT_EQ(NSView::height(h.view), 30);
    EXPECT_EQ(NSView::tail(h.view), 100);
    EXPECT_EQ(NSView::bottom(h.view), 100);
    EXPECT_EQ(NSView::right(h.view), 60);
    EXPECT_EQ(NSView::origin(h.view), QPointF(10, 70));
    EXPECT_EQ(NSView::size(h.view), QSizeF(50, 30));
}

TEST(ViewGeometry, PlainParentsCountYUpFlippedParentsDown) {
    Hosted h;
    // y-up: 20 above the bottom of a 300 high parent, 30 high -> Qt top 250.
    EXPECT_EQ(h.view->geometry(), QRect(10, 250, 50, 30));
    QWidget flipped;
    flipped.resize(400, 300);
    // The direction has to be set before the child's frame, which is turned into Qt geometry with
    // it.
    NSView::setFlipped(&flipped, true);
    auto* child = new QWidget(&flipped);
    NSView::setFrame(child, QRectF(10, 20, 50, 30));
    EXPECT_EQ(child->geometry(), QRect(10, 20, 50, 30));
    // A view moved by Qt reads back from its Qt geometry.
    h.view->move(0, 0);
    // The frame stored by setFrame must give way here: Qt top 0 with height 30 in a 300 high
    // parent reads as y = 300 - 0 - 30 = 270.
    EXPECT_EQ(NSView::frame(h.view), QRectF(0, 270, 50, 30));
}

TEST(ViewGeometry, FractionalFramesRoundBothEdgesAndReadBackExactly) {
    // The edges are rounded, not the size: 11.5 becomes 12 and 28.5 becomes 29, which leaves a
    // height of 17.
    EXPECT_EQ(NSView::roundedRect(QRectF(0, 11.5, 96, 17)), QRect(0, 12, 96, 17));
    // Three neighbours a third of 299 wide tile without a gap.
    const double w = 299.0 / 3;
    // The shared edges 99.67 and 199.33 round to 100 and 199, so the widths come out as 100, 99
    // and 100. Rounding each width by itself would give 100 three times and overshoot 299.
    // QRect::right() is the last pixel inside, hence the + 1.
    QRect a = NSView::roundedRect(QRectF(0, 0, w, 10));
    QRect b = NSView::roundedRect(QRectF(w, 0, w, 10));
    QRect c = NSView::roundedRect(QRectF(2 * w, 0, w, 10));
    EXPECT_EQ(a.right() + 1, b.left());
    EXPECT_EQ(b.right() + 1, c.left());
    EXPECT_EQ(c.right() + 1, 299);

    QWidget host;
    host.resize(300, 40);
    NSView::setFlipped(&host, true);
    auto* v = new QWidget(&host);
    NSView::setFrame(v, QRectF(w, 0, w, 40));
    // The Qt geometry holds only whole pixels, so the exact third can come back only from a
    // remembered frame.
    EXPECT_DOUBLE_EQ(NSView::x(v), w);
    EXPECT_DOUBLE_EQ(NSView::width(v), w);
}

TEST(ViewGeometry, GlobalFrameAddsAncestorOriginsMinusBounds) {
    QWidget window;
    window.resize(500, 400);
    auto* parent = new QWidget(&window);
    NSView::setFrame(parent, QRectF(100, 50, 200, 200));
    auto* view = new QWidget(parent);
    NSView::setFrame(view, QRectF(10, 10, 40, 20));
    NSView::setBoundsOrigin(parent, QPointF(0, 20));
    // Scrolling keeps the child's frame in bounds coordinates.
    EXPECT_EQ(NSView::frame(view), QRectF(10, 10, 40, 20));
    // x is 100 + 10 - 0 = 110 and y is 50 + 10 - 20 = 40, the 20 being the parent's bounds origin.
    EXPECT_EQ(NSView::globalFrame(view), QRectF(110, 40, 40, 20));
    EXPECT_EQ(NSView::frameInNSView(view), QRectF(110, 40, 40, 20));
}

TEST(ViewGeometry, BackgroundColourScaleAndTitleColour) {
    QWidget w;
    EXPECT_EQ(NSView::backgroundColor(&w), QColor(Qt::transparent));
    // With no colour set the getter gives transparent, which is a valid QColor, so isValid() can't
    // be used to ask whether a background was set.
    EXPECT_TRUE(NSView::backgroundColor(&w).isValid());
    NSView::setBackgroundColor(&w, QColor(10, 20, 30));
    EXPECT_EQ(NSView::backgroundColor(&w), QColor(10, 20, 30));
    EXPECT_TRUE(w.autoFillBackground());
    NSView::setBackgroundColor(&w, std::nullopt);
    EXPECT_EQ(NSView::backgroundColor(&w), QColor(Qt::transparent));

    auto* child = new QWidget(&w);
    auto* grandChild = new QWidget(child);
    NSView::setScale(&w, 2.5);
    // The scale is set on the top widget only and has to reach a widget two levels down.
    EXPECT_EQ(NSView::scale(grandChild), 2.5);

    QPushButton b("x");
    const QColor before = NSButton::titleColor(&b);
    // Here nullopt leaves the colour as it is, unlike setBackgroundColor, where it clears the
    // colour.
    NSButton::setTitleColor(&b, std::nullopt);
    EXPECT_EQ(NSButton::titleColor(&b), before);
    NSButton::setTextColor(&b, QColor(100, 74, 33));
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor(100, 74, 33));
}

TEST(ViewGeometry, ScrollMarginGrowsEverySide) {
    // The margin is 30 on every side: the origin moves by -30 and each dimension grows by 60, so
    // 10 x 20 becomes 70 x 80.
    EXPECT_EQ(NSScrollView::visibleRectWithMargin(QRectF(100, 200, 10, 20)),
              QRectF(70, 170, 70, 80));
}

// ---- settings string bundle ----

#include "common/widgets/PXUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

// The first list holds the preferred languages, the second the available ones. A tag is shortened
// from its end until it matches, so zh-Hant-TW finds zh-Hant, or zh where that is all there is.
// With no preference en is chosen, but a preference that matches nothing gives an empty string and
// not en.
TEST(SettingsLocalizeUtil, LanguageChoice) {
    using S = SettingsLocalizeUtil;
    EXPECT_EQ(S::chooseLocalization({QStringLiteral("zh-Hant-TW")}, {QStringLiteral("zh-Hant"), QStringLiteral("en")}),
              QStringLiteral("zh-Hant"));
    EXPECT_EQ(S::chooseLocalization({QStringLiteral("zh-Hant-TW")}, {QStringLiteral("zh"), QStringLiteral("en")}),
              QStringLiteral("zh"));
    EXPECT_EQ(S::chooseLocalization({QStringLiteral("fr-FR")}, {QStringLiteral("fr"), QStringLiteral("en")}),
              QStringLiteral("fr"));
    EXPECT_EQ(S::chooseLocalization({}, {QStringLiteral("en")}), QStringLiteral("en"));
    EXPECT_EQ(S::chooseLocalization({QStringLiteral("de")}, {QStringLiteral("en")}), QString());
}

TEST(SettingsLocalizeUtil, SettingsTableThenMainTableWins) {
    QTemporaryDir dir;
    const QString bundle = dir.path() + QStringLiteral("/Settings.bundle");
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/zh-Hant.lproj")));
    QFile f(bundle + QStringLiteral("/zh-Hant.lproj/Localizable.strings"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"setting.comment\" = \"評分\";\n\"only.settings\" = \"S\";\n");
    f.close();

    // Both overrides outlive this call and would reach later tests, so they stay in force until
    // resetForTesting at the end.
    SettingsLocalizeUtil::setSettingsBundlePathForTesting(bundle);
    SettingsLocalizeUtil::setPreferredLanguagesForTesting({QStringLiteral("zh-Hant-TW")});
    EXPECT_EQ(SettingsLocalizeUtil::chosenBundlePath(), bundle + QStringLiteral("/zh-Hant.lproj"));
    EXPECT_EQ(SettingsLocalizeUtil::localizedStringForKey(QStringLiteral("only.settings"), QStringLiteral("d")),
              QStringLiteral("S"));
    EXPECT_EQ(SettingsLocalizeUtil::localizedStringForKey(QStringLiteral("missing.key"), QStringLiteral("Rate Us")),
              QStringLiteral("Rate Us"));
    // With an empty default the key itself comes back, so a missing string still shows something.
    EXPECT_EQ(SettingsLocalizeUtil::localizedStringForKey(QStringLiteral("missing.key"), QString()),
              QStringLiteral("missing.key"));

    // The main string table wins over the settings bundle.
    const QByteArray savedResources = qgetenv("PLEXORA_RESOURCES");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/res/en.lproj")));
    QFile mainTable(dir.path() + QStringLiteral("/res/en.lproj/Localizable.strings"));
    ASSERT_TRUE(mainTable.open(QIODevice::WriteOnly));
    mainTable.write("\"setting.comment\" = \"Main\";\n");
    mainTable.close();
    qputenv("PLEXORA_RESOURCES", (dir.path() + QStringLiteral("/res")).toLocal8Bit());
    // This key is in both tables with different values, so the answer tells which table was asked
    // first.
    EXPECT_EQ(SettingsLocalizeUtil::localizedStringForKey(QStringLiteral("setting.comment"), QStringLiteral("Rate Us")),
              QStringLiteral("Main"));
    // The main table lacks this key, so the lookup goes on to the settings bundle.
    EXPECT_EQ(SettingsLocalizeUtil::localizedStringForKey(QStringLiteral("only.settings"), QString()),
              QStringLiteral("S"));
    qputenv("PLEXORA_RESOURCES", savedResources);

    // Without a matching localization the settings bundle itself is used.
    SettingsLocalizeUtil::setPreferredLanguagesForTesting({QStringLiteral("de-DE")});
    EXPECT_EQ(SettingsLocalizeUtil::chosenBundlePath(), bundle);
    SettingsLocalizeUtil::resetForTesting();
}
