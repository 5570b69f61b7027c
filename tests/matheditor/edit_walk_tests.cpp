// No edit turns a formula into text that does not parse: a seeded walk of
// clicks, arrow and Tab moves, typed LaTeX and backspaces over the formula
// corpus, each edit committed the way the editor commits it (typing through
// insertLatex, backspace through the delete rules, then parse and typeset
// again), plus the edits that once produced unparsable text as named rows.
#include "EditorTestSupport.h"
#include "Formulas.h"
#include "matheditor/MTDeleteCore.h"
#include "matheditor/MTDisplayCaret.h"
#include "matheditor/MTDisplayNavigation.h"
#include "matheditor/MTInsertInfo.h"

#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <random>

namespace {

// A formula being edited: its LaTeX text, typeset tree and caret, changed
// only by committing a text that parses.
class EditedFormula {
public:
    bool load(const QString& latex, qint64 location)
    {
        MTParseError error;
        const MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
        const QString cleaned = MTMathListBuilder::buildingString().value_or(QString());
        MTMathListBuilder::buildingStringClear();
        if (!list)
            return false;
        m_text = cleaned;
        m_root = MTTypesetter::createLineForMathList(list, MTFontManager::fontManager()->defaultFont(), 1);
        m_caret = m_root ? caretInfoForLocation(m_root.get(), location) : nullptr;
        return m_root != nullptr;
    }

    static bool parses(const QString& latex, QString* message = nullptr)
    {
        qint64 location = 0;
        MTParseError error;
        const bool ok = MTMathListBuilder::buildFromString(latex, location, &error) != nullptr;
        MTMathListBuilder::buildingStringClear();
        if (!ok && message)
            *message = error.message;
        return ok;
    }

    const QString& text() const { return m_text; }
    const MTMathListDisplayPtr& root() const { return m_root; }
    const MTCaretInfoPtr& caret() const { return m_caret; }
    void setCaret(const MTCaretInfoPtr& caret)
    {
        if (caret && caret->display())
            m_caret = caret;
    }

    // Typing: the text insertLatex makes is committed with the caret's
    // offset, then the caret goes to the offset after the typed text. Returns
    // the text produced (empty when the insertion refused the edit).
    std::optional<QString> type(const QString& latex)
    {
        if (!m_caret)
            return std::nullopt;
        const MTInsertInfoPtr info = insertLatex(m_root.get(), latex, 1, m_caret);
        if (!info || info->refused() || !info->temp())
            return std::nullopt;
        const QString produced = *info->temp();
        const qint64 insLoc = info->insLoc();
        if (load(produced, m_caret->getLocation()) && m_root)
            setCaret(caretInfoForLocation(m_root.get(), insLoc));
        return produced;
    }

    // Backspace as the editor runs it: the row rule, the dispatcher, then
    // the display left of the caret; otherwise the caret moves left.
    std::optional<QString> backspace()
    {
        if (!m_caret || !m_caret->display())
            return std::nullopt;
        if (MTDeleteCore::Result r = MTDeleteCore::caretSourceAfterDeleteDeleteMatrixDisplay(m_caret->display()))
            return commit(*r);
        if (m_caret->getLocation() == 0)
            return std::nullopt;
        if (MTDeleteCore::Result r = MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*m_caret))
            return commit(*r);
        if (m_caret->caretAtLeft()) {
            const MTDisplay* d = m_caret->display();
            const MTDisplay* parent = d->parentDisplay();
            const MTDisplay* nearest = nullptr;
            if (parent) {
                for (const MTDisplay* child : parent->allChildren()) {
                    const qint64 distance = d->rangeBegin() - child->rangeBegin();
                    if (child->rangeBegin() < d->rangeBegin() && distance < m_text.size()
                        && (!nearest || child->rangeBegin() > nearest->rangeBegin()))
                        nearest = child;
                }
            }
            if (nearest) {
                const qint64 index = nearest->kind() == MTDisplayKind::CTLine
                                         ? qint64(static_cast<const MTCTLineDisplay*>(nearest)->atoms().size()) - 1
                                         : -1;
                const MTCaretInfoPtr after = makeCaret(nearest, false, nearest->rangeEnd(), index);
                if (after)
                    if (MTDeleteCore::Result r = MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*after))
                        return commit(*r);
            }
        }
        left();
        return std::nullopt;
    }

    // Moves keep the caret where it is when they find no stop (or when the
    // last commit left no caret).
    void left()
    {
        if (m_caret)
            setCaret(moveLeft(m_root.get(), *m_caret->displayInfo(), m_caret->getLocation()));
    }
    void right()
    {
        if (m_caret)
            setCaret(moveRight(m_root.get(), *m_caret->displayInfo(), m_caret->getLocation()));
    }
    void up()
    {
        if (!m_caret)
            return;
        const QPointF point = caretPositionForLocation(m_root.get(), m_caret->getLocation());
        setCaret(moveUp(m_root.get(), *m_caret->displayInfo(), m_caret->getLocation(), point));
    }
    void down()
    {
        if (!m_caret)
            return;
        const QPointF point = caretPositionForLocation(m_root.get(), m_caret->getLocation());
        setCaret(moveDown(m_root.get(), *m_caret->displayInfo(), m_caret->getLocation(), point));
    }
    void tab()
    {
        if (m_caret)
            setCaret(moveTab(m_root.get(), *m_caret->displayInfo(), m_caret->getLocation()));
    }
    void click(double fx, double fy)
    {
        const double x = fx * m_root->width();
        const double y = -m_root->descent() + fy * (m_root->ascent() + m_root->descent());
        const MTCaretInfoPtr caret = caretInfoAtPoint(m_root.get(), QPointF(x, y));
        if (caret && caret->display())
            m_caret = caret;
    }

