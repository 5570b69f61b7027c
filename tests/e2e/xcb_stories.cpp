// The road under real X input: keys typed by xdotool reach the application
// through the X server and Qt's xcb platform, with the real gaps between
// them, as a user's keyboard sends them. These rows run only on the xcb
// platform with xdotool present (the e2e_tests_xcb entry runs them under
// Xvfb); elsewhere they are skipped.

#include "e2e_fixture.h"

#include "mapview/nodebase/PXMapNode.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

struct XcbRow
{
    const char *name;
    // xdotool argument lists, run one after the other; an empty list waits
    // until the node being created has started its edit.
    QList<QStringList> steps;
    QString tree;       // the node tree afterwards
    QStringList stored; // texts the store holds afterwards
    // The formulas afterwards, node by node in the order made: shown by the
    // labels and stored, alike.
    QStringList formulas = {};
};

void PrintTo(const XcbRow &row, std::ostream *os) { *os << row.name; }

QString xcbTreeOf(const PXMapNode *node)
{
    QString out = node->text;
    if (!node->subNodes.isEmpty()) {
        QStringList children;
        for (const PXMapNode *child : node->subNodes)
            children.append(xcbTreeOf(child));
        out += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}

} // namespace

class XcbRoadStory : public AppStory, public ::testing::WithParamInterface<XcbRow>
{
protected:
    // Every story here needs the xcb platform and xdotool.
    void SetUp() override
    {
        AppStory::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform (the e2e_tests_xcb entry runs it under Xvfb)";
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (m_xdotool.isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
    }

    // The application started and a new project made from its home window,
    // whose window is then active (the X server sends it the keys); null
    // when that failed.
    PXMainViewController *activeNewProject()
    {
        if (!start())
            return nullptr;
        PXMainViewController *c = newProjectFromHome();
        if (!c)
            return nullptr;
        PXWindow *w = windowOf(c);
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) ? c : nullptr;
    }

    // Runs xdotool while the event loop keeps running, so that the keys
    // arrive one by one as it sends them. False when it failed or hung.
    bool xdotool(const QStringList &args)
    {
        QProcess process;
        process.start(m_xdotool, args);
        if (!process.waitForStarted(5000))
            return false;
        const bool done =
            waitFor([&process] { return process.state() == QProcess::NotRunning; }, 10000);
        if (!done) {
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString m_xdotool;
};

TEST_P(XcbRoadStory, Plays)
{
    PXMainViewController *c = activeNewProject();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->mapView()->selectedNodes(), QList<PXMapNode *>{rootOf(c)});
    const auto edited = [c] { return c->mapView()->editNode(); };

    for (const QStringList &step : GetParam().steps) {
        if (step.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return edited() != nullptr; })) << "the new node's edit did not start";
            continue;
        }
        ASSERT_TRUE(xdotool(step)) << step.join(QLatin1Char(' ')).toStdString();
    }
    // Until the last keys sent have been handled.
    waitFor([&] { return !edited() && !c->mapView()->editPending() && xcbTreeOf(rootOf(c)) == GetParam().tree; });
    ASSERT_TRUE(waitFor([&] { return edited() == nullptr && !c->mapView()->editPending(); }));
    EXPECT_EQ(xcbTreeOf(rootOf(c)).toStdString(), GetParam().tree.toStdString());
    if (!GetParam().formulas.isEmpty()) {
        QStringList shown;
        for (PXMapNodeView *node : nodeViewsBelow(rootOf(c)))
            for (const PXFormulaData &formula : node->functionLabel()->getFormulaDatas())
                shown.append(formula.latex());
        const std::string expected = GetParam().formulas.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(shown.join(QLatin1String(" | ")).toStdString(), expected) << "shown";
        QStringList stored;
        for (const QString &list : storedColumn(c->selectedMapModel()->identifier(), QStringLiteral("formulaString")))
            stored += storedLatexOf(list);
        EXPECT_EQ(stored.join(QLatin1String(" | ")).toStdString(), expected) << "stored";
    }
    const QStringList stored = storedColumn(c->selectedMapModel()->identifier());
    for (const QString &text : GetParam().stored)
        EXPECT_TRUE(stored.contains(text)) << text.toStdString() << " not in " << stored.join(u',').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), canvasOf(c)->clipView());
}

namespace {
QStringList keys(const QString &k) { return {QStringLiteral("key"), k}; }
QStringList typed(const QString &text) { return {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}; }
// Keys pressed one after the other at 20 ms a key.
QStringList keysAt20ms(const QString &keys)
{
    return QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")}
           + keys.split(QLatin1Char(' '));
}
const QStringList kWaitForEdit;
} // namespace

