// The node text label's records, stored form, loading, components and
// editing state.
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/NotificationCenter.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "formulawidgets/label/PXInlineViews.h"

#include "label_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class LabelContentTest : public RichTextFixture {};

// Gives one string per array element, its keys sorted and joined by commas, so key order in the
// JSON plays no part. Text that is not a JSON array gives an empty list, and an element that is
// not an object gives an empty string.
QStringList keysOf(const QString& list)
{
    QStringList keys;
    for (const QJsonValue& value : QJsonDocument::fromJson(list.toUtf8()).array()) {
        QStringList own = value.toObject().keys();
        own.sort();
        keys.append(own.join(u','));
    }
    return keys;
}

// Writes the component list as one line, for example "text:a|formula|text:b". Whatever is not of
// the text type counts as a formula, and the cast is made only after the type check.
QString componentKinds(PXRichText* richText)
{
    QStringList kinds;
    for (const auto& component : richText->components()) {
        if (component->type() == PXRTComponentTypeText)
            kinds.append(QStringLiteral("text:") + static_cast<PXRTTextComponent*>(component.get())->text());
        else
            kinds.append(QStringLiteral("formula"));
    }
    return kinds.join(u'|');
}

// Follows the formula list through both directions: what a label writes, what the model keeps when
// it reads and writes without a label, and which damaged elements are dropped without losing the
// rest.
TEST_F(LabelContentTest, ListsAreWrittenWithTheTwoKeysAndReadLeniently)
{
    PXFunctionLabel empty(QRectF(0, 0, 152, 100));
    // A label without formulas writes an empty array, not empty text.
    EXPECT_EQ(LabelOwner::commitList(empty), QStringLiteral("[]"));

    PXFunctionLabel label(QRectF(0, 0, 152, 100));
    // The space at index 0 is the placeholder for the formula: each formula occupies one character
    // of the text, and its location is the index of that character.
    LabelOwner::load(label, QStringLiteral(" x"), QStringLiteral(R"([{"formulaLatex":"a+b","formulaLocation":"0"}])"));
    const QString written = LabelOwner::commitList(label);
    EXPECT_EQ(written, QStringLiteral(R"([{"formulaLatex":"a+b","formulaLocation":"0"}])"));

    // Read and written back unedited, the picture keys stay.
    const QString stored = QStringLiteral(
        R"([{"formulaLatex":"x","formulaLocation":"3","formulaBase64":"QUJD","formulaSvgBase64":"PHN2Zz4="}])");
    const QString again = PXFormulaModel::listToJsonText(PXFormulaModel::listFromJsonText(stored));
    EXPECT_EQ(keysOf(again), QStringList{QStringLiteral("formulaBase64,formulaLatex,formulaLocation,formulaSvgBase64")});
    // Compared as parsed JSON, so spacing and key order in the written text do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(again.toUtf8()), QJsonDocument::fromJson(stored.toUtf8()));
    // After an edit the list is rewritten from the label: two keys only.
    PXFunctionLabel edited(QRectF(0, 0, 152, 100));
    LabelOwner::load(edited, QStringLiteral("abc "), stored);
    // The text becomes "abc d". The formula sits on the space at index 3, before the added letter,
    // so its location does not move.
    edited.setText(edited.text() + QStringLiteral("d"));
    edited.displayContent(false);
    EXPECT_EQ(keysOf(LabelOwner::commitList(edited)), QStringList{QStringLiteral("formulaLatex,formulaLocation")});

    // Two elements at one location leave the later one.
    const QMap<QString, QString> map = PXFormulaModel::locationMapFromJsonText(QStringLiteral(
        R"([{"formulaLatex":"first","formulaLocation":"2"},{"formulaLatex":"second","formulaLocation":"2"}])"));
    // The map is keyed by location, so the second element overwrites the first instead of standing
    // beside it.
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(QStringLiteral("2")), QStringLiteral("second"));

    struct Case {
        const char* list;
        // How many elements survive reading. A bad element is dropped alone; input that is not an
        // array gives none.
        int kept;
    };
    const Case cases[] = {
        {R"([{"formulaLocation":"1"}])", 0},                          // no LaTeX
        {R"([{"formulaLatex":"x"}])", 0},                             // no location
        {R"([{"formulaLatex":"x","formulaLocation":"1a"}])", 0},      // not decimal
        {R"([{"formulaLatex":"x","formulaLocation":""}])", 0},        // empty
        {R"([{"formulaLatex":"x","formulaLocation":true}])", 0},      // neither text nor number
        {R"([{"formulaLatex":"x","formulaLocation":7}])", 1},         // a number
        {R"([{"formulaLatex":"x","formulaLocation":"-2"}])", 1},      // signed decimal
        {R"([3,{"formulaLatex":"x","formulaLocation":"1"},null])", 1}, // only the object counts
        {R"({"formulaLatex":"x","formulaLocation":"1"})", 0},         // not an array
        {"garbage", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(PXFormulaModel::listFromJsonText(QString::fromUtf8(c.list)).size(), c.kept);
    }
    // The location is held as text whichever way it was stored, so the number 7 comes back as "7".
    EXPECT_EQ(PXFormulaModel::listFromJsonText(QStringLiteral(R"([{"formulaLatex":"x","formulaLocation":7}])"))
                  .first()
                  .formulaLocation(),
              QStringLiteral("7"));
}

