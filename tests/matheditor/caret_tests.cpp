// Caret model: records, hit-testing, carets and points of offsets, and the
// display queries selection and input methods use.
#include "EditorTestSupport.h"
#include "Formulas.h"
#include "matheditor/MTDisplayCaret.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>

namespace {

MTCaretInfoPtr hit(const MTMathListDisplayPtr& root, double x, double y)
{
    return caretInfoAtPoint(root.get(), QPointF(x, y));
}

TEST(CaretRecords, DescriptionsAndLocation)
{
    BuiltFormula f = buildFormula("x+y");
    MTCaretInfoPtr caret = caretInfoForLocation(f.root.get(), 2);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->getLocation(), 2);
    EXPECT_EQ(caret->caretSource().range().length, 0u);
    EXPECT_EQ(caret->caretSource().source(), std::optional<QString>(QStringLiteral("x+y")));
    const QRegularExpression withAtom(QStringLiteral("^MTCTLineDisplay\\(0x[0-9a-fA-F]+,false,atom:1\\),MTSource\\(\\[2,0\\]\\)$"));
    EXPECT_TRUE(withAtom.match(caret->description()).hasMatch()) << caret->description().toStdString() << caret->description().toStdString();

    MTDisplayInfoPtr info = MTDisplayInfo::initWithDisplay(f.root, false);
    EXPECT_EQ(info->indexAtAtoms, -1);
    const QRegularExpression plain(QStringLiteral("^MTMathListDisplay\\(0x[0-9a-fA-F]+,false\\)$"));
    EXPECT_TRUE(plain.match(info->description()).hasMatch()) << info->description().toStdString();
}

TEST(CaretGeometry, DistanceAndNearlyEqualPoints)
{
    const QRectF r(0, 0, 10, 5);
    EXPECT_EQ(distanceFromPointToRect(QPointF(5, 2), r), 0);
    EXPECT_EQ(distanceFromPointToRect(QPointF(10, 5), r), 0);
    EXPECT_EQ(distanceFromPointToRect(QPointF(-3, 2), r), 3);
    EXPECT_EQ(distanceFromPointToRect(QPointF(13, 9), r), 7);
    EXPECT_TRUE(pointsNearlyEqual(QPointF(1, 1), QPointF(1.005, 0.995)));
    EXPECT_FALSE(pointsNearlyEqual(QPointF(1, 1), QPointF(1.02, 1)));
}

// Points are in formula coordinates (y up); runs advance 10 pt per unit.
TEST(CaretHitTest, ListEdgesGapsAndEmptySlots)
{
    // Left of a free list: its start. Left of a numerator (no stops of its
    // own): before its first child.
    BuiltFormula plain = buildFormula("x+y");
    EXPECT_EQ(stopText(hit(plain.root, -5, 0)), "list0(L)@0");
    EXPECT_EQ(stopText(hit(plain.root, 40, 0)), "list0(R)@3");
    EXPECT_EQ(stopText(hit(plain.root, 14, 0)), "line(R,0)@1");
    EXPECT_EQ(stopText(hit(plain.root, 0, 0)), "line(L,0)@0");

    BuiltFormula frac = buildFormula("\\frac{ab}{c}");
    auto* fraction = static_cast<MTFractionDisplay*>(frac.root->subDisplayList().first());
    EXPECT_EQ(stopText(caretInfoAtPoint(fraction->numeratorDisplay(), QPointF(-5, 12))), "line(L,0)@6");

    // Two runs 20 apart: a click in the gap goes to the nearer run by L1.
    DisplayTreeBuilder b("x\\quad y");
    MTCTLineDisplay* x = b.line({{"x", 0, 1}});
    MTCTLineDisplay* y = b.line({{"y", 7, 8}});
    MTMathListDisplayPtr gapRoot = b.root({x, y});
    y->setPosition(QPointF(30, 0));
    gapRoot->recomputeDimensions();
    EXPECT_EQ(stopText(hit(gapRoot, 16, 0)), "line(R,0)@1");
    EXPECT_EQ(stopText(hit(gapRoot, 24, 0)), "line(L,0)@7");

    // An empty slot (a list without children) in the click's band: the
    // caret takes the slot's end and keeps the outer list as its display.
    DisplayTreeBuilder e("x{}y");
    MTCTLineDisplay* ex = e.line({{"x", 0, 1}});
    MTMathListDisplay* slot = e.list({}, 1, 3, kMTLinePositionGroup);
    MTCTLineDisplay* ey = e.line({{"y", 3, 4}});
    MTMathListDisplayPtr slotRoot = e.root({ex, slot, ey});
    slot->setPosition(QPointF(20, 0));
    ey->setPosition(QPointF(40, 0));
    slotRoot->recomputeDimensions();
    EXPECT_EQ(stopText(hit(slotRoot, 21, 0)), "list0(R)@3");
}

