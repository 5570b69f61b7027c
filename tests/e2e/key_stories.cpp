// Every key lands where the student meant it: a script of keys typed at
// 20 ms a key, or with no pause at all, leaves the map the same script
// typed at 150 ms a key leaves, shown and stored alike; Tab in the text of a node adds a sibling; Escape ends the edit after
// every road into a formula and leaves the node selected; the forward-delete
// key deletes a node, a character, a formula, and inside a formula; keys
// kept for an edit start that is given up go to the canvas; keys typed
// ahead of a new node do not wait for its time.

#include "key_script_story.h"

TEST_P(KeyScriptStory, SameMapAtAnySpeed)
{
    const QString expected = QString::fromUtf8(GetParam().expected);
    for (const int gapMs : {150, 20, kTogether}) {
        QString shown;
        const QString stored = playRow(gapMs, &shown);
        const std::string speed = gapMs == kTogether ? "all at once" : "at " + std::to_string(gapMs) + " ms a key";
        EXPECT_EQ(shown.toStdString(), expected.toStdString()) << "shown, typed " << speed;
        EXPECT_EQ(stored.toStdString(), expected.toStdString()) << "stored, typed " << speed;
    }
}

static const ScriptRow kScriptRows[] = {
    // With the root selected: a child, then five siblings of it.
    {"SixSiblings",
     {},
     false,
     {k(Qt::Key_Return), t("n1"), k(Qt::Key_Return), k(Qt::Key_Tab), t("nK"), k(Qt::Key_Return), k(Qt::Key_Tab),
      t("nK"), k(Qt::Key_Return), k(Qt::Key_Tab), t("nK"), k(Qt::Key_Return), k(Qt::Key_Tab), t("nK"),
      k(Qt::Key_Return), k(Qt::Key_Tab), t("nK"), k(Qt::Key_Return)},
     "Central Topic(n1,nK,nK,nK,nK,nK)"},
    // Return, a word, Return five times: each node under the one before.
    {"ChainOfChildren",
     {},
     false,
     {k(Qt::Key_Return), t("a"), k(Qt::Key_Return), k(Qt::Key_Return), t("b"), k(Qt::Key_Return), k(Qt::Key_Return),
      t("c"), k(Qt::Key_Return), k(Qt::Key_Return), t("d"), k(Qt::Key_Return), k(Qt::Key_Return), t("e"),
      k(Qt::Key_Return)},
     "Central Topic(a(b(c(d(e)))))"},
    // Return and Tab with letters after each: Tab in the text adds a
    // sibling, Return ends the edit, the letters after it fall on the canvas.
    {"ReturnTabStaircase",
     {},
     false,
     {k(Qt::Key_Return), t("ab"), k(Qt::Key_Tab), t("cd"), k(Qt::Key_Return), t("ef"), k(Qt::Key_Tab), t("gh"),
      k(Qt::Key_Return)},
     "Central Topic(ab,cd,gh)"},
    // Space on a node, End, Tab, a word, Return: a sibling with the word.
    {"SpaceEndTab",
     {k(Qt::Key_Return), t("x"), k(Qt::Key_Return)},
     false,
     {k(Qt::Key_Space), k(Qt::Key_End), k(Qt::Key_Tab), t("word"), k(Qt::Key_Return)},
     "Central Topic(x,word)"},
    // Tab and a word after a click on a search result: the found node gets
    // a sibling holding the whole word.
    {"TabAfterSearchResultClick",
     {k(Qt::Key_Return), t("target"), k(Qt::Key_Return)},
     true,
     {k(Qt::Key_Tab), t("Focus sum"), k(Qt::Key_Return)},
     "Central Topic(target,Focus sum)"},
    // The same after a click on the result list and one on the Node
    // settings tab, which took the list's place.
    {"TabAfterSearchListAndNodeSettingsClicks",
     {k(Qt::Key_Return), t("target"), k(Qt::Key_Return)},
     3,
     {k(Qt::Key_Tab), t("Focus sum"), k(Qt::Key_Return)},
     "Central Topic(target,Focus sum)"},
    // The same after another window came to the front and went.
    {"TabAfterSearchResultClickAndAnotherWindow",
     {k(Qt::Key_Return), t("target"), k(Qt::Key_Return)},
     2,
     {k(Qt::Key_Tab), t("Focus sum"), k(Qt::Key_Return)},
     "Central Topic(target,Focus sum)"},
    // Escape typed while a new node waits ends its edit with the letters
    // typed before it kept.
    {"EscapeEndsWaitingEdit",
     {},
     false,
     {k(Qt::Key_Return), t("one"), k(Qt::Key_Escape), k(Qt::Key_Tab), t("two"), k(Qt::Key_Escape)},
     "Central Topic(one,two)"},
    // A suggestion picked with Ctrl+1 in the text, the next keys typed at
    // once: into the new formula's box, or Escape out of it and out of the
    // edit (the third Escape falls on the canvas).
    {"PickInTextThenKeysAtOnce",
     {},
     false,
     {k(Qt::Key_Return), t("H: 1/2"), k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Escape), k(Qt::Key_Escape),
      k(Qt::Key_Escape), k(Qt::Key_Tab), t("V: vec"), k(Qt::Key_1, Qt::ControlModifier), t("v"), k(Qt::Key_Escape),
      k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("L: lim"), k(Qt::Key_1, Qt::ControlModifier), t("n"),
      k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic(H: $\frac{1}{2}$,V: $\overrightarrow{v}$,L: $\lim_{n}$))",
     true},
    // The same with structures whose boxes take the keys after the pick,
    // Tab going on to the next box.
    {"PickStructureThenBoxesAtOnce",
     {},
     false,
     {k(Qt::Key_Return), t("R: sqrt"), k(Qt::Key_1, Qt::ControlModifier), t("2"), k(Qt::Key_Escape),
      k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("E: e^"), k(Qt::Key_1, Qt::ControlModifier), t("x"),
      k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("I: int"),
      k(Qt::Key_1, Qt::ControlModifier), t("0"), k(Qt::Key_Tab), t("x"), k(Qt::Key_Escape), k(Qt::Key_Escape),
      k(Qt::Key_Escape), k(Qt::Key_Tab), t("S: sum"), k(Qt::Key_1, Qt::ControlModifier), t("i=1"), k(Qt::Key_Tab),
      t("n"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic(R: $\sqrt{2}$,E: ${e}^{x}$,I: $\int_{0}^{x}$,S: $\sum_{i=1}^{n}$))",
     true},
    // Picks inside a formula, the next keys typed at once: a radical whose
    // box takes the 2, the rest after it; the fraction of what stands left
    // of the "/", and Escape at once.
    {"PickInFormulaThenKeysAtOnce",
     {},
     false,
     {k(Qt::Key_Return), t("W: "), k(Qt::Key_1, Qt::ControlModifier), t("sqrt"), k(Qt::Key_1, Qt::ControlModifier),
      t("2"), k(Qt::Key_Right), t("+1"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab),
      t("X: "), k(Qt::Key_1, Qt::ControlModifier), t("a/b"), k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Escape),
      k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic(W: $\sqrt{2}+1$,X: $\frac{a}{b}$))",
     true},
    // Escape leaves the formula whether or not its suggestions show, and
    // hides them; the next Escape ends the edit, so that Return makes a
    // child that takes the words typed next.
    {"EscapeAlikeWithSuggestionsShown",
     {},
     false,
     {k(Qt::Key_Return), t("Transpose: "), k(Qt::Key_1, Qt::ControlModifier), t("|A^T"), k(Qt::Key_Right),
      t("|=|A|"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Return), t("Definition: "), k(Qt::Key_Escape)},
     R"(Central Topic(Transpose: $|A^{T}|=|A|$(Definition: )))",
     true},
    // In a new formula: an exponent, Down, a letter: the letter follows the
    // squared bracket and does not take the square.
    {"LetterAfterDownOutOfAnExponent",
     {},
     false,
     {k(Qt::Key_Return), t("P"), k(Qt::Key_1, Qt::ControlModifier), t("(y)^2"), k(Qt::Key_Down), t("z"),
      k(Qt::Key_Escape), k(Qt::Key_Return)},
     R"(Central Topic(P$(y)^{2}z$))"},
    // The same with an exponent of its own after Down: no double script.
    {"ExponentAfterDownOutOfAnExponent",
     {},
     false,
     {k(Qt::Key_Return), t("P"), k(Qt::Key_1, Qt::ControlModifier), t("(y)^2"), k(Qt::Key_Down), t("s^3"),
      k(Qt::Key_Escape), k(Qt::Key_Return)},
     R"(Central Topic(P$(y)^{2}s^{3}$))"},
    // Up from the end of a long line to a shorter one that ends with a line
    // break: the letter goes to the end of that line, where the caret shows,
    // not to the start of the line below.
    {"UpToTheEndOfALineWithABreak",
     {},
     false,
     {k(Qt::Key_Return), t("ab"), k(Qt::Key_Return, Qt::ControlModifier), t("cdefg"), k(Qt::Key_Up), t("X"),
      k(Qt::Key_Return)},
     "Central Topic(abX\ncdefg)"},
    // Down from the end of a long line onto a short middle line.
    {"DownToTheEndOfALineWithABreak",
     {},
     false,
     {k(Qt::Key_Return), t("abcde"), k(Qt::Key_Return, Qt::ControlModifier), t("f"),
      k(Qt::Key_Return, Qt::ControlModifier), t("ghijk"), k(Qt::Key_Home, Qt::ControlModifier), k(Qt::Key_End),
      k(Qt::Key_Down), t("X"), k(Qt::Key_Return)},
     "Central Topic(abcde\nfX\nghijk)"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyScriptStory, ::testing::ValuesIn(kScriptRows),
                         [](const ::testing::TestParamInfo<ScriptRow> &info) { return std::string(info.param.name); });

