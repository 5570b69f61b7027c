#pragma once
// Borderless image button with a default and a selected image.

#include "common/widgets/PXPlainButton.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <optional>

class PXBaseButton : public PXPlainButton {
    Q_OBJECT
public:
    explicit PXBaseButton(QWidget* parent = nullptr);
    PXBaseButton(const QRectF& frame, QWidget* parent);

    bool isSelected() const { return m_isSelected; }
    // Stores the state; with a selected image set, shows the selected or the
    // default image to match.
    void setIsSelected(bool selected);
    QIcon selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const QIcon& i) { m_selectedImage = i; }
    QIcon defaultImage() const { return m_defaultImage; }
    void setDefaultImage(const QIcon& i) { m_defaultImage = i; }
    // Stored only; the title keeps its colour.
    std::optional<QColor> titleColor() const { return m_titleColor; }
    void setTitleColor(const std::optional<QColor>& c) { m_titleColor = c; }
    // Whether the mouse is inside (tracked while the window is active).
    bool isMouseInside() const { return m_mouseInside; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_isSelected = false;
    QIcon m_selectedImage;
    QIcon m_defaultImage;
    std::optional<QColor> m_titleColor;
    bool m_mouseInside = false;
};
