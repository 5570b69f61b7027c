/*
 * Turns brace lists written in a test into the item lists that a PXAssociateLibrary takes,
 * decoding the char literals as UTF-8 and keeping the order given. A library gets its tables
 * through its setters before a process is run on it.
 */
#pragma once
// Small rule tables built in code, and a plist writer for loader tests.

#include "formulaassist/PXAssociateLibrary.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <initializer_list>
#include <ostream>
#include <memory>
#include <utility>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace fixtures {

// Each entry is a pattern and then its type, handed on in that order as a two-string list.
inline PXKeyWordItemList keywords(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    PXKeyWordItemList out;
    for (const auto &[pattern, type] : entries) {
        auto item = std::make_shared<PXKeyWordItem>();
        item->keyWordItem({QString::fromUtf8(pattern), QString::fromUtf8(type)});
        out.append(item);
    }
    return out;
}

// The list members only refer to their elements, so copying a Rule does not copy them. A location
// names the token that goes into the slot at its position: {0, 0, 1} fills "{ }+{ }+{ }" from a,
// b, c as "{a}+{a}+{b}".
struct Rule {
    const char *pattern;
    std::initializer_list<const char *> latex;
    std::initializer_list<qint64> location;
};

// Row order matters, since an earlier rule can use up the word before a later one runs.
inline PXAssociationItemList rules(std::initializer_list<Rule> rows)
{
    PXAssociationItemList out;
    for (const Rule &r : rows) {
        QStringList latex;
        for (const char *l : r.latex)
            latex.append(QString::fromUtf8(l));
        out.append(PXAssociationItem::associationItem(QString::fromUtf8(r.pattern), latex,
                                                      QList<qint64>(r.location.begin(), r.location.end())));
    }
    return out;
}

// The tables that the special-word examples assume: "sin" (type 3), "log"
// and "lg" (type 1), "lim" (type 4), a -> \alpha.
inline std::unique_ptr<PXAssociateLibrary> specialWordTables()
{
    auto lib = std::make_unique<PXAssociateLibrary>();
    lib->setKeyWordItems(keywords({{"sin", "Trigonometry"},
                                   {"cos", "Trigonometry"},
                                   {"log", "Logarithm"},
                                   {"lg", "Logarithm"},
                                   {"lim", "Limitation"}}));
    lib->setTrigonomentryItems({PXTrigonometryItem::trigonometryItem(QStringLiteral("a"), QStringLiteral("\\alpha"))});
    return lib;
}

// The body is only what goes inside the plist element, in UTF-8. The folder must exist already; a
// file of the same name is replaced.
inline void writeFile(const QString &folder, const QString &name, const QByteArray &body)
{
    QFile f(QDir(folder).filePath(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n");
    f.write(body);
    f.write("\n</plist>\n");
}

} // namespace fixtures