private:
    std::optional<QString> commit(const MTSource& span)
    {
        const QString produced = span.source().value_or(QString());
        load(produced, qint64(span.range().location));
        return produced;
    }

    QString m_text;
    MTMathListDisplayPtr m_root;
    MTCaretInfoPtr m_caret;
};

QStringList corpus()
{
    QStringList formulas;
    QFile file(QStringLiteral(PLEXORA_SOURCE_DIR "/tests/math/data/student_formulas.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
                formulas << line;
        }
    }
    formulas << knownFormulas();
    return formulas;
}

// What a user types or picks from the palette.
const char* const kTyped[] = {
    "x", "a", "2", "+", "-", "=", "^", "_", "(", ")", "|", " ", "{", "}", "*", "\\", "\\alpha", "\\sum", "\\int",
    "\\infty", "\\le", "\\cdot", "\\frac{}{}", "\\sqrt{}", "\\sqrt[]{}", "\\left(\\right)", "\\left[x\\right]",
    "\\begin{matrix}{}&{}\\\\{}&{}\\end{matrix}", "\\begin{pmatrix}a\\end{pmatrix}", "\\hat{}", "\\overline{}",
    "\\vec{x}", "\\mathbb{R}", "\\lim_{}", "\\sum_{i=1}^{n}", "x^{2}", "\\text{if}", "\\sin",
};

} // namespace

