#pragma once
// Borderless image button with an optional red dot, a hover tip text and a
// delegate told about mouse entry and exit and about hiding.

#include "common/widgets/PXPlainButton.h"
#include "common/widgets/WeakDelegate.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QRectF>

class PXAutoPopBtn;

class PXAutoPopDelegate {
public:
    virtual ~PXAutoPopDelegate() = default;
    virtual void buttonMouseDidEnteredWithEvent(PXAutoPopBtn* button, QEvent* event) {
        Q_UNUSED(button) Q_UNUSED(event)
    }
    virtual void buttonMouseDidExitedWithEvent(PXAutoPopBtn* button, QEvent* event) {
        Q_UNUSED(button) Q_UNUSED(event)
    }
    virtual void buttonIsHidden(PXAutoPopBtn* button, bool hidden) { Q_UNUSED(button) Q_UNUSED(hidden) }
};

class PXAutoPopBtn : public PXPlainButton {
    Q_OBJECT
public:
    // As made from a form: no border, the image is not dimmed when disabled.
    explicit PXAutoPopBtn(QWidget* parent = nullptr);
    // Made with a frame (in the parent's coordinates): no pressed highlight.
    PXAutoPopBtn(const QRectF& frame, QWidget* parent);

    PXAutoPopDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PXAutoPopDelegate* d) { m_delegate.set(d); }
    QString signText() const { return m_signText; }
    void setSignText(const QString& t) { m_signText = t; }
    QIcon defaultImage() const { return m_defaultImage; }
    void setDefaultImage(const QIcon& i) { m_defaultImage = i; }
    QIcon disableImage() const { return m_disableImage; }
    void setDisableImage(const QIcon& i) { m_disableImage = i; }

    bool marked() const { return m_marked; }
    void setMarked(bool marked);
    QLabel* markView() const { return m_markView; }

    // Hides or shows the button, then tells the delegate when the hidden
    // state changed.
    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    WeakDelegate<PXAutoPopDelegate> m_delegate;
    QString m_signText;
    QIcon m_defaultImage;
    QIcon m_disableImage;
    bool m_marked = false;
    QPointer<QLabel> m_markView;
};
