// The local trash pane below the file tree: its header opens and collapses
// it with a 0.3 s animation of the left split, and opening loads the list.
// Restoring and deleting for good are the file-command controller's.

#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace MainWindowUi;

// Puts the file-command controller's list into the trash pane, so both that controller and the
// view tree must exist. Index 1 lies between the header and the stretch added in buildLeftPane.
// Call it once, as it also connects the buttons.
void PXMainViewController::placeWasteList()
{
    wasteListView = m_mainEvent->wasteListView();
    wasteListView->setFrameShape(QFrame::NoFrame);
    if (auto *layout = qobject_cast<QVBoxLayout *>(wasteSplitBackView->layout()))
        layout->insertWidget(1, wasteListView, 1);
    connect(wasteBasketBtn, &QPushButton::clicked, this, [this] { deleteListPopUp(); });
    connect(openProjectBtn, &QPushButton::clicked, this, [this] { openProjectBtnAction(); });
}

// Opens or closes the pane by m_wasteListHide. The flag changes when an animation finishes, so
// during the animation it still tells the former state.
void PXMainViewController::deleteListPopUp()
{
    if (m_wasteListHide) {
        loadWasteListData();
        showWasteBasketList();
    } else {
        hideWasteBasketList();
    }
}

void PXMainViewController::returnBackAction()
{
    m_mainEvent->backItemAction();
}

void PXMainViewController::wasteDeleteAction()
{
    m_mainEvent->deleteItemAction();
}

void PXMainViewController::loadWasteListData()
{
    m_mainEvent->loadWasteListData();
}

namespace {

// Animates the trash pane (the split's second part) to a height over 0.3 s.
QVariantAnimation *animateWastePane(PXSplitView *split, int to, QObject *owner)
{
    // The sum of both parts is kept fixed while the border moves. From sizes of 500 and 30 the
    // total is 530, so a step value of 115 sets 415 and 115.
    const QList<int> sizes = split->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(PXMainViewController::kPaneAnimationMs);
    animation->setStartValue(sizes.value(1));
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, split, [split, total](const QVariant &v) {
        split->setSizes({total - v.toInt(), v.toInt()});
    });
    // Returned without being started, so that the caller can connect to finished first.
    return animation;
}

} // namespace

void PXMainViewController::showWasteBasketList()
{
    // Zero means that no height is remembered yet, and half the split is taken: 600 gives 300.
    // Later openings reuse the height saved on closing.
    int h = int(m_leftSplitHeight);
    if (h == 0) {
        h = int(leftSplitView->height() * 0.5);
        m_leftSplitHeight = h;
    }
    wasteListView->show();
    QVariantAnimation *animation = animateWastePane(leftSplitView, h, this);
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_wasteListHide = false;
        wasteBasketBtn->setIcon(image(QStringLiteral("wasteList_close")));
        wasteBasketBtn->setProperty("imageName", QStringLiteral("wasteList_close"));
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    wasteSplitBackView->setMinimumHeight(kWasteOpenMinimumHeight);
}

// The minimum height is lowered first, as the split would not shrink the pane below it. The
// present height is then saved before the animation changes it.
void PXMainViewController::hideWasteBasketList()
{
    wasteSplitBackView->setMinimumHeight(kWasteHeaderHeight);
    m_leftSplitHeight = wasteSplitBackView->height();
    QVariantAnimation *animation = animateWastePane(leftSplitView, kWasteHeaderHeight, this);
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_wasteListHide = true;
        // The list is hidden at the end, so it stays drawn while the pane closes.
        wasteListView->hide();
        wasteBasketBtn->setIcon(image(QStringLiteral("wasteList_open")));
        wasteBasketBtn->setProperty("imageName", QStringLiteral("wasteList_open"));
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // A previewed trash map gives way to the project's selected map.
    if (const PXMapModelPtr selected = selectedMapModel(); selected && m_mapView->mapModel() != selected)
        m_mapView->loadMapModel(selected, 0);
    // Preview mode ends in every case, even when no map had to be loaded.
    setPreviewMode(false);
}
