#pragma once
// Two twin views acting as small blue buttons with a white caption; they
// report clicks to a delegate. Each watches the application's left mouse
// presses and releases (passing every event on unchanged) and tells the
// delegate when one falls inside its frame.

#include "common/widgets/WeakDelegate.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

class QLabel;
class PXCropButton;
class PXAddClassifyButton;

class PXCropButtonDeletage {
public:
    virtual ~PXCropButtonDeletage() = default;
    virtual void addProblemToCrop(PXCropButton* button) { Q_UNUSED(button) }
    virtual void buttonUp(PXCropButton* button) { Q_UNUSED(button) }
};

class PXAddClassifyButtonDeletage {
public:
    virtual ~PXAddClassifyButtonDeletage() = default;
    virtual void addProblemToClassification(PXAddClassifyButton* button) { Q_UNUSED(button) }
    virtual void buttonUp(PXAddClassifyButton* button) { Q_UNUSED(button) }
};

// Shared part: caption, colours, monitors.
class PXAddButtonBase : public QWidget {
    Q_OBJECT
public:
    static QColor fillColor() { return QColor(71, 120, 247); }

    QLabel* addLabel() const { return m_addLabel; }
    std::optional<QColor> textColor() const { return m_textColor; }
    void setTextColor(const std::optional<QColor>& c) { m_textColor = c; }
    QObject* trackingArea() const { return m_trackingArea; }
    void setTrackingArea(QObject* area) { m_trackingArea = area; }
    double cornerRadius() const { return m_cornerRadius; }

    void configAddLabel();
    void configMonitor();

    // Whether a point in the top-level window's coordinates falls inside the
    // button's frame (in its parent's coordinates).
    bool containsWindowPoint(const QPointF& windowPos) const;

protected:
    PXAddButtonBase(const QRectF* frame, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    virtual void monitorDown(QWidget* target) = 0;
    virtual void monitorUp() = 0;

private:
    friend class PXAddButtonMonitor;
    QLabel* m_addLabel = nullptr;
    std::optional<QColor> m_textColor;
    QPointer<QObject> m_trackingArea;
    double m_cornerRadius = 0;
    bool m_painted = false;
};

class PXCropButton : public PXAddButtonBase {
    Q_OBJECT
public:
    // As made from a form: caption and monitors only.
    explicit PXCropButton(QWidget* parent = nullptr);
    // Made with a frame: blue with corners of radius 3.
    PXCropButton(const QRectF& frame, QWidget* parent);

    PXCropButtonDeletage* delegate() const { return m_delegate.get(); }
    void setDelegate(PXCropButtonDeletage* d) { m_delegate.set(d); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void monitorDown(QWidget* target) override;
    void monitorUp() override;

private:
    WeakDelegate<PXCropButtonDeletage> m_delegate;
};

class PXAddClassifyButton : public PXAddButtonBase {
    Q_OBJECT
public:
    explicit PXAddClassifyButton(QWidget* parent = nullptr);
    PXAddClassifyButton(const QRectF& frame, QWidget* parent);

    PXAddClassifyButtonDeletage* delegate() const { return m_delegate.get(); }
    void setDelegate(PXAddClassifyButtonDeletage* d) { m_delegate.set(d); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void monitorDown(QWidget* target) override;
    void monitorUp() override;

private:
    WeakDelegate<PXAddClassifyButtonDeletage> m_delegate;
};
