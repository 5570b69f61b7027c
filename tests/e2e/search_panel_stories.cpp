// The node search of the right panel as a student uses it: a click on the
// toolbar's search icon, the word typed at once and Return; the hits then
// show the word itself marked.

#include "e2e_fixture.h"

#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXSegment.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"

#include <QLineEdit>

class SearchPanelStory : public AppStory
{
protected:
    // A new project whose root has the children of `texts`, each typed in.
    PXMainViewController *mapWithTopics(const QStringList &texts)
    {
        if (!start())
            return nullptr;
        PXMainViewController *c = newProjectFromHome();
        if (!c)
            return nullptr;
        clickNode(c, rootOf(c));
        for (const QString &text : texts)
            if (!addChild(c, text, text == texts.first() ? Qt::Key_Return : Qt::Key_Tab))
                return nullptr;
        return c;
    }

    // A click on the search icon of the toolbar, through the window.
    static void clickSearchIcon(PXMainViewController *c)
    {
        PXAutoPopBtn *icon = c->segmentControl->segmentAtIndex(2);
        ASSERT_NE(icon, nullptr);
        ASSERT_TRUE(icon->isVisible());
        clickThroughWindow(icon);
    }

    // The search result row of the node with that text.
    static QModelIndex hitRow(PXMainViewController *c, const QString &text)
    {
        PXFileTreeModel *model = c->mainEvent()->searchResultModel();
        for (int map = 0; map < model->rowCount(); ++map) {
            const QModelIndex parent = model->index(map, 0);
            for (int row = 0; row < model->rowCount(parent); ++row)
                if (model->index(row, 0, parent).data().toString() == text)
                    return model->index(row, 0, parent);
        }
        return {};
    }
};

// The icon opens the panel with its field ready: the word typed next and its
// Return search; nothing reaches the map (no empty child, no lost word).
TEST_F(SearchPanelStory, SearchIconReadiesTheFieldForTheWordTypedNext)
{
    PXMainViewController *c = mapWithTopics({QStringLiteral("Bayes rule"), QStringLiteral("variance")});
    ASSERT_NE(c, nullptr);
    PXMapNodeView *selected = dynamic_cast<PXMapNodeView *>(c->mapView()->selectedNodes().value(0));
    ASSERT_NE(selected, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    const QStringList storedBefore = storedColumn(mapId);

    clickSearchIcon(c);
    ASSERT_TRUE(waitFor([c] { return c->textSearchField->isVisible(); }));
    type(c, QStringLiteral("Bayes"));
    key(c, Qt::Key_Return);

    ASSERT_TRUE(waitFor([c] { return hitRow(c, QStringLiteral("Bayes rule")).isValid(); }))
        << "the field holds \"" << c->textSearchField->text().toStdString() << "\"";
    EXPECT_EQ(c->textSearchField->text(), QStringLiteral("Bayes"));
    EXPECT_FALSE(c->noResultLabel->isVisible());
    EXPECT_TRUE(selected->subNodes.isEmpty()) << "Return added a child to the selected node";
    EXPECT_EQ(rootOf(c)->subNodes.size(), 2);
    EXPECT_EQ(storedColumn(mapId), storedBefore);
    grabIfAsked(windowOf(c), QStringLiteral("search-icon-typed"));
}

// A hit marks the searched word where the node's text holds it, not the
// word's letters picked from anywhere ("n" of "standard" and "ormal").
TEST_F(SearchPanelStory, HitMarksTheSearchedWordItself)
{
    const QString text = QStringLiteral("standard normal:");
    PXMainViewController *c = mapWithTopics({text});
    ASSERT_NE(c, nullptr);
    clickSearchIcon(c);
    // The panel has slid open to its width; a click into its field.
    ASSERT_TRUE(waitFor(
        [c] { return c->resultListBackView->width() == PXMainViewController::kRightPaneWidth; }));
    QLineEdit *field = c->textSearchField;
    clickThroughWindow(field);
    ASSERT_TRUE(waitFor([field] { return field->hasFocus(); }));
    type(c, QStringLiteral("Normal"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return hitRow(c, text).isValid(); }));

    PXOutlineView *list = c->mainEvent()->searchResultListView();
    const QModelIndex hit = hitRow(c, text);
    QRect row;
    ASSERT_TRUE(waitFor([&] {
        row = list->visualRect(hit);
        return !row.isEmpty() && list->viewport()->rect().contains(row);
    }));
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = shot.width() / qreal(list->viewport()->width());
    grabIfAsked(list, QStringLiteral("search-hit-marked"));

    // The columns of the row painted in the yellow of a hit.
    auto marked = [&](int x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QRgb p = shot.pixel(int(x * scale), int(y * scale));
            if (qRed(p) > 150 && qRed(p) - qBlue(p) > 40 && std::abs(qRed(p) - qGreen(p)) < 40)
                return true;
        }
        return false;
    };
    QList<QPair<int, int>> runs;
    for (int x = row.left(); x <= row.right(); ++x) {
        if (!marked(x))
            continue;
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    auto *rows = qobject_cast<PXTableRowView *>(list->itemDelegate());
    ASSERT_NE(rows, nullptr);
    const int left = rows->textRect(row, hit).left();
    const QFontMetrics fm(list->font());
    ASSERT_EQ(runs.size(), 1) << "the marks: " << runs.size() << " runs, the first at " << (runs.isEmpty() ? -1 : runs.first().first - left);
    EXPECT_NEAR(runs.first().first, left + fm.horizontalAdvance(QStringLiteral("standard ")), 2);
    EXPECT_NEAR(runs.first().second + 1, left + fm.horizontalAdvance(QStringLiteral("standard normal")), 2);
}
