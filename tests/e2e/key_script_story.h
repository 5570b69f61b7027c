#pragma once

// The differential typing table: a script of keys played on a new project's
// window at 150 ms a key, at 20 ms a key and with all its keys at once (in
// one turn of the event loop, as the X server hands over keys typed faster
// than the application reads them), each on a fresh data folder; the map
// the window shows and the map the store holds must be the row's, alike at
// every speed. key_stories.cpp plays the rows of nodes and text, and
// formula_typing_rows.cpp those that type into formulas.

#include "formula_story.h"

#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItem.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"
#include "platform/UserDefaults.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "mapview/nodebase/PXMapNode.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXOutlineView.h"

#include <QLineEdit>
#include <QMap>
#include <QPushButton>


// One step of a script: a key (with modifiers), text typed key by key, or
// a click on a template tile of the symbol palette (by its name).
struct Step
{
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
    QString tile = {};
};
inline Step k(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { return {key, m, {}}; }
inline Step t(const char *text) { return {Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text)}; }
inline Step paletteTile(const char *name) { return {Qt::Key_unknown, Qt::NoModifier, {}, QString::fromLatin1(name)}; }

// A node's text with each formula written as $LaTeX$ in place of its
// placeholder, so that a table row reads as the student sees the node.
inline QString withFormulas(QString text, QList<PXFormulaData> formulas)
{
    std::sort(formulas.begin(), formulas.end(),
              [](const PXFormulaData &a, const PXFormulaData &b) { return a.location() > b.location(); });
    for (const PXFormulaData &f : std::as_const(formulas)) {
        const QString shown = QLatin1Char('$') + f.latex() + QLatin1Char('$');
        if (f.location() >= 0 && f.location() < text.size())
            text.replace(f.location(), 1, shown);
        else
            text += QStringLiteral("<formula at %1>").arg(f.location()) + shown;
    }
    return text;
}

// The map as the store holds it: each node's text with its formulas, and
// its children in the order its row lists them.
struct StoredNode
{
    QString text;
    QString formulas;
    QString parent;
    QString children;
};

