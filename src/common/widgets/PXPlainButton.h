#pragma once
// A borderless button that draws its image (fitted and centred, never dimmed)
// and its title (centred, in the palette's button-text colour). Its children
// are placed y-down (a flipped view).

#include <QAbstractButton>

class PXPlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PXPlainButton(QWidget* parent = nullptr);

    // Draws a slightly darker face while pressed (on by default).
    bool highlightsWhenPressed() const { return m_highlights; }
    void setHighlightsWhenPressed(bool on) { m_highlights = on; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlights = true;
};