static const XcbRow kXcbRows[] = {
    // Return makes a child; its text is typed at once, before its edit has
    // started, and Return ends the edit once it runs.
    {"TypedAtOnceIntoNewNode",
     {keys("Return"), typed("alpha"), kWaitForEdit, keys("Return")},
     "Central Topic(alpha)",
     {"alpha"}},
    // Tab on the root adds nothing (it has no parent): the letters after it
    // have no node to go to; the text of a child made then is its own.
    {"TabOnRootThenChild",
     {keys("Tab"), typed("lost"), keys("Return"), typed("beta"), kWaitForEdit, keys("Return")},
     "Central Topic(beta)",
     {"beta"}},
    // Quick Return and Tab with letters after each: the map a slow typist
    //    gets. Tab in the text adds a sibling, Return ends the edit, and the
    //    letters after it fall on the canvas.
    {"QuickReturnTab",
     {keys("Return"), typed("ab"), keys("Tab"), typed("cd"), keys("Return"), typed("ef")},
     "Central Topic(ab,cd)",
     {"ab", "cd"}},
    // With the root selected, a child and five siblings typed at 40 ms a
    //    key: six children of the root, as at 0.4 s a key.
    {"SixSiblingsAt40ms",
     {QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("Return"),
                  QStringLiteral("n"), QStringLiteral("1"), QStringLiteral("Return")}
          + QStringList{QStringLiteral("Tab"), QStringLiteral("n"), QStringLiteral("K"), QStringLiteral("Return")}
          + QStringList{QStringLiteral("Tab"), QStringLiteral("n"), QStringLiteral("K"), QStringLiteral("Return")}
          + QStringList{QStringLiteral("Tab"), QStringLiteral("n"), QStringLiteral("K"), QStringLiteral("Return")}
          + QStringList{QStringLiteral("Tab"), QStringLiteral("n"), QStringLiteral("K"), QStringLiteral("Return")}
          + QStringList{QStringLiteral("Tab"), QStringLiteral("n"), QStringLiteral("K"), QStringLiteral("Return")}},
     "Central Topic(n1,nK,nK,nK,nK,nK)",
     {"n1", "nK"}},
    // Escape ends each new empty node's edit, every time, also after a
    // node whose letters showed suggestions.
    {"EscapeEndsEveryEdit",
     {keys("Return"), kWaitForEdit, keys("Escape"), keys("Tab"), kWaitForEdit, keys("Escape"), keys("Tab"),
      typed("x"), keys("Tab"), kWaitForEdit, keys("Escape")},
     "Central Topic(,,x,)",
     {"x"}},
    // The same after an edit that ended with Return while its suggestions
    //    showed.
    {"EscapeAfterSuggestionsShown",
     {keys("Return"), typed("x"), kWaitForEdit, keys("Return"), keys("Tab"), kWaitForEdit, keys("Escape"),
      keys("Tab"), kWaitForEdit, keys("Escape")},
     "Central Topic(x,,)",
     {"x"}},
    // A suggestion picked with Ctrl+1 and the next keys at once, 20 ms a
    // key: the keys act after the pick, into the new formula or out of it.
    {"PickThenKeysAt20ms",
     {keysAt20ms("Return H colon space 1 slash 2 ctrl+1 Escape Escape Escape Tab V colon space v e c ctrl+1 v "
                 "Escape Escape Escape Tab L colon space l i m ctrl+1 n Escape Escape Escape")},
     "Central Topic(H:  ,V:  ,L:  )",
     {},
     {"\\frac{1}{2}", "\\overrightarrow{v}", "\\lim_{n}"}},
    {"PickStructureThenBoxesAt20ms",
     {keysAt20ms("Return R colon space s q r t ctrl+1 2 Escape Escape Escape Tab E colon space e asciicircum ctrl+1 x "
                 "Escape Escape Escape Tab I colon space i n t ctrl+1 0 Tab x Escape Escape Escape Tab S colon space "
                 "s u m ctrl+1 i equal 1 Tab n Escape Escape Escape")},
     "Central Topic(R:  ,E:  ,I:  ,S:  )",
     {},
     {"\\sqrt{2}", "{e}^{x}", "\\int_{0}^{x}", "\\sum_{i=1}^{n}"}},
    {"PickInFormulaThenKeysAt20ms",
     {keysAt20ms("Return W colon space ctrl+1 s q r t ctrl+1 2 Right plus 1 Escape Escape Escape Tab X colon space "
                 "ctrl+1 a slash b ctrl+1 Escape Escape Escape")},
     "Central Topic(W:  ,X:  )",
     {},
     {"\\sqrt{2}+1", "\\frac{a}{b}"}},
    // Escape leaves the formula and hides its suggestions at once; the next
    // ends the edit, and Return makes a child for the words after it.
    {"EscapeWithSuggestionsShownAt20ms",
     {keysAt20ms("Return T r a n s p o s e colon space ctrl+1 bar A asciicircum T Right bar equal bar A bar Escape "
                 "Escape Return D e f i n i t i o n colon space Escape")},
     "Central Topic(Transpose:  (Definition: ))",
     {"Definition: "},
     {"|A^{T}|=|A|"}},
    // Ctrl+1 at the start of a matrix's second row, and the keys after it:
    // the whole function, the letters after it apart from its name.
    {"PickAtASecondRowStartAt20ms",
     {keysAt20ms("Return m a t r i x ctrl+1 a Tab b Tab c o s ctrl+1 t h e t a ctrl+1 Tab d Escape Escape")},
     "Central Topic( )",
     {},
     {"\\begin{pmatrix}a{}&b{}\\\\\\cos \\theta {}&d{}\\end{pmatrix}"}},
    // Tab through an integral's and a sum's empty limits to the body.
    {"TabThroughEmptyLimitsAt20ms",
     {keysAt20ms("Return i n t ctrl+1 Tab Tab u d v Escape Escape Tab s u m ctrl+1 Tab Tab a underscore k Escape "
                 "Escape")},
     "Central Topic( , )",
     {},
     {"\\int_{}^{}udv", "\\sum_{}^{}a_{k}"}},
    // A typed backslash is the backslash symbol; typed braces are braces.
    {"TypedBackslashAt20ms",
     {keysAt20ms("Return ctrl+1 backslash a l p h a plus backslash f r a c braceleft 1 braceright braceleft 2 "
                 "braceright Escape Escape")},
     "Central Topic( )",
     {},
     {"\\backslash alpha+\\backslash frac\\lbrace 1\\rbrace \\lbrace 2\\rbrace "}},
};

