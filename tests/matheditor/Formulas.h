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
using FormulaMaker = BuiltFormula (*)(const QString&);
struct NamedMaker {
    const char* name;
    FormulaMaker make;
};
// Built trees, then typeset trees.
extern const NamedMaker kTreeMakers[2];

// The structure a formula needs that the tree lacks (the typesetter sets
// large operators with limits, tables and accents only once they are
// switched in); null when nothing is missing.
const char* missingStructure(const QString& latex, const MTDisplay* root);
// The tree of `latex` from `maker`, or null (with a note on the output)
// when it lacks a structure the formula needs.
MTMathListDisplayPtr treeOrSkip(const NamedMaker& maker, const QString& latex, BuiltFormula& keep);

// Every LaTeX text buildFormula knows.
QStringList knownFormulas();
