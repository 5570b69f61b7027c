/*
 * Loads the suggestion engine's rule tables from property lists in one folder and holds them for
 * its users. associateLibrary() runs the five loaders in turn, and each replaces one member and
 * adds to a common list of problems. A loader gets its root dictionary through readRoot(), checks
 * the rows one by one, and reports bad ones through skip() while keeping the rest. The loaders are
 * static and depend only on the folder and the files in it, so they can also be called without a
 * holder.
 */
#include "formulaassist/PXAssociateLibrary.h"

#include "formulaassist/Logging.h"
#include "formulaassist/PXAssistSupport.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

std::shared_ptr<PXAssociationItem> PXAssociationItem::associationItem(const QString &pattern, const QStringList &latex,
                                                                      const QList<qint64> &locations)
{
    auto item = std::make_shared<PXAssociationItem>();
    item->m_regularExpression = pattern;
    item->m_assocLatexs = latex;
    item->m_location = locations;
    return item;
}

// An unknown type name still stores the keyword, with type None.
void PXKeyWordItem::keyWordItem(const QStringList &entry)
{
    if (entry.size() < 2)
        return;
    m_keyWordString = entry.at(0);
    m_type = checkKeyWordType(entry.at(1));
}

// The comparison is exact, including case: "logarithm" gives None.
quint64 PXKeyWordItem::checkKeyWordType(const QString &name)
{
    if (name == QLatin1String("Logarithm"))
        return Logarithm;
    if (name == QLatin1String("Lnarithm"))
        return Lnarithm;
    if (name == QLatin1String("Trigonometry"))
        return Trigonometry;
    if (name == QLatin1String("Limitation"))
        return Limitation;
    if (name == QLatin1String("BoxType"))
        return BoxType;
    return None;
}

std::shared_ptr<PXTrigonometryItem> PXTrigonometryItem::trigonometryItem(const QString &key,
                                                                         const QString &specialExpression)
{
    auto item = std::make_shared<PXTrigonometryItem>();
    item->m_key = key;
    item->m_specialExpression = specialExpression;
    return item;
}

std::shared_ptr<PXSpecialItem> PXSpecialItem::specialItem(const QString &key, const QStringList &specialExpression)
{
    auto item = std::make_shared<PXSpecialItem>();
    item->m_key = key;
    item->m_specialExpression = specialExpression;
    return item;
}

void PXOrderedStringMap::insert(const QString &key, const QString &value)
{
    // Has to be tested before the write to m_index, or a new key would never reach m_keys. Writing
    // a=1, b=2, a=3 leaves the keys as a, b and the value of a as 3.
    if (!m_index.contains(key))
        m_keys.append(key);
    m_index.insert(key, value);
}

QString PXOrderedStringMap::value(const QString &key) const
{
    // A key that is absent gives an empty string; contains() tells that apart from a stored empty
    // value.
    return m_index.value(key);
}

namespace {

PropertyListValue readRoot(const QString &folder, const QString &file, QStringList *problems)
{
    const QString path = QDir(folder).filePath(file);
    // A missing file counts as an empty table and is not reported, unlike one that exists but
    // cannot be read or has no dictionary at its root.
    if (!QFileInfo::exists(path))
        return PropertyListValue();
    QString error;
    PropertyListValue root = PropertyList::readOrderedFile(path, &error);
    if (!root.isValid() || !root.isDict()) {
        const QString line = QStringLiteral("%1: unreadable table (%2)").arg(file, error);
        qCWarning(lcFormulaAssist).noquote() << line;
        PXAssist::logInfoText(line);
        if (problems)
            problems->append(line);
        return PropertyListValue();
    }
    return root;
}

// Only reports; leaving the row out is up to the caller, which has to `continue` itself.
// `problems` may be null, and then the line goes to the logs alone.
void skip(QStringList *problems, const QString &line)
{
    qCWarning(lcFormulaAssist).noquote() << line;
    PXAssist::logInfoText(line);
    if (problems)
        problems->append(line);
}

// Strings of an array value; other elements are left out.
QStringList stringsOf(const PropertyListValue &v)
{
    // The result can be shorter than the array. Callers that need every element compare the two
    // sizes to notice a loss.
    QStringList out;
    for (const auto &e : v.array) {
        if (e.isString())
            out.append(e.string);
    }
    return out;
}

} // namespace

PXAssociateLibrary *PXAssociateLibrary::shareInstance()
{
    // Built on the first call and never deleted, so the pointer stays valid until the process
    // ends. The tables folder is looked up only at that moment.
    static PXAssociateLibrary *instance = new PXAssociateLibrary(PXAssist::tablesDirectory());
    return instance;
}