// The edits that produced unparsable text before: a letter typed after a
// command name, a \left...\right pair or a matrix typed as the argument of a
// bare script sign.
TEST(EditWalk, NamedEditsKeepTheFormulaParsable)
{
    struct Row {
        const char* name;
        const char* latex;
        qint64 location; // the caret's offset in the cleaned text
        const char* typed;
        const char* produced; // "" when the edit is refused
    };
    const Row rows[] = {
        {"letter after \\sum", "\\sum", 4, "x", "\\sum x"},
        {"letter after \\alpha", "\\alpha+y", 6, "x", "\\alpha x+y"},
        {"fence after a bare subscript sign", "x_{}", 2, "\\left(\\right)", "x_{\\left(\\right)}{}"},
        {"fence after a bare superscript sign", "x^{2}", 2, "\\left[x\\right]", "x^{\\left[x\\right]}{2}"},
        {"matrix after a bare superscript sign", "x^{}", 2, "\\begin{matrix}{}&{}\\\\{}&{}\\end{matrix}",
         "x^{\\begin{matrix}{}&{}\\\\{}&{}\\end{matrix}}{}"},
        {"one token after a bare script sign stays as it was", "x^{}", 2, "a", "x^a{}"},
        {"one command after a bare script sign stays as it was", "x^{}", 2, "\\alpha", "x^\\alpha {}"},
        {"text ending in a command word after a bare script sign", "x_{}", 2, "k\\in", "x_{k\\in}{}"},
        {"a typed backslash is the backslash symbol", "x", 1, "\\", "x\\backslash"},
        {"letter after a typed backslash", "x\\backslash", 11, "a", "x\\backslash a"},
        {"letter after a command at a row's start", "\\begin{matrix}a\\\\\\cos{}\\end{matrix}", 21, "x",
         "\\begin{matrix}a\\\\\\cos x{}\\end{matrix}"},
        {"a backslash typed at a row's start", "\\begin{matrix}a\\\\{}\\end{matrix}", 17, "\\",
         "\\begin{matrix}a\\\\\\backslash{}\\end{matrix}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditedFormula f;
        ASSERT_TRUE(f.load(QString::fromUtf8(row.latex), 0));
        const MTCaretInfoPtr caret = caretInfoForLocation(f.root().get(), 0);
        ASSERT_TRUE(caret);
        // The caret stands where the row says, whatever stop the tree finds.
        caret->caretSource().setLocation(quint64(row.location));
        const MTInsertInfoPtr info = insertLatex(f.root().get(), QString::fromUtf8(row.typed), 1, caret);
        ASSERT_TRUE(info);
        if (!*row.produced) {
            EXPECT_TRUE(info->refused());
            EXPECT_FALSE(info->temp());
            EXPECT_EQ(info->insLoc(), row.location);
            continue;
        }
        ASSERT_TRUE(info->temp());
        EXPECT_FALSE(info->refused());
        EXPECT_EQ(info->temp()->toStdString(), std::string(row.produced));
        QString message;
        EXPECT_TRUE(EditedFormula::parses(*info->temp(), &message)) << message.toStdString();
    }
}

// A backspace whose rule would leave unparsable text is refused: after a
// fence whose left delimiter is "." the fence rule would keep the right
// delimiter's own text ("{}\\right|"). The formula stays as it was.
TEST(EditWalk, BackspaceThatWouldBreakAFenceIsRefused)
{
    EditedFormula f;
    const QString latex = QStringLiteral("{}\\left.\\frac{df}{dx}\\right|");
    ASSERT_TRUE(f.load(latex, latex.size()));
    ASSERT_TRUE(f.caret());
    EXPECT_FALSE(MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*f.caret()));
    EXPECT_FALSE(f.backspace());
    EXPECT_EQ(f.text(), latex);
}

TEST(EditWalk, RandomEditsOverTheCorpusAlwaysLeaveParsableText)
{
    const QStringList formulas = corpus();
    ASSERT_GT(formulas.size(), 50);
    std::mt19937 rng(20261214);
    auto uniform = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto fraction = [&]() { return std::uniform_real_distribution<double>(0, 1)(rng); };
    int editsPerFormula = qEnvironmentVariableIntValue("PLEXORA_EDIT_WALK_EDITS");
    if (editsPerFormula <= 0)
        editsPerFormula = 40;
    int edits = 0;
    int produced = 0;
    QStringList failures;
    for (const QString& latex : formulas) {
        EditedFormula f;
        if (!f.load(latex, 0))
            continue;
        for (int i = 0; i < editsPerFormula && failures.size() < 20; ++i) {
            ++edits;
            const QString before = f.text();
            std::optional<QString> text;
            QString what;
            switch (uniform(10)) {
            case 0: f.click(fraction(), fraction()); break;
            case 1: f.left(); break;
            case 2: f.right(); break;
            case 3: f.up(); break;
            case 4: f.down(); break;
            case 5: f.tab(); break;
            case 6:
            case 7: {
                what = QString::fromUtf8(kTyped[uniform(int(std::size(kTyped)))]);
                const qint64 at = f.caret() ? f.caret()->getLocation() : -1;
                text = f.type(what);
                what = QStringLiteral("typing %1 at %2").arg(what).arg(at);
                break;
            }
            default: {
                const qint64 at = f.caret() ? f.caret()->getLocation() : -1;
                text = f.backspace();
                what = QStringLiteral("backspace at %1").arg(at);
                break;
            }
            }
            if (!text)
                continue;
            ++produced;
            QString message;
            if (!EditedFormula::parses(*text, &message))
                failures << QStringLiteral("%1 in \"%2\" gave \"%3\": %4").arg(what, before, *text, message);
        }
    }
    EXPECT_GT(produced, edits / 5);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}
