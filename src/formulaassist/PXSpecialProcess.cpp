/*
 * Turns a word and the keyword matches found in it into LaTeX items. The word is first
 * standardised: keywords are hidden behind tokens, special names become Greek letters, then the
 * keywords are put back and located again in the changed text. Builders chosen by keyword type
 * work on that text and a last pass covers the characters left over, so item ranges refer to the
 * standardised text, not to the typed one. The results stay in members until the next call
 * replaces them. A separate vector step puts arrows over the items that allow it and over Latin
 * letters that no item covers.
 */
#include "formulaassist/PXSpecialProcess.h"

#include <optional>

using PXAssist::allMatches;
using PXAssist::firstMatch;
using PXAssist::hasMatch;
using PXAssist::kPlaceholder;
using PXAssist::textIn;

namespace {

// A bare range without brackets: it has meaning only inside a character class, so the patterns
// below splice it between "[" and "]".
const QString kGreekLetters = QStringLiteral("\u0370-\u03FF");

// Stands in for keyword number i while names are replaced, for example "$#{0}". It holds no
// letters, so a Greek name cannot match inside it, and its closing brace is what wordStandard
// looks for to tell that a name follows a keyword. The brace also keeps token 1 from matching the
// start of token 10.
QString token(int i)
{
    return QStringLiteral("$#{%1}").arg(i);
}

// The type number tells apart several readings of the same range; 0 is the plain one. The vector
// flag ends up as contextEnable, which decides in processContext whether the item gets an arrow.
std::shared_ptr<PXSpecialmatchItem> item(const QString &latex, PXRange range, const QString &text,
                                         qint64 type = 0, bool vector = false)
{
    auto it = PXSpecialmatchItem::specialMatchItem(latex, range, text);
    it->setSpecialTypeNum(type);
    it->setContextEnable(vector);
    return it;
}

// The keyword at its place in text run on by letters or digits ("log2",
// "lnx"): where it starts, the whole run and the run without the keyword.
// Nothing when the keyword stands alone.
struct KeywordRun
{
    quint64 location;
    QString run;
    QString tail;
};

// Searches from the keyword's own location, so an earlier copy of the same keyword is not picked
// up. For "3log2" with "log" at 1, rest is "log2" and the result is location 1, run "log2", tail
// "2". The keyword text goes into the pattern unescaped and is therefore read as a regular
// expression.
std::optional<KeywordRun> keywordRun(const PXKeyWordMatchItems &k, const QString &text)
{
    const QString kw = k.keyWordString();
    const quint64 loc = k.range().location;
    // The location is capped at the text's size, so a range past the end gives an empty rest and
    // no run.
    const QString rest = text.mid(qsizetype(qMin<quint64>(loc, quint64(text.size()))));
    const auto m = firstMatch(kw + QStringLiteral("[A-Za-z0-9]+"), rest);
    if (!m)
        return std::nullopt;
    const QString s = textIn(rest, *m);
    if (s.size() <= kw.size())
        return std::nullopt;
    QString tail = s;
    tail.remove(kw);
    return KeywordRun{loc, s, tail};
}

} // namespace

// The pointer is stored as given and not owned, so a library passed in must outlive this object.
PXSpecialProcess::PXSpecialProcess(PXAssociateLibrary *library) : m_library(library) {}

PXAssociateLibrary *PXSpecialProcess::library() const
{
    // Resolved on each call, so with a null pointer the shared instance is not requested until it
    // is needed.
    return m_library ? m_library : PXAssociateLibrary::shareInstance();
}

