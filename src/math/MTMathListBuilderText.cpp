// Class-level side of the builder: editor entry points, the clean-up passes
// run before parsing, the shared building string and the LaTeX writer.
#include "math/MTMathAtomFactory.h"
#include "math/MTMathList.h"
#include "math/MTMathListBuilder.h"

namespace {

bool isAsciiLetterInText(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

std::optional<QString>& sharedBuildingString()
{
    static std::optional<QString> s;
    return s;
}

// Each list is written relative to the font style in force where it is read
// again: the style of the font group around it, 0 at the top. Nested lists
// of an atom are read in the atom's style, its scripts in the list's.
QString writeAtoms(const QList<MTMathAtomPtr>& atoms, quint64 style);

QString writeList(const MTMathListPtr& list, quint64 style)
{
    return list ? writeAtoms(list->atoms(), style) : QString();
}

QString writeCell(const MTMathTable& table, const MTMathListPtr& cell, qsizetype column, quint64 style)
{
    if (!cell)
        return QString();
    const QList<MTMathAtomPtr>& atoms = cell->atoms();
    if (!atoms.isEmpty() && table.environment()) {
        const QString& env = *table.environment();
        const MTMathAtomPtr& first = atoms.first();
        // The style atom the factory puts first in each cell of cases is not
        // written: reading the environment inserts it again. (A matrix gets
        // none, so a style the user wrote first in a matrix cell is kept.)
        if (env == QLatin1String("cases") && first->type() == kMTMathAtomStyle)
            return writeAtoms(atoms.mid(1), style);
        if ((env == QLatin1String("eqalign") || env == QLatin1String("aligned") || env == QLatin1String("split"))
            && column == 1 && first->type() == kMTMathAtomOrdinary && first->nucleus().isEmpty())
            return writeAtoms(atoms.mid(1), style);
    }
    return writeAtoms(atoms, style);
}

QString fractionCommand(const MTFraction& frac)
{
    const auto& l = frac.leftDelimiter();
    const auto& r = frac.rightDelimiter();
    if (!l && !r)
        return QStringLiteral("atop");
    const QString left = l.value_or(QString());
    const QString right = r.value_or(QString());
    if (left == QLatin1String("(") && right == QLatin1String(")"))
        return QStringLiteral("choose");
    if (left == QLatin1String("{") && right == QLatin1String("}"))
        return QStringLiteral("brace");
    if (left == QLatin1String("[") && right == QLatin1String("]"))
        return QStringLiteral("brack");
    return QStringLiteral("atopwithdelims") + left + right;
}

QString radicalForm(const QString& command, const MTMathListPtr& degree, const MTMathListPtr& radicand,
                    quint64 style)
{
    QString s = command;
    if (degree)
        s += QLatin1Char('[') + writeList(degree, style) + QLatin1Char(']');
    return s + QLatin1Char('{') + writeList(radicand, style) + QLatin1Char('}');
}

QString writePlainAtom(const MTMathAtomPtr& atom)
{
    const QString& nucleus = atom->nucleus();
    if (nucleus.isEmpty())
        return QStringLiteral("{}");
    if (nucleus == QString(QChar(0x2236)))
        return QStringLiteral(":");
    if (nucleus == QString(QChar(0x2212)))
        return QStringLiteral("-");
    if (const auto name = MTMathAtomFactory::latexSymbolNameForAtom(atom)) {
        // The clean-up pass before parsing braces the token after "\_" as
        // if it were a subscript; an empty group takes that place, unless a
        // script follows and ends the pending script first.
        if (*name == QLatin1String("_") && !atom->superScript() && !atom->subScript())
            return QStringLiteral("\\_{}");
        // "\\" would read back as a row break.
        if (*name == QLatin1String("\\"))
            return QStringLiteral("\\backslash ");
        return QLatin1Char('\\') + *name + QLatin1Char(' ');
    }
    return nucleus;
}

// The inner atom the factory makes of a cases environment: a "{" on the
// left, "." or nothing on the right, and the thin space and the cases table
// inside. It is written back as the environment, so that reading the text
// again makes the same atom instead of wrapping it once more.
std::shared_ptr<MTMathTable> casesTableOf(const MTInner& inner)
{
    const auto left = MTMathAtomFactory::delimiterNameForBoundaryAtom(inner.leftBoundary());
    if (!left || *left != QLatin1String("{"))
        return nullptr;
    if (inner.rightBoundary()) {
        const auto right = MTMathAtomFactory::delimiterNameForBoundaryAtom(inner.rightBoundary());
        if (!right || *right != QLatin1String("."))
            return nullptr;
    }
    const MTMathListPtr& list = inner.innerList();
    if (!list || list->atoms().size() != 2)
        return nullptr;
    const MTMathAtomPtr& space = list->atoms().at(0);
    const auto thin = std::dynamic_pointer_cast<MTMathSpace>(space);
    if (!thin || thin->space() != 3.0 || thin->superScript() || thin->subScript())
        return nullptr;
    auto table = std::dynamic_pointer_cast<MTMathTable>(list->atoms().at(1));
    if (!table || table->environment() != QStringLiteral("cases"))
        return nullptr;
    return table;
}

QString writeAtomText(const MTMathAtomPtr& atom, quint64 style)
{
    switch (atom->type()) {
    case kMTMathAtomFraction:
        if (auto frac = std::dynamic_pointer_cast<MTFraction>(atom)) {
            if (frac->hasRule())
                return QStringLiteral("\\frac{") + writeList(frac->numerator(), style) + QStringLiteral("}{")
                       + writeList(frac->denominator(), style) + QLatin1Char('}');
            return QLatin1Char('{') + writeList(frac->numerator(), style) + QStringLiteral(" \\") + fractionCommand(*frac)
                   + QLatin1Char(' ') + writeList(frac->denominator(), style) + QLatin1Char('}');
        }
        break;
    case kMTMathAtomRadical:
        if (auto rad = std::dynamic_pointer_cast<MTRadical>(atom))
            return radicalForm(QStringLiteral("\\sqrt"), rad->degree(), rad->radicand(), style);
        break;
    case kMTMathAtomVector:
        if (auto vec = std::dynamic_pointer_cast<MTVector>(atom))
            return radicalForm(QStringLiteral("\\overrightarrow"), vec->degree(), vec->radicand(), style);
        break;
    case kMTMathAtomInner:
        if (auto inner = std::dynamic_pointer_cast<MTInner>(atom)) {
            if (!inner->leftBoundary() && !inner->rightBoundary())
                return QLatin1Char('{') + writeList(inner->innerList(), style) + QLatin1Char('}');
            if (const auto cases = casesTableOf(*inner))
                return writeAtomText(cases, style);
            QString s = inner->leftBoundary()
                            ? QStringLiteral("\\left") + MTMathListBuilder::delimToString(inner->leftBoundary()) + QLatin1Char(' ')
                            : QStringLiteral("\\left. ");
            s += writeList(inner->innerList(), style);
            s += inner->rightBoundary()
                     ? QStringLiteral("\\right") + MTMathListBuilder::delimToString(inner->rightBoundary()) + QLatin1Char(' ')
                     : QStringLiteral("\\right. ");
            return s;
        }
        break;
    case kMTMathAtomTable:
        if (auto table = std::dynamic_pointer_cast<MTMathTable>(atom)) {
            QString s;
            if (table->environment())
                s += QStringLiteral("\\begin{") + *table->environment() + QLatin1Char('}');
            const auto& cells = table->cells();
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i > 0)
                    s += QStringLiteral("\\\\ ");
                for (qsizetype j = 0; j < cells[i].size(); ++j) {
                    if (j > 0)
                        s += QLatin1Char('&');
                    const QString cell = writeCell(*table, cells[i][j], j, style);
                    // An implicit table runs to the end of the text, where a
                    // separator with nothing after it makes no cell: an empty
                    // last cell is written as an empty group.
                    if (cell.isEmpty() && !table->environment() && i == cells.size() - 1 && j == cells[i].size() - 1
                        && (i > 0 || j > 0))
                        s += QStringLiteral("{}");
                    else
                        s += cell;
                }
            }
            if (table->environment())
                s += QStringLiteral("\\end{") + *table->environment() + QLatin1Char('}');
            else if (cells.size() == 1 && cells[0].size() <= 1)
                // An implicit table of one cell (read from "x&" or "x\\")
                // needs a separator to be read as a table again.
                s += QStringLiteral("\\\\ ");
            return s;
        }
        break;
    case kMTMathAtomOverline:
        if (auto over = std::dynamic_pointer_cast<MTOverLine>(atom))
            return QStringLiteral("\\overline{") + writeList(over->innerList(), style) + QLatin1Char('}');
        break;
    case kMTMathAtomUnderline:
        if (auto under = std::dynamic_pointer_cast<MTUnderLine>(atom))
            return QStringLiteral("\\underline{") + writeList(under->innerList(), style) + QLatin1Char('}');
        break;
    case kMTMathAtomAccent:
        if (auto accent = std::dynamic_pointer_cast<MTAccent>(atom))
            return QLatin1Char('\\') + MTMathAtomFactory::accentName(atom).value_or(QString()) + QLatin1Char('{')
                   + writeList(accent->innerList(), style) + QLatin1Char('}');
        break;
    case kMTMathAtomLargeOperator: {
        const std::optional<QString> name = MTMathAtomFactory::latexSymbolNameForAtom(atom);
        QString s = QLatin1Char('\\') + name.value_or(QString()) + QLatin1Char(' ');
        if (auto op = std::dynamic_pointer_cast<MTLargeOperator>(atom)) {
            bool tableLimits = false;
            if (name) {
                auto proto = std::dynamic_pointer_cast<MTLargeOperator>(MTMathAtomFactory::supportedLatexSymbols().value(*name));
                if (proto)
                    tableLimits = proto->limits();
            }
            if (op->limits() != tableLimits)
                s += op->limits() ? QStringLiteral("\\limits ") : QStringLiteral("\\nolimits ");
        }
        return s;
    }
    case kMTMathAtomSpace:
        if (auto space = std::dynamic_pointer_cast<MTMathSpace>(atom)) {
            const auto& commands = MTMathListBuilder::spaceToCommands();
            auto it = commands.constFind(space->space());
            if (it != commands.cend())
                return QLatin1Char('\\') + it.value() + QLatin1Char(' ');
            return QString::asprintf("\\mkern%.1fmu", space->space());
        }
        break;
    case kMTMathAtomStyle:
        if (auto style = std::dynamic_pointer_cast<MTMathStyle>(atom))
            return QLatin1Char('\\') + MTMathListBuilder::styleToCommands().value(style->style()) + QLatin1Char(' ');
        break;
    default:
        break;
    }
    return writePlainAtom(atom);
}

