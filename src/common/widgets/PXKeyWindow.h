#pragma once
// A frameless top-level window that takes keyboard focus (becomes the active
// window) whenever it is shown, also without a title bar.

#include <QWidget>

class PXKeyWindow : public QWidget {
    Q_OBJECT
public:
    explicit PXKeyWindow(QWidget* parent = nullptr, Qt::WindowFlags extraFlags = {});
    bool canBecomeKeyWindow() const { return true; }

protected:
    void showEvent(QShowEvent* event) override;
};
