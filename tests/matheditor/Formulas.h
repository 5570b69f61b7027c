#pragma once
// Builder trees of the formulas the editor tests share, shaped as the
// typesetter sets them: list displays carry their list's span (braces and
// script signs included), text runs carry only their atoms' spans.
#include "DisplayTreeBuilder.h"

#include <functional>

struct BuiltFormula {
    std::shared_ptr<DisplayTreeBuilder> builder;
    MTMathListDisplayPtr root;
};

// The tree of one of the shared formulas (see Formulas.cpp); an unknown
// LaTeX text fails the test.
BuiltFormula buildFormula(const QString& latex);
// The tree the parser and typesetter make of the LaTeX text (display style,
// default math font); a text that does not parse fails the test.
BuiltFormula typesetFormula(const QString& latex);
// Every LaTeX text buildFormula knows.
QStringList knownFormulas();