void PXSpecialProcess::processSpecialWord(const std::optional<PXKeyWordMatchList> &keywordMatches,
                                          const QString &srcText)
{
    m_specialMatchItems = PXSpecialItemList();
    // Must come before m_temSrcText is read: wordStandard fills that member and moves the keyword
    // ranges to fit it.
    const PXKeyWordMatchList matches = wordStandard(keywordMatches, srcText);
    const QString text = m_temSrcText;
    m_srcText = text;
    for (const auto &k : matches) {
        const quint64 type = k->keyItem() ? k->keyItem()->type() : PXKeyWordItem::None;
        switch (type) {
        case PXKeyWordItem::Logarithm:
        case PXKeyWordItem::Lnarithm:
        case PXKeyWordItem::Limitation: {
            std::shared_ptr<PXSpecialmatchItem> built = type == PXKeyWordItem::Logarithm ? buildLogLatex(*k, text)
                                                        : type == PXKeyWordItem::Lnarithm
                                                            ? buildLnLatex(*k, text)
                                                            : buildLimitationLatex(*k, text);
            // The logarithm builders return null for a keyword with no letters or digits after it,
            // and then no item is added.
            if (built)
                m_specialMatchItems.append(built);
            break;
        }
        case PXKeyWordItem::Trigonometry: {
            // Other keywords are masked so that this one's builder reads past
            // them only as "#".
            QString masked = text;
            // In "sinxsiny" the first "sin" is built from "sinx###y", so its run stops at "sinx"
            // instead of taking in the second keyword. The mask is as long as the keyword's range,
            // which keeps this keyword's own range valid.
            for (const auto &v : matches) {
                if (v != k)
                    masked = stringReplace(masked, *v, QStringLiteral("#"));
            }
            const PXSpecialItemList built = buildTrigonometryLatex(*k, masked);
            for (const auto &b : built) {
                // The builder saw the masked text, so the unmasked one is put back as the item's
                // source.
                b->setSourceText(text);
                m_specialMatchItems.append(b);
            }
            break;
        }
        case PXKeyWordItem::BoxType:
            m_specialMatchItems.append(item(k->keyWordString(), k->range(), text));
            break;
        default:
            break;
        }
    }
    // Runs last because it needs the ranges of the items built so far to know which characters are
    // already taken.
    const PXSpecialItemList multi = buildMultiLettersLatex(m_specialMatchItems, text);
    m_specialMatchItems.append(multi);
}

// Replaces one occurrence per list entry, and the token number is the entry's index. When the list
// holds "sin" twice, "sinxsiny" becomes "$#{0}x$#{1}y": the first copy is gone when the second
// entry searches. unShieldKeyWord must be given the same list in the same order.
QString PXSpecialProcess::shieldKeyWord(const std::optional<PXKeyWordMatchList> &keywordMatches, const QString &text)
{
    QString s = text;
    if (!keywordMatches)
        return s;
    for (qsizetype i = 0; i < keywordMatches->size(); ++i) {
        const auto &k = keywordMatches->at(i);
        const auto m = firstMatch(PXAssist::keywordPattern(k->keyWordString()), s);
        if (m)
            s.replace(qsizetype(m->location), qsizetype(m->length), token(int(i)));
    }
    return s;
}

QString PXSpecialProcess::unShieldKeyWord(const std::optional<PXKeyWordMatchList> &keywordMatches,
                                          const QString &text)
{
    QString s = text;
    if (!keywordMatches)
        return s;
    // Puts back the table's spelling of the keyword, not the characters that the pattern matched.
    for (qsizetype i = 0; i < keywordMatches->size(); ++i)
        s.replace(token(int(i)), keywordMatches->at(i)->keyWordString());
    return s;
}

// Links each replaced name in the source to its letter in the changed text by order of occurrence.
// That holds only when both counts agree: for "alpha+α" the source has one "alpha" but the changed
// text has two "α", so the pair is skipped rather than linked wrongly.
PXStandardItemList PXSpecialProcess::createStandItemPairs(const PXOrderedStringMap &pairs, const QString &srcText,
                                                          const QString &changeText)
{
    PXStandardItemList out;
    for (const QString &w : pairs.keys()) {
        const QString replacement = pairs.value(w);
        const QList<PXRange> inSource = allMatches(w, srcText);
        const QList<PXRange> inChanged = allMatches(replacement, changeText);
        if (inSource.isEmpty() || inSource.size() != inChanged.size())
            continue;
        for (qsizetype i = 0; i < inSource.size(); ++i)
            out.append(PXStandardItem::standardItem(replacement, inChanged.at(i), w, inSource.at(i), srcText));
    }
    return out;
}

