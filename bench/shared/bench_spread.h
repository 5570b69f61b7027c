#pragma once

#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <vector>

// The values one figure took over a bench's rounds: their median, the
// smallest and the largest.
struct BenchSpread
{
    std::vector<double> values;

    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double least() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double most() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

    // "<median> <unit> [<least>..<most>]", whole numbers.
    QString text(const char *unit) const
    {
        return QStringLiteral("%1 %2 [%3..%4]").arg(median(), 0, 'f', 0).arg(QLatin1String(unit))
            .arg(least(), 0, 'f', 0).arg(most(), 0, 'f', 0);
    }
};
