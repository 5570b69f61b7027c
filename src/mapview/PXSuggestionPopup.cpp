// Stand-in for the suggestion popup of the formula input library until that
// popup is available: numbered rows of LaTeX text, five a page, a click on a
// row picks it.

#include "mapview/PXSuggestionPopup.h"

#include "common/widgets/ViewItem.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

class PXMatchFormulaViewStandIn : public ViewItem, public PXSuggestionPopup
{
public:
    static constexpr double kRowHeight = 28;

    explicit PXMatchFormulaViewStandIn(const QRectF &frame)
    {
        setFrame(frame);
        layer().backgroundColor = QColor(Qt::white);
        layer().borderColor = QColor(206, 206, 206);
        layer().borderWidth = 1;
        layer().cornerRadius = 5;
        m_font.setPointSizeF(16);
    }

    ViewItem *view() override { return this; }
    void removeFunctionView() override
    {
        m_page.clear();
        update();
    }
    void addLatexArr(const QStringList &latex) override
    {
        m_all = latex;
        m_page = latex.mid(0, 5);
        update();
    }
    void getViewSize() override
    {
        const QFontMetricsF metrics(m_font);
        double width = 100;
        for (int i = 0; i < m_page.size(); ++i)
            width = std::max(width, std::ceil(metrics.horizontalAdvance(rowText(i))) + 20);
        const double height = std::max<qsizetype>(m_page.size(), 1) * kRowHeight;
        setFrame(QRectF(frame().topLeft(), QSizeF(width, height)));
    }
    void selectFormula(int keyCode) override
    {
        static const int codes[] = {18, 19, 20, 21, 23};
        for (int i = 0; i < 5; ++i)
            if (codes[i] == keyCode && i < m_page.size() && matchFormulaViewWithLate)
                matchFormulaViewWithLate(m_page.at(i));
    }
    QStringList latexList() const override { return m_all; }

    bool acceptsMouseDown() const override { return true; }
    void mouseDown(const ViewEvent &event) override
    {
        // Rows run from the top down.
        const QPointF p = convertEventLocation(event);
        const int row = int((height() - p.y()) / kRowHeight);
        if (row >= 0 && row < m_page.size() && matchFormulaViewWithLate)
            matchFormulaViewWithLate(m_page.at(row));
    }
    void mouseDragged(const ViewEvent &) override {}
    void mouseUp(const ViewEvent &) override {}

protected:
    void drawRect(QPainter &painter) override
    {
        painter.save();
        painter.translate(0, height());
        painter.scale(1, -1);
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        for (int i = 0; i < m_page.size(); ++i)
            painter.drawText(QRectF(10, i * kRowHeight, width() - 20, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                             rowText(i));
        painter.restore();
    }

private:
    QString rowText(int i) const { return QStringLiteral("%1  %2").arg(i + 1).arg(m_page.at(i)); }

    QStringList m_all;
    QStringList m_page;
    QFont m_font;
};

} // namespace

PXSuggestionPopup *makeSuggestionPopup(const QRectF &frame)
{
    auto *popup = new PXMatchFormulaViewStandIn(frame);
    popup->setHidden(true);
    return popup;
}
