/*
 * Holds the tree of match items: a base with range, LaTeX, source text and links up and down, and
 * subclasses that add the few fields of their kind. Items live in shared pointers; a parent owns
 * its sub-items, while these point back weakly. The range setters cut a length against the text
 * held at that moment, so the order of setSourceText and setRange matters.
 */
#pragma once
// Match items: a piece of the typed word with the LaTeX it stands for.

#include "formulaassist/PXAssistSupport.h"

#include <QList>
#include <QString>

#include <memory>

class PXKeyWordItem;
class PXMatchItemBase;
using PXMatchItemPtr = std::shared_ptr<PXMatchItemBase>;
using PXMatchItemList = QList<PXMatchItemPtr>;

// Create items in a shared_ptr: addSubMatchItem takes the parent link from weak_from_this, which
// is empty for an object on the stack.
class PXMatchItemBase : public std::enable_shared_from_this<PXMatchItemBase> {
public:
    // Results of getRangeRelation. Equal ranges give Equal and neither of the two inside values,
    // so a containment test that should accept them must check for both.
    enum Relation { Disjoint = 1, SecondInsideFirst = 2, FirstInsideSecond = 3, Overlapping = 4, Equal = 5 };

    PXMatchItemBase() = default;
    // A copy shares the sub-items without becoming their parent: their link still leads to the
    // original. Ownership is not shared either, so a copy needs a shared_ptr of its own.
    PXMatchItemBase(const PXMatchItemBase &) = default;
    virtual ~PXMatchItemBase();

    static int getRangeRelation(PXRange first, PXRange second);

    // Makes `item` a sub-item of the receiver (same object at most once).
    void addSubMatchItem(const PXMatchItemPtr &item);
    // A new base item with the receiver's source text, range and parent.
    PXMatchItemPtr matchItemBase() const;

    PXRange range() const { return m_range; }
    // The length is cut to 100 and, when the source text is not empty, to
    // the length of the source text.
    void setRange(PXRange range);
    // The same, with the length cut to `limitText` instead of the source text.
    void setRangeLimitedTo(PXRange range, const QString &limitText);

    const QString &latex() const { return m_latex; }
    void setLatex(const QString &v) { m_latex = v; }
    const QString &sourceText() const { return m_sourceText; }
    // Does not cut the range again; one set earlier keeps its length.
    void setSourceText(const QString &v) { m_sourceText = v; }
    qint64 specialTypeNum() const { return m_specialTypeNum; }
    void setSpecialTypeNum(qint64 v) { m_specialTypeNum = v; }
    qint64 recommendValue() const { return m_recommendValue; }
    void setRecommendValue(qint64 v) { m_recommendValue = v; }
    qint64 maxType() const { return m_maxType; }
    void setMaxType(qint64 v) { m_maxType = v; }
    // Null for an item without a parent and also once the parent has been destroyed.
    PXMatchItemPtr parentMatchItem() const { return m_parentMatchItem.lock(); }
    // Sets the upward link only and leaves the parent's list alone; addSubMatchItem sets both
    // sides.
    void setParentMatchItem(const PXMatchItemPtr &v) { m_parentMatchItem = v; }
    // Absent (empty) until the first sub-item is added.
    const PXMatchItemList &subMatchItems() const { return m_subMatchItems; }
    // Lets a caller sort the list in place. Items put in through this reference or through
    // setSubMatchItems get no parent link, source text or duplicate check.
    PXMatchItemList &mutableSubMatchItems() { return m_subMatchItems; }
    void setSubMatchItems(const PXMatchItemList &v) { m_subMatchItems = v; }

private:
    QString m_latex; // null when the item carries no LaTeX
    QString m_sourceText;
    qint64 m_specialTypeNum = 0;
    qint64 m_recommendValue = 0;
    qint64 m_maxType = 0;
    // Weak because the parent holds its sub-items by shared_ptr; a shared link back would form a
    // cycle that is never freed.
    std::weak_ptr<PXMatchItemBase> m_parentMatchItem;
    PXMatchItemList m_subMatchItems;
    PXRange m_range;
};

