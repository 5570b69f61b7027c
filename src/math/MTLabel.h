#pragma once
// The small read-only text label a formula view shows its parse error in.
// Its look is fixed at construction (no bezel, no background, not editable,
// not selectable); the like-named values below are only kept, and only
// `text` changes what it shows. The formula view paints it.
#include "platform/Color.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

class MTLabel {
public:
    MTLabel();

    // What the label shows.
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

    // Stored values that do not reach the label's look.
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool v) { m_bezeled = v; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool v) { m_drawsBackground = v; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool v) { m_editable = v; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool v) { m_selectable = v; }
    const QString& stringValue() const { return m_stringValue; }
    void setStringValue(const QString& v) { m_stringValue = v; }

    // The look the label was built with (never changed by the values above).
    bool fieldIsBezeled() const { return false; }
    bool fieldDrawsBackground() const { return false; }
    bool fieldIsEditable() const { return false; }
    bool fieldIsSelectable() const { return false; }

    // Placement in its view (the view's y-up coordinates), visibility, colour and font.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color; }
    const QFont& font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }

    // Draws the text from the top left of the frame, wrapped to its width,
    // into a painter in y-down coordinates whose origin is the top left of a
    // view `viewHeight` high. Nothing when hidden.
    void paint(QPainter& painter, double viewHeight) const;

private:
    QString m_text;
    bool m_bezeled = false;
    bool m_drawsBackground = false;
    bool m_editable = false;
    bool m_selectable = false;
    QString m_stringValue;
    QRectF m_frame;
    bool m_hidden = false;
    Color m_textColor;
    QFont m_font;
};