// ---- undo steps at any speed ------------------------------------------------------------------

// Each letter typed into a node's text is an undo step of its own, whether
// the keys come with no pause (and reach the application together) or
// slowly; the first of them, typed over the whole text that a new edit
// selects, comes back with that text selected.
TEST_F(KeyStory, EachTypedLetterIsAnUndoStepAtAnySpeed)
{
    const auto undoneTexts = [this](int gapMs) {
        TearDown();
        SetUp();
        QStringList texts;
        PXMainViewController *c = open();
        if (!c)
            return QStringList{QStringLiteral("<no window>")};
        delegate().item(QStringLiteral("closeMatchItem"))->trigger();
        PXMapNodeView *node = addChild(c, QStringLiteral("derivative"));
        if (!node)
            return QStringList{QStringLiteral("<no node>")};
        key(c, Qt::Key_Space);
        if (!waitFor([node] { return node->isEditing(); }))
            return QStringList{QStringLiteral("<no edit>")};
        play(c, {t("rule")}, gapMs);
        PXFunctionLabel *label = node->functionLabel();
        texts.append(label->text());
        for (int i = 0; i < 5; ++i) {
            key(c, Qt::Key_Z, Qt::ControlModifier);
            texts.append(label->text() + (label->selectRange().length > 0 ? QStringLiteral(" (selected)") : QString()));
        }
        return texts;
    };
    const QStringList expected{QStringLiteral("rule"), QStringLiteral("rul"),
                               QStringLiteral("ru"),   QStringLiteral("r"),
                               QStringLiteral("derivative (selected)"), QStringLiteral("derivativ")};
    EXPECT_EQ(undoneTexts(400), expected);
    EXPECT_EQ(undoneTexts(0), expected) << "typed with no pause";
}

