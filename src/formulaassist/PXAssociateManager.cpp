/*
 * Turns a typed word into LaTeX records whose matched range reaches the end of that word.
 * associatextNew drives a run: special items are grouped by overlap, bestSolutions picks the
 * highest-ranked ways of taking one item from each group, and itemAdjoin extends each pick and
 * joins it into single items. Groups are sorted by location before ranking, because equal ranks
 * keep generation order. An item without LaTeX raises PXAssociateFailure, which associatextNew
 * turns into no result. The standard items and the join counter are members, so a run overwrites
 * what the previous one left.
 */
#include "formulaassist/PXAssociateManager.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Raised inside a run for a state it cannot turn into results (for example
// an item without LaTeX); the run then gives no result.
struct PXAssociateFailure {};

using RankKey = std::tuple<qint64, qint64, qint64>; // recommend, max type, sum

// Ranking values from how many items carry each class.
RankKey rankOfCounts(const std::vector<std::pair<qint64, qint64>> &classCounts)
{
    // A class carried by one item adds 1, and a class carried by n items adds 2 to the power n.
    // Class 3 twice and class 7 once give recommend 4 + 1 = 5, max type 3 and sum 3 + 3 + 7 = 13.
    // Class 0 counts for nothing.
    qint64 recommend = 0, maxType = 0, sum = 0;
    qint64 bestSize = -1;
    for (const auto &[type, count] : classCounts) {
        if (type == 0 || count <= 0)
            continue;
        const qint64 size = count == 1 ? 0 : count;
        // Shifting by 63 or more would leave the range of qint64, so counts from 62 up add a fixed
        // amount instead.
        recommend += size < 62 ? (qint64(1) << size) : std::numeric_limits<qint64>::max() / 4;
        // The most frequent class wins and a tie goes to the larger class number. Starting at -1
        // lets a single item, whose size is 0, win when nothing is repeated.
        if (size > bestSize || (size == bestSize && type > maxType)) {
            bestSize = size;
            maxType = type;
        }
        sum += type * count;
    }
    return {recommend, maxType, sum};
}

// Merges the items from left to right into a new item, so the list must already be in location
// order and the items passed in stay unchanged. An empty list gives null; an item without LaTeX
// abandons the whole run.
PXMatchItemPtr joinItems(const PXMatchItemList &sorted, const QString &text)
{
    if (sorted.isEmpty())
        return nullptr;
    const PXMatchItemPtr &first = sorted.first();
    if (first->latex().isNull())
        throw PXAssociateFailure();
    auto j = std::make_shared<PXMatchItemBase>();
    j->setLatex(first->latex());
    j->setSourceText(first->sourceText());
    j->setRange(first->range());
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const PXMatchItemPtr &x = sorted.at(i);
        if (x->latex().isNull())
            throw PXAssociateFailure();
        const PXRange jr = j->range(), xr = x->range();
        // Items that touch are simply concatenated: ranges (0, 2) and (2, 1) become (0, 3).
        if (xr.location == jr.end()) {
            j->setLatex(j->latex() + x->latex());
            j->setRange(PXRange(jr.location, jr.length + xr.length));
            continue;
        }
        // An item that overlaps the joined part has no text in between; its empty gap leads to the
        // merging branch below.
        const QString gap = xr.location > jr.end() ? PXAssist::textIn(text, PXRange(jr.end(), xr.location - jr.end()))
                                                   : QString();
        // Dots at both ends of the gap are skipped, so a gap of dots alone counts as empty, while
        // any other character in it leaves b greater than a.
        qsizetype a = 0, b = gap.size();
        while (a < b && gap.at(a) == QLatin1Char('.'))
            ++a;
        while (b > a && gap.at(b - 1) == QLatin1Char('.'))
            --b;
        // Other text lies between the two items, so what was joined so far is dropped and the join
        // starts again from x.
        if (b > a) {
            j->setLatex(x->latex());
            j->setRange(xr);
        } else if (xr.end() > jr.location) {
            // The gap goes into the LaTeX with its dots. A joined part at (0, 2), two dots and an
            // item at (4, 1) give the range (0, 5). The condition above keeps the new length
            // positive.
            j->setLatex(j->latex() + gap + x->latex());
            j->setRange(PXRange(jr.location, xr.end() - jr.location));
        }
    }
    return j;
}

