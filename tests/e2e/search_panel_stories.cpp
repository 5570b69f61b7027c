// The node search of the right panel as a student uses it: a click on the
// toolbar's search icon, the word typed at once and Return.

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
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          icon->mapTo(windowOf(c), icon->rect().center()));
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