// ---- many insertions, fast ------------------------------------------------------------------

// Insertions of "Tab, five letters, Return" typed with no pause: one node
// each, every letter kept (the story plays 40; the bench plays 300).
TEST_F(KeyStory, ManyInsertionsKeepEveryLetter)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    play(c, {k(Qt::Key_Return), t("first"), k(Qt::Key_Return)}, 0);
    ASSERT_TRUE(settled(c));
    QList<Step> script;
    constexpr int kInsertions = 40;
    for (int i = 1; i < kInsertions; ++i)
        script << k(Qt::Key_Tab) << t("abcde") << k(Qt::Key_Return);
    play(c, script, 0);
    ASSERT_TRUE(waitFor([c] { return settled(c); }, kInsertions * 400 + 10000));
    ASSERT_EQ(rootOf(c)->subNodes.size(), kInsertions);
    int letters = 0;
    for (PXMapNode *n : rootOf(c)->subNodes)
        letters += int(n->text.size());
    EXPECT_EQ(letters, kInsertions * 5);
    const QStringList stored = storedColumn(c->selectedMapModel()->identifier());
    EXPECT_EQ(stored.size(), kInsertions + 1);
    EXPECT_EQ(stored.count(QStringLiteral("abcde")), kInsertions - 1);
}

// ---- keys typed ahead of a new node ---------------------------------------------------------

