/*
 * Finds formula shapes in a word by running regular-expression rules over it and builds LaTeX for
 * the matches. getmatchedItemFromText works on a copy of the word in which matched spans are
 * overwritten with the letter a, so a later pass can match a larger shape around them and absorb
 * the items inside. convertToLatex cuts such a match into tokens, puts the LaTeX of the sub-items
 * in place and lets parseLatexWithoutVector fill the rule's templates. Masking must keep the
 * length, because the same ranges are used on the masked text and on the word.
 */
#include "formulaassist/PXNormalProcess.h"

using PXAssist::allMatches;
using PXAssist::kPlaceholder;
using PXAssist::textIn;

namespace {

struct BuildError {};

// Any character outside this set separates tokens, so 2x+y gives 2x and y. The mask letter a is in
// the set, which keeps masked spans inside their tokens.
QString tokenPattern()
{
    return QStringLiteral("[a-z0-9A-Z\u96F6\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D().!']+");
}

// Tells whether only masked text is left, by stripping the letter a from both ends and then white
// space. "aa aa" leaves a blank and counts as empty; "aa+aa" leaves the plus sign and does not.
bool trimmedAwayIsEmpty(const QString &v)
{
    qsizetype start = 0, end = v.size();
    while (start < end && v.at(start) == QLatin1Char('a'))
        ++start;
    while (end > start && v.at(end - 1) == QLatin1Char('a'))
        --end;
    return v.mid(start, end - start).trimmed().isEmpty();
}

} // namespace

std::shared_ptr<PXASMatchItem> PXASMatchItem::PXASMatchItemWith(const QString &matchText, PXRange range,
                                                                const QString &sourceText)
{
    auto item = std::make_shared<PXASMatchItem>();
    item->m_matchText = matchText;
    // Set before the range, so that the length is cut to the word as well as to 100.
    item->setSourceText(sourceText);
    item->setRange(range);
    return item;
}

QString PXASMatchItem::translateChineseNum2ArabNum(const QString &text)
{
    static const QString numerals = QStringLiteral("\u96F6\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D");
    if (text.size() == 1) {
        // The index in the string is the digit itself: U+4E09 stands at index 3 and gives "3".
        // Text of more than one character is returned unchanged.
        const qsizetype i = numerals.indexOf(text.at(0));
        if (i >= 0)
            return QString(QChar(u'0' + char16_t(i)));
    }
    return text;
}

// Each blank in a template is a slot: its position picks an entry of locations, and that entry
// picks the replacement. For \frac{ }{ } with pieces x and 2 and locations 0 and 1, the result is
// \frac{x}{2}. More pieces than locations give an empty list, which is distinct from the none
// returned for a bad location.
std::optional<QStringList> PXASMatchItem::parseLatexWithoutVector(const QStringList &templates,
                                                                  QStringList replacements,
                                                                  const QList<qint64> &locations, bool)
{
    // A missing piece becomes a blank, so its slot stays { } and turns into the placeholder group
    // when the template is output.
    while (replacements.size() < locations.size())
        replacements.append(QStringLiteral(" "));
    if (replacements.size() > locations.size())
        return QStringList();
    QStringList out;
    // k counts the filled slots over all templates, while j starts again with each scan. Once k
    // reaches the number of locations, the next blank sets stop and later templates yield nothing.
    qsizetype k = 0;
    bool stop = false;
    const QString emptyGroup = QStringLiteral("{ }");
    const QString placeholderGroup = QStringLiteral("{") + kPlaceholder + QStringLiteral("}");
    for (QString t : templates) {
        if (stop)
            return out;
        qsizetype pending = 0;
        for (qsizetype scan = 0; scan < replacements.size(); ++scan) {
            qsizetype j = 0;
            for (qsizetype i = 0; i < t.size(); ++i) {
                if (t.at(i) != QLatin1Char(' '))
                    continue;
                const qint64 v = j < locations.size() ? locations.at(j) : 0;
                if (v < 0 || v >= replacements.size())
                    return std::nullopt;
                const QString r = replacements.at(qsizetype(v));
                if (k >= locations.size()) {
                    stop = true;
                    break;
                }
                t.replace(i, 1, r);
                // Output hangs on the location values: a 1 emits the template once for each 0
                // filled before it, and a 0 that is the only location emits at once. Locations 0
                // and 1 therefore give one result.
                if (v == 1) {
                    for (qsizetype p = 0; p < pending; ++p) {
                        t.replace(emptyGroup, placeholderGroup);
                        out.append(t);
                    }
                } else if (v == 0) {
                    if (locations.size() == 1) {
                        t.replace(emptyGroup, placeholderGroup);
                        out.append(t);
                    } else {
                        ++pending;
                    }
                }
                ++k;
                ++j;
            }
        }
    }
    return out;
}