// Shows how stored text and stored locations are brought into line. A location that already falls
// on a space uses that space; otherwise a space is put in, so that text and drawn string keep
// matching indexes.
TEST_F(LabelContentTest, LoadingBuildsComponentsAndRepairsPlaceholders)
{
    PXFunctionLabel label(QRectF(0, 0, 152, 100));
    label.setText(QStringLiteral("a b"), {{QStringLiteral("1"), QStringLiteral("x^2")}});
    label.generateDrawComponents();
    EXPECT_EQ(componentKinds(label.richText()), QStringLiteral("text:a|formula|text:b"));

    PXFunctionLabel missing(QRectF(0, 0, 152, 100));
    // Location 1 holds "b", so a space goes in before it and gives "a b". Location 3 is then the
    // end of the text, so another space is appended and gives "a b ". Both formulas keep the
    // locations they came with.
    missing.setText(QStringLiteral("ab"), {{QStringLiteral("1"), QStringLiteral("x")}, {QStringLiteral("3"), QStringLiteral("y")}});
    missing.generateDrawComponents();
    EXPECT_EQ(missing.text(), QStringLiteral("a b "));
    ASSERT_EQ(missing.getFormulaDatas().size(), 2);
    EXPECT_EQ(missing.getFormulaDatas()[0].location(), 1);
    EXPECT_EQ(missing.getFormulaDatas()[1].location(), 3);
    EXPECT_EQ(missing.richText()->attributedString().string(), QStringLiteral("a\uFFFCb\uFFFC"));

    // Loading again replaces the formulas and their editors leave the label.
    const auto replaced = missing.formulas().first()->formulaEditor();
    ASSERT_EQ(replaced->parentItem(), &missing);
    missing.setText(QStringLiteral("c "), {{QStringLiteral("1"), QStringLiteral("z")}});
    // An editor left as a child would stay in the label after its formula was gone.
    EXPECT_EQ(replaced->parentItem(), nullptr);
    EXPECT_EQ(missing.formulas().size(), 1);

    PXFunctionLabel order(QRectF(0, 0, 152, 100));
    // As strings "10" sorts before "9", so going through the locations in text order would give
    // the wrong sequence. The records must be ordered by number.
    order.setText(QStringLiteral("0123456789 x "), {{QStringLiteral("10"), QStringLiteral("b")}, {QStringLiteral("9"), QStringLiteral("a")}});
    ASSERT_EQ(order.getFormulaDatas().size(), 2);
    EXPECT_EQ(order.getFormulaDatas()[0].location(), 9);
    EXPECT_EQ(order.getFormulaDatas()[0].latex(), QStringLiteral("a"));
    EXPECT_EQ(order.getFormulaDatas()[1].location(), 10);
}

