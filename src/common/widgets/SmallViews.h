#pragma once
// Small views that each change one or two behaviours of their Qt base.

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

// Scroll area whose wheel can be switched off (the wheel then goes to the
// enclosing view), that ignores programmatic scrolling to a point and
// modifier-key changes, and scrolls rectangles into view with a 30-point
// margin.
class PXBaseScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit PXBaseScrollView(QWidget* parent = nullptr);
    bool disableScroll() const { return m_disableScroll; }
    void setDisableScroll(bool v) { m_disableScroll = v; }
    // Kept for callers that read it; Qt scroll areas do not magnify.
    bool allowsMagnification() const { return m_allowsMagnification; }
    void setAllowsMagnification(bool v) { m_allowsMagnification = v; }
    // Does nothing.
    void scrollPoint(const QPointF& point);
    // Makes `rect` (content coordinates) grown by 30 on every side visible.
    void scrollRectToVisible(const QRectF& rect);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool m_disableScroll = false;
    bool m_allowsMagnification = true;
};

// Image view that moves its window when dragged.
class PXDragableImageView : public QLabel {
    Q_OBJECT
public:
    explicit PXDragableImageView(QWidget* parent = nullptr);
    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Search field with a clear background.
class PXMainSearchFieldCell : public QLineEdit {
    Q_OBJECT
public:
    explicit PXMainSearchFieldCell(QWidget* parent = nullptr);
};

// Pop-up button whose title is always drawn in black.
class PXMainPopButtonCell : public QComboBox {
    Q_OBJECT
public:
    explicit PXMainPopButtonCell(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One line of plain text that takes the width it is given, not its text's:
// a text longer than that shows cut at its end with an ellipsis. text()
// stays the whole text.
class PXElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit PXElidedLabel(QWidget* parent = nullptr);
    // What is drawn at the present width.
    QString elidedText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Text field drawn as usual, then covered with light grey.
class PXTextFieldCell : public QLabel {
    Q_OBJECT
public:
    explicit PXTextFieldCell(QWidget* parent = nullptr);
    static QColor fillColor();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Text field that lets every mouse event through to the views behind it.
class PXClickThroughTextField : public QLabel {
    Q_OBJECT
public:
    explicit PXClickThroughTextField(QWidget* parent = nullptr);
    // Always null: the field is never hit.
    QWidget* hitTest(const QPointF& point) const;
};

// Item of a collection: its view turns green with an object, red without.
class PXCollectionViewCell : public QObject {
    Q_OBJECT
public:
    explicit PXCollectionViewCell(QObject* parent = nullptr);
    ~PXCollectionViewCell() override;
    QWidget* view();
    QVariant representedObject() const { return m_object; }
    void setRepresentedObject(const QVariant& object);
    // A scripting object specifier; none in this application.
    QVariant objectSpecifier() const { return m_specifier; }
    void setObjectSpecifier(const QVariant& s) { m_specifier = s; }
    void viewWillAppear();

private:
    QPointer<QWidget> m_view;
    QVariant m_object;
    QVariant m_specifier;
};

// A bar filled with a vertical gradient from `bottom` (at the bottom edge)
// to `top`; with a `lineColor`, a one-point line along its bottom edge.
class PXGradientView : public QWidget {
public:
    PXGradientView(const QColor& bottom, const QColor& top, QWidget* parent = nullptr);
    QColor bottom;
    QColor top;
    QColor lineColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A view the user drags around its parent.
class PXMovableView : public QWidget {
    Q_OBJECT
public:
    explicit PXMovableView(QWidget* parent = nullptr);
    PXMovableView(const QRectF& frame, QWidget* parent);
    // Last mouse location, in window coordinates with y up.
    QPointF lastTouchPoint() const { return m_lastTouchPoint; }
    void setLastTouchPoint(const QPointF& p) { m_lastTouchPoint = p; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointF windowPoint(const QMouseEvent* event) const;
    QPointF m_lastTouchPoint;
};

// Minimal text-input client that writes what it is given to the log.
class WEXNSView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    struct Range {
        qint64 location = kNotFound;
        qint64 length = 0;
        bool operator==(const Range&) const = default;
    };

    explicit WEXNSView(QWidget* parent = nullptr);
    bool acceptsFirstResponder() const { return true; }
    bool isFirstResponder() const { return true; }

    void insertText(const QString& text);
    void setMarkedText(const QString& text, Range selectedRange);
    void unmarkText() {}
    void doCommandBySelector(const QString&) {}
    Range selectedRange() const { return {}; }
    Range markedRange() const { return {}; }
    bool hasMarkedText() const { return false; }
    QString attributedSubstringForProposedRange(Range) const { return QStringLiteral("a"); }
    QStringList validAttributesForMarkedText() const { return {}; }
    QRectF firstRectForCharacterRange(Range) const { return QRectF(20, 20, 20, 20); }
    qint64 characterIndexForPoint(const QPointF&) const { return 0; }

    // The log line of setMarkedText.
    static QString markedTextLine(const QString& text, Range selectedRange);
    // Lines written so far (also sent to the system log).
    QStringList logLines() const { return m_log; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void log(const QString& line);
    QStringList m_log;
};

class PXTitleNoticeModel {
public:
    qint64 index() const { return m_index; }
    void setIndex(qint64 i) { m_index = i; }
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }

private:
    qint64 m_index = 0;
    QString m_name;
};