// A Tab or Return that makes a node, with keys typed after it: the keys do
// not wait for the node's time to start its edit (made an hour here, a
// slow clock); the edit starts as soon as the node exists and keys wait for
// it, so the map and the store keep up with the keys. A student who has not
// typed ahead still finds the new node waiting for its time.
struct AheadRow
{
    const char *name;
    // True: the keys reach the application together, as the X server hands
    // over keys typed faster than it reads them; false: one key each turn
    // of the event loop, as typed at a steady pace.
    bool together;
};

class TypingAheadStory : public KeyStory, public ::testing::WithParamInterface<AheadRow>
{
protected:
    void SetUp() override
    {
        KeyStory::SetUp();
        m_delayMs = PXMapNodeView::newNodeEditDelayMs();
        PXMapNodeView::setNewNodeEditDelayMs(3600 * 1000);
    }

    void TearDown() override
    {
        PXMapNodeView::setNewNodeEditDelayMs(m_delayMs);
        KeyStory::TearDown();
    }

private:
    int m_delayMs = 300;
};

TEST_P(TypingAheadStory, TheMapKeepsUpWithTheKeys)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    PXMapNodeView *root = rootOf(c);

    // A child and two siblings, each with its word, typed ahead.
    const QString script = QStringLiteral("\rabc\r\tdef\r\tghi\r");
    if (GetParam().together) {
        typeAtOnce(c, script);
    } else {
        type(c, script);
    }
    ASSERT_TRUE(settled(c)) << "the keys waited for the new nodes' time";
    EXPECT_EQ(textTree(root), QStringLiteral("Central Topic(abc,def,ghi)"));
    EXPECT_EQ(storedMap(c), QStringLiteral("Central Topic(abc,def,ghi)"));

    // Tab alone: the new sibling waits for its time, its edit not open
    // once it has slid into place; the first key typed for it opens it.
    key(c, Qt::Key_Tab);
    ASSERT_EQ(root->subNodes.size(), 4);
    ASSERT_TRUE(waitFor([c] { return !canvasOf(c)->animationRunning(); }));
    EXPECT_EQ(c->mapView()->editNode(), nullptr);
    EXPECT_TRUE(c->mapView()->editPending());
    QTest::keyClick(windowOf(c)->windowHandle(), 'j');
    ASSERT_TRUE(waitFor([c] { return editedNode(c) && editedNode(c)->functionLabel()->text() == QLatin1String("j"); }));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(textTree(root), QStringLiteral("Central Topic(abc,def,ghi,j)"));
    EXPECT_TRUE(storedColumn(c->selectedMapModel()->identifier()).contains(QStringLiteral("j")));
}

static const AheadRow kAheadRows[] = {
    {"KeysTogether", true},
    {"OneKeyEachTurn", false},
};

INSTANTIATE_TEST_SUITE_P(Keys, TypingAheadStory, ::testing::ValuesIn(kAheadRows),
                         [](const ::testing::TestParamInfo<AheadRow> &info) { return std::string(info.param.name); });

// ---- an edit start given up ---------------------------------------------------------------

