#pragma once
// Base of every item view a DWGridView shows: its pool key, its index in the
// grid, its selected and hovered flags and its opacity.
#include "common/grid/GridSupport.h"

#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QWidget>

class QGraphicsOpacityEffect;

class DWGridViewItemBase : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)

public:
    explicit DWGridViewItemBase(QWidget* parent = nullptr);
    ~DWGridViewItemBase() override;

    // Size of a grid cell unless the owner gives another.
    static QSizeF defaultItemSize() { return QSizeF(310, 225); }

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }

    qint64 index() const { return m_index; }
    void setIndex(qint64 index) { m_index = index; }

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    bool selected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }

    bool selectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }

    bool hovered() const { return m_hovered; }
    virtual void setHovered(bool hovered) { m_hovered = hovered; }

    // Back to index "no item", not selected, not hovered, selectable.
    virtual void prepareForReuse();
    bool isReuseable() const { return !m_selected; }

    // Handlers of "DWGridViewSelectAllItems" and "DWGridViewDeSelectAllItems".
    void selectAll() { setSelected(true); }
    void deSelectAll() { setSelected(false); }

    // Opacity from 0 to 1; an opacity effect exists only while below 1.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

private:
    QString m_reuseIdentifier = QStringLiteral("DWGridViewItem");
    qint64 m_index = dwgrid::NSNotFound;
    QVariant m_representedObject;
    bool m_selected = false;
    bool m_selectable = false;
    bool m_hovered = false;
    double m_alpha = 1.0;
    QPointer<QGraphicsOpacityEffect> m_opacityEffect;
};
