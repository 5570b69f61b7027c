#pragma once
// The print preview window of a project window: reused for every print job,
// each job replacing its content with a new preview.
#include <QImage>
#include <QList>
#include <QWidget>

class PXPrintPreviewViewController;

class PXPrintWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PXPrintWindowController(QWidget* parent = nullptr);
    ~PXPrintWindowController() override;

    PXPrintPreviewViewController* contentViewController() const { return m_viewController; }
    // Raises the window to the floating level and makes it key and front.
    void show();
    // A new preview of [map pages (last first), word pages].
    void changeImage(const QList<QImage>& mapPages, const QList<QImage>& wordPages);

private:
    PXPrintPreviewViewController* m_viewController = nullptr;
};
