#pragma once

#include <QString>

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