// Walks the combinations of the groups in generation order (first group
// slowest) and calls `visit` with each until it returns false.
void forEachCombination(const PXGroupList &groups, const std::function<bool(const PXMatchItemList &)> &visit)
{
    // With no groups, or with one group that has no items, there is no combination and visit is
    // not called.
    if (groups.isEmpty())
        return;
    for (const auto &g : groups) {
        if (g.isEmpty())
            return;
    }
    // One index per group, counted like an odometer with the last group turning fastest: group
    // sizes 2 and 3 give 00, 01, 02, 10, 11, 12.
    std::vector<qsizetype> digits(size_t(groups.size()), 0);
    PXMatchItemList items;
    for (;;) {
        // The same list is refilled for each visit, so a visitor that wants to keep or reorder it
        // must take a copy.
        items.clear();
        for (qsizetype j = 0; j < groups.size(); ++j)
            items.append(groups.at(j).at(digits[size_t(j)]));
        if (!visit(items))
            return;
        qsizetype j = groups.size() - 1;
        while (j >= 0) {
            if (++digits[size_t(j)] < groups.at(j).size())
                break;
            digits[size_t(j)] = 0;
            --j;
        }
        // The carry ran past the first group, which means that all indexes are back at zero and
        // every combination was visited.
        if (j < 0)
            return;
    }
}

} // namespace

// ---- grouping ---------------------------------------------------------------

std::optional<PXGroupList> PXMatchGroupManage::getGroups(const std::optional<PXMatchItemList> &items) const
{
    // No list gives no value, while an empty list gives an empty set of groups, so a caller can
    // tell the two apart.
    if (!items)
        return std::nullopt;
    PXGroupList groups;
    if (items->isEmpty())
        return groups;
    groups.append(PXMatchItemList{items->first()});
    for (qsizetype x = 1; x < items->size(); ++x) {
        const PXMatchItemPtr &item = items->at(x);
        bool stopped = false;
        for (qsizetype g = 0; g < groups.size() && !stopped; ++g) {
            PXMatchItemList &group = groups[g];
            const int r = PXMatchItemBase::getRangeRelation(group.first()->range(), item->range());
            // An item that encloses the head of a group becomes its new head. The search goes on
            // from here, so one item can head several groups.
            if (r == PXMatchItemBase::FirstInsideSecond) {
                group.prepend(item);
            } else if (r == PXMatchItemBase::Equal) {
                // An item with the same range as the head goes right behind it, and no further
                // group is tried.
                group.insert(1, item);
                stopped = true;
            } else if (r == PXMatchItemBase::SecondInsideFirst) {
                for (qsizetype j = 0;; ++j) {
                    // The last member is reached without finding one that contains the item, so it
                    // goes to the end. This is also what ends the loop for a group of one.
                    if (j + 1 >= group.size()) {
                        group.append(item);
                        break;
                    }
                    if (PXMatchItemBase::getRangeRelation(group.at(j + 1)->range(), item->range())
                        == PXMatchItemBase::SecondInsideFirst) {
                        group.insert(j, item);
                        break;
                    }
                }
                stopped = true;
            }
        }
        // This also holds for an item that has just become the head of a group, since only the
        // equal and inside cases stop the search.
        if (!stopped)
            groups.append(PXMatchItemList{item});
    }
    // The list is seeded with the first group because isContainGrp adds nothing to an empty list.
    PXGroupList reduced{groups.first()};
    for (const auto &group : groups)
        reduced = isContainGrp(reduced, group);
    return reduced;
}

// Returns the list with the group added as soon as one listed group is empty or starts with a
// different item. Heads are compared as pointers, so two items with equal content still count as
// different.
PXGroupList PXMatchGroupManage::isContainGrp(const PXGroupList &list, const PXMatchItemList &group)
{
    PXGroupList copy = list;
    if (group.isEmpty())
        return copy;
    for (const auto &g : list) {
        if (g.isEmpty() || g.first() != group.first()) {
            copy.append(group);
            return copy;
        }
    }
    return copy;
}