INSTANTIATE_TEST_SUITE_P(Xcb, XcbRoadStory, ::testing::ValuesIn(kXcbRows),
                         [](const ::testing::TestParamInfo<XcbRow> &info) { return std::string(info.param.name); });

// A double click on the root's text by the X server's own pointer, and the
// keys typed at once after it, before the presses are told apart: they go
// into the root's edit, which they end with Return.
TEST_F(XcbRoadStory, KeysAtOnceAfterADoubleClickGoIntoTheEdit)
{
    PXMainViewController *c = activeNewProject();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    const QPoint at = viewportOf(c)->mapToGlobal(viewportPointOf(c, root));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1"),
                         QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("End"),
                         QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([&] { return !c->mapView()->editNode() && !c->mapView()->editPending(); }));
    EXPECT_EQ(xcbTreeOf(root), QStringLiteral("Central Topicyz"));
    EXPECT_TRUE(storedColumn(c->selectedMapModel()->identifier()).contains(QStringLiteral("Central Topicyz")));
}

// New nodes typed ahead by the X server's keyboard, with no pause and at
// 20 ms a key: each new node's edit starts as soon as keys wait for it, not
// when its time comes (made an hour here, a slow clock), and the store
// holds every word.
TEST_F(XcbRoadStory, KeysTypedAheadDoNotWaitForANewNodesTime)
{
    const int delay = PXMapNodeView::newNodeEditDelayMs();
    const auto restore = qScopeGuard([delay] { PXMapNodeView::setNewNodeEditDelayMs(delay); });
    for (const char *gapMs : {"0", "20"}) {
        TearDown();
        SetUp();
        PXMapNodeView::setNewNodeEditDelayMs(3600 * 1000);
        PXMainViewController *c = activeNewProject();
        ASSERT_NE(c, nullptr);
        delegate().item(QStringLiteral("closeMatchItem"))->trigger();
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QString::fromLatin1(gapMs)};
        args += QStringLiteral("Return a b Return Tab c d Return Tab e f Return").split(QLatin1Char(' '));
        ASSERT_TRUE(xdotool(args));
        const QString expected = QStringLiteral("Central Topic(ab,cd,ef)");
        EXPECT_TRUE(waitFor([c, &expected] {
            return !c->mapView()->editNode() && !c->mapView()->editPending() && xcbTreeOf(rootOf(c)) == expected;
        })) << "the keys waited for the new nodes' time, at " << gapMs << " ms a key";
        EXPECT_EQ(xcbTreeOf(rootOf(c)), expected) << gapMs << " ms a key";
        const QStringList stored = storedColumn(c->selectedMapModel()->identifier());
        for (const char *word : {"ab", "cd", "ef"})
            EXPECT_TRUE(stored.contains(QLatin1String(word))) << word << " at " << gapMs << " ms a key";
    }
}

// Letters typed with no pause into an open edit reach the application
// together, in one turn of its event loop; each is still an undo step of
// its own, as when typed slowly.
TEST_F(XcbRoadStory, EachLetterTypedAtOnceIsAnUndoStep)
{
    PXMainViewController *c = activeNewProject();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    ASSERT_TRUE(xdotool(keys(QStringLiteral("Return"))));
    ASSERT_TRUE(waitFor([c] { return c->mapView()->editNode() != nullptr; }));
    auto *node = dynamic_cast<PXMapNodeView *>(c->mapView()->editNode());
    ASSERT_NE(node, nullptr);
    PXFunctionLabel *label = node->functionLabel();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("rule")}));
    ASSERT_TRUE(waitFor([label] { return label->text() == QLatin1String("rule"); }));
    QStringList undone;
    for (int i = 0; i < 3; ++i) {
        const QString before = label->text();
        ASSERT_TRUE(xdotool(keys(QStringLiteral("ctrl+z"))));
        waitFor([&] { return label->text() != before; });
        undone.append(label->text());
    }
    EXPECT_EQ(undone, (QStringList{QStringLiteral("rul"), QStringLiteral("ru"), QStringLiteral("r")}));
}
