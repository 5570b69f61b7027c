// The tab bar: slot layout, re-layout on any window's resize, closing and
// selecting tabs, presses on the close button, dragging tabs to reorder;
// the window's handling of a selected tab.

#include "projects_fixture.h"

#include "projects/PXLabelBar.h"

#include <QMouseEvent>
#include <QToolButton>

namespace {

class RecordingBarDelegate : public PXLabelBarDelegate
{
public:
    void labelBarDidChangeSelectedItemAtIndex(PXLabelBar *, qint64 i) override { log << QStringLiteral("select:%1").arg(i); }
    void labelBarDidCancelItemAtIndex(PXLabelBar *, qint64 i) override { log << QStringLiteral("cancel:%1").arg(i); }
    void labelBarDidInsertItemFromIndex(PXLabelBar *, qint64 f, qint64 t) override
    {
        log << QStringLiteral("insert:%1>%2").arg(f).arg(t);
    }
    QStringList log;
};

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class LabelBarTest : public MapStoreTest
{
protected:
    void SetUp() override
    {
        MapStoreTest::SetUp();
        PXLabelBar::setAnimationsEnabled(false);
        host = new QWidget();
        host->resize(1000, 40);
        bar = new PXLabelBar(host);
        bar->setGeometry(0, 0, 1000, 30);
        bar->setDelegate(&rec);
        host->show();
        for (const char *name : {"One", "Two", "Three"})
            maps << record(QString::fromLatin1(name), QString::fromLatin1(name), 1);
        for (const auto &m : maps)
            bar->addItem(m);
    }
    void TearDown() override
    {
        delete host;
        PXLabelBar::setAnimationsEnabled(true);
        MapStoreTest::TearDown();
    }
    QList<int> xs() const
    {
        QList<int> out;
        for (PXLabelBarCell *c : bar->labelCells())
            out << c->x();
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &m : bar->items())
            out << m->name();
        return out;
    }
    // Presses tab i at x within it, moves by dx in steps, releases.
    void drag(int i, int dx)
    {
        PXLabelBarCell *cell = bar->labelCells()[i];
        const QPoint start(cell->width() / 2, 15);
        sendMouse(cell, QEvent::MouseButtonPress, start, Qt::LeftButton);
        const int steps = 4;
        QPoint inBar = cell->mapTo(bar, start);
        for (int s = 1; s <= steps; ++s) {
            inBar += QPoint(dx / steps, 0);
            sendMouse(cell, QEvent::MouseMove, cell->mapFrom(bar, inBar), Qt::LeftButton);
        }
        sendMouse(cell, QEvent::MouseButtonRelease, cell->mapFrom(bar, inBar), Qt::NoButton);
    }

    QWidget *host = nullptr;
    PXLabelBar *bar = nullptr;
    RecordingBarDelegate rec;
    PXMapModelList maps;
};

TEST_F(LabelBarTest, SlotsAre200WideWithOverlapOrShareTheWidth)
{
    EXPECT_EQ(xs(), (QList<int>{0, 200, 400}));
    EXPECT_EQ(bar->labelCells()[0]->width(), 201);
    EXPECT_EQ(bar->selectedIndex(), 2);                      // adding selects
    EXPECT_EQ(rec.log, (QStringList{"select:0", "select:1", "select:2"}));

    bar->resize(400, 30);                                    // narrower than 3 x 200
    host->resize(500, 40);                                   // any window's resize re-lays out
    QApplication::processEvents();
    EXPECT_EQ(xs(), (QList<int>{0, 133, 267}));
    EXPECT_EQ(bar->labelCells()[0]->width(), 134);

    // Fractional slots: 1000 / 7 gives edges rounded one by one.
    const QList<QRectF> frames = PXLabelBar::slotFrames(7, 1000, 30);
    EXPECT_DOUBLE_EQ(frames[1].x(), 1000.0 / 7);
    EXPECT_DOUBLE_EQ(frames[1].width(), 1000.0 / 7 + 1);
    EXPECT_TRUE(PXLabelBar::slotFrames(0, 1000, 30).isEmpty());
}

