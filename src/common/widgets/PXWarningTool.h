#pragma once
// Toasts: a small borderless white window with an icon and one line of text,
// centred on the screen above the application's windows, closing itself one
// second after it is shown.

#include "common/widgets/PXKeyWindow.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>

class QLabel;
class QScreen;

class PXWarningController : public QObject {
    Q_OBJECT
public:
    static constexpr double kDisplaySeconds = 1.0;
    static constexpr double kIconSide = 36;

    PXWarningController();
    ~PXWarningController() override;

    void setTitle(const QString& title);
    void setImage(const QIcon& image);
    void configSubViewPosition();
    // Puts `text` into the field (left-aligned, in `font` or the 14-point
    // system font) and returns the size it needs, cut to whole numbers.
    static QSize getSizeForTextField(QLabel* field, const QString& text, const QFont* font = nullptr);
    // Shows the window and closes it kDisplaySeconds later; the controller
    // frees itself after closing.
    void show();
    void stop();

    PXKeyWindow* window() const { return m_window; }
    QString title() const { return m_title; }
    QLabel* icon() const { return m_icon; }
    QLabel* messageLabel() const { return m_messageLabel; }

    struct Layout {
        QRectF window;  // in screen coordinates, Qt's y-down
        QRectF icon;    // in the window's content, y up
        QRectF label;
    };
    // Frames for an icon and a label of the given sizes on a screen with the
    // given geometry.
    static Layout layoutFor(QSizeF iconSize, QSizeF labelSize, QRectF screen);

signals:
    void stopped();

private:
    QPointer<PXKeyWindow> m_window;
    QString m_title;
    QLabel* m_icon = nullptr;
    QLabel* m_messageLabel = nullptr;
    QIcon m_image;
};

class PXWarningTool {
public:
    // Each makes a new toast with its icon and the message and shows it; the
    // toast is returned for callers that watch it.
    static PXWarningController* showErrorWindowWithTitle(const QString& title);
    static PXWarningController* showWarningWindowWithTitle(const QString& title);
    static PXWarningController* showSuccessWindowWithTitle(const QString& title);

private:
    static PXWarningController* showWith(const QString& imageName, const QString& title);
};