// Keeps the table entry itself, and keyWordString reads the text from it on each call. Without an
// entry that text is a null string.
class PXKeyWordMatchItems : public PXMatchItemBase {
public:
    static std::shared_ptr<PXKeyWordMatchItems> keyWordmatchItem(const std::shared_ptr<PXKeyWordItem> &keyItem,
                                                                 PXRange range, const QString &sourceText);
    const std::shared_ptr<PXKeyWordItem> &keyItem() const { return m_keyItem; }
    void setKeyItem(const std::shared_ptr<PXKeyWordItem> &v) { m_keyItem = v; }
    // The keyword's text as written in the table.
    QString keyWordString() const;

private:
    std::shared_ptr<PXKeyWordItem> m_keyItem;
};
using PXKeyWordMatchList = QList<std::shared_ptr<PXKeyWordMatchItems>>;

class PXSpecialmatchItem : public PXMatchItemBase {
public:
    static std::shared_ptr<PXSpecialmatchItem> specialMatchItem(const QString &latex, PXRange range,
                                                                const QString &sourceText);
    bool contextEnable() const { return m_contextEnable; }
    void setContextEnable(bool v) { m_contextEnable = v; }

private:
    bool m_contextEnable = false;
};

// The factory stores the word and leaves latex() null until setLatex is called.
class PXBackupItem : public PXSpecialmatchItem {
public:
    static std::shared_ptr<PXBackupItem> backupItem(const QString &backUpWord, PXRange range,
                                                    const QString &sourceText);
    const QString &backUpWord() const { return m_backUpWord; }
    void setBackUpWord(const QString &v) { m_backUpWord = v; }

private:
    QString m_backUpWord;
};

// Carries two ranges: the base's range(), filled from oldRange, and rangeNew. pxSortByLocation
// looks at range() only.
class PXStandardItem : public PXSpecialmatchItem {
public:
    static std::shared_ptr<PXStandardItem> standardItem(const QString &standardWord, PXRange rangeNew,
                                                        const QString &srcWord, PXRange oldRange,
                                                        const QString &sourceText);
    const QString &standardWord() const { return m_standardWord; }
    void setStandardWord(const QString &v) { m_standardWord = v; }
    const QString &srcWord() const { return m_srcWord; }
    void setSrcWord(const QString &v) { m_srcWord = v; }
    PXRange rangeNew() const { return m_rangeNew; }
    void setRangeNew(PXRange v) { m_rangeNew = v; }

private:
    QString m_standardWord;
    QString m_srcWord;
    PXRange m_rangeNew;
};

// Derives from the base directly, so a cast to PXSpecialmatchItem fails for it, unlike for the
// backup and standard items.
class PXContextmatchItem : public PXMatchItemBase {
public:
    static std::shared_ptr<PXContextmatchItem> contextMatchItem(const QString &latex, PXRange range,
                                                                const QString &sourceText);
    bool isBackupItem() const { return m_isBackupItem; }
    void setIsBackupItem(bool v) { m_isBackupItem = v; }

private:
    bool m_isBackupItem = false;
};

// Adds no fields; only the dynamic type tells it from other items.
class PXTrigonometryMatchItem : public PXMatchItemBase {
public:
    static std::shared_ptr<PXTrigonometryMatchItem> trigonometryMatchItem(const QString &latex, PXRange range,
                                                                          const QString &sourceText);
};

// Has no factory, so its maker sets each field. Set the source text before the range if the length
// is to be cut to the text. The associated items are a list apart from the sub-items, and the
// setter gives them no parent.
class PXNormalMatchItem : public PXMatchItemBase {
public:
    const QString &matchText() const { return m_matchText; }
    void setMatchText(const QString &v) { m_matchText = v; }
    const PXMatchItemList &associateMatchItems() const { return m_associateMatchItems; }
    void setAssociateMatchItems(const PXMatchItemList &v) { m_associateMatchItems = v; }

private:
    QString m_matchText;
    PXMatchItemList m_associateMatchItems;
};

// Stable sort of items by range location, ascending.
void pxSortByLocation(PXMatchItemList &items);
