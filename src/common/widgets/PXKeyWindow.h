#pragma once
// A borderless top-level window that can become the key window: shown, it
// takes keyboard focus (becomes the active window) although it has no title
// bar. The toasts use it.

#include <QWidget>

class PXKeyWindow : public QWidget {
    Q_OBJECT
public:
    explicit PXKeyWindow(QWidget* parent = nullptr, Qt::WindowFlags extraFlags = {});
    bool canBecomeKeyWindow() const { return true; }

protected:
    void showEvent(QShowEvent* event) override;
};
