#pragma once
// The matching pipeline: keywords, special words, grouping of overlapping
// items into alternatives, ranking of their combinations, joining of the
// best ones with the association rules, and the result records.

#include "formulaassist/PXAssociateLibrary.h"
#include "formulaassist/PXMatchItems.h"
#include "formulaassist/PXNormalProcess.h"
#include "formulaassist/PXSpecialProcess.h"
#include "formulaassist/PXkeyWordProcess.h"

#include <QVariantMap>

#include <optional>

// One combination: an item from each group, in group order.
class PXAssociateSolution {
public:
    const PXMatchItemList &solution() const { return m_solution; }
    PXMatchItemList &mutableSolution() { return m_solution; }
    void setSolution(const PXMatchItemList &v) { m_solution = v; }
    qint64 recommendValue() const { return m_recommendValue; }
    void setRecommendValue(qint64 v) { m_recommendValue = v; }
    qint64 maxType() const { return m_maxType; }
    void setMaxType(qint64 v) { m_maxType = v; }
    qint64 sumValue() const { return m_sumValue; }
    void setSumValue(qint64 v) { m_sumValue = v; }

private:
    PXMatchItemList m_solution;
    qint64 m_recommendValue = 0;
    qint64 m_maxType = 0;
    qint64 m_sumValue = 0;
};
using PXSolutionList = QList<PXAssociateSolution>;
using PXGroupList = QList<PXMatchItemList>;

class PXMatchGroupManage {
public:
    std::optional<PXGroupList> getGroups(const std::optional<PXMatchItemList> &items) const;
    static PXGroupList isContainGrp(const PXGroupList &list, const PXMatchItemList &group);
};

// The place of a slash, remembered while joining.
class PXRangeLog {
public:
    static PXRangeLog rangLogWithLocation(qint64 location, qint64 lenght);
    qint64 location() const { return m_location; }
    void setLocation(qint64 v) { m_location = v; }
    qint64 lenght() const { return m_lenght; }
    void setLenght(qint64 v) { m_lenght = v; }

private:
    qint64 m_location = 0;
    qint64 m_lenght = 0;
};

class PXAssociateManager {
public:
    // Joins walk at most this many combinations per call.
    static constexpr qint64 kJoinCombinationLimit = 4096;

    static PXAssociateManager *shareAssociateManager();
    explicit PXAssociateManager(PXAssociateLibrary *library = nullptr);

    // Result records {"latex", "itemLocation", "itemLength"} in rank order;
    // none when the run failed.
    std::optional<QList<QVariantMap>> associatextNew(const QString &word, bool isVector);

    // Every combination, in generation order (first group slowest).
    static PXSolutionList combineGroups(const PXGroupList &groups);
    static qint64 combinNum(const PXGroupList &groups, qint64 index);
    // The first `count` combinations of the ranking order (recommend value,
    // max type, sum value, all descending; ties in generation order), with
    // their ranking values, without listing every combination.
    static PXSolutionList bestSolutions(const PXGroupList &groups, qsizetype count);
    // The same by listing and sorting every combination.
    static PXSolutionList bestSolutionsByEnumeration(const PXGroupList &groups, qsizetype count);
    static QList<qint64> getRecommendValue(const PXMatchItemList &items);

    PXMatchItemList itemAdjoin(const PXMatchItemList &items, const QString &text,
                               const std::optional<QStringList> &chars, quint64 specialOption);
    static PXMatchItemList distinctItem(const PXMatchItemList &items);
    static void readLatexInfoFromItem(const PXMatchItemBase &item, QList<QVariantMap> &records);

    static PXSolutionList &solitionsSortWithSumValue(PXSolutionList &solutions);
    static PXSolutionList &solitionsSortWithMaxType(PXSolutionList &solutions);
    static PXSolutionList &solitionsSortWithRecommendValue(PXSolutionList &solutions);
    static PXGroupList &solitionsSortWithGroup(PXGroupList &groups);
    static PXMatchItemList &solitionsSortWithSpecialTypeNum(PXMatchItemList &items);
    static PXMatchItemList &itemsSortWithItemsLocation(PXMatchItemList &items);
    static QString stringReplace(const QString &text, const PXMatchItemBase &item, const QString &c);

    const PXStandardItemList &standardItems() const { return m_standardItems; }
    void setStandardItems(const PXStandardItemList &v) { m_standardItems = v; }
    PXMatchGroupManage &groupManage() { return m_groupManage; }
    PXkeyWordProcess &process() { return m_process; }
    PXSpecialProcess &specialProcess() { return m_specialProcess; }
    PXContextProcess &contextProcess() { return m_contextProcess; }
    PXNormalProcess &normalProcess() { return m_normalProcess; }

    // The most combinations one join walked during the last run.
    qint64 lastRunJoinCombinations() const { return m_lastRunJoinCombinations; }

private:
    PXStandardItemList m_standardItems;
    PXMatchGroupManage m_groupManage;
    PXkeyWordProcess m_process;
    PXSpecialProcess m_specialProcess;
    PXContextProcess m_contextProcess;
    PXNormalProcess m_normalProcess;
    qint64 m_lastRunJoinCombinations = 0;
};