// Makes one piece per token, in word coordinates. In the word 2pi3 with a sub-item over pi whose
// LaTeX is \pi, the piece grows from 2 to 2\pi and then to 2\pi3. Source text, range, rule and
// sorted sub-items must be set before the call.
void PXASMatchItem::convertToLatex(bool)
{
    const QString w = sourceText();
    const PXRange own = range();
    const PXMatchItemList &subs = subMatchItems();
    const QList<PXRange> tokens = allMatches(tokenPattern(), m_matchText);
    QStringList pieces;
    qsizetype s = 0;
    for (const PXRange &t : tokens) {
        const quint64 a = own.location + t.location;
        const PXRange tokenRange(a, t.length);
        if (subs.isEmpty()) {
            // Without sub-items the match text is read. With them the word is read instead, since
            // the match text shows mask letters in their place.
            pieces.append(translateChineseNum2ArabNum(textIn(m_matchText, t)));
            continue;
        }
        QString piece;
        PXRange pr;
        if (s < subs.size() && subs.at(s)->range().location == a) {
            piece = subs.at(s)->latex();
            pr = subs.at(s)->range();
            ++s;
        } else if (s < subs.size()
                   && (getRangeRelation(tokenRange, subs.at(s)->range()) == SecondInsideFirst
                       || getRangeRelation(tokenRange, subs.at(s)->range()) == Equal)) {
            // Takes only the text in front of the sub-item; s stays on it, so the loop below adds
            // its LaTeX.
            const quint64 len = subs.at(s)->range().location - a;
            piece = textIn(w, PXRange(a, len));
            pr = PXRange(a, len);
        } else {
            piece = translateChineseNum2ArabNum(textIn(w, tokenRange));
            pr = tokenRange;
        }
        // pr is the part of the token covered so far. A sub-item that touches its end is appended,
        // one further on brings the plain text between along, and one that starts inside pr is
        // passed over. The first one not inside the token is left for the next token.
        for (qsizetype j = s; j < subs.size(); ++j) {
            const PXRange sj = subs.at(j)->range();
            if (getRangeRelation(tokenRange, sj) != SecondInsideFirst) {
                s = j;
                break;
            }
            if (sj.location == pr.end()) {
                piece += subs.at(j)->latex();
                pr = PXRange(pr.location, sj.end() - pr.location);
            } else if (sj.location > pr.end()) {
                piece += textIn(w, PXRange(pr.end(), sj.location - pr.end())) + subs.at(j)->latex();
                pr = PXRange(pr.location, sj.end() - pr.location);
            }
        }
        if (pr.end() < tokenRange.end())
            piece += textIn(w, PXRange(pr.end(), tokenRange.end() - pr.end()));
        pieces.append(piece);
    }

    const PXAssociationItem *rule = m_associationItem.get();
    if (!rule)
        return;
    QStringList results;
    if (pieces.isEmpty()) {
        if (rule->assocLatexs().isEmpty())
            return; // nothing to build from: the item stays without LaTeX
        results.append(rule->assocLatexs().first());
    } else {
        const auto filled = parseLatexWithoutVector(rule->assocLatexs(), pieces, rule->location(), false);
        // The item keeps its null LaTeX here, yet the caller still lists it and masks its span.
        if (!filled)
            return;
        results = *filled;
    }
    // An empty result also goes to m_subLatexs, which is then set but holds nothing, and the
    // caller appends no item for the match.
    if (results.size() == 1)
        setLatex(results.first());
    else
        m_subLatexs = results;
}

PXNormalProcess::PXNormalProcess(PXAssociateLibrary *library)
{
    PXAssociateLibrary *lib = library ? library : PXAssociateLibrary::shareInstance();
    m_associationItems = lib->associationItems();
}