PXRangeLog PXRangeLog::rangLogWithLocation(qint64 location, qint64 lenght)
{
    PXRangeLog log;
    log.m_location = location;
    log.m_lenght = lenght;
    return log;
}

// ---- manager ----------------------------------------------------------------

PXAssociateManager *PXAssociateManager::shareAssociateManager()
{
    // Created on the first call and kept until the process ends. All callers share this one object
    // and with it the state of the last run.
    static PXAssociateManager *instance = new PXAssociateManager();
    return instance;
}

PXAssociateManager::PXAssociateManager(PXAssociateLibrary *library)
    : m_process(library), m_specialProcess(library), m_normalProcess(library)
{
}

// Multiplies the sizes of the groups from 0 up to and including index: sizes 2, 3 and 4 with index
// 1 give 6. A negative index or no groups gives 1, and an index past the end covers all groups.
qint64 PXAssociateManager::combinNum(const PXGroupList &groups, qint64 index)
{
    if (index < 0 || groups.isEmpty())
        return 1;
    qint64 n = 1;
    for (qint64 j = 0; j <= index && j < groups.size(); ++j)
        n *= groups.at(j).size();
    return n;
}

// The list grows with the product of the group sizes, so this suits small inputs only. The ranking
// values of the solutions stay 0 until the caller sets them.
PXSolutionList PXAssociateManager::combineGroups(const PXGroupList &groups)
{
    PXSolutionList out;
    forEachCombination(groups, [&out](const PXMatchItemList &items) {
        PXAssociateSolution s;
        s.setSolution(items);
        out.append(s);
        return true;
    });
    return out;
}

QList<qint64> PXAssociateManager::getRecommendValue(const PXMatchItemList &items)
{
    // Sorting a copy by class puts equal classes next to each other, so each class forms exactly
    // one run to count, and the caller's order is untouched.
    PXMatchItemList sorted = items;
    solitionsSortWithSpecialTypeNum(sorted);
    std::vector<std::pair<qint64, qint64>> runs;
    for (const auto &item : sorted) {
        const qint64 t = item->specialTypeNum();
        if (t == 0)
            continue;
        if (!runs.empty() && runs.back().first == t)
            ++runs.back().second;
        else
            runs.emplace_back(t, 1);
    }
    const auto [recommend, maxType, sum] = rankOfCounts(runs);
    // bestSolutionsByEnumeration reads these values by position, so their order must stay.
    return {recommend, maxType, sum};
}

PXSolutionList PXAssociateManager::bestSolutionsByEnumeration(const PXGroupList &groups, qsizetype count)
{
    PXSolutionList solutions = combineGroups(groups);
    for (auto &s : solutions) {
        const QList<qint64> v = getRecommendValue(s.solution());
        s.setRecommendValue(v.at(0));
        s.setMaxType(v.at(1));
        s.setSumValue(v.at(2));
    }
    // The least important key is sorted first. Each later stable sort keeps the earlier order
    // among its ties, which leaves recommend value before max type before sum, and generation
    // order last.
    solitionsSortWithSumValue(solutions);
    solitionsSortWithMaxType(solutions);
    solitionsSortWithRecommendValue(solutions);
    if (solutions.size() > count)
        solutions.resize(qMax<qsizetype>(count, 0));
    return solutions;
}

