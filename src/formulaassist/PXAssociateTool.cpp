/*
 * Produces the list of LaTeX suggestions for the text before the caret and hands it to a callback.
 * Only the part after the last space is used: the manager matches it, and its endings are looked
 * up in a keyword index built from a property list. Keyword hits come before the manager's
 * records, and in a vector context an arrow over the trailing letters stands in when both find
 * nothing. The text that each suggestion matched is stored in m_matchLatexDic. setLatexDic must be
 * used to change the table, since it rebuilds the index with it.
 */
#include "formulaassist/PXAssociateTool.h"

#include "formulaassist/PXAssistSupport.h"
#include "formulaassist/PXAssociateLibrary.h"
#include "formulaassist/PXAssociateManager.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QSet>

PXAssociateTool *PXAssociateTool::defaultTool()
{
    static PXAssociateTool *instance = new PXAssociateTool();
    return instance;
}

PXAssociateTool::PXAssociateTool() : PXAssociateTool(PXAssist::tablesDirectory(), nullptr, nullptr) {}

PXAssociateTool::PXAssociateTool(const QString &folder, PXAssociateManager *manager, PXAssociateLibrary *library)
    : m_manager(manager), m_library(library)
{
    m_enable = true;
    setLatexDic(readLatexTable(QDir(folder).filePath(QStringLiteral("latex.plist"))));
    m_moveforDic = readMoveforTable(QDir(folder).filePath(QStringLiteral("moveforList.plist")));
}

// The ordered reader keeps the entries in file order, and that order affects the order of
// suggestions. A root that is not a dictionary gives an empty table.
QList<PXLatexEntry> PXAssociateTool::readLatexTable(const QString &path)
{
    QList<PXLatexEntry> out;
    const PropertyListValue root = PropertyList::readOrderedFile(path);
    if (!root.isDict())
        return out;
    for (const auto &[latex, keywords] : root.dict) {
        PXLatexEntry entry;
        entry.latex = latex;
        // Elements that are not strings never match a suffix.
        for (const auto &k : keywords.array) {
            if (k.isString())
                entry.keywords.append(k.string);
        }
        out.append(entry);
    }
    return out;
}

QHash<QString, qint64> PXAssociateTool::readMoveforTable(const QString &path)
{
    QHash<QString, qint64> out;
    const PropertyListValue root = PropertyList::readOrderedFile(path);
    if (!root.isDict())
        return out;
    for (const auto &[latex, move] : root.dict)
        out.insert(latex, move.toInteger());
    return out;
}

void PXAssociateTool::setLatexDic(const QList<PXLatexEntry> &v)
{
    m_latexDic = v;
    m_keywordIndex.clear();
    for (qsizetype i = 0; i < m_latexDic.size(); ++i) {
        // The index stores positions in m_latexDic, in ascending order. A keyword listed twice in
        // one entry is indexed once.
        QSet<QString> seen;
        for (const QString &k : m_latexDic.at(i).keywords) {
            if (seen.contains(k))
                continue;
            seen.insert(k);
            m_keywordIndex[k].append(i);
        }
    }
}

QList<qsizetype> PXAssociateTool::keysForKeyword(const QString &suffix) const
{
    return m_keywordIndex.value(suffix);
}

void PXAssociateTool::generateAssociateResultWithText(const QString &text, const CompleteHandle &completeHandle)
{
    // When disabled, the handler is not called at all, unlike a text without matches, which gives
    // it an empty list.
    if (!m_enable)
        return;
    PXAssist::logInfoText(QStringLiteral("generateAssociateResultWithText:%1").arg(text));
    QHash<QString, QString> map;
    QStringList list;
    QString word;
    if (!text.isNull()) {
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
        word = space < 0 ? text : text.mid(space + 1);

        PXAssociateLibrary *library = m_library ? m_library : PXAssociateLibrary::shareInstance();
        Q_UNUSED(library);
        PXAssociateManager *manager = m_manager ? m_manager : PXAssociateManager::shareAssociateManager();
        // A failed run gives no records, and the keyword lookup below still takes place.
        if (const auto records = manager->associatextNew(word, m_inVectorContext)) {
            for (const QVariantMap &r : *records) {
                const QString latex = r.value(QStringLiteral("latex")).toString();
                const PXRange range(r.value(QStringLiteral("itemLocation")).toULongLong(),
                                    r.value(QStringLiteral("itemLength")).toULongLong());
                map.insert(latex, PXAssist::textIn(word, range));
                list.append(latex);
            }
        }

        // Endings grow from one character to the whole word and each hit is put in front, so
        // longer matches come first: for "sin", a hit on "sin" precedes one on "in". A hit also
        // replaces the matched text the manager stored for the same LaTeX.
        for (qsizetype n = 1; n <= word.size(); ++n) {
            const QString suffix = word.right(n);
            for (qsizetype key : keysForKeyword(suffix)) {
                const QString &latex = m_latexDic.at(key).latex;
                map.insert(latex, suffix);
                list.prepend(latex);
            }
        }
    }

    if (m_inVectorContext && list.isEmpty() && shouldReplaceVector(word)) {
        const QString latex = QStringLiteral("\\overrightarrow{%1}").arg(m_replaceVectorText);
        list.append(latex);
        map.insert(latex, m_replaceVectorText);
    }

    // The first occurrence wins, so LaTeX found by keyword and by the manager keeps its place at
    // the front.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &latex : list) {
        if (seen.contains(latex))
            continue;
        seen.insert(latex);
        distinct.append(latex);
    }
    // Stored before the callback runs, so the map already belongs to the list it receives.
    m_matchLatexDic = map;
    if (completeHandle)
        completeHandle(distinct);
}

bool PXAssociateTool::shouldReplaceVector(const QString &text)
{
    // Looks for a run of letters that ends the text and remembers it: "x2AB" gives "AB", while
    // "AB2" gives false and leaves the remembered text as it was.
    for (const PXRange &r : PXAssist::allMatches(QStringLiteral("[a-zA-Z]+"), text)) {
        if (r.end() == quint64(text.size())) {
            m_replaceVectorText = PXAssist::textIn(text, r);
            return true;
        }
    }
    return false;
}
