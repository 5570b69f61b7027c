#pragma once

// The pieces the canvas overlay is built from: scene items (y up) that lie
// above every node view. Only a visible piece that takes presses (a button,
// the prompt's fields) stops a click; everything else lets it fall through
// to the node views and the canvas beneath.

#include "common/widgets/ViewItem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PXCoverButton;
class PXFunctionLabel;
class QGraphicsProxyWidget;
class QLineEdit;
class TrackingArea;

// The hover box: draws only its layer and never takes a press itself; a
// press goes to the first visible sub-item it hits, else falls through.
class PXHitTestView : public ViewItem
{
public:
    PXHitTestView();
};

// The three overlay buttons' owner: pointer entry and exit, and hiding.
class PXCoverButtonDelegate
{
public:
    virtual ~PXCoverButtonDelegate() = default;
    virtual void buttonMouseDidEnteredWithEvent(PXCoverButton *button) = 0;
    virtual void buttonMouseDidExitedWithEvent(PXCoverButton *button) = 0;
    virtual void buttonIsHidden(PXCoverButton *button, bool hidden) = 0;
};

// A borderless 15 x 15 image button with a tip text. Its action runs on a
// release inside the button after a press on it.
class PXCoverButton : public ViewItem
{
public:
    PXCoverButton(const QString &imageName, const QString &signText);
    ~PXCoverButton() override;

    QString signText() const { return m_signText; }
    QImage defaultImage() const { return m_image; }
    void setDelegate(PXCoverButtonDelegate *delegate) { m_delegate = delegate; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Hides or shows the button and tells the delegate when that changed.
    void setButtonHidden(bool hidden);

    bool acceptsMouseDown() const override { return true; }
    void mouseDown(const ViewEvent &event) override;
    void mouseDragged(const ViewEvent &) override {}
    void mouseUp(const ViewEvent &event) override;
    void mouseEntered(const ViewEvent &event) override;
    void mouseExited(const ViewEvent &event) override;
    // Runs the action as a click would.
    void performClick();

protected:
    void drawRect(QPainter &painter) override;

private:
    QImage m_image;
    QString m_signText;
    PXCoverButtonDelegate *m_delegate = nullptr;
    std::function<void()> m_action;
    std::shared_ptr<TrackingArea> m_area;
    bool m_pressed = false;
};

// A one-line text on a coloured or white ground: the tip label and the
// signs' text fields.
class PXCoverTextField : public ViewItem
{
public:
    PXCoverTextField();
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; update(); }
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; update(); }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color) { m_textColor = color; update(); }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }

protected:
    void drawRect(QPainter &painter) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_textColor = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};

// The drop sign and the insertion mark: (text width + 10) x 30 in a colour,
// with a white 14-point caption at (0, 3).
class PXCoverSign : public ViewItem
{
public:
    PXCoverSign(const QString &text, const QColor &color);
    PXCoverTextField *field() const { return m_field; }
    // The sign's size for its caption.
    static QSizeF sizeForText(const QString &text);

private:
    PXCoverTextField *m_field = nullptr;
};

// The drag mirror: a copy of a node's look and text. Hit-tests like the
// hover box, so clicks fall through it.
class PXNodeMirrorView : public ViewItem
{
public:
    PXNodeMirrorView();
    ~PXNodeMirrorView() override;
    PXFunctionLabel *labelField() const { return m_labelField; }
    // Takes the label (removing the previous one) and adds it as a sub-item.
    void setLabelField(PXFunctionLabel *label);
    QColor contentColor() const { return m_contentColor; }
    void setContentColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);

private:
    PXFunctionLabel *m_labelField = nullptr;
    QColor m_contentColor;
    QColor m_borderColor;
};

// The group-name prompt: a text field with a cancel and an OK button. It
// reports through its two callbacks (each optional).
class PXCreatGroupView : public ViewItem
{
public:
    PXCreatGroupView();
    ~PXCreatGroupView() override;
    std::function<void(PXCreatGroupView *sender, const QString &text)> completeGroupCreat;
    std::function<void(PXCreatGroupView *sender)> ungroupCreation;
    QString groupText() const;
    void setGroupText(const QString &text);
    PXCoverButton *sureButton() const { return m_sureButton; }
    PXCoverButton *cancleButton() const { return m_cancleButton; }
    bool acceptsMouseDown() const override { return true; }
    void mouseDown(const ViewEvent &) override {}
    void mouseDragged(const ViewEvent &) override {}
    void mouseUp(const ViewEvent &) override {}
    // The buttons' press: OK reports the text, Cancel the cancellation.
    void addProblemToCrop(PXCoverButton *sender);

private:
    void configButton();
    QLineEdit *m_edit = nullptr;
    QGraphicsProxyWidget *m_groupTextField = nullptr;
    PXCoverButton *m_sureButton = nullptr;
    PXCoverButton *m_cancleButton = nullptr;
};