inline QString storedTree(const QMap<QString, StoredNode> &rows, const QString &id)
{
    const StoredNode &node = rows[id];
    QList<PXFormulaData> formulas;
    for (const PXFormulaModel &f : PXFormulaModel::listFromJsonText(node.formulas))
        formulas.append({f.formulaLatex(), PXFormulaModel::locationValue(f.formulaLocation()).value_or(0)});
    QString out = withFormulas(node.text, formulas);
    QList<QPair<qsizetype, QString>> children;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (it->parent == id)
            children.append({node.children.indexOf(it.key()), it.key()});
    std::sort(children.begin(), children.end());
    if (!children.isEmpty()) {
        QStringList parts;
        for (const auto &child : std::as_const(children))
            parts.append(storedTree(rows, child.second));
        out += QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}

// The map as the window shows it, in the same form.
inline QString textTree(const PXMapNode *node)
{
    const auto *view = dynamic_cast<const PXMapNodeView *>(node);
    const PXFunctionLabel *label = view ? view->functionLabel() : nullptr;
    QString out = label ? withFormulas(label->text(), label->getFormulaDatas()) : node->text;
    if (!node->subNodes.isEmpty()) {
        QStringList children;
        for (const PXMapNode *child : node->subNodes)
            children.append(textTree(child));
        out += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}


class KeyStory : public FormulaEditStory
{
protected:
    static constexpr int kTogether = -1;

    PXMainViewController *open() { return startInNewProject(); }

    // Plays the steps with `gapMs` between keys (kTogether: the keys in one
    // turn of the event loop, as the X server hands over keys typed faster
    // than the application reads them, up to a palette tile, whose click
    // waits for the tile to show).
    static void play(PXMainViewController *c, const QList<Step> &steps, int gapMs)
    {
        QList<KeyStroke> together;
        for (const Step &step : steps) {
            if (!step.tile.isEmpty()) {
                typeAtOnce(c, together);
                together.clear();
                clickTile(c, step.tile);
            } else if (gapMs == kTogether) {
                together += step.text.isEmpty() ? QList<KeyStroke>{stroke(step.key, step.modifiers)}
                                                : strokesOf(step.text);
            } else if (step.text.isEmpty()) {
                key(c, step.key, step.modifiers);
                if (gapMs > 0)
                    QTest::qWait(gapMs);
            } else {
                for (const QChar ch : step.text) {
                    QTest::keyClick(windowOf(c)->windowHandle(), ch.toLatin1());
                    if (gapMs > 0)
                        QTest::qWait(gapMs);
                }
            }
        }
        typeAtOnce(c, together);
    }

    // A click on a palette template for the formula being edited; until it
    // is in the formula.
    static void clickTile(PXMainViewController *c, const QString &name)
    {
        const auto latex = [c] {
            PXMapNodeView *node = editedNode(c);
            MTEditableMathLabel_Mac *editor = node ? activeEditor(node) : nullptr;
            return editor ? editor->latex() : QString();
        };
        const QString before = latex();
        if (clickTemplate(c, name))
            waitFor([&] { return latex() != before; });
    }

    // Until no edit is open or waiting and no key is kept.
    static bool settled(PXMainViewController *c)
    {
        QTest::qWait(50);
        return waitFor([c] {
            const PXEditStartKeyQueue *keys = canvasOf(c)->editStartKeys();
            return !c->mapView()->editPending() && !c->mapView()->editNode() && keys && keys->keptKeys() == 0;
        });
    }

    // The stored map of the shown map, from the database file.
    QString storedMap(PXMainViewController *c) const
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        if (!db.open())
            return QStringLiteral("<no database>");
        PXResultSetPtr rs = db.executeQuery(
            QStringLiteral("select identifier, nodeString, formulaString, parentIdentifier, subNodeIdentifiers "
                           "from t1_node where mapIdentifier = ?"),
            {c->selectedMapModel()->identifier()});
        QMap<QString, StoredNode> rows;
        QString root;
        while (rs && rs->next()) {
            const QString id = rs->stringForColumn(QStringLiteral("identifier"));
            StoredNode node{rs->stringForColumn(QStringLiteral("nodeString")),
                            rs->stringForColumn(QStringLiteral("formulaString")),
                            rs->stringForColumn(QStringLiteral("parentIdentifier")),
                            rs->stringForColumn(QStringLiteral("subNodeIdentifiers"))};
            if (node.parent.isEmpty())
                root = id;
            rows.insert(id, node);
        }
        return root.isEmpty() ? QStringLiteral("<no root>") : storedTree(rows, root);
    }

    static PXMapNodeView *selectedView(PXMainViewController *c)
    {
        const QList<PXMapNode *> selected = c->mapView()->selectedNodes();
        return selected.size() == 1 ? dynamic_cast<PXMapNodeView *>(selected.first()) : nullptr;
    }

    static void selectNode(PXMainViewController *c, PXMapNode *node) { c->mapView()->setSelectedNodes({node}); }

    // The node-search tab's results for the text; clicks the first row.
    void clickSearchResult(PXMainViewController *c, const QString &text)
    {
        // The right panel's search tab.
        c->segmentControlDidSelectedSegment(c->segmentControl, 2);
        c->textSearchField->setFocus();
        QTest::keyClicks(c->textSearchField, text);
        QTest::keyClick(c->textSearchField, Qt::Key_Return);
        ASSERT_TRUE(waitFor([c] { return c->mainEvent()->searchResultModel()->rowCount() > 0; }));
        PXOutlineView *list = c->mainEvent()->searchResultListView();
        ASSERT_TRUE(waitFor([list] { return list->isVisible(); }));
        const QPoint at = list->viewport()->mapTo(windowOf(c), list->visualRect(list->indexOfRow(0)).center());
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

// ---- the same map at any speed ---------------------------------------------------------

struct ScriptRow
{
    const char *name;
    // Keys before the script, played slowly and settled (not compared).
    QList<Step> before;
    // Before the script: 1 a click on the search result for "target"; 2 that
    // click, then another window in front and gone again (the student looks
    // something up elsewhere and comes back); 3 that click, then one on the
    // empty part of the result list (which takes the focus) and one on the
    // right panel's Node settings tab (which hides the list).
    int afterSearchClick;
    QList<Step> script;
    // The map afterwards, shown and stored, each formula as $LaTeX$ at its
    // place in the text.
    const char *expected;
    // Formula suggestions on (otherwise switched off, so that no popup is
    // open while the script plays).
    bool suggestions = false;
};

inline void PrintTo(const ScriptRow &row, std::ostream *os) { *os << row.name; }

class KeyScriptStory : public KeyStory, public ::testing::WithParamInterface<ScriptRow>
{
protected:
    // Plays the row on a fresh data folder; the stored map afterwards.
    QString playRow(int gapMs, QString *shown)
    {
        TearDown();
        SetUp();
        PXMainViewController *c = open();
        if (!c)
            return QStringLiteral("<no window>");
        const ScriptRow &row = GetParam();
        if (!row.suggestions)
            delegate().item(QStringLiteral("closeMatchItem"))->trigger();
        play(c, row.before, 400);
        if (!settled(c))
            return QStringLiteral("<before did not settle>");
        if (row.afterSearchClick) {
            clickSearchResult(c, QStringLiteral("target"));
            if (!waitFor([c] {
                    PXMapNodeView *v = selectedView(c);
                    return v && v->text == QLatin1String("target");
                }))
                return QStringLiteral("<the search result was not selected>");
        }
        if (row.afterSearchClick == 3) {
            PXOutlineView *list = c->mainEvent()->searchResultListView();
            if (!waitFor([list] { return list->viewport()->width() > 0; }))
                return QStringLiteral("<the result list did not open>");
            const QPoint empty = list->viewport()->mapTo(windowOf(c), QPoint(10, list->viewport()->height() - 5));
            QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, empty);
            if (QApplication::focusWidget() != list)
                return QStringLiteral("<the result list did not take the focus>");
            QList<PXAutoPopBtn *> tabs = c->segmentControl->findChildren<PXAutoPopBtn *>();
            std::sort(tabs.begin(), tabs.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
            if (tabs.isEmpty())
                return QStringLiteral("<no tabs>");
            QTest::mouseClick(tabs.first(), Qt::LeftButton, Qt::NoModifier, tabs.first()->rect().center());
            if (c->segmentControl->selectedIndex() != 0)
                return QStringLiteral("<the Node settings tab did not open>");
        }
        if (row.afterSearchClick == 2) {
            QWidget elsewhere;
            elsewhere.resize(200, 100);
            elsewhere.show();
            elsewhere.activateWindow();
            if (!QTest::qWaitForWindowActive(&elsewhere))
                return QStringLiteral("<the other window did not come to the front>");
            elsewhere.close();
            windowOf(c)->activateWindow();
            if (!QTest::qWaitForWindowActive(windowOf(c)))
                return QStringLiteral("<the project window did not come back>");
        }
        play(c, row.script, gapMs);
        QTest::qWait(400);
        if (!settled(c))
            return QStringLiteral("<did not settle>");
        *shown = textTree(rootOf(c));
        return storedMap(c);
    }
};

