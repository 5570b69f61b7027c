#pragma once
// One shared top-level window that previews a picture file: the picture,
// read by content, scaled to fit and centred. A controller takes charge of
// the window when it brings it to the front and supplies the items (data
// source) and may handle its keys first (delegate). Space and Escape close
// the window, which ends the controller's charge.
#include <QImage>
#include <QRectF>
#include <QUrl>
#include <QWidget>

class PicturePreviewWindow;

class PicturePreviewDataSource {
public:
    virtual ~PicturePreviewDataSource() = default;
    virtual int numberOfPreviewItemsInPreviewPanel(PicturePreviewWindow* panel) = 0;
    virtual QUrl previewItemAtIndex(PicturePreviewWindow* panel, int index) = 0;
};

class PicturePreviewDelegate {
public:
    virtual ~PicturePreviewDelegate() = default;
    // True when the event was handled and the window should do nothing more.
    virtual bool handleEvent(PicturePreviewWindow* panel, QEvent* event) = 0;
    // Where the item sits on screen and its picture; the window shows no
    // zoom transition, so these are answers for callers that want them.
    virtual QRectF sourceFrameOnScreenForPreviewItem(PicturePreviewWindow* panel, const QUrl& item) = 0;
    virtual QImage transitionImageForPreviewItem(PicturePreviewWindow* panel, const QUrl& item,
                                                 QRectF* contentRect) = 0;
};

class PicturePreviewController {
public:
    virtual ~PicturePreviewController() = default;
    virtual bool acceptsPreviewPanelControl(PicturePreviewWindow* panel) = 0;
    virtual void beginPreviewPanelControl(PicturePreviewWindow* panel) = 0;
    virtual void endPreviewPanelControl(PicturePreviewWindow* panel) = 0;
};

class PicturePreviewWindow : public QWidget {
    Q_OBJECT
public:
    // The shared window, made on first use.
    static PicturePreviewWindow* sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    PicturePreviewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PicturePreviewDataSource* source) { m_dataSource = source; }
    PicturePreviewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PicturePreviewDelegate* delegate) { m_delegate = delegate; }
    PicturePreviewController* currentController() const { return m_controller; }

    // Hands the window to the requester when it accepts control (ending the
    // previous controller's charge), reloads, shows, raises and activates it.
    void makeKeyAndOrderFront(PicturePreviewController* requester);
    // Reads the items again from the data source.
    void reloadData();
    // Hides the window and ends the current controller's charge.
    void orderOut();
    // Ends the charge of a controller that goes away, without other effects.
    void forgetController(PicturePreviewController* controller);

    QUrl currentPreviewItem() const { return m_item; }
    QImage currentImage() const { return m_image; }
    int reloadCount() const { return m_reloadCount; }

    // The picture's zoom over its fitted size (1 = fitted, up to 8): the
    // wheel, "+" and "-" change it, "=" with no Shift as well; a drag moves
    // a zoomed picture. A new item starts fitted.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    static constexpr double kMaxZoom = 8.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PicturePreviewWindow();
    void endControl();

    PicturePreviewDataSource* m_dataSource = nullptr;
    PicturePreviewDelegate* m_delegate = nullptr;
    PicturePreviewController* m_controller = nullptr;
    QUrl m_item;
    QImage m_image;
    int m_reloadCount = 0;
    double m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_dragStart;
};