TEST(CaretHitTest, StructureRules)
{
    // Fraction rule ends (rule at y 4, fraction 20 wide): before and after
    // the whole fraction; the middle of the rule goes to the nearer part.
    BuiltFormula frac = buildFormula("\\frac{ab}{c}");
    EXPECT_EQ(stopText(hit(frac.root, 1, 4)), "frac(L)@0");
    EXPECT_EQ(stopText(hit(frac.root, 19, 6)), "frac(R)@12");
    EXPECT_EQ(stopText(hit(frac.root, 10, 4)), "line(R,0)@7");

    // Inside a Group list the rule ends are no hot spots.
    DisplayTreeBuilder g("{\\frac{ab}{c}}");
    auto* num = g.list({g.line({{"a", 7, 8}, {"b", 8, 9}})}, 6, 10);
    auto* den = g.list({g.line({{"c", 11, 12}})}, 10, 13);
    MTMathListDisplayPtr groupRoot = g.root({g.list({g.fraction(num, den, 1, 13)}, 0, 14, kMTLinePositionGroup)});
    EXPECT_EQ(stopText(hit(groupRoot, 1, 4)), "line(L,0)@7");

    // 1 pt inside the left edge: before a large operator, but into a vector
    // or into a radical's degree.
    BuiltFormula op = buildFormula("\\sum\\limits_{i=0}^{n}i");
    EXPECT_EQ(stopText(hit(op.root, 1, 0)), "largeop(L)@0");
    BuiltFormula vec = buildFormula("\\vec{x}");
    EXPECT_EQ(stopText(hit(vec.root, 1, 0)), "line(L,0)@5");
    BuiltFormula rad = buildFormula("\\sqrt[3]{x}");
    const MTDisplay* degree = static_cast<MTRadicalDisplay*>(rad.root->subDisplayList().first())->degreeDisplay();
    EXPECT_EQ(stopText(hit(rad.root, degree->position().x() + 1, degree->position().y())), "line(L,0)@6");
    // Right of a radical: after it.
    EXPECT_EQ(stopText(caretInfoAtPoint(rad.root->subDisplayList().first(), QPointF(100, 0))), "radical(R)@11");

    // A delimiter is never a candidate: a click on "(" goes to the inside.
    BuiltFormula fence = buildFormula("\\left(x\\right)");
    EXPECT_EQ(stopText(hit(fence.root, 1, 0)), "list0(L)@6");
    // On ")": right of the inside, whose end inside the fence is its last run's end.
    EXPECT_EQ(stopText(hit(fence.root, 28, 0)), "line(R,0)@7");

    // A glyph always gives the caret before it, even past its middle.
    BuiltFormula integral = buildFormula("\\int x");
    EXPECT_EQ(stopText(hit(integral.root, 4, 0)), "glyph(L)@0");
    EXPECT_EQ(stopText(hit(integral.root, 7, 0)), "glyph(L)@0");
}

TEST(CaretForLocation, OffsetsToCarets)
{
    struct Case {
        const char* latex;
        qint64 offset;
        const char* stop;
    };
    const Case cases[] = {
        {"x+y", 0, "list0(L)@0"},
        {"x+y", 1, "line(R,0)@1"},
        {"x+y", 3, "list0(R)@3"},
        // Inside a command word: the next atom's start, or the end of the
        // run's last atom.
        {"\\alpha+y", 3, "line(L,1)@6"},
        {"\\alpha+y", 6, "line(R,0)@6"},
        // Inside a glyph's own text nothing replies.
        {"\\int x", 2, "nil"},
        // Inside the fraction's span but before its parts.
        {"\\frac{ab}{c}", 3, "line(L,0)@6"},
        // The numerator's end wins over the denominator's start.
        {"\\frac{ab}{c}", 9, "list0(R)@9"},
        // A table row never replies at its own ends: its cells do.
        {"\\begin{matrix}a&b\\\\c&d\\end{matrix}", 14, "list7(L)@14"},
        {"\\begin{matrix}a&b\\\\c&d\\end{matrix}", 17, "list7(R)@17"},
        {"\\begin{matrix}a&b\\\\c&d\\end{matrix}", 18, "line(L,0)@19"},
        {"x_{i}^{2}", 2, "line(L,0)@3"},
        // Between the inside and the right delimiter of a fence.
        {"\\left(x\\right)", 10, "glyph(L)@7"},
    };
    for (const NamedMaker& maker : kTreeMakers) {
        for (const Case& c : cases) {
            BuiltFormula f;
            if (!treeOrSkip(maker, QString::fromUtf8(c.latex), f))
                continue;
            EXPECT_EQ(stopText(caretInfoForLocation(f.root.get(), c.offset)), c.stop)
                << c.latex << " @" << c.offset << " on the " << maker.name;
        }
    }
}