PXAssociateLibrary::PXAssociateLibrary() = default;

PXAssociateLibrary::PXAssociateLibrary(const QString &folder) : m_folder(folder)
{
    associateLibrary();
}

void PXAssociateLibrary::associateLibrary()
{
    // Cleared first, so that the list describes this load alone. A holder made without a folder
    // needs setFolder() before this call, or the file names are resolved against the current
    // directory.
    m_loadProblems.clear();
    m_associationItems = getAssociationItems(m_folder, &m_loadProblems);
    m_keyWordItems = getKeyWordItems(m_folder, &m_loadProblems);
    m_trigonomentryItems = getTrigonomentryItems(m_folder, &m_loadProblems);
    m_specialItems = getSpecialItems(m_folder, &m_loadProblems);
    m_greekAlphabet = getGreekAlphabet(m_folder, &m_loadProblems);
}

PXAssociationItemList PXAssociateLibrary::getAssociationItems(const QString &folder, QStringList *problems)
{
    const QString file = QStringLiteral("AssociationInfo.plist");
    PXAssociationItemList items;
    const PropertyListValue root = readRoot(folder, file, problems);
    if (!root.isValid())
        return items;
    const PropertyListValue *patterns = root.value(QStringLiteral("regularExpression"));
    const PropertyListValue *latex = root.value(QStringLiteral("latex"));
    const PropertyListValue *location = root.value(QStringLiteral("location"));
    if (!patterns || !patterns->isArray())
        return items;
    // The three arrays run in parallel: the same index in each makes up one rule. An absent array
    // counts as 0 rows, so every pattern is then left out and one line reports it.
    const size_t rows = patterns->array.size();
    const size_t latexRows = latex && latex->isArray() ? latex->array.size() : 0;
    const size_t locationRows = location && location->isArray() ? location->array.size() : 0;
    if (latexRows != rows || locationRows != rows)
        skip(problems, QStringLiteral("%1: %2 patterns, %3 LaTeX rows, %4 location rows; rows without all three skipped")
                           .arg(file).arg(rows).arg(latexRows).arg(locationRows));
    for (size_t i = 0; i < rows; ++i) {
        PXAssociationModel model;
        // Not reported again, as the count line above covers these rows. With 5 patterns, 4 LaTeX
        // rows and 5 location rows, index 4 is left out here. This test also keeps a null `latex`
        // or `location` from being dereferenced below.
        if (i >= latexRows || i >= locationRows)
            continue;
        const PropertyListValue &p = patterns->array[i];
        const PropertyListValue &l = latex->array[i];
        const PropertyListValue &n = location->array[i];
        if (!p.isString() || !l.isArray() || !n.isArray()) {
            skip(problems, QStringLiteral("%1: row %2 is not a pattern with two arrays; skipped").arg(file).arg(i));
            continue;
        }
        model.regularExpression = p.string;
        model.latex = stringsOf(l);
        for (const auto &e : n.array)
            model.location.append(e.toInteger());
        // stringsOf() drops what is not a string, which would shift the templates after it to
        // other positions, so the whole row goes. Three elements with one number among them give 2
        // against 3.
        if (model.latex.size() != qsizetype(l.array.size())) {
            skip(problems, QStringLiteral("%1: row %2 holds a LaTeX that is not a string; skipped").arg(file).arg(i));
            continue;
        }
        // Compiling here finds a bad pattern at load time and also fills this thread's cache for
        // later matching.
        const QRegularExpression &re = PXAssist::regex(model.regularExpression);
        if (!re.isValid()) {
            // The pattern and the error text go into one arg() call, so that a "%4" inside the
            // pattern is not taken for a marker.
            skip(problems, QStringLiteral("%1: row %2 pattern \"%3\" does not compile (%4); skipped")
                               .arg(file).arg(i).arg(model.regularExpression, re.errorString()));
            continue;
        }
        items.append(PXAssociationItem::associationItem(model.regularExpression, model.latex, model.location));
    }
    return items;
}

