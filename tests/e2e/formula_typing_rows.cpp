// The differential typing table's rows that type into formulas: a
// suggestion picked with Ctrl+1 at the start of a matrix's or cases' second
// row, Tab through an integral's or a sum's two limits to its body, and a
// typed backslash; each also inside a numerator, a table cell and a limit.
// Played at 150 ms and 20 ms a key and with all keys at once, so that a
// pick and the keys after it reach the node's label in one turn of the
// event loop, before the pick's formula has had a turn of its own.

#include "key_script_story.h"

static const ScriptRow kFormulaScriptRows[] = {
    // Ctrl+1 at the start of a matrix's second row: the whole suggestion,
    // and the letters after it apart from its name; in a vmatrix from "det",
    // and in a matrix in a numerator.
    {"PickAtTheStartOfASecondRow",
     {},
     false,
     {k(Qt::Key_Return), t("matrix"), k(Qt::Key_1, Qt::ControlModifier), t("a"), k(Qt::Key_Tab), t("b"),
      k(Qt::Key_Tab), t("cos"), k(Qt::Key_1, Qt::ControlModifier), t("theta"), k(Qt::Key_1, Qt::ControlModifier),
      k(Qt::Key_Tab), t("d"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("det"),
      k(Qt::Key_1, Qt::ControlModifier), t("a"), k(Qt::Key_Tab), t("b"), k(Qt::Key_Tab), t("sin"),
      k(Qt::Key_1, Qt::ControlModifier), t("x"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("frac"),
      k(Qt::Key_1, Qt::ControlModifier), t("matrix"), k(Qt::Key_1, Qt::ControlModifier), t("a"), k(Qt::Key_Tab),
      t("b"), k(Qt::Key_Tab), t("cos"), k(Qt::Key_1, Qt::ControlModifier), t("theta"),
      k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic($\begin{pmatrix}a{}&b{}\\\cos \theta {}&d{}\end{pmatrix}$,$\begin{vmatrix}a{}&b{}\\\sin x{}&{}\end{vmatrix}$,$\frac{\begin{pmatrix}a{}&b{}\\\cos \theta {}&{}\end{pmatrix}}{}$))",
     true},
    // The same in the second row of cases from the palette.
    {"PickAtTheStartOfASecondCasesRow",
     {},
     false,
     {k(Qt::Key_Return), k(Qt::Key_1, Qt::ControlModifier), paletteTile("template35"), t("x"), k(Qt::Key_Down),
      t("sin"), k(Qt::Key_1, Qt::ControlModifier), t("theta"), k(Qt::Key_1, Qt::ControlModifier),
      k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic($\begin{cases}x{}\\\sin \theta {}\end{cases}$))",
     true},
    // Tab from an empty lower limit to the empty upper one, then on to the
    // body; a third Tab leaves the formula. An integral and a sum, and an
    // integral in a numerator, a table cell and a sum's lower limit.
    {"TabThroughEmptyLimits",
     {},
     false,
     {k(Qt::Key_Return), t("int"), k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Tab), k(Qt::Key_Tab), t("udv"),
      k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("sum"), k(Qt::Key_1, Qt::ControlModifier),
      k(Qt::Key_Tab), k(Qt::Key_Tab), t("a_k"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("int"),
      k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Tab), k(Qt::Key_Tab), k(Qt::Key_Tab), t("x"),
      k(Qt::Key_Escape)},
     R"(Central Topic($\int_{}^{}udv$,$\sum_{}^{}a_{k}$,$\int_{}^{}$x))",
     true},
    {"TabThroughEmptyLimitsInsideStructures",
     {},
     false,
     {k(Qt::Key_Return), t("frac"), k(Qt::Key_1, Qt::ControlModifier), t("int"), k(Qt::Key_1, Qt::ControlModifier),
      k(Qt::Key_Tab), k(Qt::Key_Tab), t("u"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("matrix"),
      k(Qt::Key_1, Qt::ControlModifier), t("int"), k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Tab),
      k(Qt::Key_Tab), t("u"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("sum"),
      k(Qt::Key_1, Qt::ControlModifier), t("int"), k(Qt::Key_1, Qt::ControlModifier), k(Qt::Key_Tab),
      k(Qt::Key_Tab), t("u"), k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic($\frac{\int_{}^{}u}{}$,$\begin{pmatrix}\int_{}^{}u{}&{}\\{}&{}\end{pmatrix}$,$\sum_{\int_{}^{}u}^{}$))",
     true},
    // A typed backslash is the backslash symbol, and the letters after it
    // stay letters; braces are brace symbols. In an empty formula, then in a
    // numerator, a table cell and both limits of a sum. Signs the escapes
    // do not name are themselves, and "&", the column sign, is refused.
    {"TypedBackslash",
     {},
     false,
     {k(Qt::Key_Return), k(Qt::Key_1, Qt::ControlModifier), t("\\alpha+\\frac{1}{2}"), k(Qt::Key_Escape),
      k(Qt::Key_Escape), k(Qt::Key_Tab), t("frac"), k(Qt::Key_1, Qt::ControlModifier), t("\\a"),
      k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("matrix"), k(Qt::Key_1, Qt::ControlModifier),
      t("\\a"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab), t("sum"), k(Qt::Key_1, Qt::ControlModifier),
      t("\\a"), k(Qt::Key_Tab), t("\\b"), k(Qt::Key_Escape), k(Qt::Key_Escape), k(Qt::Key_Tab),
      k(Qt::Key_1, Qt::ControlModifier), t("#$%~&"), k(Qt::Key_Escape), k(Qt::Key_Escape)},
     R"(Central Topic($\backslash alpha+\backslash frac\lbrace 1\rbrace \lbrace 2\rbrace $,$\frac{\backslash a}{}$,$\begin{pmatrix}\backslash a{}&{}\\{}&{}\end{pmatrix}$,$\sum_{\backslash a}^{\backslash b}$,$#$%~$))",
     true},
};

INSTANTIATE_TEST_SUITE_P(FormulaKeys, KeyScriptStory, ::testing::ValuesIn(kFormulaScriptRows),
                         [](const ::testing::TestParamInfo<ScriptRow> &info) { return std::string(info.param.name); });
