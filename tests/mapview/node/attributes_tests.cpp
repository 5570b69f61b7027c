// Node attributes: user edits write exactly their column with one undo
// step each; the loading and view-only forms; caret colour; editing state.

#include "node_fixture.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Every column a user edit may write.
const QStringList kColumns{"fontText", "textColorText", "borderColorText", "contentColorText", "alignment",
                           "customContentWidth"};

} // namespace

// Each test gets a stored map whose root has the single child N, loaded as views and shown on a
// recording canvas. Edits go to view, their effect is read back from the row, and their undo steps
// are looked up in canvas.undo.
class AttributeTest : public NodeTest
{
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        auto n = node("N", QStringLiteral("text"), 1);
        map = storedMap(0, 0, {n});
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        view = child(root, 0);
        ASSERT_NE(view, nullptr);
        canvas.map = map;
        canvas.show(root);
    }

    // Takes a snapshot of the stored row of N, not of the view, keyed by column name. Two
    // snapshots around an edit show which columns it changed.
    QVariantMap columns()
    {
        QVariantMap out;
        for (const QString &c : kColumns)
            out.insert(c, nodeColumn(c, "N"));
        return out;
    }

    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    PXMapNodeView *view = nullptr;
    RecordingCanvas canvas;
};

TEST_F(AttributeTest, EachUserEditWritesItsColumnAndUndoesInOneStep)
{
    struct Case {
        const char *name;
        QString column;
        std::function<void(PXMapNodeView &)> edit;
    };
    const Case cases[] = {
        {"font", "fontText", [](PXMapNodeView &v) { v.setFont(FontRef{QStringLiteral("Serif Two"), 20}); }},
        {"text colour", "textColorText", [](PXMapNodeView &v) { v.setTextColor(Color::rgb(1, 0, 0, 1)); }},
        {"border colour", "borderColorText", [](PXMapNodeView &v) { v.setBorderColor(Color::rgb(0, 1, 0, 1)); }},
        {"content colour", "contentColorText", [](PXMapNodeView &v) { v.setContentColor(Color::rgb(0, 0, 1, 1)); }},
        {"alignment", "alignment", [](PXMapNodeView &v) { v.setAlignment(2); }},
        {"width", "customContentWidth", [](PXMapNodeView &v) { v.setContentWidth(222, true); }},
    };
    // The cases share one view and nothing is reset between them: each ends with a redo, so its
    // edit stays in place for the next. That is why alignment 2 and width 222 can be checked after
    // the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A step left from the case before would still be there after one undo and fail the
        // one-step check below.
        canvas.undo.removeAllActions();
        const QVariantMap before = columns();
        c.edit(*view);
        const QVariantMap after = columns();
        for (const QString &col : kColumns) {
            if (col == c.column)
                EXPECT_NE(after.value(col), before.value(col)) << col.toStdString();
            else
                EXPECT_EQ(after.value(col), before.value(col)) << col.toStdString();
        }
        ASSERT_TRUE(canvas.undo.canUndo());
        canvas.undo.undo();
        EXPECT_FALSE(canvas.undo.canUndo()) << "one step";
        // Undo restores the view; the column follows wherever the old value
        // is one the record stores (skin colours are view-only).
        ASSERT_TRUE(canvas.undo.canRedo());
        canvas.undo.redo();
        EXPECT_EQ(columns().value(c.column), after.value(c.column)) << "redo writes the edit again";
    }
    EXPECT_EQ(view->alignment(), 2u);
    EXPECT_EQ(view->contentWidth(), 222);
    // The last case was the width and it was redone, so this single undo takes back the width and
    // nothing else.
    canvas.undo.undo();
    EXPECT_EQ(view->contentWidth(), 0) << "the width of the current layout comes back";
}

TEST_F(AttributeTest, SameFontRegistersUndoButWritesNothing)
{
    const FontRef font{QStringLiteral("Serif Two"), 18};
    view->setFont(font);
    canvas.undo.removeAllActions();
    const QVariantMap before = columns();
    view->setFont(font);
    EXPECT_TRUE(canvas.undo.canUndo());
    EXPECT_EQ(columns(), before);
}

TEST_F(AttributeTest, BorderColourEditsKeepAndRestoreTheRightColour)
{
    // No border colour yet: the undo restores the content colour as border.
    PXMapNodeView bare{QRectF()};
    bare.setSuperview(&canvas);
    bare.beContentColor(Color::rgb(0.5, 0.5, 0.5, 1));
    bare.setBorderColor(Color::rgb(1, 0, 0, 1));
    canvas.undo.undo();
    ASSERT_TRUE(bare.borderColor().has_value());
    EXPECT_EQ(*bare.borderColor(), Color::rgb(0.5, 0.5, 0.5, 1));
    // bare is a local while the canvas is a fixture member that outlives it, so it is taken off
    // before it is destroyed.
    bare.setSuperview(nullptr);

    // No colour given: the old one stays and is what the record gets.
    view->setBorderColor(Color::rgb(0, 0, 1, 1));
    view->setBorderColor(std::nullopt);
    ASSERT_TRUE(view->borderColor().has_value());
    EXPECT_EQ(*view->borderColor(), Color::rgb(0, 0, 1, 1));
    // The column holds a JSON array of red, green and blue on a 0 to 255 scale, followed by the
    // alpha as it is: blue 1 becomes 255 and alpha 1 stays 1.
    const QJsonArray stored = QJsonDocument::fromJson(nodeColumn("borderColorText", "N").toString().toUtf8()).array();
    EXPECT_EQ(stored, (QJsonArray{0, 0, 255, 1}));
}