PXKeyWordItemList PXAssociateLibrary::getKeyWordItems(const QString &folder, QStringList *problems)
{
    const QString file = QStringLiteral("KeyWord.plist");
    PXKeyWordItemList items;
    const PropertyListValue root = readRoot(folder, file, problems);
    const PropertyListValue *list = root.value(QStringLiteral("KeyWordList"));
    if (!list || !list->isArray())
        return items;
    PXKeyWordModel model;
    for (size_t i = 0; i < list->array.size(); ++i) {
        const PropertyListValue &entry = list->array[i];
        const QStringList strings = stringsOf(entry);
        // With the first two elements known to be strings, they are also the first two of
        // `strings`, even if later elements were dropped from it.
        if (!entry.isArray() || entry.array.size() < 2 || !entry.array[0].isString() || !entry.array[1].isString()) {
            skip(problems, QStringLiteral("%1: entry %2 is not a pattern and a type name; skipped").arg(file).arg(i));
            continue;
        }
        // Tests the escaped form, but the item keeps the keyword as written, so code that matches
        // with it has to apply keywordPattern() again.
        const QRegularExpression &re = PXAssist::regex(PXAssist::keywordPattern(entry.array[0].string));
        // An empty keyword does compile, yet it could only give empty matches, which the match
        // helpers discard.
        if (!re.isValid() || entry.array[0].string.isEmpty()) {
            skip(problems, QStringLiteral("%1: entry %2 keyword \"%3\" is not a usable pattern; skipped")
                               .arg(file).arg(i).arg(entry.array[0].string));
            continue;
        }
        model.keyWordList.append(strings);
    }
    // Every entry here has at least two strings, so keyWordItem() fills each new item. A type name
    // it does not know is kept as None and is not reported.
    for (const QStringList &entry : model.keyWordList) {
        auto item = std::make_shared<PXKeyWordItem>();
        item->keyWordItem(entry);
        items.append(item);
    }
    return items;
}

PXTrigonometryItemList PXAssociateLibrary::getTrigonomentryItems(const QString &folder, QStringList *problems)
{
    const QString file = QStringLiteral("TrigonWord.plist");
    PXTrigonometryItemList items;
    const PropertyListValue root = readRoot(folder, file, problems);
    const PropertyListValue *list = root.value(QStringLiteral("TrigonWordList"));
    if (!list || !list->isDict())
        return items;
    PXTrigonModel model;
    for (const auto &[key, value] : list->dict) {
        if (!value.isString()) {
            skip(problems, QStringLiteral("%1: key \"%2\" has no expression string; skipped").arg(file, key));
            continue;
        }
        model.trigonWordList.append({key, value.string});
    }
    // Items come out in the order in which the dictionary was walked.
    for (const auto &[key, expression] : model.trigonWordList)
        items.append(PXTrigonometryItem::trigonometryItem(key, expression));
    return items;
}

PXOrderedStringMap PXAssociateLibrary::getSpecialItems(const QString &folder, QStringList *problems)
{
    const QString file = QStringLiteral("SpecialWord.plist");
    PXOrderedStringMap table;
    const PropertyListValue root = readRoot(folder, file, problems);
    const PropertyListValue *dict = root.value(QStringLiteral("SpecialWordDictionary"));
    if (!dict || !dict->isDict())
        return table;
    PXSpecialModel model;
    for (const auto &[standard, words] : dict->dict) {
        // One element that is not a string rejects the whole entry, not just that word.
        if (!words.isArray() || stringsOf(words).size() != qsizetype(words.array.size())) {
            skip(problems, QStringLiteral("%1: \"%2\" is not an array of words; skipped").arg(file, standard));
            continue;
        }
        model.specialWordDictionary.append({standard, stringsOf(words)});
    }
    // Inverted: each listed word -> its standard word; the last listing wins.
    for (const auto &[standard, words] : model.specialWordDictionary) {
        // With sin: [sen, sinus] followed by other: [sen], "sen" ends up mapped to "other" and
        // "sinus" to "sin". "sen" keeps its first place in the key order, because the map replaces
        // the value in place.
        for (const QString &w : words)
            table.insert(w, standard);
    }
    return table;
}

QHash<QString, QString> PXAssociateLibrary::getGreekAlphabet(const QString &folder, QStringList *problems)
{
    const QString file = QStringLiteral("LatexToUTF.plist");
    PXGreekModel model;
    const PropertyListValue root = readRoot(folder, file, problems);
    const PropertyListValue *dict = root.value(QStringLiteral("GreekDictionary"));
    // A missing file, or a root without this dictionary, returns the map still empty.
    if (!dict || !dict->isDict())
        return model.greekDictionary;
    for (const auto &[key, value] : dict->dict) {
        if (!value.isString()) {
            skip(problems, QStringLiteral("%1: \"%2\" is not a string; skipped").arg(file, key));
            continue;
        }
        // A hash keeps no order, so users of this table can look up by key but cannot rely on the
        // order of the file.
        model.greekDictionary.insert(key, value.string);
    }
    return model.greekDictionary;
}
