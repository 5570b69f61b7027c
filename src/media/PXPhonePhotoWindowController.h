#pragma once
// The phone photo window: a fixed 413 x 345 window without a title whose
// content is a PXPhonePhotoViewController. Closing it, from its own close
// control or the title bar, runs the content's exit; it deletes itself once
// closed.
#include <QWidget>

class PXPhonePhotoViewController;

class PXPhonePhotoWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PXPhonePhotoWindowController(QWidget* parent = nullptr);
    ~PXPhonePhotoWindowController() override;

    // Makes a window, centres it on the screen, shows it key and front.
    static PXPhonePhotoWindowController* open();

    PXPhonePhotoViewController* contentViewController() const { return m_viewController; }
    // Raises the window to the floating level and makes it key and front.
    void show();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PXPhonePhotoViewController* m_viewController = nullptr;
};