// Only the first character of c is used. A null result tells the caller to keep the text it has.
QString PXNormalProcess::stringReplace(const QString &text, const PXMatchItemBase *item, const QString &c)
{
    if (text.isEmpty() || !item || c.isEmpty())
        return QString();
    return PXAssist::maskRange(text, item->range(), c.at(0));
}

bool PXNormalProcess::rangeContainsTargetRange(PXRange range, PXRange target)
{
    // Ends may coincide, so a range contains itself: [2,6) contains [4,6) but not [4,7).
    return target.location >= range.location && target.end() <= range.end();
}

PXMatchItemList &PXNormalProcess::solitionsSortWithLocation(PXMatchItemList &items)
{
    pxSortByLocation(items);
    return items;
}

// The passes share v, the masked text, and q, the list of items. needReplace is used for matching
// in place of the word and must line up with it character by character, since ranges found in one
// are applied to the other.
PXMatchItemList PXNormalProcess::getmatchedItemFromText(PXMatchItemList *items, const QString &text,
                                                        const QString &needReplace)
{
    const QString word = text.isNull() ? QStringLiteral("") : text;
    std::optional<PXMatchItemList> local;
    PXMatchItemList *q = items;
    QString v = needReplace.isEmpty() ? word : needReplace;
    if (q) {
        for (const auto &it : *q) {
            const QString masked = stringReplace(v, it.get(), QStringLiteral("a"));
            if (!masked.isNull())
                v = masked;
        }
    }

    // Each pass starts again from the first rule, on the text as the
    // earlier passes masked it.
    for (;;) {
        PXAssist::logInfoText(QStringLiteral("getmatchedItemFromTextStart:%1").arg(word));
        bool done = true;
        // Kept to notice a pass that matched mask letters only: masking "aa" in "aa+1" again gives
        // the same text.
        const QString before = v;
        // The first rule in list order that matches takes the whole pass with all its matches. The
        // next pass starts from the top, so the order of the rules is their priority.
        for (const auto &rule : m_associationItems) {
            const QList<PXRange> matches = allMatches(rule->regularExpression(), v);
            if (matches.isEmpty())
                continue;
            done = false;
            for (const PXRange &m : matches) {
                auto c = PXASMatchItem::PXASMatchItemWith(textIn(v, m), m, word);
                c->setAssociationItem(rule);
                if (q && !q->isEmpty()) {
                    // Walks a copy because absorbing an item removes it from q.
                    const PXMatchItemList copy = *q;
                    for (const auto &h : copy) {
                        if (rangeContainsTargetRange(c->range(), h->range())) {
                            c->addSubMatchItem(h);
                            q->removeOne(h);
                        }
                    }
                    // convertToLatex moves through the sub-items with one forward index, so they
                    // must be in order of location, while q holds them in order of discovery.
                    if (c->subMatchItems().size() > 1)
                        pxSortByLocation(c->mutableSubMatchItems());
                }
                c->convertToLatex(true);
                if (!q) {
                    // From the first match on, q points at the local list, so later passes can
                    // absorb these items too.
                    local = PXMatchItemList();
                    q = &*local;
                }
                if (c->SubLatexs()) {
                    for (const QString &latex : *c->SubLatexs()) {
                        // One item per result, all over the same range, so the list can hold
                        // several items with equal ranges.
                        auto copy = std::make_shared<PXASMatchItem>(*c);
                        copy->setSubLatexs(std::nullopt);
                        copy->setLatex(latex);
                        q->append(copy);
                    }
                    c->setSubLatexs(std::nullopt);
                } else {
                    q->append(c);
                }
                const QString masked = stringReplace(v, c.get(), QStringLiteral("a"));
                if (!masked.isNull())
                    v = masked;
                // Ends the passes once nothing but mask letters and blanks is left; further
                // matches of this rule are still handled.
                if (trimmedAwayIsEmpty(v))
                    done = true;
            }
            break; // one rule per pass
        }
        // A pass that masks nothing new would repeat itself without end.
        if (done || v == before) {
            PXAssist::logInfoText(QStringLiteral("getmatchedItemFromTextFinish:%1").arg(word));
            return q ? *q : PXMatchItemList();
        }
        PXAssist::logInfoText(QStringLiteral("getmatchedItemFromText--Not---Finish:%1").arg(word));
    }
}
