// The palette's resource tables: the symbol table holds exactly the fixed
// series, the default order names only symbols of it, and every symbol with
// an empty slot lets the caret land in its first slot (the editor goes to
// the first "{ }" by itself; any other first slot needs a caret move).
#include "formulawidgets/assist/PXAllLatexWindowController.h"

#include "platform/PropertyList.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QVariantMap table(const char* name)
{
    bool ok = false;
    const QVariantMap map =
        PropertyList::readFile(QStringLiteral(PLEXORA_SOURCE_RESOURCES "/formulaassist/") + QLatin1String(name), &ok)
            .toMap();
    EXPECT_TRUE(ok) << name;
    return map;
}

TEST(PaletteTables, SymbolTableHoldsTheFixedSeries)
{
    const QVariantMap symbols = table("latexNewList.plist");
    QStringList series;
    series += PXAllLatexWindowController::seriesNames(QStringLiteral("template"), 41);
    series += PXAllLatexWindowController::seriesNames(QStringLiteral("symbol"), 72);
    series += PXAllLatexWindowController::seriesNames(QStringLiteral("greekAlphabet"), 48);
    series += PXAllLatexWindowController::seriesNames(QStringLiteral("function"), 30);
    EXPECT_EQ(symbols.size(), 191);
    for (const QString& name : series) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(symbols.value(name).toString().isEmpty());
    }
    const QVariantMap order = table("latexListOrder.plist");
    EXPECT_EQ(order.keys(), (QStringList{"function", "greekAlphabet", "symbol", "template"}));
    for (auto it = order.constBegin(); it != order.constEnd(); ++it)
        for (const QString& name : it.value().toStringList())
            EXPECT_TRUE(name.startsWith(it.key()) && symbols.contains(name)) << name.toStdString();
}

TEST(PaletteTables, EverySlottedSymbolLandsInItsFirstSlot)
{
    const QVariantMap symbols = table("latexNewList.plist");
    const QVariantMap movefor = table("moveforList.plist");
    int slotted = 0;
    for (auto it = symbols.constBegin(); it != symbols.constEnd(); ++it) {
        const QString latex = it.value().toString();
        const qsizetype brace = latex.indexOf(QStringLiteral("{ }"));
        const qsizetype bracket = latex.indexOf(QStringLiteral("[ ]"));
        if (brace < 0 && bracket < 0)
            continue;
        ++slotted;
        const bool firstIsBrace = brace >= 0 && (bracket < 0 || brace < bracket);
        SCOPED_TRACE(latex.toStdString());
        if (firstIsBrace)
            EXPECT_FALSE(movefor.contains(latex));
        else
            EXPECT_GT(movefor.value(latex).toLongLong(), 0);
    }
    EXPECT_GT(slotted, 30);
}

}  // namespace