// The new node is undone (through the Edit menu, with the mouse) while keys
// wait for its edit (they came together with the Return that made it): the
// keys go to the canvas in order. Letters do nothing there; the Return
// after them adds a child to the selection the undo left (none: nothing is
// added), and nothing is typed twice.
TEST_F(KeyStory, KeysOfAnUndoneNodeGoToTheCanvas)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    typeAtOnce(c, QStringLiteral("\rlost\t"));
    const PXEditStartKeyQueue *keys = canvasOf(c)->editStartKeys();
    EXPECT_EQ(keys->keptKeys(), 5);
    delegate().item(QStringLiteral("undoItem"))->trigger();
    EXPECT_EQ(textTree(root), QStringLiteral("Central Topic"));
    QTest::qWait(400);
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(keys->keptKeys(), 0);
    // The Tab went to the canvas against the selection the undo left.
    const QString afterTab = textTree(root);
    if (c->mapView()->selectedNodes() == QList<PXMapNode *>{root} || c->mapView()->selectedNodes().isEmpty()) {
        EXPECT_EQ(afterTab, QStringLiteral("Central Topic")) << "Tab on the root or on nothing adds nothing";
    }
    EXPECT_EQ(storedMap(c), QStringLiteral("Central Topic"));
    EXPECT_FALSE(storedColumn(c->selectedMapModel()->identifier()).contains(QStringLiteral("lost")));
}

// A new node deleted from its menu while keys wait (they came together with
// the Return that made it): the kept Return goes to the canvas after it and
// acts on the selection then.
TEST_F(KeyStory, KeysOfADeletedNodeGoToTheCanvasInOrder)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setBool(QStringLiteral("IgnoreNodeDeleteMessage"), true);
    PXMapNodeView *root = rootOf(c);
    typeAtOnce(c, QStringLiteral("\rxy\r"));
    auto *node = dynamic_cast<PXMapNodeView *>(root->subNodes.value(0));
    ASSERT_NE(node, nullptr);
    node->deleteCommand();
    ASSERT_EQ(root->subNodes.size(), 0);
    selectNode(c, root);
    QTest::qWait(400);
    // x and y did nothing on the canvas; Return made a child of the root,
    // whose own edit starts and, with no more keys, stays open.
    ASSERT_TRUE(waitFor([c] { return c->mapView()->editNode() != nullptr; }));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(textTree(root), QStringLiteral("Central Topic()"));
    EXPECT_EQ(storedMap(c), QStringLiteral("Central Topic()"));
}

// A double click on a node's text opens its editor once the presses are
// told apart: keys typed before that go into the edit, as they do when
// typed after it opens.
TEST_F(KeyStory, KeysAfterADoubleClickGoIntoItsEdit)
{
    QString maps[2];
    for (int gapMs : {0, 600}) {
        TearDown();
        SetUp();
        PXMainViewController *c = open();
        ASSERT_NE(c, nullptr);
        PXMapNodeView *root = rootOf(c);
        PXMapNodeView *child = childTypedInto(c, root, QStringLiteral("x"));
        ASSERT_NE(child, nullptr);
        key(c, Qt::Key_Return);
        ASSERT_TRUE(settled(c));
        QTest::qWait(600);
        doubleClickNode(c, child);
        if (gapMs > 0)
            QTest::qWait(gapMs);
        play(c, {k(Qt::Key_End), t("yz"), k(Qt::Key_Return)}, 0);
        QTest::qWait(400);
        ASSERT_TRUE(settled(c));
        EXPECT_EQ(textTree(root), QStringLiteral("Central Topic(xyz)")) << "a pause of " << gapMs << " ms";
        maps[gapMs > 0] = storedMap(c);
    }
    EXPECT_EQ(maps[0], QStringLiteral("Central Topic(xyz)"));
    EXPECT_EQ(maps[0], maps[1]);
}

// ---- Escape after every road into a formula -----------------------------------------------

struct EscapeRow
{
    const char *name;
    // What opens the formula or the popup, once the root is being edited.
    std::function<void(KeyStory &, PXMainViewController *, PXMapNodeView *)> open;
};

