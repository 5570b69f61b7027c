#pragma once

// What the canvas tells its owner, the project window. Every operation is
// optional: the canvas first asks whether the delegate implements it
// (respondsTo) and sends nothing otherwise.

#include "model/PXNodeBaseModel.h"
#include "platform/AxisPoint.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class PXMapView;
class PXMapNode;
class QWidget;
class QObject;

class PXMapViewDelegate
{
public:
    // The fifteen operations, in their fixed order.
    enum Operation {
        DidChangeSelectedNodes = 1,
        DidChangeScale = 2,
        DidCreateMapModel = 3,
        DidAddMapModel = 4,
        DidCancelMapModel = 5,
        DidSelectedMapModel = 6,
        DidSelectedContentMapModel = 7,
        DeleteMapModel = 8,
        DidChangeUndoManager = 9,
        DidFinishAreaShot = 10,
        PresentPop = 11,
        ChangeRightMenuState = 12,
        DidChangeName = 13,
        DidFormulaKeyboardClicked = 14,
        StartLoad = 15,
    };

    virtual ~PXMapViewDelegate() = default;

    // Whether the delegate implements the operation.
    virtual bool respondsTo(Operation operation) const = 0;

    virtual void mapViewDidChangeSelectedNodes(PXMapView *, const QList<PXMapNode *> &) {}
    virtual void mapViewDidChangeScale(PXMapView *, double) {}
    virtual void mapViewDidCreateMapModel(const PXMapModelPtr &) {}
    virtual void mapViewDidAddMapModel(const PXMapModelPtr &) {}
    virtual void mapViewDidCancelMapModel(const PXMapModelPtr &) {}
    virtual void mapViewDidSelectedMapModel(PXMapView *, const PXMapModelPtr &, const PXNodeModelPtr &) {}
    virtual void mapViewDidSelectedContentMapModel(PXMapView *, const PXMapModelPtr &, const PXNodeModelPtr &) {}
    virtual void mapViewDeleteMapModel(const PXMapModelPtr &) {}
    virtual void mapViewDidChangeUndoManager() {}
    virtual void mapViewDidFinishAreaShotForNode(PXMapView *, PXMapNode *, const QImage &) {}
    // Shows a popover (a widget) at a rectangle of a view; the edge is one of
    // PXPopover's.
    virtual void mapViewPresenntPop(PXMapView *, QWidget *, QObject *, const QRectF &, int) {}
    virtual void changeRightMenuState() {}
    virtual void mapViewDidChangeName(PXMapView *, const QString &) {}
    // Whether a press at the window location (y down from the window's top
    // left, as the window sees it) lies on the formula symbol palette.
    virtual bool mapViewDidFormulaKeyboardClickedByPoint(PXMapView *, YDownPoint) { return false; }
    virtual void mapViewStartLoad(PXMapView *, const PXMapModelPtr &, quint64) {}
};
