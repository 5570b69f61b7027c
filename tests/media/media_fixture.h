#pragma once
// Scene helpers for the picture view tests: an unflipped container view
// shown in a graphics view, and a delegate that records its callbacks.
#include "common/widgets/ViewItem.h"
#include "media/YEResizeImageView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QStringList>

class ContainerView : public ViewItem {
public:
    using ViewItem::ViewItem;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

class RecordingDelegate : public YEResizeImageViewDelegate {
public:
    explicit RecordingDelegate(int callbacks = DidFinishChangeSize | MouseEntered | MouseExited)
        : m_callbacks(callbacks)
    {
    }
    int implementedCallbacks() const override { return m_callbacks; }
    void didFinishChangeSize(QSizeF size) override
    {
        calls << QStringLiteral("size %1 x %2").arg(size.width()).arg(size.height());
    }
    void mouseEntered() override { calls << QStringLiteral("entered"); }
    void mouseExited() override { calls << QStringLiteral("exited"); }

    QStringList calls;

private:
    int m_callbacks;
};

// A 600 x 400 container at the scene's origin, in a view showing it whole.
struct SceneFixture {
    SceneFixture()
    {
        container = new ContainerView();
        container->setFrame(QRectF(0, 0, 600, 400));
        scene.addItem(container);
        scene.setSceneRect(0, 0, 600, 400);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(600, 400);
        view.setMouseTracking(true);
    }
    // A point of the container's y-up space in the view's viewport.
    QPoint viewportPoint(QPointF containerPoint) const
    {
        return view.mapFromScene(container->mapToScene(container->pointToQt(containerPoint)));
    }

    QGraphicsScene scene;
    QGraphicsView view;
    ContainerView* container = nullptr;
};
