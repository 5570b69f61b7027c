#pragma once
// Special words: standardises the word (Greek names and their synonyms),
// builds LaTeX items for keyword matches by kind, and items for the runs of
// letters and digits that no keyword covers. Also the vector-context step.

#include "formulaassist/PXAssociateLibrary.h"
#include "formulaassist/PXMatchItems.h"

#include <optional>

using PXSpecialItemList = QList<std::shared_ptr<PXSpecialmatchItem>>;
using PXStandardItemList = QList<std::shared_ptr<PXStandardItem>>;
using PXBackupItemList = QList<std::shared_ptr<PXBackupItem>>;

class PXSpecialProcess {
public:
    explicit PXSpecialProcess(PXAssociateLibrary *library = nullptr);

    void processSpecialWord(const std::optional<PXKeyWordMatchList> &keywordMatches, const QString &srcText);

    PXKeyWordMatchList wordStandard(const std::optional<PXKeyWordMatchList> &keywordMatches, const QString &srcText);
    static QString shieldKeyWord(const std::optional<PXKeyWordMatchList> &keywordMatches, const QString &text);
    static QString unShieldKeyWord(const std::optional<PXKeyWordMatchList> &keywordMatches, const QString &text);
    static PXStandardItemList createStandItemPairs(const PXOrderedStringMap &pairs, const QString &srcText,
                                                   const QString &changeText);

    static std::shared_ptr<PXSpecialmatchItem> buildLogLatex(const PXKeyWordMatchItems &k, const QString &text);
    static std::shared_ptr<PXSpecialmatchItem> buildLnLatex(const PXKeyWordMatchItems &k, const QString &text);
    static std::shared_ptr<PXSpecialmatchItem> buildLimitationLatex(const PXKeyWordMatchItems &k,
                                                                    const QString &text);
    PXSpecialItemList buildTrigonometryLatex(const PXKeyWordMatchItems &k, const QString &text) const;
    static PXSpecialItemList buildMultiLettersLatex(const PXSpecialItemList &items, const QString &text);

    // The text with the keyword's table text inside k's range replaced by a
    // run of c; an absent text gives none (a null string).
    static QString stringReplace(const QString &text, const PXKeyWordMatchItems &k, const QString &c);
    static bool isNum(const QString &text);

    const QString &srcText() const { return m_srcText; }
    void setSrcText(const QString &v) { m_srcText = v; }
    const PXSpecialItemList &specialMatchItems() const { return m_specialMatchItems; }
    void setSpecialMatchItems(const PXSpecialItemList &v) { m_specialMatchItems = v; }
    const PXBackupItemList &greekBackupWord() const { return m_greekBackupWord; }
    void setGreekBackupWord(const PXBackupItemList &v) { m_greekBackupWord = v; }
    const PXStandardItemList &standardItems() const { return m_standardItems; }
    void setStandardItems(const PXStandardItemList &v) { m_standardItems = v; }
    const QString &temSrcText() const { return m_temSrcText; }
    void setTemSrcText(const QString &v) { m_temSrcText = v; }

    static constexpr const char *kPlistMatchFailed = "SpecialWord plist match failed,please check the plist!";

private:
    PXAssociateLibrary *library() const;

    PXAssociateLibrary *m_library;
    QString m_srcText;
    PXSpecialItemList m_specialMatchItems;
    PXBackupItemList m_greekBackupWord;
    PXStandardItemList m_standardItems;
    QString m_temSrcText;
};

class PXContextProcess {
public:
    PXContextProcess() = default;

    // Vector items for the special items; none unless `isVector` is set.
    std::optional<PXMatchItemList> processContext(const PXSpecialItemList &specialItems, const QString &srcText,
                                                  bool isVector);

    const PXMatchItemList &contextItems() const { return m_contextItems; }
    void setContextItems(const PXMatchItemList &v) { m_contextItems = v; }

private:
    PXMatchItemList m_contextItems;
};