PXSolutionList PXAssociateManager::bestSolutions(const PXGroupList &groups, qsizetype count)
{
    if (groups.isEmpty() || count <= 0)
        return {};
    qint64 total = 1;
    for (const auto &g : groups) {
        if (g.isEmpty())
            return {};
        // The cap keeps the product from overflowing over many groups; only the comparison with
        // 256 below needs it.
        total = qMin<qint64>(total * g.size(), qint64(1) << 40);
    }
    // Listing everything is cheap up to here: eight groups of two are 256 combinations and are
    // listed, nine groups are 512 and take the way below. Both must give the same order.
    if (total <= 256)
        return bestSolutionsByEnumeration(groups, count);

    // The ranking values depend only on how many chosen items carry each
    // class: rank the reachable count profiles, then walk the combinations in
    // generation order only where a profile of the wanted rank is reachable.
    QList<qint64> classes;
    // Class 0 is left out because rankOfCounts ignores it, which keeps the profiles short.
    for (const auto &g : groups) {
        for (const auto &item : g) {
            const qint64 t = item->specialTypeNum();
            if (t != 0 && !classes.contains(t))
                classes.append(t);
        }
    }
    using Profile = std::vector<quint16>;
    // A profile holds one count per class, in the order of classes. A group raises at most one
    // count by one, so quint16 is enough for up to 65535 groups.
    const size_t m = size_t(classes.size());
    const size_t groupCount = size_t(groups.size());
    std::vector<std::vector<int>> classOf(groupCount);
    std::vector<std::vector<int>> distinctClasses(groupCount);
    for (size_t j = 0; j < groupCount; ++j) {
        for (const auto &item : groups.at(qsizetype(j))) {
            const qint64 t = item->specialTypeNum();
            const int c = t == 0 ? -1 : int(classes.indexOf(t));
            classOf[j].push_back(c);
            // Items of the same class in a group lead to the same profile, so each class is tried
            // once per group.
            if (std::find(distinctClasses[j].begin(), distinctClasses[j].end(), c) == distinctClasses[j].end())
                distinctClasses[j].push_back(c);
        }
    }
    // reachable[j] holds the profiles that the groups from j to the last can produce. It is filled
    // from the back, starting with the all-zero profile for no groups left, so reachable[0] covers
    // whole combinations.
    std::vector<std::set<Profile>> reachable(groupCount + 1);
    reachable[groupCount].insert(Profile(m, 0));
    for (size_t j = groupCount; j-- > 0;) {
        for (const Profile &p : reachable[j + 1]) {
            for (int c : distinctClasses[j]) {
                Profile q = p;
                if (c >= 0)
                    ++q[size_t(c)];
                reachable[j].insert(q);
            }
        }
    }
    const auto keyOf = [&](const Profile &p) {
        std::vector<std::pair<qint64, qint64>> counts;
        for (size_t c = 0; c < m; ++c)
            counts.emplace_back(classes.at(qsizetype(c)), qint64(p[c]));
        return rankOfCounts(counts);
    };
    // Tuples compare from left to right, so the greatest key comes first in ranking order.
    // Different profiles can share a key: classes 1, 4, 5 and classes 2, 3, 5 both give 3, 5, 10.
    // They are kept together so that their combinations come out in generation order.
    std::map<RankKey, std::vector<Profile>, std::greater<RankKey>> byRank;
    for (const Profile &p : reachable[0])
        byRank[keyOf(p)].push_back(p);

    PXSolutionList out;
    for (const auto &[key, targets] : byRank) {
        // Tells whether the groups from depth on can still complete the partial counts to one of
        // the target profiles: the missing counts must not be negative and must be reachable from
        // there.
        const auto feasible = [&](const Profile &partial, size_t depth) {
            for (const Profile &t : targets) {
                Profile rest(m, 0);
                bool ok = true;
                for (size_t c = 0; c < m && ok; ++c) {
                    if (t[c] < partial[c])
                        ok = false;
                    else
                        rest[c] = quint16(t[c] - partial[c]);
                }
                if (ok && reachable[depth].count(rest))
                    return true;
            }
            return false;
        };
        PXMatchItemList chosen;
        // Picks an item for each group in turn, in list order, which gives the generation order of
        // forEachCombination. The result is false once enough solutions are found, and that ends
        // the walk at all levels.
        std::function<bool(size_t, const Profile &)> walk = [&](size_t depth, const Profile &partial) -> bool {
            if (depth == groupCount) {
                PXAssociateSolution s;
                s.setSolution(chosen);
                s.setRecommendValue(std::get<0>(key));
                s.setMaxType(std::get<1>(key));
                s.setSumValue(std::get<2>(key));
                out.append(s);
                return out.size() < count;
            }
            const PXMatchItemList &group = groups.at(qsizetype(depth));
            for (qsizetype i = 0; i < group.size(); ++i) {
                Profile q = partial;
                const int c = classOf[depth][size_t(i)];
                if (c >= 0)
                    ++q[size_t(c)];
                // Without this check the walk would go through every combination; with it, each
                // branch entered leads to at least one solution of the current rank.
                if (!feasible(q, depth + 1))
                    continue;
                chosen.append(group.at(i));
                const bool more = walk(depth + 1, q);
                chosen.removeLast();
                if (!more)
                    return false;
            }
            return true;
        };
        // Later keys rank lower, so nothing after this point can belong to the first count
        // solutions.
        if (!walk(0, Profile(m, 0)))
            break;
    }
    return out;
}

