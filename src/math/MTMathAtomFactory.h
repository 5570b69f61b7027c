#pragma once

#include "math/MTMathAtom.h"
#include "math/MTParseError.h"

#include <QHash>
#include <QStringList>

// The vocabulary of the math engine: LaTeX command names to atoms and back.
// Names never carry the leading backslash. Tables are built on first use.
class MTMathAtomFactory {
public:
    MTMathAtomFactory() = delete;

    static QHash<QString, MTMathAtomPtr>& supportedLatexSymbols();
    static QStringList supportedLatexSymbolNames();
    static MTMathAtomPtr atomForLatexSymbolName(const QString& name);
    static std::optional<QString> latexSymbolNameForAtom(const MTMathAtomPtr& atom);
    static void addLatexSymbol(const QString& name, const MTMathAtomPtr& atom);
    static const QHash<QString, QString>& aliases();
    static const QHash<QString, QString>& textToLatexSymbolNames();

    static const QHash<QString, QString>& accents();
    static const QHash<QString, QString>& accentValueToName();
    static std::shared_ptr<MTAccent> accentWithName(const QString& name);
    static std::optional<QString> accentName(const MTMathAtomPtr& accent);

    static const QHash<QString, QString>& delimiters();
    static const QHash<QString, QString>& delimValueToName();
    static MTMathAtomPtr boundaryAtomForDelimiterName(const QString& name);
    static std::optional<QString> delimiterNameForBoundaryAtom(const MTMathAtomPtr& boundary);

    static const QHash<QString, qint64>& fontStyles();
    // The style code, or kMTNotFound when the name is no font command.
    static qint64 fontStyleWithName(const QString& name);
    static QString fontNameForStyle(qint64 style);

    static MTMathAtomPtr atomForCharacter(QChar ch);
    static MTMathListPtr mathListForCharacters(const QString& chars);

    static MTMathAtomPtr times();
    static MTMathAtomPtr divide();
    static MTMathAtomPtr placeholder();
    static std::shared_ptr<MTFraction> placeholderFraction();
    static std::shared_ptr<MTRadical> placeholderRadical();
    static std::shared_ptr<MTRadical> placeholderSquareRoot();
    static std::shared_ptr<MTLargeOperator> operatorWithName(const QString& name, bool limits);
    static std::shared_ptr<MTFraction> fractionWithNumerator(const MTMathListPtr& numerator, const MTMathListPtr& denominator);
    static std::shared_ptr<MTFraction> fractionWithNumeratorStr(const QString& numerator, const QString& denominator);

    // The table atom (or the inner atom wrapping it) for an environment, or
    // null with the error set (codes 8 and 12).
    static MTMathAtomPtr tableWithEnvironment(const std::optional<QString>& environment,
                                              const QList<QList<MTMathListPtr>>& rows, MTParseError* error,
                                              qint64 lastCurrentChar, qint64 nowCurrentChar);
};