TEST_F(AttributeTest, TextColourIsOpaqueInTheNodeAndTranslucentInTheLabel)
{
    // The alpha is dropped only from the node's own colour: 0.5 comes back as 1 there and as 0.5
    // from the label.
    view->setTextColor(Color::rgb(0.2, 0.4, 0.6, 0.5));
    EXPECT_EQ(view->textColor()->alphaComponent(), 1);
    EXPECT_EQ(view->functionLabel()->foregroundColor().alphaComponent(), 0.5);
}

TEST_F(AttributeTest, CaretColourFollowsBackgroundAndCanvas)
{
    struct Case {
        const char *name;
        std::optional<Color> content;
        QColor canvasBack;
        bool caretDark;
    };
    // The caret is dark on a light ground. A faint colour is judged together with the canvas:
    // black at 0.2 over white gives a brightness of about 0.8, hence dark, and white at 0.2 over
    // black gives about 0.2, hence light. At 0.005 the colour counts as none, and the caret is
    // dark even over a black canvas.
    const Case cases[] = {
        {"no colour", std::nullopt, Qt::white, true},
        {"black", Color::rgb(0, 0, 0, 1), Qt::white, false},
        {"white", Color::rgb(1, 1, 1, 1), Qt::black, true},
        {"almost clear black", Color::rgb(0, 0, 0, 0.005), Qt::black, true},
        {"faint over white canvas", Color::rgb(0, 0, 0, 0.2), Qt::white, true},
        {"faint over black canvas", Color::rgb(1, 1, 1, 0.2), Qt::black, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        canvas.back = c.canvasBack;
        view->beContentColor(c.content);
        EXPECT_EQ(view->functionLabel()->caretIsDark(), c.caretDark);
    }
}

TEST_F(AttributeTest, ZeroAlignmentWritesTheTypeDefaultAndLeavesTheLabel)
{
    view->beAlignment(1);
    EXPECT_EQ(view->functionLabel()->alignment(), 0u);
    view->beAlignment(0);
    EXPECT_EQ(view->alignment(), 0u);
    EXPECT_EQ(view->functionLabel()->alignment(), 0u);
    // The row of this type 1 node holds 3 although the view reports 0, so the stored number and
    // the view's may differ.
    EXPECT_EQ(nodeColumn("alignment", "N").toULongLong(), 3u);
    view->beAlignment(2);
    EXPECT_EQ(view->functionLabel()->alignment(), 2u);
}

TEST_F(AttributeTest, PictureSizesFitTheLongerSideTo200)
{
    auto pic = node("P", QString(), 4);
    pic->setMapModelLink(map);
    PXMapNodeView *v = viewOf(pic);
    struct Case {
        QSize picture;
        QSizeF expected;
    };
    // The longer side becomes 200 and the other follows: 400 by 100 is halved to 200 by 50, and
    // 100 by 300 gives about 66.7 by 200. The empty QSize is invalid, so its case passes a null
    // image and expects 100 by 100.
    const Case cases[] = {{{400, 100}, {200, 50}}, {{100, 300}, {100.0 * 200 / 300, 200}}, {{}, {100, 100}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture.width());
        QImage image;
        if (c.picture.isValid()) {
            image = QImage(c.picture, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
        }
        v->beContentImage(image);
        // A size of 0 by 0 asks for one derived from the picture, so the picture has to be set
        // first.
        v->beImageSize(QSizeF(0, 0), false);
        EXPECT_EQ(v->imageSize(), c.expected);
    }
}

TEST_F(AttributeTest, EndingARootEditRenamesOnlyWhileTheProjectHasTheDefaultName)
{
    const QString defaultText = Bundle::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize"));
    map->setWorkSpaceModel(m_project);
    QStringList posted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("projectNameChangeNotice"), {}, &context,
                                                    [&](const Notification &n) { posted << n.object.toString(); });
    // The name still contains the default text, which is enough for the root's text to replace it.
    // The observer is already listening, so the single notice expected below also shows that this
    // qualified base call posts none.
    m_project->PXSpaceBaseModel::setName(defaultText + QStringLiteral(" 2"));
    root->text = QStringLiteral("Physics");
    root->setIsEditing(false);
    EXPECT_EQ(map->name(), "Physics");
    EXPECT_EQ(posted, QStringList{"Physics"});

    root->text = defaultText + QStringLiteral(" again");
    root->setIsEditing(false);
    EXPECT_EQ(map->name(), "Physics") << "a text holding the default renames nothing";
    EXPECT_EQ(posted.size(), 1);
    // The observer captures posted by reference, so it is removed before the locals go.
    NotificationCenter::defaultCenter().removeObserver(&context);
}

// The text an edit started from is kept from the edit's start to its end:
// a second edit keeps its own start, so each undo step puts back the text
// before that edit; an edit that changes nothing registers no step.
TEST_F(AttributeTest, EachTextEditUndoesToTheTextItStartedFrom)
{
    canvas.undo.removeAllActions();
    // Goes through a whole edit: editing is switched on first, which is when the starting text is
    // kept, then the label changes and its end is reported to the view.
    const auto edit = [this](const QString &typed) {
        view->setIsEditing(true);
        view->functionLabel()->setText(typed);
        view->functionLabelEndEditing(view->functionLabel());
    };
    edit(QStringLiteral("first"));
    edit(QStringLiteral("second"));
    // Starts and ends with "second", so the stack holds two steps: "text" to "first" and "first"
    // to "second".
    edit(QStringLiteral("second"));
    EXPECT_EQ(view->text, "second");
    ASSERT_TRUE(canvas.undo.canUndo());
    canvas.undo.undo();
    EXPECT_EQ(view->text, "first");
    ASSERT_TRUE(canvas.undo.canUndo());
    canvas.undo.undo();
    EXPECT_EQ(view->text, "text");
    EXPECT_FALSE(canvas.undo.canUndo()) << "the unchanged edit added no step";
}
