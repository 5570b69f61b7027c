#pragma once
// The item view owners hand to a DWGridView: a picture (filling the cell or
// small and fixed), an optional title, overlays for the selected and hovered
// states and a small delete button.
#include "common/grid/DWGridViewItemBase.h"
#include "common/grid/DWGridViewItemLayout.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>

#include <optional>

class DWGridViewItem;

class DWGridViewItemDelegate
{
public:
    virtual ~DWGridViewItemDelegate() = default;
    virtual void deleteDWGridViewItem(DWGridViewItem* item) { Q_UNUSED(item); }
};

// Shows an image scaled down proportionally and centred, over an optional
// background colour.
class DWGridImageView : public QWidget
{
    Q_OBJECT
public:
    explicit DWGridImageView(QWidget* parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

// Borderless button showing its image stretched over its whole frame.
class DWGridImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DWGridImageButton(QWidget* parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

class DWGridViewItem : public DWGridViewItemBase
{
    Q_OBJECT
public:
    // Construction with a layout for all three states and a reuse identifier.
    explicit DWGridViewItem(DWGridViewItemLayoutPtr layout = nullptr,
                            const QString& reuseIdentifier = QStringLiteral("DWGridViewItem"),
                            QWidget* parent = nullptr);
    ~DWGridViewItem() override;

    QImage itemImage() const { return m_itemImage; }
    void setItemImage(const QImage& image);
    // "" by default; an empty title counts as a title, a null one does not.
    QString itemTitle() const { return m_itemTitle; }
    void setItemTitle(const QString& title);

    QImage selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const QImage& image) { m_selectedImage = image; }
    QImage hoveredImage() const { return m_hoveredImage; }
    void setHoveredImage(const QImage& image) { m_hoveredImage = image; }

    DWGridViewItemLayoutPtr defaultLayout() const { return m_defaultLayout; }
    void setDefaultLayout(DWGridViewItemLayoutPtr layout);
    DWGridViewItemLayoutPtr hoverLayout() const { return m_hoverLayout; }
    void setHoverLayout(DWGridViewItemLayoutPtr layout) { m_hoverLayout = std::move(layout); }
    DWGridViewItemLayoutPtr selectionLayout() const { return m_selectionLayout; }
    void setSelectionLayout(DWGridViewItemLayoutPtr layout) { m_selectionLayout = std::move(layout); }
    DWGridViewItemLayoutPtr currentLayout() const { return m_currentLayout; }

    bool useLayout() const { return m_useLayout; }
    void setUseLayout(bool use) { m_useLayout = use; }
    bool isSkin() const { return m_isSkin; }
    void setIsSkin(bool skin)
    {
        m_isSkin = skin;
        relayout();
    }
    bool isDeleteLatex() const { return m_isDeleteLatex; }
    void setIsDeleteLatex(bool show);
    qint64 latexIndex() const { return m_latexIndex; }
    void setLatexIndex(qint64 index) { m_latexIndex = index; }

    DWGridViewItemDelegate* delegate() const { return m_delegate; }
    void setDelegate(DWGridViewItemDelegate* delegate) { m_delegate = delegate; }

    std::optional<QColor> imgViewColor() const { return m_imgViewColor; }
    void setImgViewColor(const std::optional<QColor>& color);
    QImage deleteLatexImage() const { return m_deleteLatexImage; }
    void setDeleteLatexImage(const QImage& image);

    DWGridImageView* itemImageView() const { return m_itemImageView; }
    DWGridImageView* selectedImageView() const { return m_selectedImageView; }
    DWGridImageView* hoveredImageView() const { return m_hoveredImageView; }
    QLabel* contentLabel() const { return m_contentLabel; }
    DWGridImageButton* deleteLatexBtn() const { return m_deleteLatexBtn; }

    void setHovered(bool hovered) override;
    void setSelected(bool selected) override;
    void clearHovering() { setHovered(false); }
    void clearSelection() { setSelected(false); }

    void prepareForReuse() override;
    // Asks the delegate to delete this item.
    void deleteItem();

    // The background rectangle the item fills with its current layout's
    // colour, and the placement of its subviews.
    QRectF backgroundRect() const;
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ContentRect {
        double x, y, w, h;
    };
    ContentRect contentRect() const;
    void createSubviews();

    QImage m_itemImage;
    QString m_itemTitle;
    QImage m_selectedImage;
    QImage m_hoveredImage;
    DWGridViewItemLayoutPtr m_defaultLayout;
    DWGridViewItemLayoutPtr m_hoverLayout;
    DWGridViewItemLayoutPtr m_selectionLayout;
    DWGridViewItemLayoutPtr m_currentLayout;
    bool m_useLayout = true;
    bool m_isSkin = true;
    bool m_isDeleteLatex = false;
    qint64 m_latexIndex = 0;
    DWGridViewItemDelegate* m_delegate = nullptr;
    std::optional<QColor> m_imgViewColor;
    QImage m_deleteLatexImage;

    DWGridImageView* m_itemImageView = nullptr;
    DWGridImageView* m_selectedImageView = nullptr;
    QLabel* m_contentLabel = nullptr;
    DWGridImageView* m_hoveredImageView = nullptr;
    DWGridImageButton* m_deleteLatexBtn = nullptr;
};
