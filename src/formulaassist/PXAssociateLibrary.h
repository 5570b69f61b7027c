#pragma once
// The suggestion rule tables and their shared holder.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>

#include <memory>
#include <utility>

struct PropertyListValue;

// One association rule: a pattern, its LaTeX templates and slot locations.
class PXAssociationItem {
public:
    static std::shared_ptr<PXAssociationItem> associationItem(const QString &pattern, const QStringList &latex,
                                                              const QList<qint64> &locations);

    const QString &regularExpression() const { return m_regularExpression; }
    void setRegularExpression(const QString &v) { m_regularExpression = v; }
    const QStringList &assocLatexs() const { return m_assocLatexs; }
    void setAssocLatexs(const QStringList &v) { m_assocLatexs = v; }
    const QList<qint64> &location() const { return m_location; }
    void setLocation(const QList<qint64> &v) { m_location = v; }

private:
    QString m_regularExpression;
    QStringList m_assocLatexs;
    QList<qint64> m_location;
};

// One keyword of "KeyWord.plist".
class PXKeyWordItem {
public:
    enum Type : quint64 { None = 0, Logarithm = 1, Lnarithm = 2, Trigonometry = 3, Limitation = 4, BoxType = 5 };

    // Fills the receiver from one entry: element 0 the pattern, element 1 the
    // type name. An entry with fewer than two elements leaves it unchanged.
    void keyWordItem(const QStringList &entry);
    static quint64 checkKeyWordType(const QString &name);

    const QString &keyWordString() const { return m_keyWordString; }
    void setKeyWordString(const QString &v) { m_keyWordString = v; }
    quint64 type() const { return m_type; }
    void setType(quint64 v) { m_type = v; }

private:
    QString m_keyWordString;
    quint64 m_type = None;
};

// One entry of "TrigonWordList".
class PXTrigonometryItem {
public:
    static std::shared_ptr<PXTrigonometryItem> trigonometryItem(const QString &key, const QString &specialExpression);

    const QString &key() const { return m_key; }
    void setKey(const QString &v) { m_key = v; }
    const QString &specialExpression() const { return m_specialExpression; }
    void setSpecialExpression(const QString &v) { m_specialExpression = v; }

private:
    QString m_key;
    QString m_specialExpression;
};

// A special word with its alternatives; kept for completeness of the tables'
// record types.
class PXSpecialItem {
public:
    static std::shared_ptr<PXSpecialItem> specialItem(const QString &key, const QStringList &specialExpression);

    const QString &key() const { return m_key; }
    void setKey(const QString &v) { m_key = v; }
    const QStringList &specialExpression() const { return m_specialExpression; }
    void setSpecialExpression(const QStringList &v) { m_specialExpression = v; }

private:
    QString m_key;
    QStringList m_specialExpression;
};

// A string -> string dictionary that keeps the order in which keys were
// first written; a later write replaces the value in place.
class PXOrderedStringMap {
public:
    void insert(const QString &key, const QString &value);
    bool contains(const QString &key) const { return m_index.contains(key); }
    QString value(const QString &key) const;
    const QStringList &keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }

private:
    QStringList m_keys;
    QHash<QString, QString> m_index;
};

// Transient holders used while a table is read.
struct PXAssociationModel {
    QList<qint64> location;
    QStringList latex;
    QString regularExpression;
};
struct PXKeyWordModel {
    QList<QStringList> keyWordList;
};
struct PXTrigonModel {
    QList<std::pair<QString, QString>> trigonWordList;
};
struct PXSpecialModel {
    QList<std::pair<QString, QStringList>> specialWordDictionary;
};
struct PXGreekModel {
    QHash<QString, QString> greekDictionary;
};

using PXAssociationItemList = QList<std::shared_ptr<PXAssociationItem>>;
using PXKeyWordItemList = QList<std::shared_ptr<PXKeyWordItem>>;
using PXTrigonometryItemList = QList<std::shared_ptr<PXTrigonometryItem>>;

class PXAssociateLibrary {
public:
    // The holder of the application's tables, loaded on first use.
    static PXAssociateLibrary *shareInstance();

    // An empty holder; tests fill the fields or call associateLibrary().
    PXAssociateLibrary();
    // A holder loaded from the tables in the given folder.
    explicit PXAssociateLibrary(const QString &folder);

    // Loads the five tables of the holder's folder, in order.
    void associateLibrary();

    // Loaders; each reads its file from the folder (missing file or key:
    // empty table). Malformed rows are skipped and described in `problems`.
    static PXAssociationItemList getAssociationItems(const QString &folder, QStringList *problems = nullptr);
    static PXKeyWordItemList getKeyWordItems(const QString &folder, QStringList *problems = nullptr);
    static PXTrigonometryItemList getTrigonomentryItems(const QString &folder, QStringList *problems = nullptr);
    static PXOrderedStringMap getSpecialItems(const QString &folder, QStringList *problems = nullptr);
    static QHash<QString, QString> getGreekAlphabet(const QString &folder, QStringList *problems = nullptr);

    const QString &folder() const { return m_folder; }
    void setFolder(const QString &v) { m_folder = v; }
    // What the last load skipped, one line per row or entry.
    const QStringList &loadProblems() const { return m_loadProblems; }

    const PXAssociationItemList &associationItems() const { return m_associationItems; }
    void setAssociationItems(const PXAssociationItemList &v) { m_associationItems = v; }
    const PXKeyWordItemList &keyWordItems() const { return m_keyWordItems; }
    void setKeyWordItems(const PXKeyWordItemList &v) { m_keyWordItems = v; }
    const PXTrigonometryItemList &trigonomentryItems() const { return m_trigonomentryItems; }
    void setTrigonomentryItems(const PXTrigonometryItemList &v) { m_trigonomentryItems = v; }
    const PXOrderedStringMap &specialItems() const { return m_specialItems; }
    void setSpecialItems(const PXOrderedStringMap &v) { m_specialItems = v; }
    const QHash<QString, QString> &greekAlphabet() const { return m_greekAlphabet; }
    void setGreekAlphabet(const QHash<QString, QString> &v) { m_greekAlphabet = v; }
    // Declared with the tables; nothing fills or reads it.
    const QVariantList &contextItems() const { return m_contextItems; }
    void setContextItems(const QVariantList &v) { m_contextItems = v; }

private:
    QString m_folder;
    QStringList m_loadProblems;
    PXAssociationItemList m_associationItems;
    PXKeyWordItemList m_keyWordItems;
    PXTrigonometryItemList m_trigonomentryItems;
    PXOrderedStringMap m_specialItems;
    QHash<QString, QString> m_greekAlphabet;
    QVariantList m_contextItems;
};