// This sort and the two after it must stay stable, since callers chain them from the least to the
// most important key.
PXSolutionList &PXAssociateManager::solitionsSortWithSumValue(PXSolutionList &solutions)
{
    std::stable_sort(solutions.begin(), solutions.end(),
                     [](const auto &a, const auto &b) { return a.sumValue() > b.sumValue(); });
    return solutions;
}

PXSolutionList &PXAssociateManager::solitionsSortWithMaxType(PXSolutionList &solutions)
{
    std::stable_sort(solutions.begin(), solutions.end(),
                     [](const auto &a, const auto &b) { return a.maxType() > b.maxType(); });
    return solutions;
}

PXSolutionList &PXAssociateManager::solitionsSortWithRecommendValue(PXSolutionList &solutions)
{
    std::stable_sort(solutions.begin(), solutions.end(),
                     [](const auto &a, const auto &b) { return a.recommendValue() > b.recommendValue(); });
    return solutions;
}

// Orders groups by where their first item starts; an empty group counts as location 0. The order
// decides which group varies slowest and so how ties in the ranking are broken.
PXGroupList &PXAssociateManager::solitionsSortWithGroup(PXGroupList &groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const PXMatchItemList &a, const PXMatchItemList &b) {
        const quint64 la = a.isEmpty() ? 0 : a.first()->range().location;
        const quint64 lb = b.isEmpty() ? 0 : b.first()->range().location;
        return la < lb;
    });
    return groups;
}

PXMatchItemList &PXAssociateManager::solitionsSortWithSpecialTypeNum(PXMatchItemList &items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return a->specialTypeNum() < b->specialTypeNum(); });
    return items;
}

PXMatchItemList &PXAssociateManager::itemsSortWithItemsLocation(PXMatchItemList &items)
{
    pxSortByLocation(items);
    return items;
}

// Overwrites the item's range with c repeated once per character: in "abc" the range (1, 2) with
// "#" gives "a##". A range that starts behind the text leaves it unchanged.
QString PXAssociateManager::stringReplace(const QString &text, const PXMatchItemBase &item, const QString &c)
{
    const PXRange r = item.range();
    if (r.location > quint64(text.size()))
        return text;
    const qsizetype len = qsizetype(qMin<quint64>(r.length, quint64(text.size()) - r.location));
    QString out = text;
    out.replace(qsizetype(r.location), len, c.repeated(qsizetype(r.length)));
    return out;
}

// Keeps the first item for each LaTeX string and the order of the list, so the better-ranked of
// two equal suggestions survives.
PXMatchItemList PXAssociateManager::distinctItem(const PXMatchItemList &items)
{
    PXMatchItemList out;
    QSet<QString> seen;
    for (const auto &item : items) {
        if (item->latex().isNull())
            throw PXAssociateFailure();
        if (seen.contains(item->latex()))
            continue;
        seen.insert(item->latex());
        out.append(item);
    }
    return out;
}

// Adds a record unless one with the same LaTeX exists, in which case the earlier range stays.
// associatextNew reads the same three keys back.
void PXAssociateManager::readLatexInfoFromItem(const PXMatchItemBase &item, QList<QVariantMap> &records)
{
    if (item.latex().isNull())
        throw PXAssociateFailure();
    for (const auto &r : records) {
        if (r.value(QStringLiteral("latex")).toString() == item.latex())
            return;
    }
    records.append(QVariantMap{{QStringLiteral("latex"), item.latex()},
                               {QStringLiteral("itemLocation"), QVariant::fromValue<qulonglong>(item.range().location)},
                               {QStringLiteral("itemLength"), QVariant::fromValue<qulonglong>(item.range().length)}});
}

