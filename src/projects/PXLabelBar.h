#pragma once

// The tab bar of open maps above the canvas: one tab per map opened in a
// tab; a tab shows the map's name, hovering shows its close button, a press
// selects it and dragging it sideways reorders the tabs. Tabs are laid out
// in slots of 200 (or the bar's width shared), neighbours overlapping by one.

#include "model/PXMapSqliteModel.h"
#include "projects/sidebar/PXLabelBarInterface.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class PXLabelBar;
class QLabel;
class QToolButton;

class PXLabelBarDelegate
{
public:
    virtual ~PXLabelBarDelegate() = default;
    virtual void labelBarDidChangeSelectedItemAtIndex(PXLabelBar *bar, qint64 index) = 0;
    virtual void labelBarDidCancelItemAtIndex(PXLabelBar *bar, qint64 index) = 0;
    virtual void labelBarDidInsertItemFromIndex(PXLabelBar *bar, qint64 from, qint64 to) = 0;
};

class PXLabelBarCell : public QWidget
{
    Q_OBJECT
public:
    explicit PXLabelBarCell(const QRect &frame, QWidget *parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool on);
    QString title() const { return m_title; }
    void setTitle(const QString &text);
    QPointF lastTouchPoint() const { return m_lastTouchPoint; }
    QPointF originPoint() const { return m_originPoint; }
    bool dragging() const { return m_dragging; }
    PXLabelBar *labelBar() const { return m_labelBar; }
    void setLabelBar(PXLabelBar *bar) { m_labelBar = bar; }
    void setCancelBlock(std::function<void(PXLabelBarCell *)> block) { m_cancelBlock = std::move(block); }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *cancelBtn() const { return m_cancelBtn; }
    void cancelBtnAction();

    static QColor backgroundColor(bool selected);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeSubviews();

    bool m_isSelected = false;
    QString m_title;
    QPointF m_lastTouchPoint;
    QPointF m_originPoint;
    bool m_dragging = false;
    QPointer<PXLabelBar> m_labelBar;
    std::function<void(PXLabelBarCell *)> m_cancelBlock;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_cancelBtn = nullptr;
};

class PXLabelBar : public QWidget, public PXLabelBarInterface
{
    Q_OBJECT
public:
    explicit PXLabelBar(QWidget *parent = nullptr);
    ~PXLabelBar() override;

    PXLabelBarDelegate *delegate() const { return m_delegate; }
    void setDelegate(PXLabelBarDelegate *delegate) { m_delegate = delegate; }
    const QList<PXLabelBarCell *> &labelCells() const { return m_labelCells; }
    PXLabelBarCell *previewCell();
    PXLabelBarCell *selectedCell() const { return m_selectedCell; }
    PXLabelBarCell *dragCell() const { return m_dragCell; }
    void setDragCell(PXLabelBarCell *cell) { m_dragCell = cell; }
    QPointF dragPoint() const { return m_dragPoint; }
    void setDragPoint(const QPointF &p) { m_dragPoint = p; }

    // PXLabelBarInterface
    PXMapModelList items() const override { return m_items; }
    void removeItem(const PXMapModelPtr &item) override;
    qint64 selectedIndex() const override { return m_selectedIndex; }
    void selectedItem(const PXMapModelPtr &item) override;
    void addItem(const PXMapModelPtr &item) override;
    void replaceItem(const PXMapModelPtr &item, const PXMapModelPtr &toItem) override;
    void reloadData() override { layoutCellsWithAnimationEnable(false); }

    void setSelectedCell(PXLabelBarCell *cell);
    qint64 indexOfCell(PXLabelBarCell *cell) const;
    PXLabelBarCell *cellAtIndex(qint64 i) const;
    void insertItemAtIndex(qint64 from, qint64 to);
    void layoutCellsWithAnimationEnable(bool animate);
    // The frames of the n tabs on a bar of width W, before rounding.
    static QList<QRectF> slotFrames(int n, double barWidth, double height);
    // The end of a press or drag on the bar or a tab.
    void barMouseUp();

    // Whether tab moves animate (off in tests and benches).
    static void setAnimationsEnabled(bool on);
    static bool animationsEnabled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void closeCell(PXLabelBarCell *cell);
    void removeCellAt(qint64 i);

    PXLabelBarDelegate *m_delegate = nullptr;
    QList<PXLabelBarCell *> m_labelCells;
    QPointer<PXLabelBarCell> m_previewCell;
    PXMapModelList m_items;
    QPointer<PXLabelBarCell> m_selectedCell;
    qint64 m_selectedIndex = -1;
    QPointF m_dragPoint;
    QPointer<PXLabelBarCell> m_dragCell;
};
