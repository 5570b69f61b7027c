// Showing and hiding the left pane and the right panel, the split views'
// collapse rule and the handler run after any split view resized.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "platform/UserDefaults.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QPushButton>
#include <QVariantAnimation>

using namespace MainWindowUi;

namespace {
const QString kRightMenuShowKey = QStringLiteral("RightMenuShowKey");
}

// A pane can be out of sight in three ways: collapsed, hidden, or squeezed to width 0, so all
// three are tested. value() gives 0 for an index outside the list, so a pane that is not in the
// split view counts as not visible.
bool PXMainViewController::isRightPaneVisible() const
{
    const int i = splitView->indexOf(resultListBackView);
    return !splitView->isSubviewCollapsed(resultListBackView) && !resultListBackView->isHidden() &&
           splitView->sizes().value(i) != 0;
}

bool PXMainViewController::isLeftPaneVisible() const
{
    const int i = splitView->indexOf(leftListView);
    return !splitView->isSubviewCollapsed(leftListView) && !leftListView->isHidden() &&
           splitView->sizes().value(i) != 0;
}

// Shows a pane and widens it from nothing to its resting width over 0.3 s,
// taking the width from the centre.
void PXMainViewController::animatePane(QWidget *pane, bool show, int restingWidth)
{
    // A reference to the pane's own slot, so the assignment near the end stores the new animation
    // there. The two panes can animate at the same time.
    QPointer<QVariantAnimation> &running = pane == leftListView ? m_leftAnimation : m_rightAnimation;
    // A running animation has to stop before either branch, or its remaining steps would go on
    // setting widths against the new state.
    if (running) {
        running->stop();
        running->deleteLater();
    }
    const int index = splitView->indexOf(pane);
    const int centre = splitView->indexOf(centerView);
    // Hiding takes effect at once, without animation, and restingWidth is not used.
    if (!show) {
        pane->hide();
        return;
    }
    QList<int> start = splitView->sizes();
    // The pane and the centre share this fixed total, so the other pane keeps its width. With a
    // centre of 900 and a pane at 0, opening to 250 ends at 650 and 250.
    const int total = start.value(centre) + start.value(index);
    start[index] = 0;
    start[centre] = total;
    // Shown before the sizes are set, since a split view gives a hidden widget no room.
    pane->show();
    splitView->setSizes(start);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kPaneAnimationMs);
    animation->setStartValue(0);
    animation->setEndValue(restingWidth);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<PXSplitView> split(splitView);
    connect(animation, &QVariantAnimation::valueChanged, this, [split, index, centre, total](const QVariant &v) {
        if (!split)
            return;
        QList<int> sizes = split->sizes();
        // The centre keeps at least 100: with a total of 300 and a resting width of 250, the pane
        // stops at 200. A total below 100 leaves the pane at 0.
        const int w = std::min(v.toInt(), std::max(0, total - 100));
        sizes[index] = w;
        sizes[centre] = std::max(0, total - w);
        split->setSizes(sizes);
    });
    running = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PXMainViewController::hideRightListView()
{
    if (isRightPaneVisible())
        animatePane(resultListBackView, false, kRightPaneWidth);
    // Written even when the panel was already hidden, so the stored choice follows the last
    // request. The left pane stores nothing.
    UserDefaults::standard().setBool(kRightMenuShowKey, false);
}

void PXMainViewController::showRightListView()
{
    if (!isRightPaneVisible())
        animatePane(resultListBackView, true, kRightPaneWidth);
    UserDefaults::standard().setBool(kRightMenuShowKey, true);
}

void PXMainViewController::hideLeftListView()
{
    if (isLeftPaneVisible())
        animatePane(leftListView, false, kLeftPaneWidth);
}

void PXMainViewController::showleftListView()
{
    if (!isLeftPaneVisible())
        animatePane(leftListView, true, kLeftPaneWidth);
}

bool PXMainViewController::splitViewCanCollapseSubview(PXSplitView *split, QWidget *subview) const
{
    // Of all the split views, only the main one's right panel may collapse.
    return split == splitView && subview == resultListBackView;
}

void PXMainViewController::setRightMenuButtonImage(bool panelShown)
{
    PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
    // The icon shows what a click will do, not the present state: a visible panel gets the hide
    // image.
    const QImage img = panelShown ? assets->hideRightMenuImage() : assets->showRightMenuImage();
    rightMenuHideBtn->setIcon(QIcon(QPixmap::fromImage(img)));
    rightMenuHideBtn->setProperty("rightMenuShown", panelShown);
}

void PXMainViewController::selectRightTabFromContainers()
{
    // The containers decide the tab: with the tool container showing, the tab is 0 or 1 by the
    // menu container; with it hidden, 2 or 3 by the search container.
    if (rightToolBackView->isHidden())
        segmentControl->setSelectedIndex(searchBackView->isHidden() ? 3 : 2);
    else
        segmentControl->setSelectedIndex(rightMenuBackview->isHidden() ? 1 : 0);
}

void PXMainViewController::splitViewDidResizeSubViews()
{
    if (isRightPaneVisible()) {
        selectRightTabFromContainers();
        setRightMenuButtonImage(true);
    } else {
        // With the panel away, -1 leaves no tab selected.
        segmentControl->setSelectedIndex(-1);
        setRightMenuButtonImage(false);
    }
    placeHelpOverlay();
}

void PXMainViewController::placeHelpOverlay()
{
    // y-up: the overlay 65 below the top, the blur leaving the top 58.
    if (m_helpVC)
        m_helpVC->setGeometry(width() / 2 - m_helpVC->width() / 2, 65, m_helpVC->width(), m_helpVC->height());
    if (m_blurView)
        m_blurView->setGeometry(0, 58, width(), std::max(0, height() - 58));
}