// Looks names up in two steps, from the special word to its standard name and from there to the
// Greek letter. How freely a name is replaced depends on its length, since short names are easily
// part of something else. Names that are too doubtful to replace become backup items, and the text
// keeps them as typed.
PXKeyWordMatchList PXSpecialProcess::wordStandard(const std::optional<PXKeyWordMatchList> &keywordMatches,
                                                  const QString &srcText)
{
    m_greekBackupWord = PXBackupItemList();
    PXAssociateLibrary *lib = library();
    const PXOrderedStringMap &specialItems = lib->specialItems();
    const QHash<QString, QString> &greek = lib->greekAlphabet();

    // Hiding the keywords first keeps a name from matching letters that belong to a keyword.
    QString s = shieldKeyWord(keywordMatches, srcText);
    QStringList backup;
    PXOrderedStringMap replaced;
    const auto addBackup = [&backup](const QString &w) {
        if (!backup.contains(w))
            backup.append(w);
    };
    // The order of the keys matters: each replacement changes s, and later keys are searched in
    // the changed text.
    for (const QString &w : specialItems.keys()) {
        if (w.isEmpty() || !s.contains(w))
            continue;
        const QString standard = specialItems.value(w);
        const auto g = greek.constFind(standard);
        const bool hasGreek = g != greek.constEnd();
        // Words without Latin letters are replaced wherever they occur, whatever their length.
        if (!hasMatch(QStringLiteral("[A-Za-z]+"), w)) {
            if (hasMatch(w, s) && hasGreek) {
                s.replace(w, g.value());
                m_temSrcText = s;
                replaced.insert(w, g.value());
            }
        } else if (w.size() >= 4) {
            if (hasGreek) {
                s.replace(w, g.value());
                m_temSrcText = s;
                replaced.insert(w, g.value());
            }
        } else if (w.size() == 3) {
            // Three-letter names only right after a keyword.
            const QString after = QStringLiteral("}") + w;
            if (s.contains(after)) {
                if (hasGreek) {
                    s.replace(after, QStringLiteral("}") + g.value());
                    m_temSrcText = s;
                    replaced.insert(w, g.value());
                }
            } else if (hasMatch(w, s)) {
                addBackup(w);
            }
        } else if (hasMatch(w, s)) {
            addBackup(w);
        }
    }

    const QString unshielded = unShieldKeyWord(keywordMatches, s);
    // Compares the typed text with the text after the keywords are back, so neither side contains
    // tokens and both sets of ranges are usable by callers.
    m_standardItems = createStandItemPairs(replaced, srcText, unshielded);
    m_temSrcText = unshielded;
    // Searched in the final text, so that the backup ranges agree with m_temSrcText.
    for (const QString &b : backup) {
        for (const PXRange &r : allMatches(b, unshielded)) {
            auto it = PXBackupItem::backupItem(b, r, unshielded);
            it->setContextEnable(true);
            m_greekBackupWord.append(it);
        }
    }

    if (!keywordMatches)
        return PXKeyWordMatchList();
    if (keywordMatches->isEmpty())
        return *keywordMatches;
    // The new list refers to the same match objects, so setting ranges below also changes the
    // caller's matches.
    PXKeyWordMatchList out = *keywordMatches;
    QString working = unshielded;
    for (const auto &k : out) {
        // Greek letters are shorter than their names, so old locations no longer fit: "alphasin"
        // has "sin" at 5, "αsin" has it at 1. A keyword that is not found gets the empty range at
        // 0.
        const auto m = firstMatch(PXAssist::keywordPattern(k->keyWordString()), working);
        k->setRange(m ? *m : PXRange(0, 0));
        // Masks the copy just found so that a repeated keyword finds the next one. The range has
        // to be set first, because stringReplace reads it from the item.
        working = stringReplace(working, *k, QStringLiteral("#"));
        k->setSourceText(unshielded);
    }
    return out;
}

// "log2" gives "{log}_{2}", with the tail as the base. "ln" and "lg" take no base here, so "lg5"
// gives "{lg5}". The range covers the whole run, not just the keyword.
std::shared_ptr<PXSpecialmatchItem> PXSpecialProcess::buildLogLatex(const PXKeyWordMatchItems &k, const QString &text)
{
    const auto run = keywordRun(k, text);
    if (!run)
        return nullptr;
    const QString kw = k.keyWordString();
    const bool joined = kw == QLatin1String("ln") || kw == QLatin1String("lg");
    const QString latex =
        joined ? QStringLiteral("{%1%2}").arg(kw, run->tail) : QStringLiteral("{%1}_{%2}").arg(kw, run->tail);
    return item(latex, PXRange(run->location, quint64(run->run.size())), text);
}

