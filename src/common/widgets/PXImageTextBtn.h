#pragma once
// A button drawn as an icon and a caption side by side, centred together.

#include <QAbstractButton>
#include <QIcon>
#include <QRectF>

class QLabel;

class PXImageTextBtn : public QAbstractButton {
    Q_OBJECT
public:
    explicit PXImageTextBtn(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Shows the caption beside the icon and centres the two.
    void setText(const QString& text);
    QIcon icon() const { return m_icon; }
    // Puts the image into the image view (made on first use); no layout.
    void setIcon(const QIcon& icon);
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* imageView() const { return m_imageView; }

    struct Layout {
        QRectF image;
        QRectF caption;
    };
    // Frames for a button of `button` size with an image of `image` size and a
    // caption measured `caption` (flipped: y from the top).
    static Layout layoutFor(QSizeF button, QSizeF image, QSizeF caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ensureSubviews();

    QString m_text;
    QIcon m_icon;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_imageView = nullptr;
};