// A plain atom without nucleus: written as "{}".
bool isEmptyScriptBase(const MTMathAtom& atom)
{
    switch (atom.type()) {
    case kMTMathAtomFraction:
    case kMTMathAtomRadical:
    case kMTMathAtomVector:
    case kMTMathAtomInner:
    case kMTMathAtomTable:
    case kMTMathAtomOverline:
    case kMTMathAtomUnderline:
    case kMTMathAtomAccent:
    case kMTMathAtomLargeOperator:
    case kMTMathAtomSpace:
    case kMTMathAtomStyle:
        return false;
    default:
        return atom.nucleus().isEmpty();
    }
}

QString writeAtoms(const QList<MTMathAtomPtr>& atoms, quint64 style)
{
    QString s;
    quint64 openStyle = style; // the style of the group open here, or the list's own
    auto closeGroup = [&] {
        if (openStyle != style)
            s += QLatin1Char('}');
        openStyle = style;
    };
    for (const MTMathAtomPtr& atom : atoms) {
        const bool scripted = atom->superScript() || atom->subScript();
        if (scripted && isEmptyScriptBase(*atom)) {
            // The empty base of a script is made again by the script, in no
            // font; "{}" must not sit inside a font group, where the script
            // would go to the group's last atom instead.
            closeGroup();
        } else if (atom->fontStyle() != openStyle) {
            closeGroup();
            if (atom->fontStyle() != style)
                s += QLatin1Char('\\') + MTMathAtomFactory::fontNameForStyle(qint64(atom->fontStyle())) + QLatin1Char('{');
            openStyle = atom->fontStyle();
        }
        s += writeAtomText(atom, openStyle);
        // The font group closes before the scripts: written inside it, the
        // scripts would take the atom's font when the text is read again.
        if (scripted)
            closeGroup();
        if (atom->superScript())
            s += QStringLiteral("^{") + writeList(atom->superScript(), style) + QLatin1Char('}');
        if (atom->subScript())
            s += QStringLiteral("_{") + writeList(atom->subScript(), style) + QLatin1Char('}');
    }
    closeGroup();
    return s;
}

} // namespace