TEST(CaretForLocation, PointsOfOffsets)
{
    struct Case {
        const char* latex;
        qint64 offset;
        QPointF point;
    };
    const Case cases[] = {
        {"x+y", 0, {0, 0}},
        {"x+y", 2, {20, 0}},
        {"x+y", 3, {30, 0}},
        // After the base of a script group, and at the end of its superscript
        // (the group's right point).
        {"x_{i}^{2}", 1, {10, 0}},
        {"x_{i}^{2}", 8, {20, 7}},
        {"\\frac{ab}{c}", 7, {10, 12}},
        {"\\frac{ab}{c}", 0, {0, 0}},
        {"\\int x", 4, {8, 0}},
        {"x+y", 9, {-1, -1}},
    };
    for (const Case& c : cases) {
        BuiltFormula f = buildFormula(QString::fromUtf8(c.latex));
        const QPointF p = caretPositionForLocation(f.root.get(), c.offset);
        EXPECT_EQ(p, c.point) << c.latex << " @" << c.offset << " gave " << p.x() << "," << p.y();
    }
}

TEST(CaretQueries, LineIndexConversions)
{
    BuiltFormula f = buildFormula("\\alpha+y");
    auto* line = static_cast<MTCTLineDisplay*>(f.root->subDisplayList().first());
    bool left = false;
    EXPECT_EQ(latextToMathListIndex(line, 0, &left), 0);
    EXPECT_TRUE(left);
    EXPECT_EQ(latextToMathListIndex(line, 3, &left), 0);
    EXPECT_TRUE(left);
    EXPECT_EQ(latextToMathListIndex(line, 6, &left), 0);
    EXPECT_FALSE(left);
    EXPECT_EQ(latextToMathListIndex(line, 9, &left), 3);
    EXPECT_FALSE(left);
    EXPECT_EQ(mathListIndexToLatex(line, 0), 0);
    EXPECT_EQ(mathListIndexToLatex(line, 1), 6);
    EXPECT_EQ(mathListIndexToLatex(line, 3), 8);

    // Words typed before the caret, joined from the atom given backwards.
    const std::optional<MTSource> words = getSourceByContentText(line, QStringLiteral("α+"), 1);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->range(), MTRange(0, 7));
    EXPECT_EQ(words->source(), std::optional<QString>(QStringLiteral("\\alpha+y")));
    EXPECT_FALSE(getSourceByContentText(line, QStringLiteral("+y"), 1));
    EXPECT_TRUE(getSourceByContentText(line, QStringLiteral("+y"), 9));
    EXPECT_FALSE(getSourceByContentText(line, QStringLiteral("y"), -1));
}

TEST(CaretQueries, SelectionCoversWholeAtomsOnly)
{
    BuiltFormula f = buildFormula("\\alpha+y");
    auto* line = static_cast<MTCTLineDisplay*>(f.root->subDisplayList().first());
    const QString text = f.builder->latex();

    QList<MTDisplayPtr> covered = getDisplayListWithCaretSrouce(f.root.get(), MTSource(text, MTRange(2, 5)));
    ASSERT_EQ(covered.size(), 1);
    EXPECT_EQ(covered.first().get(), line);
    EXPECT_EQ(line->selectRange(), MTRange(1, 1));

    getDisplayListWithCaretSrouce(f.root.get(), MTSource(text, MTRange(2, 2)));
    EXPECT_EQ(line->selectRange().length, 0u);

    covered = getDisplayListWithCaretSrouce(f.root.get(), MTSource(text, MTRange(0, 8)));
    ASSERT_EQ(covered.size(), 1);
    EXPECT_EQ(covered.first().get(), f.root.get());

    // A fraction covered whole is one display; partly, its runs.
    BuiltFormula frac = buildFormula("\\frac{ab}{c}");
    covered = getDisplayListWithCaretSrouce(frac.root.get(), MTSource(frac.builder->latex(), MTRange(7, 4)));
    ASSERT_EQ(covered.size(), 2);
    EXPECT_EQ(covered[0]->kind(), MTDisplayKind::CTLine);
    EXPECT_EQ(covered[1]->kind(), MTDisplayKind::CTLine);
}

