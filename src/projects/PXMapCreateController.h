#pragma once

// The new-map window: four map-type tabs over a grid of the skin previews of
// the selected tab. A click on a preview runs selectedBlock with the tab and
// the preview's index; the project window then hides this window and adds a
// map of that type. The window is a fixed 720 x 600 top-level widget that
// can be moved by its background.

// PXSegment.h needs QLabel complete.
#include <QLabel>

#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItemLayout.h"
#include "common/widgets/PXSegment.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QScrollArea;

class PXMapCreateController : public QWidget,
                              public PXSegmentDelegate,
                              public DWGridViewDataSource,
                              public DWGridViewDelegate
{
    Q_OBJECT
public:
    explicit PXMapCreateController(QWidget *parent = nullptr);
    ~PXMapCreateController() override;

    // Layout type and line type of a tab: tab 0 and anything outside 1..3
    // give 0 and 0.
    static quint64 layoutTypeForTab(qint64 tab);
    static quint64 lineTypeForTab(qint64 tab);

    QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF &size);
    // The previews of a tab (any other value: those of tab 0).
    static QList<QImage> getSkinListItemForIndex(qint64 tab);
    void configSignLabelTitle();
    void reloadData();

    using SelectedBlock = std::function<void(qint64 tab, qint64 index)>;
    SelectedBlock selectedBlock() const { return m_selectedBlock; }
    void setSelectedBlock(SelectedBlock block) { m_selectedBlock = std::move(block); }

    const QList<QImage> &items() const { return m_items; }
    PXSegment *layoutSegment() const { return m_layoutSegment; }
    DWGridView *skinListView() const { return m_skinListView; }
    QLabel *signLabel() const { return m_signLabel; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QWidget *topBackView() const { return m_topBackView; }
    QWidget *scrollBackView() const { return m_scrollBackView; }

    // PXSegmentDelegate
    void segmentControlDidSelectedSegment(PXSegment *control, qint64 index) override;
    // DWGridViewDataSource
    qint64 gridViewNumberOfItemsInSection(DWGridView *grid, qint64 section) override;
    DWGridViewItemBase *gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override;
    // DWGridViewDelegate
    void gridViewDidClickItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void windowDidLoad();
    void layoutViews();

    SelectedBlock m_selectedBlock;
    QList<QImage> m_items;
    QSizeF m_itemSize{178, 107};
    DWGridViewItemLayoutPtr m_defaultLayout, m_hoverLayout, m_selectionLayout;
    QPointer<PXSegment> m_layoutSegment;
    QPointer<DWGridView> m_skinListView;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QLabel> m_signLabel, m_titleLabel;
    QPointer<QWidget> m_topBackView, m_scrollBackView;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