// Extends the chosen items with normal matches, groups the outcome again and joins each
// combination. Only joins that reach the end of the text are returned. With specialOption 1 the
// slash, a leading sign and equals signs are masked first, so that the parts around them are
// matched on their own.
PXMatchItemList PXAssociateManager::itemAdjoin(const PXMatchItemList &items, const QString &text,
                                               const std::optional<QStringList> &chars, quint64 specialOption)
{
    PXAssist::logInfoText(QStringLiteral("itemAdjoinStart:%1").arg(text));
    QString t = text;
    PXMatchItemList list = items;
    PXMatchItemList result;
    std::optional<PXRangeLog> slash;
    QList<PXRangeLog> equals;
    QString c;
    if (specialOption == 1 && chars && !chars->isEmpty()) {
        c = chars->first();
        const QList<PXRange> found = PXAssist::allMatches(c, t);
        // Only a single match is masked and remembered; with none or several, slash stays empty
        // and the later passes with the restored text are skipped.
        if (found.size() == 1) {
            const PXRange r = found.first();
            // The mask is as long as the text it covers, so all item ranges stay valid.
            t.replace(qsizetype(r.location), qsizetype(r.length), QString(qsizetype(r.length), QLatin1Char('#')));
            slash = PXRangeLog::rangLogWithLocation(qint64(r.location), qint64(r.length));
        }
        if (!t.isEmpty() && (t.at(0) == QLatin1Char('+') || t.at(0) == QLatin1Char('-') || t.at(0) == QChar(0x00B1)))
            t[0] = QLatin1Char('$');
        // Each equals sign is swapped one for one and its place kept, so that it can be put back
        // at the same index.
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t.at(i) == QLatin1Char('=')) {
                equals.append(PXRangeLog::rangLogWithLocation(i, 1));
                t[i] = QLatin1Char('$');
            }
        }
    }

    m_normalProcess.getmatchedItemFromText(&list, t);
    std::optional<PXGroupList> groups = m_groupManage.getGroups(list);
    if (groups) {
        solitionsSortWithGroup(*groups);
        qint64 walked = 0;
        forEachCombination(*groups, [&](const PXMatchItemList &combination) {
            ++walked;
            // The visitor gets a shared list that is refilled for each combination, so sorting and
            // extending need a copy.
            PXMatchItemList sorted = combination;
            itemsSortWithItemsLocation(sorted);
            QString joinText = t;
            if (slash) {
                // The masks come off in two steps, first the slash and then the equals signs, with
                // a matching pass after each. The items are sorted again each time because
                // joinItems relies on location order.
                QString u = t;
                u.replace(qsizetype(slash->location()), qsizetype(slash->lenght()), c);
                m_normalProcess.getmatchedItemFromText(&sorted, u);
                itemsSortWithItemsLocation(sorted);
                for (const PXRangeLog &e : equals)
                    u[qsizetype(e.location())] = QLatin1Char('=');
                m_normalProcess.getmatchedItemFromText(&sorted, u);
                itemsSortWithItemsLocation(sorted);
                // The gaps between items must be read from the text that the last pass matched,
                // not from the masked one.
                joinText = u;
            }
            PXMatchItemPtr joined = joinItems(sorted, joinText);
            // A join that stops short of the end does not cover what was typed last, so it is
            // dropped.
            if (joined && joined->range().end() == quint64(joinText.size()))
                result.append(joined);
            // The combination numbered 4096 is still joined before the walk stops.
            return walked < kJoinCombinationLimit;
        });
        // A run calls this method several times, so the largest count is kept; associatextNew
        // resets it at the start.
        m_lastRunJoinCombinations = qMax(m_lastRunJoinCombinations, walked);
    }
    PXAssist::logInfoText(QStringLiteral("itemAdjoinFinish:%1").arg(text));
    return result;
}

