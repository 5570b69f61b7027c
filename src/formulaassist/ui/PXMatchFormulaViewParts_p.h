#pragma once
// The small scene items the suggestion popup is made of: image buttons, a
// text field, one formula row and the strip that lays the rows out in one
// line. Private to this library and its tests.
#include "common/widgets/ViewItem.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class MTMathUILabel;

// An image-only button: draws the named image scaled to its bounds and runs
// its action when a press is released inside it.
class PXMatchImageButton : public ViewItem {
public:
    PXMatchImageButton(const QRectF& frame, const QString& imageName, QGraphicsItem* parent = nullptr);
    const QString& imageName() const { return m_imageName; }
    void setImageName(const QString& name);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Runs the action as a click would.
    void performClick();
    bool acceptsMouseDown() const override { return true; }
    void mouseDown(const ViewEvent& event) override;
    void mouseUp(const ViewEvent& event) override;

protected:
    void drawRect(QPainter& painter) override;

private:
    QString m_imageName;
    std::function<void()> m_action;
};

// One line of text, not editable, drawn from its top left.
class PXMatchTextItem : public ViewItem {
public:
    PXMatchTextItem(const QRectF& frame, QGraphicsItem* parent = nullptr);
    bool isFlipped() const override { return true; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);

protected:
    void drawRect(QPainter& painter) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
};

// One suggestion row: a formula view whose `originalLatex` is the suggestion
// as handed in and whose `latex` is the numbered display form.
class PXMatchRowView : public ViewItem {
public:
    explicit PXMatchRowView(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXMatchRowView() override;
    MTMathUILabel* label() const { return m_label.get(); }
    QString originalLatex() const;
    QString latex() const;
    QColor textColor() const;
    void setTextColor(const QColor& color);
    // The formula paints y down from the row's top left.
    bool isFlipped() const override { return true; }

protected:
    void drawRect(QPainter& painter) override;

private:
    std::unique_ptr<MTMathUILabel> m_label;
};

// The popup's display label: lays its pieces (rows and white gaps of three
// spaces) out in one line, centred, with x and y offsets, and measures the
// size they need. This stands in for the node text label in its match mode
// until the popup can be hosted by it; it keeps the same numbers (offsets,
// one point of padding after each row, five points per row in match mode).
class PXMatchRowStrip : public ViewItem {
public:
    explicit PXMatchRowStrip(const QRectF& frame, QGraphicsItem* parent = nullptr);
    double lineOffset() const { return m_lineOffset; }
    void setLineOffset(double v) { m_lineOffset = v; }
    double xOffset() const { return m_xOffset; }
    void setXOffset(double v) { m_xOffset = v; }
    double yOffset() const { return m_yOffset; }
    void setYOffset(double v) { m_yOffset = v; }
    bool isMatchLatex() const { return m_isMatchLatex; }
    void setIsMatchLatex(bool on) { m_isMatchLatex = on; }
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment) { m_alignment = alignment; }

    // Appends a row (right padding in points) or a gap text.
    void appendView(PXMatchRowView* view, const QFont& font, double paddingRight);
    void appendGap(const QString& text, const QFont& font);
    int viewCount() const;
    // Width of the gap texts appended so far.
    double gapWidth() const;
    // The size the pieces need within `size`: (45, 35) when empty.
    QSizeF getRealSizeForFitSize(QSizeF size) const;
    // Places the pieces for the current frame.
    void refresh();

protected:
    void frameDidChange(const QRectF& oldFrame) override;

private:
    struct Gap {
        QString text;
        double width = 0;
    };
    struct ViewPiece {
        PXMatchRowView* view = nullptr;
        double paddingRight = 0;
    };
    double contentWidth() const;
    double lineHeight() const;

    std::vector<std::variant<ViewPiece, Gap>> m_pieces;
    double m_lineOffset = 0;
    double m_xOffset = 0;
    double m_yOffset = 0;
    bool m_isMatchLatex = false;
    int m_alignment = 0;
};