const QHash<double, QString>& MTMathListBuilder::spaceToCommands()
{
    static const QHash<double, QString> t{
        {3.0, QStringLiteral(",")}, {4.0, QStringLiteral(">")},     {5.0, QStringLiteral(";")},
        {-3.0, QStringLiteral("!")}, {18.0, QStringLiteral("quad")}, {36.0, QStringLiteral("qquad")},
    };
    return t;
}

const QHash<quint32, QString>& MTMathListBuilder::styleToCommands()
{
    static const QHash<quint32, QString> t{
        {0, QStringLiteral("displaystyle")},
        {1, QStringLiteral("textstyle")},
        {2, QStringLiteral("scriptstyle")},
        {3, QStringLiteral("scriptscriptstyle")},
    };
    return t;
}

const std::optional<QString>& MTMathListBuilder::buildingString()
{
    return sharedBuildingString();
}

void MTMathListBuilder::setBuildingString(const std::optional<QString>& string)
{
    sharedBuildingString() = string;
}

void MTMathListBuilder::buildingStringClear()
{
    sharedBuildingString().reset();
}

MTMathListPtr MTMathListBuilder::buildFromString(const QString& string, qint64& currentInsertLocation)
{
    return buildFromString(string, currentInsertLocation, nullptr);
}

MTMathListPtr MTMathListBuilder::buildFromString(const QString& string, qint64& currentInsertLocation, MTParseError* error)
{
    QString cleaned = buildRemoveSpace(string, currentInsertLocation);
    cleaned = AddBracketForLatexIfNecessary(cleaned, currentInsertLocation);
    setBuildingString(cleaned);
    MTMathListBuilder builder(cleaned);
    MTMathListPtr list = builder.build();
    if (builder.error()) {
        if (error)
            *error = *builder.error();
        return nullptr;
    }
    return list;
}

