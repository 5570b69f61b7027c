/*
 * Lets a picture view act as controller, data source and delegate of the one shared preview panel.
 * Space or openPreview hands the view to the panel; beginPreviewPanelControl then registers it and
 * sets m_isOwner, and endPreviewPanelControl clears the flag. While it is owner, a new url or the
 * 0 key makes the panel reload.
 */
#include "media/PXResizeQLImageView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>

PXResizeQLImageView::PXResizeQLImageView(const QRectF& frame, QGraphicsItem* parent)
    : YEResizeImageView(frame, parent)
{
    // Takes key events once its owner gives it focus.
    setFlag(QGraphicsItem::ItemIsFocusable);
}

PXResizeQLImageView::~PXResizeQLImageView()
{
    // The panel may still hold this view as delegate and data source, so it must let go before the
    // object is gone.
    if (PicturePreviewWindow::sharedPreviewPanelExists())
        PicturePreviewWindow::sharedPreviewPanel()->forgetController(this);
}

void PXResizeQLImageView::setUrl(const QUrl& url)
{
    m_url = url;
    if (m_isOwner)
        PicturePreviewWindow::sharedPreviewPanel()->reloadData();
}

void PXResizeQLImageView::openPreview()
{
    if (!m_canPreview)
        return;
    PicturePreviewWindow::sharedPreviewPanel()->makeKeyAndOrderFront(this);
}

bool PXResizeQLImageView::handleArrowKeyEvent(QKeyEvent*)
{
    return false;
}

void PXResizeQLImageView::keyPressEvent(QKeyEvent* event)
{
    if (m_canPreview) {
        if (event->text() == QLatin1String(" "))
            PicturePreviewWindow::sharedPreviewPanel()->makeKeyAndOrderFront(this);
        else if (event->text() == QLatin1String("0")) {
            if (m_isOwner)
                PicturePreviewWindow::sharedPreviewPanel()->reloadData();
        } else
            handleArrowKeyEvent(event);
    }
    // The key goes on to the items below in every case.
    event->ignore();
}

bool PXResizeQLImageView::acceptsPreviewPanelControl(PicturePreviewWindow*)
{
    return true;
}

void PXResizeQLImageView::beginPreviewPanelControl(PicturePreviewWindow* panel)
{
    m_isOwner = true;
    panel->setDelegate(this);
    panel->setDataSource(this);
}

void PXResizeQLImageView::endPreviewPanelControl(PicturePreviewWindow*)
{
    m_isOwner = false;
}

int PXResizeQLImageView::numberOfPreviewItemsInPreviewPanel(PicturePreviewWindow*)
{
    return 1;
}

QUrl PXResizeQLImageView::previewItemAtIndex(PicturePreviewWindow*, int)
{
    return m_url;
}

bool PXResizeQLImageView::handleEvent(PicturePreviewWindow* panel, QEvent* event)
{
    // Keys pressed in the panel arrive here. True marks the 0 key as handled; for the rest, false
    // leaves them to the panel.
    if (!m_isOwner || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->text() == QLatin1String("0")) {
        panel->reloadData();
        return true;
    }
    handleArrowKeyEvent(key);
    return false;
}

QRectF PXResizeQLImageView::sourceFrameOnScreenForPreviewItem(PicturePreviewWindow*, const QUrl&)
{
    if (!scene() || scene()->views().isEmpty())
        return QRectF();
    const QGraphicsView* view = scene()->views().first();
    if (!view->window())
        return QRectF();
    // Maps the item's rectangle to the scene, then to the viewport of the scene's first view, then
    // to the screen. Without a scene or view the result is an empty rectangle.
    const QRectF inViewport = view->viewportTransform().mapRect(mapRectToScene(boundingRect()));
    return inViewport.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

QImage PXResizeQLImageView::transitionImageForPreviewItem(PicturePreviewWindow*, const QUrl&, QRectF*)
{
    return image();
}
