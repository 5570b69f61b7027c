#pragma once
// Association rules: recognises formula shapes in the word by the rules'
// patterns and fills the rules' LaTeX templates with the matched tokens or
// with the LaTeX of items found earlier inside the match.

#include "formulaassist/PXAssociateLibrary.h"
#include "formulaassist/PXMatchItems.h"

#include <optional>

class PXASMatchItem : public PXMatchItemBase {
public:
    static std::shared_ptr<PXASMatchItem> PXASMatchItemWith(const QString &matchText, PXRange range,
                                                            const QString &sourceText);

    // Sets latex (one result) or SubLatexs (any other number of results);
    // an error while building leaves the item without LaTeX.
    void convertToLatex(bool flag = true);
    // Fills the templates; none when a location does not index the
    // replacements (a malformed rule).
    static std::optional<QStringList> parseLatexWithoutVector(const QStringList &templates,
                                                              QStringList replacements,
                                                              const QList<qint64> &locations,
                                                              bool isTrigonometric = false);
    static QString translateChineseNum2ArabNum(const QString &text);

    const std::optional<QStringList> &SubLatexs() const { return m_subLatexs; }
    void setSubLatexs(const std::optional<QStringList> &v) { m_subLatexs = v; }
    const QString &matchText() const { return m_matchText; }
    void setMatchText(const QString &v) { m_matchText = v; }
    const std::shared_ptr<PXAssociationItem> &associationItem() const { return m_associationItem; }
    void setAssociationItem(const std::shared_ptr<PXAssociationItem> &v) { m_associationItem = v; }

private:
    std::optional<QStringList> m_subLatexs;
    QString m_matchText;
    std::shared_ptr<PXAssociationItem> m_associationItem;
};

class PXNormalProcess {
public:
    explicit PXNormalProcess(PXAssociateLibrary *library = nullptr);

    // Runs the rules over `text` in passes. `items` (when given) are taken as
    // already matched: they are masked, absorbed as sub-items of matches that
    // cover them (leaving the list) and the new items are appended. Returns
    // the list (a new one when none was given).
    PXMatchItemList getmatchedItemFromText(PXMatchItemList *items, const QString &text,
                                           const QString &needReplace = QString());

    // Text with the item's span replaced by a run of c; null for an absent
    // or empty text or an absent item.
    static QString stringReplace(const QString &text, const PXMatchItemBase *item, const QString &c);
    static bool rangeContainsTargetRange(PXRange range, PXRange target);
    static PXMatchItemList &solitionsSortWithLocation(PXMatchItemList &items);

    const QString &srcText() const { return m_srcText; }
    void setSrcText(const QString &v) { m_srcText = v; }
    const PXAssociationItemList &associationItems() const { return m_associationItems; }
    void setAssociationItems(const PXAssociationItemList &v) { m_associationItems = v; }

private:
    QString m_srcText;
    PXAssociationItemList m_associationItems;
};