TEST_F(LabelContentTest, IncomingTextAndLatexAreNormalised)
{
    PXFunctionLabel label(QRectF(0, 0, 152, 100));
    // The carriage return turns into a space instead of being removed, so the text keeps its six
    // characters and location 4 still points at the space between b and c.
    label.setText(QStringLiteral("a\r\nb c"), {{QStringLiteral("4"), QStringLiteral("y")}});
    EXPECT_EQ(label.text(), QStringLiteral("a \nb c"));
    label.generateDrawComponents();
    EXPECT_EQ(label.text(), QStringLiteral("a \nb c"));
    // The space that came from the carriage return stays ordinary text; only the one at index 4 is
    // drawn as an object character.
    EXPECT_EQ(label.richText()->attributedString().string(), QStringLiteral("a \nb\uFFFCc"));

    EXPECT_EQ(PXFunctionLabel::formatText(QStringLiteral("a\u2028b\u2029c")), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(PXFunctionLabel::formatText(QString()), QString());
    // The input holds the escapes as plain characters, a backslash followed by u00e9 or t. They
    // are turned into the real letter and a tab, while the quotes pass through unchanged.
    EXPECT_EQ(PXFunctionLabel::replaceUnicode(QStringLiteral("x\\u00e9\\t\"q\"")), QStringLiteral("x\u00e9\t\"q\""));

    struct Case {
        QString stored;
        QString normalised;
    };
    // A prime after f or F gets a space before it, and the prime sign U+2032 becomes an
    // apostrophe. A double backslash turns into a space outside an environment but stays inside
    // one, where it separates the rows.
    const Case cases[] = {
        {QStringLiteral("f'(x)"), QStringLiteral("f '(x)")},
        {QStringLiteral("F'+f\u2032"), QStringLiteral("F '+f '")},
        {QStringLiteral("a\\\\b"), QStringLiteral("a b")},
        {QStringLiteral("\\begin{matrix}a\\\\b\\end{matrix}"), QStringLiteral("\\begin{matrix}a\\\\b\\end{matrix}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(PXFunctionLabel::normaliseFormulaLatex(c.stored), c.normalised);
        const PXFormulaInfoPtr info = label.generateFormulaInfoWithLatex(c.stored, 0);
        // The editor holds what the parse kept of the normalised text.
        EXPECT_EQ(info->formulaEditor()->latex().contains(QStringLiteral("\\\\")), c.stored.contains(QStringLiteral("begin")));
        // A new editor starts far outside the label's 152 by 100 area.
        EXPECT_EQ(info->formulaEditor()->frame().topLeft(), QPointF(-999, -999));
        EXPECT_EQ(info->formulaEditor()->delegate(), &label);
    }
}

TEST_F(LabelContentTest, BuiltStringHasOneObjectCharacterPerFormulaAndCompositionGoesAtTheCaret)
{
    PXFunctionLabel empty(QRectF(0, 0, 152, 100));
    empty.generateDrawComponents();
    // Empty text adds no component at all, not even an empty one.
    EXPECT_EQ(empty.richText()->componentCount(), 0);

    PXFunctionLabel label(QRectF(0, 0, 152, 100));
    // Formulas stand at 1 and 5. The space at index 3 has no formula and must stay a space, which
    // is why two object characters are counted below, not three.
    label.setText(QStringLiteral("x y z "), {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("5"), QStringLiteral("b")}});
    label.generateDrawComponents();
    const QString built = label.richText()->attributedString().string();
    // Equal lengths let one location index both strings. The assertion ends the test on a
    // mismatch, before the loop could read past the end of the built string.
    ASSERT_EQ(built.size(), label.text().size());
    for (const PXFormulaData& data : label.getFormulaDatas())
        EXPECT_EQ(built.at(data.location()), QChar(0xFFFC));
    EXPECT_EQ(built.count(QChar(0xFFFC)), 2);

    // A composition at the end, after a final formula, is drawn after it.
    label.setInsertionIndex(label.text().size());
    // Text still being composed by an input method is drawn but does not belong to the content
    // yet: the built string grows to eight characters while the label's text keeps its six.
    PXMarkedTextInfo marked;
    RTAttributes underline;
    underline.underlineStyle = 1;
    marked.setMarkedText(RTAttributedString(QStringLiteral("ni"), underline));
    label.setMarkedTextInfo(marked);
    label.generateDrawComponents();
    EXPECT_EQ(label.richText()->attributedString().string(), QStringLiteral("x\uFFFCy z\uFFFCni"));
    EXPECT_EQ(label.text(), QStringLiteral("x y z "));
    // The cast relies on the composition being a text component of its own at the end of the list.
    // Its underline comes from the attributes of the marked text.
    const auto last = std::static_pointer_cast<PXRTTextComponent>(label.richText()->components().last());
    EXPECT_EQ(last->text(), QStringLiteral("ni"));
    EXPECT_EQ(last->underlineStyle(), 1);
}

TEST_F(LabelContentTest, StoredContentRoundTripsAndAFormulaPastTheEndSettles)
{
    struct Case {
        QString text;
        QString list;
    };
    // The cases cover no formula, a formula as the whole text, two spaces of which one is a
    // placeholder, and non-Latin text. In the third, "a" is 0, the placeholder 1, the plain space
    // 2, the line break 4 and the last placeholder 6.
    const Case cases[] = {
        {QStringLiteral("plain"), QStringLiteral("[]")},
        {QStringLiteral(" "), QStringLiteral(R"([{"formulaLatex":"\\frac{1}{2}","formulaLocation":"0"}])")},
        {QStringLiteral("a  b\nc "),
         QStringLiteral(R"([{"formulaLatex":"x^{2}","formulaLocation":"1"},{"formulaLatex":"\\sqrt{y}","formulaLocation":"6"}])")},
        {QStringLiteral("求和 是"), QStringLiteral(R"([{"formulaLatex":"\\sum_{i}","formulaLocation":"2"}])")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PXFunctionLabel label(QRectF(0, 0, 152, 100));
        LabelOwner::load(label, c.text, c.list);
        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(QJsonDocument::fromJson(LabelOwner::commitList(label).toUtf8()),
                  QJsonDocument::fromJson(c.list.toUtf8()));
    }

    PXFunctionLabel drifting(QRectF(0, 0, 152, 100));
    drifting.setText(QStringLiteral("ab"), {{QStringLiteral("10"), QStringLiteral("x")}});
    // Repeated passes must change nothing after the repair. The formula at 10 moves to the end of
    // "ab", index 2, with one space appended; if each pass repaired it again, the text would grow.
    for (int i = 0; i < 10; ++i)
        drifting.displayContent(false);
    EXPECT_EQ(drifting.text(), QStringLiteral("ab "));
    EXPECT_EQ(drifting.getFormulaDatas().first().location(), 2);
}

// Starting and ending must each take effect once, because other code learns of them through the
// posted notification.
TEST_F(LabelContentTest, EditingStartsAndEndsOnce)
{
    LabelOwner owner;
    auto label = makeNodeLabel(&owner);
    LabelOwner::load(*label, QStringLiteral("a b"), QStringLiteral(R"([{"formulaLatex":"x","formulaLocation":"1"}])"));
    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(PXFunctionLabel::kUndoManagerChangedNotification, QVariant(),
                                                    &receiver, [&](const Notification&) { ++posted; });
    // Ending a label that is not being edited must do nothing: no notification, and no clearing in
    // the owner.
    label->endEditing();
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(owner.clearings, 0);

    label->startEditing();
    // The second start finds editing already under way, so a single notification follows.
    label->startEditing();
    EXPECT_TRUE(label->isEditing());
    EXPECT_FALSE(label->isResizable());
    EXPECT_EQ(posted, 0); // after the current event
    spin();
    EXPECT_EQ(posted, 1);
    // Editing begins with the caret behind the last character, and "a b" has three.
    EXPECT_EQ(label->insertionIndex(), 3);

    label->endEditing();
    // No turn has run since endEditing, so this notification is posted at once, unlike the one for
    // starting.
    EXPECT_EQ(posted, 2);
    EXPECT_FALSE(label->isEditing());
    EXPECT_TRUE(label->isResizable());
    EXPECT_TRUE(label->caret()->isHidden());
    EXPECT_FALSE(label->caretIsBlinking());
    // The callback refers to the local counter, so the observer has to go before that variable
    // does.
    NotificationCenter::defaultCenter().removeObserver(&receiver);
}

// A clone takes over the text and the formula records, but an editor has one parent item and so
// cannot be shown by two labels. The mirror therefore needs its own editors and must let go of
// those it had.
TEST_F(LabelContentTest, CloningBuildsNewEditorsAndDropsTheOldOnes)
{
    PXFunctionLabel source(QRectF(0, 0, 152, 100));
    LabelOwner::load(source, QStringLiteral("a b c"),
                     QStringLiteral(R"([{"formulaLatex":"x","formulaLocation":"1"},{"formulaLatex":"y","formulaLocation":"3"}])"));
    PXFunctionLabel mirror(QRectF(0, 0, 152, 100));
    LabelOwner::load(mirror, QStringLiteral(" "), QStringLiteral(R"([{"formulaLatex":"old","formulaLocation":"0"}])"));
    const auto oldEditor = mirror.formulas().first()->formulaEditor();
    ASSERT_EQ(oldEditor->parentItem(), &mirror);

    mirror.cloneDataFromFunctionLabel(&source);
    EXPECT_EQ(oldEditor->parentItem(), nullptr);
    EXPECT_EQ(mirror.text(), source.text());
    ASSERT_EQ(mirror.formulas().size(), 2);
    // The records are equal by value, while the loop below checks that the editors are different
    // objects.
    EXPECT_EQ(mirror.getFormulaDatas(), source.getFormulaDatas());
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(mirror.formulas()[i]->formulaEditor(), source.formulas()[i]->formulaEditor());
    // The new editors are checked as children of the mirror after its content has been displayed.
    mirror.displayContent(false);
    for (const auto& info : mirror.formulas())
        EXPECT_EQ(info->formulaEditor()->parentItem(), &mirror);
}

} // namespace

TEST_F(LabelContentTest, TheCaretAndUndoKeepTheirStateUntilFirstEdited)
{
    // An untouched label: a hidden black caret at the top left, nothing to undo.
    PXFunctionLabel plain(QRectF(0, 0, 152, 100));
    LabelOwner::load(plain, QStringLiteral("a b"), QString());
    EXPECT_FALSE(plain.canUndo());
    EXPECT_FALSE(plain.canRedo());
    // With nothing to undo the call must leave the text as it is.
    plain.undo();
    EXPECT_EQ(plain.text(), QStringLiteral("a b"));
    // A null result would mean that the label uses some other kind of caret; the assertion stops
    // the test before the pointer is used.
    auto* caret = dynamic_cast<PXTextCaretView*>(plain.caret());
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(caret->isHidden());
    EXPECT_EQ(caret->frame(), QRectF(0, 0, 1, 20));
    EXPECT_EQ(caret->color(), Color::rgb(0, 0, 0));
    EXPECT_EQ(caret->parentItem(), &plain);

    // A colour chosen before the caret is first used is the one it shows;
    // editing shows it, and an edit can be undone.
    PXFunctionLabel edited(QRectF(0, 0, 152, 100));
    LabelOwner::load(edited, QStringLiteral("a b"), QString());
    edited.setCaretToDark(true);
    // The later of the two calls counts, and false gives the white caret expected below. The
    // choice has to be remembered, since it is made before the caret is first asked for.
    edited.setCaretToDark(false);
    edited.startEditing();
    // Part of starting is put off until after the current event, so the turns run before the caret
    // is checked.
    spin();
    EXPECT_FALSE(edited.caret()->isHidden());
    EXPECT_EQ(dynamic_cast<PXTextCaretView*>(edited.caret())->color(), Color::rgb(1, 1, 1));
    edited.insertTextWithUndoAction(QStringLiteral("z"));
    EXPECT_NE(edited.text(), QStringLiteral("a b"));
    EXPECT_TRUE(edited.canUndo());
    // One undo has to take back the whole insertion and restore the loaded text exactly.
    edited.undo();
    EXPECT_EQ(edited.text(), QStringLiteral("a b"));
    edited.endEditing();
    EXPECT_TRUE(edited.caret()->isHidden());
}
