/*
 * Turns a caret into one short string, so that a table of expected stops can be compared as plain
 * text.
 */
#include "EditorTestSupport.h"

#include "math/MTDisplays.h"

namespace {
QString kindName(const MTDisplay* d)
{
    switch (d->kind()) {
    case MTDisplayKind::MathList: return QStringLiteral("list%1").arg(d->getMathListType());
    case MTDisplayKind::Table: return QStringLiteral("table");
    case MTDisplayKind::CTLine: return QStringLiteral("line");
    case MTDisplayKind::Fraction: return QStringLiteral("frac");
    case MTDisplayKind::Radical: return QStringLiteral("radical");
    case MTDisplayKind::Vector: return QStringLiteral("vector");
    case MTDisplayKind::Glyph: return QStringLiteral("glyph");
    case MTDisplayKind::GlyphConstruction: return QStringLiteral("construction");
    case MTDisplayKind::LargeOpLimits: return QStringLiteral("largeop");
    case MTDisplayKind::Line: return QStringLiteral("overline");
    case MTDisplayKind::Accent: return QStringLiteral("accent");
    case MTDisplayKind::Script: return QStringLiteral("script");
    case MTDisplayKind::Display: return QStringLiteral("display");
    }
    // Reached only by a kind value the switch does not list; the switch has no default, so a
    // compiler can warn when a new kind is added.
    return QStringLiteral("?");
}
} // namespace

std::string stopText(const MTCaretInfoPtr& caret)
{
    // A null caret and a caret without a display give the same text.
    if (!caret || !caret->display())
        return "nil";
    QString side = caret->caretAtLeft() ? QStringLiteral("L") : QStringLiteral("R");
    // Only text runs get an atom index, so "line(R,1)@1" has two parts in the brackets and
    // "frac(R)@12" has one.
    if (caret->display()->kind() == MTDisplayKind::CTLine)
        side += QStringLiteral(",%1").arg(caret->indexAtAtoms());
    return QStringLiteral("%1(%2)@%3").arg(kindName(caret->display()), side).arg(caret->getLocation()).toStdString();
}
