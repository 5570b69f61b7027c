// The student's road through a map: new nodes, typing, editing keys, undo.

#include "e2e_fixture.h"

// The first minute: an empty home shows the home window; New Project opens
// the project window on its map; a double click on the root edits it; the
// typed text shows and reaches the database file once the edit ends.
TEST_F(AppStory, FirstProjectRootTypedAndStored)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    doubleClickNode(c, root);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    type(c, QStringLiteral("Newton 2"));
    QWidget *viewport = viewportOf(c);
    // Through the window, as the mouse sends it, so that the window's
    // monitors see the click.
    QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      viewport->mapTo(windowOf(c), QPoint(12, viewport->height() - 12)));
    ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    EXPECT_EQ(root->text, QStringLiteral("Newton 2"));
    EXPECT_TRUE(storedColumn(c->selectedMapModel()->identifier()).contains(QStringLiteral("Newton 2")));
}
