#pragma once

// The colour well of the format panel: a swatch showing the current colour
// and a square button at its right end that opens the shared colour panel.
// The panel is one application-wide colour dialog (with alpha, never
// modal) that follows the well which opened it last; it sends a colour
// when the user finishes choosing.

#include <QColor>
#include <QPointer>
#include <QWidget>

class PXBaseButton;
class PXColorPickView;
class PXLineView;
class QColorDialog;

// Both calls are optional; the defaults do nothing.
class PXColorPickViewDelegate
{
public:
    virtual ~PXColorPickViewDelegate() = default;
    // A colour was picked in the colour panel.
    virtual void colorPickViewDidSelectedColor(PXColorPickView *view, const QColor &color)
    {
        Q_UNUSED(view);
        Q_UNUSED(color);
    }
    // The view's panel button was clicked.
    virtual void didSelectedColorPickView(PXColorPickView *view) { Q_UNUSED(view); }
};

class PXColorPickView : public QWidget
{
    Q_OBJECT
public:
    explicit PXColorPickView(QWidget *parent = nullptr);

    // The colour shown; invalid until set.
    QColor currentColor() const { return m_currentColor; }
    // Stores the colour; the first call builds the buttons at the view's
    // size of that moment; the swatch shows the colour.
    void setCurrentColor(const QColor &color);
    bool enable() const { return m_enable; }
    void setEnable(bool enable);
    PXColorPickViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(PXColorPickViewDelegate *delegate) { m_delegate = delegate; }

    PXBaseButton *colorWell() const { return m_colorWell; }
    PXBaseButton *colorPick() const { return m_colorPick; }

    // The panel button's action: tells the delegate.
    void colorPickAction();
    // Opens the shared panel on this well's window with the current colour.
    void showColorPanel();
    // Whether the shared panel is open as a child of this well's window.
    bool colorPanelDidPopOver() const;
    void hideColorPenel();
    // The panel's colour reached this well: sent to the delegate unless it
    // is not a plain RGB colour; the swatch follows in every case.
    void colorPanelAction(QColorDialog *panel);

    // The one colour panel of the application, made on first use.
    static QColorDialog *sharedColorPanel();
    // Whether a colour counts as four components (red, green, blue, alpha).
    static bool hasFourComponents(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildButtons();

    QColor m_currentColor;
    bool m_enable = true;
    PXColorPickViewDelegate *m_delegate = nullptr;
    PXBaseButton *m_colorWell = nullptr;
    PXBaseButton *m_colorPick = nullptr;
    PXLineView *m_line = nullptr;
};
