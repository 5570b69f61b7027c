#pragma once
// Text popovers (one line of text on a coloured background) and the views
// that colour a popover.

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <optional>

class QLabel;
class PXPopover;

// Fills what it draws with its content colour; draws nothing without one.
class PXPopoverBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit PXPopoverBackgroundView(QWidget* parent = nullptr);
    std::optional<QColor> contentColor() const { return m_contentColor; }
    void setContentColor(const std::optional<QColor>& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_contentColor;
};

// Root view of a popover's content: when the popover shows it, it puts a
// background view of its colour behind everything in the popover (one per
// popover; showing again reuses it).
class PXPopoverRootView : public QWidget {
    Q_OBJECT
public:
    explicit PXPopoverRootView(QWidget* parent = nullptr);
    std::optional<QColor> contentColor() const { return m_contentColor; }
    void setContentColor(const std::optional<QColor>& color);
    void viewDidMoveToWindow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<QColor> m_contentColor;
};

class PXTool {
public:
    // Text colour of the text popover.
    static QColor textColor() { return QColor(100, 74, 33); }
    // A new popover showing `text` on `color`; the caller sets its behaviour,
    // shows it and owns it.
    static PXPopover* createPopWithText(const QString& text, const QColor& color);
    // Puts `text` into the field, centred, in `font`, and returns the size it
    // needs, cut to whole numbers.
    static QSize getSizeForTextField(QLabel* field, const QString& text, const QFont& font);
    // Frame of the text field in a text popover for a measured text size; the
    // popover is (measured width + 10) x 40.
    static QRectF textFrameFor(QSizeF measured);
};
