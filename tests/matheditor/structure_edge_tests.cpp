// The edges of a structure that fills a box are caret stops of their own:
// Right from the end of the structure's last box stops at the end of the
// box it stands in, Left from the start of its first box at the box's start,
// and what is typed there stays in that box. Played for every structure of
// the symbol palette, as the whole denominator of a fraction.
#include "EditorHost.h"

#include <gtest/gtest.h>

namespace {

// The palette's structures, their slots filled.
const char* const kPaletteStructures[] = {
    "\\frac{x}{y}",
    "\\sqrt{x}",
    "{x}^{y}",
    "{x}_{y}",
    "\\sqrt[x]{y}",
    "{x}_{y}^{z}",
    "\\left( {x} \\right)",
    "\\sum_{x}^{y}{z}",
    "\\int_{x}^{y}{z}",
    "\\lim_{x}{y}",
    "\\left[ {x} \\right]",
    "\\left| {x} \\right|",
    "\\overline{x}",
    "\\underline{x}",
    "\\vec{x}",
    "\\hat{x}",
    "\\overrightarrow{x}",
    "e^{x}",
    "\\begin{pmatrix}{x}&{y}\\\\{z}&{w}\\end{pmatrix}",
    "\\begin{cases}{x}\\\\{y}\\end{cases}",
    "x^{2}",
};

qint64 offsetOf(const EditorHost& host)
{
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->getLocation() : -1;
}

// The offsets the caret stops at, one key press each, until it leaves the
// denominator [begin, end] or the formula's edge is reached.
QList<qint64> stopsInDenominator(EditorHost& host, int key, qint64 begin, qint64 end)
{
    QList<qint64> stops;
    for (int i = 0; i < 40; ++i) {
        const qint64 before = offsetOf(host);
        host.key(key);
        const qint64 at = offsetOf(host);
        stops << at;
        if (at < begin || at > end || at == before)
            break;
    }
    return stops;
}

// Puts the caret at `offset` and presses `key` `times` times.
void caretAfterKeys(EditorHost& host, qint64 offset, int key, qsizetype times)
{
    const QString latex = host.editor()->latex();
    host.editor()->loadCaretInfoByCaretSource(MTSource(latex, MTRange(quint64(offset), 0)));
    for (qsizetype i = 0; i < times; ++i)
        host.key(key);
}

} // namespace

TEST(StructureEdges, RightAndLeftStopAtTheEdgesOfAStructureThatFillsABox)
{
    for (const char* structure : kPaletteStructures) {
        SCOPED_TRACE(structure);
        EditorHost host;
        host.load(QStringLiteral("\\frac{a}{%1}").arg(QString::fromLatin1(structure)));
        const QString latex = host.editor()->latex();
        const qint64 begin = QStringLiteral("\\frac{a}{").size();
        const qint64 end = latex.size() - 1;
        ASSERT_EQ(latex.left(begin), QStringLiteral("\\frac{a}{"));

        // The first and last stops of the denominator: "{x}" starts after
        // its brace, a trailing "{z}" ends before its own.
        caretAfterKeys(host, begin, Qt::Key_Right, 0);
        const qint64 first = offsetOf(host);
        ASSERT_TRUE(first == begin || latex.at(begin) == u'{') << first;
        caretAfterKeys(host, end, Qt::Key_Right, 0);
        const qint64 last = offsetOf(host);
        ASSERT_TRUE(last == end || latex.at(end - 1) == u'}') << last;

        // Right from the denominator's start: the last stop before leaving
        // the fraction is the denominator's end, after the structure; what is
        // typed there stays in the denominator.
        caretAfterKeys(host, begin, Qt::Key_Right, 0);
        QList<qint64> stops = stopsInDenominator(host, Qt::Key_Right, begin, end);
        ASSERT_GE(stops.size(), 2);
        EXPECT_EQ(stops.at(stops.size() - 2), last) << latex.toStdString();
        EXPECT_EQ(stops.last(), latex.size()) << "one step more leaves the fraction";
        caretAfterKeys(host, begin, Qt::Key_Right, stops.size() - 1);
        host.type(QStringLiteral("|"));
        EXPECT_EQ(host.editor()->latex(), latex.left(last) + QStringLiteral("|") + latex.mid(last));

        // Left from the denominator's end: the last stop before leaving it is
        // the denominator's first, before the structure.
        host.load(latex);
        caretAfterKeys(host, end, Qt::Key_Left, 0);
        ASSERT_EQ(offsetOf(host), last);
        stops = stopsInDenominator(host, Qt::Key_Left, begin, end);
        ASSERT_GE(stops.size(), 2);
        EXPECT_EQ(stops.at(stops.size() - 2), first) << latex.toStdString();
        EXPECT_LT(stops.last(), begin) << "one step more leaves the denominator";
        caretAfterKeys(host, end, Qt::Key_Left, stops.size() - 1);
        host.type(QStringLiteral("|"));
        EXPECT_EQ(host.editor()->latex(), latex.left(first) + QStringLiteral("|") + latex.mid(first));
    }
}
