// The document: component list, build, the five-state cycle, listeners and
// the pool.
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "richtext/PXRichText.h"

#include "richtext_fixture.h"

#include <functional>

namespace {

// Records what a document reports: a count of updates, and the transitions as text such as "2>3",
// so that a whole cycle can be compared in one line. Through onState a test can also call back
// into the document from inside a transition.
class StateLog : public PXRichTextListener {
public:
    void updatedForPXRichText(PXRichText *) override { ++updates; }
    void awRichText(PXRichText *, quint64 from, quint64 to) override
    {
        // The entry is written before onState runs, so transitions set off by the callback are
        // listed after the one that caused them.
        transitions.append(QStringLiteral("%1>%2").arg(from).arg(to));
        if (onState)
            onState(to);
    }
    int updates = 0;
    QStringList transitions;
    // Empty unless a test sets it; calling an empty std::function throws, hence the check before
    // the call.
    std::function<void(quint64)> onState;
};

using DocumentTest = RichTextFixture;

// Adds a type 0 component with text and a colour. The colour matters: a build that finds none sets
// black itself, and that change costs an extra cycle, which would upset the counts below. The
// returned pointer owns nothing and relies on the document keeping the component in its list.
PXRTTextComponent *addText(PXRichText &document, const QString &text, const Color &color = Color::rgb(0, 0.5, 0))
{
    auto *component = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
    component->PXText()(text)->PXColor()(QVariant::fromValue(color));
    return component;
}

// The second read returns the held string although that string is empty, so emptiness cannot serve
// as the sign that nothing was built yet. Reading starts no cycle here either: the state stays at
// its initial value.
TEST_F(DocumentTest, EmptyDocumentBuildsAnEmptyStringOnce)
{
    PXRichText document;
    EXPECT_TRUE(document.attributedString().isEmpty());
    EXPECT_TRUE(document.attributedString().isEmpty());
    EXPECT_EQ(document.buildCount(), 1u);
    EXPECT_EQ(document.updateState(), PXRichTextBuildStateIniting);
}

TEST_F(DocumentTest, ListOperations)
{
    PXRichText document;
    auto a = document.addComponentFromPoolWithType(0);
    ASSERT_TRUE(a);
    // A component already in the list is refused, as are a null one and the unknown type 3 further
    // down; the count stays at 1 throughout.
    EXPECT_FALSE(document.addComponent(a));
    EXPECT_EQ(document.componentCount(), 1);
    EXPECT_EQ(a->parent(), &document);
    EXPECT_FALSE(document.addComponent(nullptr));
    EXPECT_EQ(document.addComponentFromPoolWithType(3), nullptr);
    EXPECT_EQ(document.componentCount(), 1);

    a->setTag(QStringLiteral("first"));
    EXPECT_EQ(document.componentWithTag(QStringLiteral("first")), a);
    EXPECT_EQ(document.componentWithTag(QString()), nullptr);
    EXPECT_EQ(document.componentWithIndex(0), a);
    EXPECT_EQ(document.componentWithIndex(1), nullptr);

    auto b = document.addComponentFromPoolWithType(2);
    QList<std::shared_ptr<PXRTComponent>> seen;
    // With true as the last argument the walk runs from the end, so b comes before a.
    document.enumationComponentsWithBlock([&](const std::shared_ptr<PXRTComponent> &c, bool *stop) {
        seen.append(c);
        document.removeComponent(c); // the walk goes on over its snapshot
        *stop = seen.size() == 2;
    }, true);
    EXPECT_EQ(seen, (QList<std::shared_ptr<PXRTComponent>>{b, a}));
    EXPECT_EQ(document.componentCount(), 0);
    EXPECT_FALSE(document.removeComponent(a));

    PXRichText other;
    auto c = other.addComponentFromPoolWithType(0);
    EXPECT_FALSE(document.addComponentsFromRichText(&document));
    // Both lists hold c afterwards: the source keeps its entry, while the parent now points to the
    // document that took it.
    EXPECT_TRUE(document.addComponentsFromRichText(&other));
    EXPECT_EQ(other.componentCount(), 1);
    EXPECT_EQ(c->parent(), &document);

    // Removing everything hands nothing to the pool and leaves the parent.
    EXPECT_TRUE(document.removeAllComponents());
    EXPECT_EQ(document.componentCount(), 0);
    EXPECT_EQ(c->parent(), &document);
    EXPECT_EQ(document.pool().countOfType(0), 0);
    // c is accepted again although its parent still names this document: being in the list is what
    // counts, not the parent.
    document.addComponent(c);
    EXPECT_TRUE(document.removeAllComponentsAndAddToPool());
    EXPECT_EQ(document.pool().countOfType(0), 1);
    // The pool returns the very object that was put in, not a copy.
    EXPECT_EQ(document.pool().retainComponentWithType(0), c);
}

TEST_F(DocumentTest, EmptyTextTakesNoRangeAndTheOthersStayContiguous)
{
    PXRichText document;
    auto *first = addText(document, QStringLiteral("ab"));
    auto *empty = addText(document, QString());
    auto *third = addText(document, QStringLiteral("cde"));
    const RTAttributedString built = document.attributedString();
    EXPECT_EQ(built.string(), QStringLiteral("abcde"));
    // The ranges follow from the lengths: "ab" covers 0 to 1, the empty text adds nothing, so
    // "cde" starts at 0 + 2 = 2. An empty component reports {0, 0}, not its position {2, 0}.
    EXPECT_EQ(first->range(), (RTRange{0, 2}));
    EXPECT_EQ(empty->range(), (RTRange{0, 0}));
    EXPECT_EQ(third->range(), (RTRange{2, 3}));
    // The writing direction covers the string; no paragraph style is added
    // beyond the components' own.
    EXPECT_EQ(built.attributesAt(4).writingDirection, QList<int>{0});
}

// The states run 0 initial, 1 idle, 2 will build, 3 building, 4 built. Adding a component moves
// the document to 2 at once; the steps 3, 4 and 1 wait for the next turn, which lets further
// changes join the same build.
TEST_F(DocumentTest, OneRequestRunsOneCycleOnTheNextTurn)
{
    PXRichText document;
    StateLog log;
    document.addListener(&log);
    addText(document, QStringLiteral("ab"));
    EXPECT_EQ(log.transitions, QStringList{QStringLiteral("0>2")});
    turn();
    EXPECT_EQ(log.transitions, (QStringList{QStringLiteral("0>2"), QStringLiteral("2>3"), QStringLiteral("3>4"),
                                            QStringLiteral("4>1")}));
    EXPECT_EQ(log.updates, 1);
    EXPECT_EQ(document.buildCount(), 1u);
    spin();
    EXPECT_EQ(document.buildCount(), 1u);
    EXPECT_EQ(document.updateState(), PXRichTextBuildStateIdle);
}

// A request made in the middle of a cycle must be neither lost nor counted twice. The listener is
// told twice in both cases, once for the running cycle and once for the extra one; what differs is
// whether the extra cycle has to build.
TEST_F(DocumentTest, RequestsDuringBuildingOrBuiltGiveExactlyOneMoreCycle)
{
    for (quint64 during : {PXRichTextBuildStateBuilding, PXRichTextBuildStateBuilt}) {
        SCOPED_TRACE(during);
        PXRichText document;
        addText(document, QStringLiteral("ab"));
        spin();
        // Taken after the first cycle has settled and before the listener is attached, so the
        // numbers below belong to the cycles started here.
        const quint64 before = document.buildCount();
        StateLog log;
        bool asked = false;
        log.onState = [&](quint64 state) {
            // The extra cycle can pass through the same state again; without the flag the callback
            // would ask anew then and the document might not come to rest.
            if (state == during && !asked) {
                asked = true;
                document.setNeedsBuild();
                // The second request in the same state must merge with the first instead of adding
                // another cycle.
                document.setNeedsBuild();
            }
        };
        document.addListener(&log);
        document.setNeedsBuild();
        spin();
        // A request while building is in that build: the extra cycle tells
        // the listeners without building the same string again.
        EXPECT_EQ(document.buildCount(), before + (during == PXRichTextBuildStateBuilding ? 1 : 2));
        EXPECT_EQ(log.updates, 2);
        EXPECT_FALSE(document.needBuildAgain());
        EXPECT_EQ(document.updateState(), PXRichTextBuildStateIdle);
    }
}

TEST_F(DocumentTest, ManyRequestsInOneTurnGiveOneCycle)
{
    PXRichText document;
    auto *text = addText(document, QStringLiteral("ab"));
    spin();
    StateLog log;
    document.addListener(&log);
    // Six changes follow, five to the text and one to the line space. The first moves the document
    // to state 2, and the others find a build already pending.
    for (int i = 0; i < 5; ++i)
        text->setText(QStringLiteral("ab%1").arg(i));
    document.setLineSpace(3);
    spin();
    EXPECT_EQ(log.updates, 1);
    EXPECT_EQ(log.transitions.count(QStringLiteral("2>3")), 1);
}

// A caller that reads right after a change must not get the old string. The read goes from 2
// straight to 4, skipping 3, and is back at 1 before the queued turn arrives; that turn then asks
// for 1>3, which the transition table forbids, so no second build happens.
TEST_F(DocumentTest, ReadingRightAfterAChangeBuildsAtOnce)
{
    PXRichText document;
    auto *text = addText(document, QStringLiteral("old"));
    spin();
    const quint64 before = document.buildCount();
    StateLog log;
    document.addListener(&log);
    text->setText(QStringLiteral("new"));
    EXPECT_EQ(document.updateState(), PXRichTextBuildStateWillBuilding);
    EXPECT_EQ(document.attributedString().string(), QStringLiteral("new"));
    EXPECT_EQ(document.updateState(), PXRichTextBuildStateIdle); // 2 -> 4 -> 1
    spin();
    EXPECT_EQ(document.buildCount(), before + 1); // the queued request for 3 was refused
    EXPECT_FALSE(log.transitions.contains(QStringLiteral("1>3")));
    EXPECT_EQ(log.transitions, (QStringList{QStringLiteral("1>2"), QStringLiteral("2>4"), QStringLiteral("4>1")}));
}

// The build writes the missing colour back into the component, and a tracked component reports
// that like any other change.
TEST_F(DocumentTest, ABuildWithoutColourCostsOneMoreCycleOnceTracking)
{
    PXRichText document;
    StateLog log;
    document.addListener(&log);
    auto *text = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
    text->setText(QStringLiteral("ab"));
    spin();
    // Tracking started before the first build, so setting black in it
    // asked for one more cycle; that cycle finds the string it would build
    // already held.
    EXPECT_EQ(text->color(), Color::grey(0, 1));
    EXPECT_EQ(log.updates, 2);
    EXPECT_EQ(document.buildCount(), 1u);
    // Clearing the colour repeats the pattern: one cycle builds and sets black, the next finds its
    // string already held. Updates go from 2 to 4, while builds go from 1 to 2.
    text->setColor(std::nullopt);
    spin();
    EXPECT_EQ(log.updates, 4);
    EXPECT_EQ(document.buildCount(), 2u);
    EXPECT_EQ(document.attributedString().attributesAt(0).foregroundColor, Color::grey(0, 1));
}

// The held string is kept only while nothing it was built from changed:
// changes made before a component tracks, while it ignores changes, or
// after tracking started all show in the string after the queued turns.
TEST_F(DocumentTest, AQueuedBuildIsSkippedOnlyWhenItsInputIsUnchanged)
{
    struct Case {
        const char *name;
        std::function<void(PXRTTextComponent *)> change; // after the first build; null: none
        QString expected;
        quint64 builds; // builds after the first one
    };
    const QList<Case> cases = {
        {"nothing changed", nullptr, QStringLiteral("ab"), 0},
        {"changed before tracking", [](PXRTTextComponent *t) { t->setText(QStringLiteral("cd")); },
         QStringLiteral("cd"), 1},
        {"changed while ignored",
         [](PXRTTextComponent *t) {
             // Changes made while this flag is on are not announced, so the document has to notice
             // by itself that its held string is out of date.
             t->setIgnoreKvoObserve(true);
             t->setText(QStringLiteral("ef"));
             t->setIgnoreKvoObserve(false);
         },
         QStringLiteral("ef"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PXRichText document;
        auto *text = addText(document, QStringLiteral("ab"));
        // Tracking starts with the queued turn, not when the component is added, so a change made
        // before that turn is not reported by the component.
        ASSERT_FALSE(text->isTracking());
        // Read at once, as a label measuring its new text does.
        EXPECT_EQ(document.attributedString().string(), QStringLiteral("ab"));
        const quint64 first = document.buildCount();
        // A std::function made from nullptr tests as false, which is how the first case leaves the
        // text alone.
        if (c.change)
            c.change(text);
        spin();
        EXPECT_TRUE(text->isTracking());
        EXPECT_EQ(document.attributedString().string(), c.expected);
        EXPECT_EQ(document.buildCount(), first + c.builds);
        // Once tracking, a change after the cached string was used shows.
        text->setText(QStringLiteral("gh"));
        spin();
        EXPECT_EQ(document.attributedString().string(), QStringLiteral("gh"));
    }
}

TEST_F(DocumentTest, ListenersAreHeldWeakly)
{
    PXRichText document;
    auto gone = std::make_unique<StateLog>();
    StateLog stays;
    document.addListener(gone.get());
    // Adding the same listener twice leaves one entry, hence 2 entries for three calls.
    document.addListener(gone.get());
    document.addListener(&stays);
    EXPECT_EQ(document.listenerEntryCount(), 2);
    // The listener is destroyed without being removed first. The next cycle must skip it, and its
    // entry has gone by the time that cycle is over.
    gone.reset();
    addText(document, QStringLiteral("x"));
    spin();
    EXPECT_EQ(document.listenerEntryCount(), 1);
    EXPECT_EQ(stays.updates, 1);
    document.removeListener(&stays);
    EXPECT_EQ(document.listenerEntryCount(), 0);
}

TEST_F(DocumentTest, ParagraphSettings)
{
    PXRichText document;
    RTParagraphStyle truncating;
    truncating.lineBreakMode = 4;
    document.PXParagraphStyle()(QVariant::fromValue(truncating));
    EXPECT_EQ(document.paragraphStyle().lineBreakMode, 4u);
    // Called for its side effect: building puts the line break mode of the paragraph style back to
    // 0.
    document.attributedString();
    EXPECT_EQ(document.paragraphStyle().lineBreakMode, 0u);

    // The value passes through a float, so 0.1 comes back as about 0.1000000015; comparing with
    // the double 0.1 would fail.
    EXPECT_EQ(document.PXLineSpace()(0.1)->lineSpace(), double(0.1f));
    EXPECT_EQ(document.paragraphStyle().lineSpacing, double(0.1f));
    // A number given as text is not parsed: "2" leaves the alignment at 0, while the integer 2 is
    // taken.
    EXPECT_EQ(document.PXAlignment()(QStringLiteral("2"))->alignment(), 0);
    EXPECT_EQ(document.PXAlignment()(2)->alignment(), 2);
    document.PXLineBreakMode()(4);
    // The document keeps its own line break mode apart from the one in the paragraph style, so one
    // reads 4 and the other 0.
    EXPECT_EQ(document.lineBreakMode(), 4u);
    EXPECT_EQ(document.paragraphStyle().lineBreakMode, 0u);

    StateLog log;
    document.addListener(&log);
    document.PXAlwaysShowDebugFrames()(true);
    EXPECT_TRUE(document.alwaysShowDebugFrames());
    // No turn is run before this check: switching the debug frames tells listeners at once instead
    // of waiting for a cycle.
    EXPECT_EQ(log.updates, 1);
}

TEST_F(DocumentTest, StateTransitionsAreChecked)
{
    // Rows are the state left, columns the state entered. Row 2 has two exits, 3 for the queued
    // build and 4 for an early read; row 4 leads back to 1 alone.
    const bool allowed[5][5] = {{false, false, true, false, false},
                                {false, false, true, false, false},
                                {false, false, false, true, true},
                                {false, false, false, false, true},
                                {false, true, false, false, false}};
    for (quint64 from = 0; from < 5; ++from)
        for (quint64 to = 0; to < 5; ++to)
            EXPECT_EQ(PXRichText::checkUpdateStateFrom(from, to), allowed[from][to]) << from << ">" << to;
    // A state beyond the table must be refused, not looked up.
    EXPECT_FALSE(PXRichText::checkUpdateStateFrom(1, 7));
}

} // namespace

// A document's pool is made when the first component goes back to it: before
// that each type comes new, as from an empty pool (a text with the creation
// font); once one went back, the next of its type is that one, font restored.
TEST_F(DocumentTest, ComponentsComeNewUntilOneWentBackToThePool)
{
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        PXRichText document;
        auto first = document.addComponentFromPoolWithType(type);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->type(), type);
        auto second = document.addComponentFromPoolWithType(type);
        ASSERT_TRUE(second);
        // The pool is still empty here, so the second request cannot return the component that is
        // already in use.
        EXPECT_NE(second, first);
        if (type == 0) {
            EXPECT_EQ(first->font(), FontRef::systemFont(14));
        }
        EXPECT_TRUE(document.removeAndAddToPoolWithComponent(first));
        EXPECT_EQ(document.pool().countOfType(type), 1);
        auto again = document.addComponentFromPoolWithType(type);
        EXPECT_EQ(again, first) << "the component given back is taken again";
        // Taking the component out empties the pool again, so the same object cannot be handed out
        // twice.
        EXPECT_EQ(document.pool().countOfType(type), 0);
        if (type == 0) {
            EXPECT_EQ(again->font(), FontRef::systemFont(14));
        }
    }
}