class EscapeStory : public KeyStory, public ::testing::WithParamInterface<EscapeRow>
{
public:
    static void typeKey(PXMainViewController *c, Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        AppStory::key(c, key, m);
    }
    static void typeText(PXMainViewController *c, const QString &text) { AppStory::type(c, text); }
    static PXMapView *canvas(PXMainViewController *c) { return canvasOf(c); }
    static QWidget *viewport(PXMainViewController *c) { return viewportOf(c); }
    static bool wait(const std::function<bool()> &f) { return waitFor(f); }
    static void click(PXMainViewController *c, const QPoint &viewportPoint) { clickInWindow(c, viewportPoint); }
};

TEST_P(EscapeStory, EndsTheEditAndKeepsTheNodeSelected)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    // A child to edit; the root stays as it is.
    PXMapNodeView *node = addChild(c, QStringLiteral("n"));
    ASSERT_NE(node, nullptr);
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([node] { return node->isEditing(); }));
    key(c, Qt::Key_End);
    GetParam().open(*this, c, node);
    ASSERT_TRUE(node->isEditing());
    // Escape leaves a formula first, then the edit: at most three presses
    // (popup, formula, edit).
    for (int i = 0; i < 3 && node->isEditing(); ++i) {
        key(c, Qt::Key_Escape);
        QTest::qWait(20);
    }
    EXPECT_FALSE(node->isEditing());
    EXPECT_EQ(c->mapView()->selectedNodes(), QList<PXMapNode *>{node});
    // Return now adds a child to it, whose word is kept (no suggestions).
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    key(c, Qt::Key_Return);
    type(c, QStringLiteral("next"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(settled(c));
    ASSERT_EQ(node->subNodes.size(), 1);
    EXPECT_EQ(node->subNodes.first()->text, QStringLiteral("next"));
}

namespace {
PXMatchFormulaView *popupOf(PXMainViewController *c)
{
    return dynamic_cast<PXMatchFormulaView *>(EscapeStory::canvas(c)->coverView()->matchView()->view());
}
} // namespace

static const EscapeRow kEscapeRows[] = {
    {"KeyedPick",
     [](KeyStory &, PXMainViewController *c, PXMapNodeView *) {
         EscapeStory::typeText(c, QStringLiteral(" sqrt"));
         ASSERT_TRUE(EscapeStory::wait([c] { return c->mapView()->matchViewVisible(); }));
         EscapeStory::typeKey(c, Qt::Key_1, Qt::ControlModifier);
     }},
    {"MousePick",
     [](KeyStory &, PXMainViewController *c, PXMapNodeView *) {
         EscapeStory::typeText(c, QStringLiteral(" sqrt"));
         ASSERT_TRUE(EscapeStory::wait([c] { return c->mapView()->matchViewVisible(); }));
         PXMatchFormulaView *popup = popupOf(c);
         ASSERT_NE(popup, nullptr);
         ASSERT_FALSE(popup->matchViewArr().isEmpty());
         const QPoint at = EscapeStory::canvas(c)->clipView()->mapFromScene(
             popup->matchViewArr().first()->sceneBoundingRect().center());
         EscapeStory::click(c, at);
         ASSERT_TRUE(EscapeStory::wait([c] { return !c->mapView()->matchViewVisible(); }));
     }},
    {"FormulaButton",
     [](KeyStory &, PXMainViewController *c, PXMapNodeView *node) {
         auto *button = EscapeStory::canvas(c)->coverView()->shareFormulaBtn();
         ASSERT_NE(button, nullptr);
         ASSERT_TRUE(EscapeStory::wait([c] { return EscapeStory::canvas(c)->coverView()->formulaBtnShown(); }));
         const QPoint at = EscapeStory::canvas(c)->clipView()->mapFromScene(button->sceneBoundingRect().center());
         EscapeStory::click(c, at);
         ASSERT_TRUE(EscapeStory::wait([node] { return !node->functionLabel()->formulas().isEmpty(); }));
     }},
    // Ctrl+1 opens the palette; a click on its square root tile.
    {"PaletteTile",
     [](KeyStory &, PXMainViewController *c, PXMapNodeView *node) {
         EscapeStory::typeKey(c, Qt::Key_1, Qt::ControlModifier);
         ASSERT_TRUE(EscapeStory::wait([c] { return c->latexView->isVisible(); }));
         PXLatexNewView *palette = c->latexPalette;
         ASSERT_NE(palette, nullptr);
         QWidget *tile = nullptr;
         ASSERT_TRUE(EscapeStory::wait([&] {
             const qint64 index = palette->latexItems.indexOf(QStringLiteral("template5"));
             tile = index >= 0 ? qobject_cast<QWidget *>(palette->latexListView()->visibleItemAtIndex(index)) : nullptr;
             return tile && tile->isVisible();
         }));
         const QString before = node->functionLabel()->formulas().first()->formulaEditor()->latex();
         QWidget *top = tile->window();
         QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, tile->mapTo(top, tile->rect().center()));
         ASSERT_TRUE(EscapeStory::wait([&] {
             return node->functionLabel()->formulas().first()->formulaEditor()->latex() != before;
         }));
     }},
    {"CtrlOne",
     [](KeyStory &, PXMainViewController *c, PXMapNodeView *node) {
         EscapeStory::typeKey(c, Qt::Key_1, Qt::ControlModifier);
         ASSERT_TRUE(EscapeStory::wait([node] { return !node->functionLabel()->formulas().isEmpty(); }));
     }},
};

