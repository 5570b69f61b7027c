#pragma once
// A small panel offering strings or pictures as a grid of 48 x 48 tiles; it
// tells its delegate which one the user clicked.
#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItemLayout.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class PXItemPickView;
class QScrollArea;

class PXItemPickViewDelegate
{
public:
    virtual ~PXItemPickViewDelegate() = default;
    virtual void itemPickViewDidSelectedItemAtIndex(PXItemPickView* view, qint64 index)
    {
        Q_UNUSED(view);
        Q_UNUSED(index);
    }
};

class PXItemPickView : public QWidget, public DWGridViewDataSource, public DWGridViewDelegate
{
    Q_OBJECT
public:
    // The bare view with its scroll area and grid, not yet configured.
    explicit PXItemPickView(QWidget* parent = nullptr);
    ~PXItemPickView() override;

    // A new pick view configured as its own grid's delegate and data source,
    // with its tile layouts.
    static PXItemPickView* itemPickView(QWidget* parent = nullptr);

    QVariantList items() const { return m_items; }
    // Entries are strings (titles) or images (QImage or QPixmap); others give
    // an empty tile. Sets 48 x 48 tiles and reloads the grid.
    void setItems(const QVariantList& items);

    qint64 selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(qint64 index) { m_selectedIndex = index; }

    PXItemPickViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PXItemPickViewDelegate* delegate) { m_delegate = delegate; }

    DWGridView* gridView() const { return m_gridView; }
    QScrollArea* scrollView() const { return m_scrollView; }

    DWGridViewItemLayoutPtr defaultLayout() const { return m_defaultLayout; }
    void setDefaultLayout(DWGridViewItemLayoutPtr layout) { m_defaultLayout = std::move(layout); }
    DWGridViewItemLayoutPtr hoverLayout() const { return m_hoverLayout; }
    void setHoverLayout(DWGridViewItemLayoutPtr layout) { m_hoverLayout = std::move(layout); }
    DWGridViewItemLayoutPtr selectionLayout() const { return m_selectionLayout; }
    void setSelectionLayout(DWGridViewItemLayoutPtr layout) { m_selectionLayout = std::move(layout); }

    double cornerRadius() const { return m_cornerRadius; }

    // data source and delegate of the grid
    qint64 gridViewNumberOfItemsInSection(DWGridView* grid, qint64 section) override;
    DWGridViewItemBase* gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64 section) override;
    void gridViewDidClickItemAtIndex(DWGridView* grid, qint64 index, qint64 section) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitGridToScrollView();
    void applyCornerRadius();

    QVariantList m_items;
    qint64 m_selectedIndex = 0;
    PXItemPickViewDelegate* m_delegate = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QPointer<DWGridView> m_gridView;
    DWGridViewItemLayoutPtr m_defaultLayout;
    DWGridViewItemLayoutPtr m_hoverLayout;
    DWGridViewItemLayoutPtr m_selectionLayout;
    double m_cornerRadius = 0.0;
};
