#pragma once

// The window of the home window, every project window and the questionnaire:
// a main window with a title bar whose content is one controller's view.
// Its QWindow is marked as a document window, so it can be the main window.
// Becoming key, resigning key and closing are reported to its delegate.
// Closing only hides it: the project that shows it keeps it.

#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class PXWindow;
class QWidget;

class PXWindowDelegate
{
public:
    virtual ~PXWindowDelegate() = default;
    virtual void windowDidBecomeKey(QWidget *window) = 0;
    virtual void windowDidResignKey(QWidget *window) = 0;
    virtual void windowWillClose(QWidget *window) = 0;
};

class PXWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PXWindow(QWidget *contentViewController = nullptr);
    ~PXWindow() override;

    bool hasTitleBar() const { return true; }

    QWidget *contentViewController() const { return m_content; }
    void setContentViewController(QWidget *controller);

    PXWindowDelegate *delegate() const { return m_delegate; }
    void setDelegate(PXWindowDelegate *delegate) { m_delegate = delegate; }

    // The client size, and min/max of it.
    void setContentSize(const QSizeF &size);
    QSizeF contentSize() const { return size(); }

    // The y-up frame (client rectangle) on a screen of the given size.
    QRectF frame(const QSizeF &screen) const;
    void setFrame(const QRectF &frame, const QSizeF &screen);

    bool isPXWindow() const { return true; }
    // Whether a top-level widget is a PXWindow.
    static PXWindow *fromWidget(QWidget *widget);
    static PXWindow *fromWindow(class QWindow *window);

    void makeKeyAndOrderFront();

    // When set, the window keeps its whole frame, title bar included, on
    // the available area of its screen when it is shown: it moves and, when
    // larger than that area, shrinks (not below its minimum size).
    void setKeepsInsideScreen(bool keeps) { m_keepsInsideScreen = keeps; }
    void fitIntoScreen();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void markDocumentWindow();

    QPointer<QWidget> m_content;
    PXWindowDelegate *m_delegate = nullptr;
    bool m_keepsInsideScreen = false;
};