std::shared_ptr<PXSpecialmatchItem> PXSpecialProcess::buildLnLatex(const PXKeyWordMatchItems &k, const QString &text)
{
    const auto run = keywordRun(k, text);
    if (!run)
        return nullptr;
    // Keyword and tail get separate braces: "lnx" gives "{ln}{x}".
    return item(QStringLiteral("{%1}{%2}").arg(k.keyWordString(), run->tail),
                PXRange(run->location, quint64(run->run.size())), text);
}

std::shared_ptr<PXSpecialmatchItem> PXSpecialProcess::buildLimitationLatex(const PXKeyWordMatchItems &k,
                                                                           const QString &text)
{
    // Needs no run after the keyword, so an item is built even when it stands alone. For "lim" the
    // result is "\lim_{ }", with an empty subscript left to fill in.
    return item(QStringLiteral("\\%1_{ }").arg(k.keyWordString()), k.range(), text);
}

// Takes the run of letters, digits and carets after the keyword and returns one item per way to
// read it. The tests go from the most specific form to the most general, and the early returns
// keep a run from being read twice. Other keywords should already be masked in text.
PXSpecialItemList PXSpecialProcess::buildTrigonometryLatex(const PXKeyWordMatchItems &k, const QString &text) const
{
    PXSpecialItemList out;
    const QString kw = k.keyWordString();
    const quint64 loc = k.range().location;
    const QString rest = text.mid(qsizetype(qMin<quint64>(loc, quint64(text.size()))));
    const auto w = firstMatch(kw + QStringLiteral("[A-Za-z0-9") + kGreekLetters + QStringLiteral("\\^]+"), rest);
    if (!w) {
        out.append(item(QStringLiteral("{%1}").arg(kw), k.range(), text));
        return out;
    }
    const QString d = rest.left(qsizetype(w->length));
    const quint64 dLen = quint64(d.size());
    const qsizetype kwLen = kw.size();

    // Degrees: keyword, digits, end.
    if (const auto j = firstMatch(kw + QStringLiteral("[0-9]+$"), d)) {
        const QString digits = textIn(d, *j).mid(kwLen);
        // "sin30" is offered as degrees, "{sin}{30}^o", and as a plain number, "{sin}{30}".
        out.append(item(QStringLiteral("{%1}{%2}^o").arg(kw, digits), PXRange(loc, j->length), text, 128));
        out.append(item(QStringLiteral("{%1}{%2}").arg(kw, digits), PXRange(loc, j->length), text));
        return out;
    }

    const QString letter = QStringLiteral("[A-Za-z") + kGreekLetters + QStringLiteral("]");
    PXSpecialItemList letters;
    // Collects the readings of the first letter after the keyword. They are results in their own
    // right for "sinx" and the stems that longer runs build on.
    if (const auto o = firstMatch(kw + letter, d)) {
        const QString p = textIn(d, *o).right(1);
        const PXRange r(loc, quint64(kwLen + 1));
        letters.append(item(QStringLiteral("{%1}%2").arg(kw, p), r, text));
        // These letters can also stand for a table expression. The first entry whose trimmed key
        // equals the letter wins; without one, a message is logged and the plain reading remains.
        if (hasMatch(kw + QStringLiteral("[abqjwABQJW]"), d)) {
            std::shared_ptr<PXTrigonometryItem> entry;
            for (const auto &t : library()->trigonomentryItems()) {
                if (t->key().trimmed() == p) {
                    entry = t;
                    break;
                }
            }
            if (entry)
                letters.append(item(QStringLiteral("{%1}{%2}").arg(kw, entry->specialExpression()), r, text, 32));
            else
                PXAssist::consoleLog(QString::fromLatin1(kPlistMatchFailed));
        }
    }

    // Letter and digits: powers and indices.
    if (hasMatch(kw + letter + QStringLiteral("[0-9]+$"), d)) {
        const QString n = d.mid(kwLen + 1);
        const PXRange r(loc, dLen);
        // Length of the braced keyword, 5 for "{sin}", which is where the exponent goes when it is
        // put on the function itself.
        const qsizetype braced = QStringLiteral("{%1}").arg(kw).size();
        for (const auto &e : letters) {
            const qint64 base = e->specialTypeNum();
            out.append(item(QStringLiteral("%1^{%2}").arg(e->latex(), n), r, text, base + 8));
            if (!d.contains(QStringLiteral("^") + n)) {
                out.append(item(QStringLiteral("%1_{%2}").arg(e->latex(), n), r, text, base + 16));
                QString raised = e->latex();
                raised.insert(braced, QStringLiteral("^{%1}").arg(n));
                out.append(item(raised, r, text, base + 64));
            }
        }
        return out;
    }

    const PXRange r(loc, dLen);
    if (d.size() == kwLen + 1) {
        return letters;
    } else if (d.size() == kwLen + 2) {
        // Two letters make the second an index: "sinxy" gives "{sin}x_y". Other pairs are kept as
        // typed, as in "{sin}2x" for "sin2x".
        if (hasMatch(kw + letter + QStringLiteral("{2}$"), d)) {
            const QString c2 = d.mid(kwLen).mid(1, 1);
            for (const auto &e : letters)
                out.append(item(QStringLiteral("%1_%2").arg(e->latex(), c2), r, text, e->specialTypeNum() + 16));
        } else {
            out.append(item(QStringLiteral("{%1}%2").arg(kw, d.mid(kwLen)), r, text));
        }
    } else if (!letters.isEmpty()) {
        const QString tail = d.mid(kwLen + 1);
        // Longer runs keep the rest unchanged behind the stem, so "sinxyz" gives "{sin}xyz". The
        // stem's type number is dropped.
        for (const auto &e : letters)
            out.append(item(e->latex() + tail, r, text));
    } else {
        out.append(item(QStringLiteral("{%1}%2").arg(kw, d.mid(kwLen)), r, text));
    }
    return out;
}