TEST_F(LabelBarTest, ClosingSelectsTheFirstTabAndTheLastLeavesNoSelection)
{
    rec.log.clear();
    bar->labelCells()[2]->cancelBtnAction();                 // the selected one
    EXPECT_EQ(names(), (QStringList{"One", "Two"}));
    EXPECT_EQ(rec.log, (QStringList{"select:0", "cancel:2"}));
    EXPECT_EQ(bar->selectedIndex(), 0);

    bar->removeItem(maps[0]);
    rec.log.clear();
    bar->labelCells()[0]->cancelBtnAction();
    EXPECT_TRUE(bar->items().isEmpty());
    EXPECT_EQ(rec.log, QStringList{"cancel:0"});
    EXPECT_EQ(bar->selectedIndex(), -1);
    EXPECT_EQ(bar->selectedCell(), nullptr);

    bar->removeItem(maps[1]);                                 // unknown now: only a re-layout
    EXPECT_EQ(rec.log, QStringList{"cancel:0"});
}

TEST_F(LabelBarTest, PressesSelectExceptOnTheCloseButtonAndSelectedItemIsSilent)
{
    rec.log.clear();
    PXLabelBarCell *first = bar->labelCells()[0];
    sendMouse(first, QEvent::MouseButtonPress, first->cancelBtn()->geometry().center(), Qt::LeftButton);
    sendMouse(first, QEvent::MouseButtonRelease, first->cancelBtn()->geometry().center(), Qt::NoButton);
    EXPECT_TRUE(rec.log.isEmpty());
    EXPECT_EQ(bar->selectedIndex(), 2);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(120, 15));
    EXPECT_EQ(rec.log, QStringList{"select:0"});
    EXPECT_TRUE(first->isSelected());

    bar->selectedItem(maps[1]);
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_FALSE(first->isSelected());
    bar->selectedItem(nullptr);
    EXPECT_EQ(bar->selectedIndex(), -1);
    EXPECT_EQ(rec.log, QStringList{"select:0"});

    bar->replaceItem(maps[1], record("Sub", "Sub map", 1));
    EXPECT_EQ(names(), (QStringList{"One", "Sub map", "Three"}));
    EXPECT_EQ(bar->labelCells()[1]->title(), "Sub map");
}

TEST_F(LabelBarTest, DraggingStopsAtTheEndsAndHalfASlotSwaps)
{
    drag(0, -150);                                            // the first tab to the left
    EXPECT_EQ(names(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(xs(), (QList<int>{0, 200, 400}));
    drag(2, 300);                                             // the last to the right
    EXPECT_EQ(names(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(xs(), (QList<int>{0, 200, 400}));

    rec.log.clear();
    drag(0, 120);                                             // more than half a slot
    EXPECT_EQ(names(), (QStringList{"Two", "One", "Three"}));
    EXPECT_EQ(rec.log, (QStringList{"select:0", "insert:0>1"}));   // the press selects it
    EXPECT_EQ(xs(), (QList<int>{0, 200, 400}));               // released: back into the slots
    EXPECT_FALSE(bar->previewCell()->isVisible());

    drag(1, -80);                                             // less than half: no swap
    EXPECT_EQ(names(), (QStringList{"Two", "One", "Three"}));
    drag(2, -220);                                            // one slot to the left
    EXPECT_EQ(names(), (QStringList{"Two", "Three", "One"}));
}

TEST_F(ProjectsTest, ASelectedTabLoadsItsMapEvenWhenTheTreeHidesIt)
{
    auto folder = record("F", "Folder", 0);
    auto hidden = record("H", "Hidden", 1);
    contain(folder, {hidden});
    auto shown = record("S", "Shown", 1);
    open(savedProject({folder, shown}));
    tree()->collapseAll();
    PXLabelBar bar;
    bar.addItem(shown);
    bar.addItem(hidden);
    event->labelBarDidChangeSelectedItemAtIndex(&bar, 1);
    EXPECT_EQ(window.canvas, hidden);
    event->labelBarDidChangeSelectedItemAtIndex(&bar, 0);
    EXPECT_EQ(window.canvas, shown);
    EXPECT_EQ(tree()->selectedRow(), rowOf("Shown"));
    window.loads.clear();
    event->labelBarDidChangeSelectedItemAtIndex(&bar, 0);     // already selected: nothing
    event->labelBarDidChangeSelectedItemAtIndex(&bar, 5);     // outside the items
    EXPECT_TRUE(window.loads.isEmpty());
}
