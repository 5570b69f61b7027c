#pragma once

// What a node record knows of the view that shows it: where it lies, which
// record it shows, and the two changes a record passes on to it (a picture
// written, the last linked sub-map gone). The node views derive from it; the
// records never see their layout or drawing.

#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>

class PXNodeSqliteModel;

class PXNodeViewInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PXNodeViewInterface() override = default;

    // The view's frame on its canvas (y up).
    virtual QRectF frame() const = 0;
    // The record the view shows, or none.
    virtual std::shared_ptr<PXNodeSqliteModel> record() const = 0;
    // Points the picture view at a picture file.
    virtual void beImagePath(const QString &path) = 0;
    // Records whether the node links sub-maps; views show or hide the sign.
    virtual void setContainedMap(bool contained) = 0;
};