// Handles what the keyword items leave over. The forms are tried in order and the first two kinds
// of return end the search, so a word with a power yields power items and nothing else.
PXSpecialItemList PXSpecialProcess::buildMultiLettersLatex(const PXSpecialItemList &items, const QString &text)
{
    PXSpecialItemList out;
    QString v = text;
    for (const auto &i : items) {
        const PXRange r = i->range();
        if (r.location >= quint64(v.size()))
            continue;
        const qsizetype loc = qsizetype(r.location);
        const qsizetype len = qsizetype(qMin<quint64>(r.length, quint64(v.size()) - r.location));
        QString segment = v.mid(loc, len);
        const QString original = text.mid(loc, len);
        if (original.isEmpty())
            continue;
        // One "#" per character keeps the length, so ranges found in v are valid in text. A second
        // item on the same range finds it already masked and changes nothing.
        segment.replace(original, QString(len, QLatin1Char('#')));
        v.replace(loc, len, segment);
    }

    const QString letterDigit = QStringLiteral("[A-Za-z0-9\u0370-\u03FF]");
    const QList<PXRange> powers = allMatches(letterDigit + QStringLiteral("+[\\^][0-9]*"), v);
    if (!powers.isEmpty()) {
        for (const PXRange &t : powers) {
            const QString s = textIn(v, t);
            const qsizetype caret = s.indexOf(QLatin1Char('^'));
            const QString base = s.left(caret);
            QString exponent = s.mid(caret + 1);
            // A caret with no digits after it, as in "x^", gets the placeholder as its exponent.
            if (exponent.isEmpty())
                exponent = kPlaceholder;
            out.append(item(QStringLiteral("{%1}^%2").arg(base, exponent), t, text));
        }
        return out;
    }

    // "Δx1" gives "Δx_{1}". The characters are not masked afterwards, so the steps below build on
    // them too and also give "Δ_{x1}".
    for (const PXRange &t : allMatches(QStringLiteral("[\u0394][a-zA-Z\u0370-\u03FF][0-9mnijk]"), v)) {
        const QString s = textIn(v, t);
        out.append(item(QStringLiteral("%1_{%2}").arg(s.left(2), s.mid(2)), t, text, 4, true));
    }

    const QList<PXRange> indices = allMatches(QStringLiteral("[a-zA-Z\u0370-\u03FF][0-9mnijk]"), v);
    // Two or more letter and index pairs are read as separate symbols: "a1b2" gives "a_{1}" and
    // "b_{2}". A single pair goes on to the general case, which offers more forms.
    if (indices.size() >= 2) {
        for (const PXRange &t : indices) {
            const QString s = textIn(v, t);
            out.append(item(QStringLiteral("%1_{%2}").arg(s.left(1), s.mid(1)), t, text, 4, true));
        }
        return out;
    }
    // Greek letters may start a run but not continue it, so "αβ" is two runs. "a1" gives "a1",
    // "a_{1}" and "a_{1}" with a placeholder exponent; the last has the vector flag off and so
    // gets no arrow.
    for (const PXRange &t : allMatches(QStringLiteral("[A-Za-z\u0370-\u03FF][A-Za-z0-9]*"), v)) {
        const QString s = textIn(v, t);
        out.append(item(s, t, text, 0, true));
        if (s.size() > 1) {
            out.append(item(QStringLiteral("%1_{%2}").arg(s.left(1), s.mid(1)), t, text, 4, true));
            out.append(item(QStringLiteral("%1_{%2}^{%3}").arg(s.left(1), s.mid(1), kPlaceholder), t, text, 1));
        }
    }
    return out;
}

