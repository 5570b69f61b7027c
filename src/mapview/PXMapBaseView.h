#pragma once

// The canvas base: the root node view of the shown map and the map's three
// format codes, as a scene item (not flipped: y up) with a QObject side.

#include "common/widgets/ViewItem.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QList>
#include <QObject>
#include <QPointer>


class PXMapBaseView : public QObject, public ViewItem
{
    Q_OBJECT
public:
    explicit PXMapBaseView(QObject *parent = nullptr);
    ~PXMapBaseView() override;

    // The root node view of the shown map, or null. The canvas owns it: a
    // root replaced or dropped is deleted, unless its record still holds it
    // for a later load of the same map (then the record's map keeps it).
    PXMapNode *node() const { return m_node; }
    void setNodeView(PXMapNode *root);

    quint64 baseLineType() const { return m_lineType; }
    quint64 baseLayoutType() const { return m_layoutType; }
    quint64 baseThemeType() const { return m_themeType; }

    // Working values of the map-image crop.
    QList<PXMapNode *> pdfNodeArr;
    QPointer<PXMapNode> lastMapNode;

protected:
    // Plain field writes (a load copies the map's codes this way).
    quint64 m_lineType = 0;
    quint64 m_layoutType = 0;
    quint64 m_themeType = 0;

private:
    QPointer<PXMapNode> m_node;
};