INSTANTIATE_TEST_SUITE_P(Keys, EscapeStory, ::testing::ValuesIn(kEscapeRows),
                         [](const ::testing::TestParamInfo<EscapeRow> &info) { return std::string(info.param.name); });

// ---- the forward-delete key ---------------------------------------------------------------------

// On a selected node: the confirmation, then the node is gone.
TEST_F(KeyStory, DeleteKeyDeletesTheSelectedNodeAfterTheQuestion)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *node = addChild(c, QStringLiteral("gone"));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(c->mapView()->selectedNodes(), QList<PXMapNode *>{node});
    key(c, Qt::Key_Delete);
    // The question, whose first button has the keyboard: Return deletes.
    QWidget *popup = nullptr;
    ASSERT_TRUE(waitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
    EXPECT_EQ(rootOf(c)->subNodes.size(), 1) << "nothing is deleted before the answer";
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([c] { return rootOf(c)->subNodes.isEmpty(); }));
    EXPECT_EQ(storedColumn(c->selectedMapModel()->identifier()), QStringList{QStringLiteral("Central Topic")});
}

// In the text: the character after the caret goes; a formula after the
// caret goes as one unit and comes back with one undo; inside a formula
// the next character goes.
TEST_F(KeyStory, DeleteKeyDeletesForwardInTextAndFormulas)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    PXMapNodeView *node = addChild(c, QStringLiteral("abc"));
    ASSERT_NE(node, nullptr);
    PXFunctionLabel *label = node->functionLabel();
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([node] { return node->isEditing(); }));
    key(c, Qt::Key_Home);
    key(c, Qt::Key_Delete);
    EXPECT_EQ(label->text(), QStringLiteral("bc"));
    // An empty formula at the end, its text typed, left with Escape.
    key(c, Qt::Key_End);
    key(c, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([label] { return label->activeEditor() != nullptr; }));
    type(c, QStringLiteral("xy"));
    // Inside the formula: Left twice, Delete takes the x.
    key(c, Qt::Key_Left);
    key(c, Qt::Key_Left);
    key(c, Qt::Key_Delete);
    ASSERT_NE(label->activeEditor(), nullptr);
    EXPECT_EQ(label->formulas().first()->formulaEditor()->latex().remove(u' '), QStringLiteral("y"));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([label] { return label->activeEditor() == nullptr; }));
    ASSERT_EQ(label->formulas().size(), 1);
    // The caret before the formula: Delete takes the whole formula.
    key(c, Qt::Key_End);
    key(c, Qt::Key_Left);
    key(c, Qt::Key_Delete);
    EXPECT_TRUE(label->formulas().isEmpty());
    EXPECT_EQ(label->text(), QStringLiteral("bc"));
    key(c, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(label->formulas().size(), 1) << "one undo brings the formula back";
    key(c, Qt::Key_Return);
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(node->text.size(), 3);
}
