#pragma once
// Segmented control made of PXAutoPopBtn segments showing texts or images,
// with a tint behind the selected segment, optional separator lines and
// optional hover tips.

#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/WeakDelegate.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <optional>

class QLabel;
class PXLineView;
class PXSegment;

class PXSegmentDelegate {
public:
    virtual ~PXSegmentDelegate() = default;
    virtual void segmentControlDidSelectedSegment(PXSegment* control, qint64 index) {
        Q_UNUSED(control) Q_UNUSED(index)
    }
};

class PXSegment : public QWidget, public PXAutoPopDelegate {
    Q_OBJECT
public:
    explicit PXSegment(QWidget* parent = nullptr);
    PXSegment(const QRectF& frame, QWidget* parent);
    ~PXSegment() override;

    // Items are QStrings or QIcons.
    QVariantList items() const { return m_items; }
    void setItems(const QVariantList& items);
    QVariantList highLightItems() const { return m_highLightItems; }
    void setHighLightItems(const QVariantList& items) { m_highLightItems = items; }

    qint64 selectedIndex() const { return m_selectedIndex; }
    // Selects the segment (again, when already selected); a negative index
    // clears the selection; an index past the last segment is ignored.
    void setSelectedIndex(qint64 index);

    PXAutoPopBtn* segmentAtIndex(qint64 index) const;
    void setContentItem(const QVariant& item, PXAutoPopBtn* button);
    void setSeletedState(bool selected, PXAutoPopBtn* button);
    void segmentAction(PXAutoPopBtn* button);
    void configSignLabelWithText(const QString& text);

    QList<PXAutoPopBtn*> segments() const;
    QList<QWidget*> segmentBackViews() const;
    QList<PXLineView*> lineViews() const;
    QLabel* signLabel() const { return m_signLabel; }

    std::optional<QColor> tineColor() const { return m_tineColor; }
    void setTineColor(const std::optional<QColor>& c) { m_tineColor = c; }
    std::optional<QColor> titleColor() const { return m_titleColor; }
    void setTitleColor(const std::optional<QColor>& c) { m_titleColor = c; }
    std::optional<QColor> highlightTitleColor() const { return m_highlightTitleColor; }
    void setHighlightTitleColor(const std::optional<QColor>& c) { m_highlightTitleColor = c; }
    bool enableNoneSelected() const { return m_enableNoneSelected; }
    void setEnableNoneSelected(bool v) { m_enableNoneSelected = v; }
    bool shouldDrawLine() const { return m_shouldDrawLine; }
    void setShouldDrawLine(bool v) { m_shouldDrawLine = v; }
    QStringList itemTestArr() const { return m_itemTestArr; }
    void setItemTestArr(const QStringList& v) { m_itemTestArr = v; }
    bool appearItemTest() const { return m_appearItemTest; }
    void setAppearItemTest(bool v) { m_appearItemTest = v; }
    PXSegmentDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PXSegmentDelegate* d) { m_delegate.set(d); }

    // Exact frames of one build, in the control's coordinates.
    struct Geometry {
        QList<QRectF> backViews;
        QList<QRectF> buttons;
        QList<QRectF> lines;
    };
    static Geometry geometryFor(qsizetype count, double width, double height, bool drawLines);
    // Frame of the tip for a button rectangle mapped into the tip's parent
    // (Qt coordinates) and the tip's size.
    static QRectF tipFrameFor(const QRectF& buttonInTipParent, QSizeF tipSize, const QString& text);

    // PXAutoPopDelegate
    void buttonMouseDidEnteredWithEvent(PXAutoPopBtn* button, QEvent* event) override;
    void buttonMouseDidExitedWithEvent(PXAutoPopBtn* button, QEvent* event) override;
    void buttonIsHidden(PXAutoPopBtn* button, bool hidden) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The segments of the current build keep sharing the control's size.
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSegments();
    void placeSegments();
    void clearBuild();
    void showTipFor(PXAutoPopBtn* button);

    QList<QPointer<PXAutoPopBtn>> m_segments;
    QList<QPointer<QWidget>> m_segmentBackViews;
    QList<QPointer<PXLineView>> m_lines;
    QPointer<QLabel> m_signLabel;
    QVariantList m_items;
    QVariantList m_highLightItems;
    qint64 m_selectedIndex = -1;
    std::optional<QColor> m_tineColor;
    std::optional<QColor> m_titleColor;
    std::optional<QColor> m_highlightTitleColor;
    bool m_enableNoneSelected = false;
    bool m_shouldDrawLine = false;
    QStringList m_itemTestArr;
    bool m_appearItemTest = false;
    WeakDelegate<PXSegmentDelegate> m_delegate;
};