std::optional<QList<QVariantMap>> PXAssociateManager::associatextNew(const QString &word, bool isVector)
{
    PXAssist::logInfoText(QStringLiteral("associatextNewStart:%1").arg(word));
    m_lastRunJoinCombinations = 0;
    try {
        // The order matters: processSpecialWord takes the keywords, and only after it are the
        // special items, the standard items and the working text read back.
        const std::optional<PXKeyWordMatchList> keywords = m_process.processKeyWord(word);
        m_specialProcess.processSpecialWord(keywords, word);
        const PXSpecialItemList special = m_specialProcess.specialMatchItems();
        m_standardItems = m_specialProcess.standardItems();
        const QString working = m_specialProcess.temSrcText();

        const qsizetype keep = isVector ? 10 : 5;
        PXSolutionList solutions;
        if (!special.isEmpty()) {
            // getGroups takes a list of base item pointers, so the special items are copied into
            // one.
            PXMatchItemList specialCopy;
            for (const auto &s : special)
                specialCopy.append(s);
            const auto context = m_contextProcess.processContext(special, working, isVector);
            // Context items give solutions for vector input only. These go in first, so the stable
            // sorts below keep them ahead of special solutions with the same rank.
            if (isVector) {
                if (auto groups = m_groupManage.getGroups(context))
                    solutions.append(bestSolutions(solitionsSortWithGroup(*groups), keep));
            }
            if (auto groups = m_groupManage.getGroups(specialCopy))
                solutions.append(bestSolutions(solitionsSortWithGroup(*groups), keep));
            // Both sources were ranked on their own, so the merged list is ranked again and cut
            // back to the same limit.
            solitionsSortWithSumValue(solutions);
            solitionsSortWithMaxType(solutions);
            solitionsSortWithRecommendValue(solutions);
            if (solutions.size() > keep)
                solutions.resize(keep);
        }

        PXMatchItemList candidates;
        if (!solutions.isEmpty()) {
            for (const auto &s : solutions) {
                if (s.solution().isEmpty())
                    continue;
                // The slash variant comes before the plain one, so on equal LaTeX distinctItem
                // keeps the item from the slash variant.
                if (working.contains(QLatin1Char('/')))
                    candidates.append(itemAdjoin(s.solution(), working, QStringList{QStringLiteral("/")}, 1));
                candidates.append(itemAdjoin(s.solution(), working, std::nullopt, 0));
            }
        } else {
            // Without a ranked solution the normal matches on the working text are used directly.
            candidates = m_normalProcess.getmatchedItemFromText(nullptr, working);
            pxSortByLocation(candidates);
        }

        QList<QVariantMap> records;
        for (const auto &e : distinctItem(candidates)) {
            // Ranges count in the working text, whose length can differ from the typed word. For
            // each standard item within e the difference is added back: if e has length 4 and such
            // an item has length 1 now and 3 before, n becomes 6.
            qint64 n = qint64(e->range().length);
            for (const auto &h : m_standardItems) {
                const int r = PXMatchItemBase::getRangeRelation(e->range(), h->rangeNew());
                if (r == PXMatchItemBase::SecondInsideFirst || r == PXMatchItemBase::Equal)
                    n += qint64(h->range().length) - qint64(h->rangeNew().length);
            }
            // The corrected range refers to the word as typed.
            e->setRangeLimitedTo(PXRange(e->range().location, quint64(qMax<qint64>(n, 0))), word);
            readLatexInfoFromItem(*e, records);
        }
        if (working.isEmpty())
            records.clear();

        QList<QVariantMap> kept;
        const QString nestedArrow = QStringLiteral("\\overrightarrow{\\overrightarrow");
        for (const auto &r : records) {
            // Only a record that ends exactly at the end of the typed word is kept, checked here
            // on the corrected range.
            const quint64 end = r.value(QStringLiteral("itemLocation")).toULongLong()
                                + r.value(QStringLiteral("itemLength")).toULongLong();
            if (end != quint64(word.size()))
                continue;
            if (r.value(QStringLiteral("latex")).toString().contains(nestedArrow))
                continue;
            kept.append(r);
        }
        PXAssist::logInfoText(QStringLiteral("associatextNewFinish:%1").arg(working));
        return kept;
    } catch (...) {
        // Any exception ends here, including PXAssociateFailure. The caller gets no value, which
        // differs from an empty list for a run that found nothing.
        PXAssist::logInfoText(QStringLiteral("associatextNewFinish:%1").arg(word));
        return std::nullopt;
    }
}