QString MTMathListBuilder::buildRemoveSpace(const QString& string, qint64& currentInsertLocation)
{
    const qint64 location = currentInsertLocation;
    qint64 removedBefore = 0;
    QString out(string.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    qsizetype kept = 0;
    bool afterCommand = false;
    bool afterBackslash = false;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string.at(i);
        const char16_t u = c.unicode();
        bool keep = true;
        if (u == u'\n' || u == u'\r') {
            keep = false;
            afterCommand = afterBackslash = false;
        } else if (u == u' ') {
            keep = afterCommand;
            afterCommand = afterBackslash = false;
        } else if (isAsciiLetterInText(c)) {
            afterBackslash = false;
        } else if (afterBackslash && afterCommand) {
            afterCommand = afterBackslash = false;
        } else {
            afterCommand = afterBackslash = u == u'\\';
        }
        if (keep)
            dst[kept++] = c;
        else if (i < location)
            ++removedBefore;
    }
    out.truncate(kept);
    currentInsertLocation = location - removedBefore;
    return out;
}

QString MTMathListBuilder::AddBracketForLatexIfNecessary(const QString& string, qint64& currentInsertLocation)
{
    if (!string.contains(QLatin1Char('^')) && !string.contains(QLatin1Char('_')))
        return string;
    const qint64 location = currentInsertLocation;
    const qsizetype n = string.size();
    qint64 shift = 0;
    // Each "^" or "_" adds at most two braces.
    qsizetype bound = n + 2;
    for (const QChar c : string)
        bound += (c == QLatin1Char('^') || c == QLatin1Char('_')) ? 2 : 0;
    QString out(bound, Qt::Uninitialized);
    QChar* dst = out.data();
    qsizetype written = 0;
    const auto put = [&](QChar c) { dst[written++] = c; };
    bool pending = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = string.at(i);
        const char16_t u = c.unicode();
        if (u == u'^' || u == u'_') {
            put(c);
            pending = true;
            ++i;
        } else if (u == u'{' && pending) {
            put(c);
            pending = false;
            ++i;
        } else if (u == u' ') {
            put(c);
            ++i;
        } else if (pending) {
            qsizetype j = i + 1;
            if (u == u'\\') {
                while (j < n && isAsciiLetterInText(string.at(j)))
                    ++j;
                // An escaped symbol such as \{ or \, is one token with its backslash.
                if (j == i + 1 && j < n)
                    ++j;
            }
            const qsizetype first = i;
            const qsizetype last = j - 1;
            put(QLatin1Char('{'));
            for (qsizetype k = i; k < j; ++k)
                put(string.at(k));
            put(QLatin1Char('}'));
            if (location > first)
                ++shift;
            if (location >= last || (j == n && location >= n))
                ++shift;
            pending = false;
            i = j;
        } else {
            put(c);
            ++i;
        }
    }
    if (pending) {
        put(QLatin1Char('{'));
        put(QLatin1Char('}'));
        if (location >= n)
            ++shift;
    }
    out.truncate(written);
    currentInsertLocation = location + shift;
    return out;
}

QString MTMathListBuilder::mathListToString(const MTMathListPtr& list)
{
    return writeList(list, 0);
}

QString MTMathListBuilder::delimToString(const MTMathAtomPtr& boundary)
{
    const std::optional<QString> name = MTMathAtomFactory::delimiterNameForBoundaryAtom(boundary);
    if (!name)
        return QString();
    static const QStringList plain{QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"),
                                   QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("|"), QStringLiteral("."),
                                   QStringLiteral("/")};
    if (plain.contains(*name))
        return *name;
    if (*name == QLatin1String("||"))
        return QStringLiteral("\\|");
    return QLatin1Char('\\') + *name;
}