QString PXSpecialProcess::stringReplace(const QString &text, const PXKeyWordMatchItems &k, const QString &c)
{
    if (text.isEmpty())
        return QString();
    const PXRange r = k.range();
    if (r.location >= quint64(text.size()))
        return text;
    const qsizetype loc = qsizetype(r.location);
    const qsizetype len = qsizetype(qMin<quint64>(r.length, quint64(text.size()) - r.location));
    const QString keyword = k.keyWordString();
    if (keyword.isEmpty())
        return text;
    QString segment = text.mid(loc, len);
    // Writes as many copies of c as the range is long, so a one-character c keeps later locations
    // valid when the keyword fills its range: "2sinx" with range (1, 3) becomes "2###x". A segment
    // without the table text stays unchanged.
    segment.replace(keyword, c.repeated(qsizetype(r.length)));
    QString out = text;
    out.replace(loc, len, segment);
    return out;
}

// Strips digits from both ends and checks that nothing is left. "12a3" leaves "a" and fails; an
// empty text passes.
bool PXSpecialProcess::isNum(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start).isDigit())
        ++start;
    while (end > start && text.at(end - 1).isDigit())
        --end;
    return start == end;
}

std::optional<PXMatchItemList> PXContextProcess::processContext(const PXSpecialItemList &specialItems,
                                                                const QString &srcText, bool isVector)
{
    // Returns before anything is touched, so contextItems() keeps its earlier contents.
    if (!isVector)
        return std::nullopt;
    PXAssist::logInfoText(QStringLiteral("processContextStart:%1").arg(srcText));
    PXMatchItemList out;
    QString v = srcText;
    for (const auto &i : specialItems) {
        const QString latex = i->contextEnable() ? QStringLiteral("\\overrightarrow{%1}").arg(i->latex()) : i->latex();
        out.append(PXContextmatchItem::contextMatchItem(latex, i->range(), srcText));
        // Masks what the item covers, so its letters do not get a second arrow of their own in the
        // loop below.
        v = PXAssist::maskRange(v, i->range(), QLatin1Char('#'));
    }
    for (const PXRange &r : allMatches(QStringLiteral("[A-Za-z]"), v)) {
        out.append(PXContextmatchItem::contextMatchItem(
            QStringLiteral("\\overrightarrow{%1}").arg(textIn(v, r)), r, srcText));
    }
    // The member collects the items of successive calls, while the return value holds just those
    // of this call.
    m_contextItems.append(out);
    PXAssist::logInfoText(QStringLiteral("processContextFinish:%1").arg(srcText));
    return out;
}
