#pragma once

#include <QString>

#include <algorithm>

// A formula of exactly `length` characters: fractions, scripts, radicals,
// sums and delimiters in turn from the `seed`-th, filled up with digits.
inline QString formulaOf(int seed, int length)
{
    static const char *const parts[] = {"\\frac{a+b}{c-d}", "+x^{2}", "-\\sqrt{y+1}", "+\\alpha_{i}",
                                        "=\\sum_{k=1}^{n}k^{2}", "+\\left(p+q\\right)", "-\\beta"};
    constexpr int kParts = int(sizeof parts / sizeof *parts);
    QString latex;
    for (int i = seed;; ++i) {
        const QString part = QString::fromLatin1(parts[i % kParts]);
        if (latex.size() + part.size() > length)
            break;
        latex += part;
    }
    // Digits: a letter after a command would make another command.
    while (latex.size() < length)
        latex += QLatin1Char(char('0' + latex.size() % 10));
    return latex;
}

// A formula of `unit` repeated to about `length` characters (never more),
// between `open` and `close`: the same construction over and over, so that
// the time a formula takes can be followed as it grows.
inline QString repeatedFormula(const QString &unit, int length, const QString &open = QString(),
                               const QString &close = QString())
{
    const qsizetype units = std::max<qsizetype>(1, (length - open.size() - close.size()) / unit.size());
    return open + unit.repeated(units) + close;
}