TEST(CaretQueries, MarkedDisplayTablesAndContentBoxes)
{
    BuiltFormula over = buildFormula("\\overline{x}");
    const QString text = over.builder->latex();
    MTDisplayPtr marked = getMarkedDisplayForSource(over.root.get(), MTSource(text, MTRange(0, 12)));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->kind(), MTDisplayKind::Line);
    EXPECT_FALSE(getMarkedDisplayForSource(over.root.get(), MTSource(text, MTRange(9, 3))));

    BuiltFormula matrix = buildFormula("\\begin{matrix}a&b\\\\c&d\\end{matrix}");
    MTDisplay* table = matrix.root->subDisplayList().first();
    EXPECT_TRUE(isTable(table));
    EXPECT_TRUE(isTable(table->allChildren().first()));
    EXPECT_FALSE(isTable(matrix.root.get()));
    EXPECT_FALSE(isInnerTable(table));

    // Content boxes: a run in a numerator reaches the fraction through the
    // numerator; a script list reaches its group.
    BuiltFormula frac = buildFormula("\\frac{ab}{c}");
    auto* fraction = frac.root->subDisplayList().first();
    MTDisplay* numeratorRun = static_cast<MTFractionDisplay*>(fraction)->numeratorDisplay()->subDisplayList().first();
    MTDisplayInfoPtr box = getContentBox(numeratorRun, 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->display.get(), fraction);
    EXPECT_EQ(box->indexAtAtoms, 0);
    EXPECT_EQ(getChildByDisplayInfo(*box), static_cast<MTFractionDisplay*>(fraction)->numeratorDisplay());
    EXPECT_FALSE(getContentBox(fraction, 0));
    EXPECT_EQ(getContentBox(numeratorRun, 1)->display.get(), numeratorRun);

    BuiltFormula scripts = buildFormula("x_{i}^{2}");
    MTDisplay* base = scripts.root->subDisplayList().first();
    MTDisplayInfoPtr group = getContentBox(base, 0);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->display->kind(), MTDisplayKind::Script);
    EXPECT_EQ(group->indexAtAtoms, 0);
    MTDisplay* superscriptRun = scripts.root->subDisplayList().at(1)->allChildren().first();
    EXPECT_EQ(getContentBox(superscriptRun, 0)->indexAtAtoms, 1);
}

QStringList g_logLines;

void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category) == "plexora.matheditor")
        g_logLines.append(message);
}

TEST(CaretLog, LinesForOffsetsNoDisplayAnswers)
{
    QLoggingCategory::setFilterRules(QStringLiteral("plexora.matheditor.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    g_logLines.clear();

    BuiltFormula f = buildFormula("x+y");
    EXPECT_EQ(caretPositionForLocation(f.root.get(), 9), QPointF(-1, -1));
    DisplayTreeBuilder b("");
    MTCTLineDisplay* empty = b.line({});
    EXPECT_EQ(caretInfoForLocation(empty, 0), nullptr);

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(g_logLines.size(), 2) << g_logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    "^MTMathListDisplay\\(0x[0-9a-fA-F]+\\)\\.caretPositionForLocation\\(9\\),not in range:\\[0,3\\]\\)$"))
                    .match(g_logLines[0])
                    .hasMatch())
        << g_logLines[0].toStdString();
    EXPECT_EQ(g_logLines[1], QStringLiteral("caretInfoForLocation(),Error"));
}

} // namespace

namespace {

// A click at a run caret's own point gives that caret's offset back.
TEST(CaretHitTest, ClickAtACaretPointFindsItsOffset)
{
    struct Case {
        const char* latex;
        std::vector<qint64> offsets;
    };
    const Case cases[] = {
        {"x+y", {1, 2}},
        {"\\frac{ab}{c}", {7}},
        {"x_{i}^{2}", {1}},
        {"\\sqrt[3]{x}", {10}},
    };
    for (const NamedMaker& maker : kTreeMakers) {
        for (const Case& c : cases) {
            BuiltFormula f;
            if (!treeOrSkip(maker, QString::fromUtf8(c.latex), f))
                continue;
            for (qint64 offset : c.offsets) {
                const QPointF p = caretPositionForLocation(f.root.get(), offset);
                MTCaretInfoPtr caret = caretInfoAtPoint(f.root.get(), p);
                ASSERT_TRUE(caret) << c.latex << " @" << offset << " on the " << maker.name;
                EXPECT_EQ(caret->getLocation(), offset) << c.latex << " on the " << maker.name << " at " << p.x()
                                                        << "," << p.y();
            }
        }
    }
}

} // namespace
