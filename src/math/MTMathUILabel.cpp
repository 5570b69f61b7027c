#include "math/MTMathUILabel.h"

#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"

#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcMathView, "plexora.math.view", QtInfoMsg)

QString hexAddress(const void* p)
{
    return QString::number(quintptr(p), 16);
}
} // namespace

MTMathUILabel::MTMathUILabel(QObject* parent) : MTMathUILabel(QRectF(), parent) {}

MTMathUILabel::MTMathUILabel(const QRectF& frame, QObject* parent) : QObject(parent)
{
    setFrame(frame);
    initCommon();
}

MTMathUILabel::~MTMathUILabel() = default;

void MTMathUILabel::initCommon()
{
    m_logDebug = false;
    m_fontSize = 20;
    m_contentInsets = MTEdgeInsets();
    m_labelMode = 0;
    setFont(MTFontManager::fontManager()->defaultFont());
    m_textAlignment = 0;
    m_displayList.reset();
    m_displayErrorInline = true;
    // Clear background: nothing is painted behind the formula.
    m_textColor = Color::rgb(0, 0, 0, 1);
    m_errorLabel = MTLabel();
    m_errorLabel.setHidden(true);
    m_errorLabel.setTextColor(Color::rgb(1, 0, 0, 1));
}

quint32 MTMathUILabel::currentStyle() const
{
    return m_labelMode == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Content

void MTMathUILabel::setLatex(const QString& latex)
{
    m_latex = latex;
    m_error.reset();
    MTParseError parseError;
    qint64 location = 0;
    m_mathList = MTMathListBuilder::buildFromString(latex, location, &parseError);
    const bool failed = !m_mathList;
    m_displayList = MTTypesetter::createLineForMathList(m_mathList, m_font, currentStyle());
    if (m_logDebug)
        qCInfo(lcMathView).noquote()
            << QStringLiteral("MTMathUILabel.setLatex(MTMathList(0x%1),%2)").arg(hexAddress(m_mathList.get()), latex);
    if (failed) {
        setRefusedLatex(latex, parseError);
        return;
    }
    m_errorLabel.setHidden(true);
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

void MTMathUILabel::setRefusedLatex(const QString& latex, const MTParseError& error)
{
    m_latex = latex;
    m_mathList.reset();
    m_displayList.reset();
    m_error = error;
    m_errorLabel.setText(error.message);
    m_errorLabel.setFrame(bounds());
    m_errorLabel.setHidden(!m_displayErrorInline);
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

void MTMathUILabel::setMathList(const MTMathListPtr& mathList, bool bHolderSelected)
{
    m_mathList = mathList;
    m_displayList = MTTypesetter::createLineForMathList(m_mathList, m_font, currentStyle());
    if (m_displayList)
        m_displayList->setBHolderSelected(bHolderSelected);
    // The size the list needs is that of the tree just typeset (typesetting
    // it again for its size doubled the cost of every keystroke).
    setFrame(QRectF(QPointF(x(), y()),
                    sizeForMetrics(m_displayList ? m_displayList->width() : 0, m_displayList ? m_displayList->ascent() : 0,
                                   m_displayList ? m_displayList->descent() : 0, m_contentInsets,
                                   m_font ? m_font->fontSize() : 0.0)));
    if (m_displayList)
        m_displayList->setTextColor(m_textColor);
    if (m_logDebug)
        qCInfo(lcMathView).noquote() << QStringLiteral("MTMathUILabel.setMathList(MTMathList(0x%1),%2)")
                                            .arg(hexAddress(m_mathList.get()),
                                                 m_mathList ? m_mathList->stringValue() : QString());
    m_error.reset();
    m_latex = MTMathListBuilder::mathListToString(m_mathList);
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

// ---------------------------------------------------------------------------
// Look

void MTMathUILabel::setFont(const MTFontPtr& font)
{
    m_font = font;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void MTMathUILabel::setFontSize(double size)
{
    m_fontSize = size;
    setFont(m_font ? m_font->copyFontWithSize(size) : MTFontManager::fontManager()->latinModernFontWithSize(size));
}

void MTMathUILabel::setTextColor(const Color& color)
{
    m_textColor = color;
    if (m_displayList)
        m_displayList->setTextColor(color);
    layoutSubviews();
}

void MTMathUILabel::setContentInsets(const MTEdgeInsets& insets)
{
    m_contentInsets = insets;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void MTMathUILabel::setLabelMode(quint32 mode)
{
    m_labelMode = mode;
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

void MTMathUILabel::setTextAlignment(quint32 alignment)
{
    m_textAlignment = alignment;
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

// ---------------------------------------------------------------------------
// Layout and size

void MTMathUILabel::layoutSubviews()
{
    const QRectF b = bounds();
    const MTEdgeInsets& inset = m_contentInsets;
    if (!m_mathList)
        m_displayList.reset();
    if (m_displayList) {
        const MTMathListDisplay& d = *m_displayList;
        double x = 0;
        switch (m_textAlignment) {
        case kAlignmentLeft: x = inset.left; break;
        case kAlignmentCenter: x = (b.width() - inset.left - inset.right - d.width()) * 0.5 + inset.left; break;
        case kAlignmentRight: x = b.width() - d.width() - inset.right; break;
        default: x = 0; break;
        }
        const double available = b.height() - inset.bottom - inset.top;
        const double height = std::max(m_fontSize * 0.5, d.ascent() + d.descent());
        const double y = (available - height) * 0.5 + d.descent() + inset.bottom - 1;
        m_displayList->setPosition(QPointF(x, y));
    }
    m_errorLabel.setFrame(b);
    setNeedsDisplay();
}

void MTMathUILabel::layout()
{
    layoutSubviews();
    m_needsLayout = false;
}

void MTMathUILabel::setNeedsLayout()
{
    m_needsLayout = true;
    emit layoutRequested();
}

void MTMathUILabel::setNeedsDisplay()
{
    m_needsDisplay = true;
    emit displayRequested();
}

void MTMathUILabel::layoutIfNeeded()
{
    setNeedsDisplay();
}

QSizeF MTMathUILabel::sizeThatFits() const
{
    MTMathListDisplayPtr display;
    if (m_mathList)
        display = MTTypesetter::createLineForMathList(m_mathList, m_font, currentStyle());
    return sizeForMetrics(display ? display->width() : 0, display ? display->ascent() : 0,
                          display ? display->descent() : 0, m_contentInsets, m_font ? m_font->fontSize() : 0.0);
}

QSizeF MTMathUILabel::sizeForMetrics(double width, double ascent, double descent, const MTEdgeInsets& insets,
                                     double fontSize)
{
    return QSizeF(width + insets.left + insets.right,
                  std::max(ascent + descent + insets.top + insets.bottom, fontSize) + 6);
}

void MTMathUILabel::invalidateIntrinsicContentSize()
{
    emit intrinsicContentSizeInvalidated();
}

void MTMathUILabel::refreshFrame()
{
    setFrame(QRectF(QPointF(x(), y()), sizeThatFits()));
}

void MTMathUILabel::setFrame(const QRectF& frame)
{
    const QRectF integral(frame.toAlignedRect());
    if (integral == m_frame)
        return;
    const bool resized = integral.size() != m_frame.size();
    m_frame = integral;
    if (resized)
        setNeedsLayout();
    emit frameChanged(m_frame);
}

// ---------------------------------------------------------------------------
// Drawing and placeholders

void MTMathUILabel::paint(QPainter& painter)
{
    m_needsDisplay = false;
    const double height = m_frame.height();
    if (m_mathList && m_displayList) {
        painter.save();
        // The tree is y-up: flip once, the origin at the view's bottom left.
        painter.translate(0, height);
        painter.scale(1, -1);
        m_displayList->draw(painter);
        painter.restore();
    }
    m_errorLabel.paint(painter, height);
}

void MTMathUILabel::showPlaceholder()
{
    if (m_displayList) {
        m_displayList->showPlaceholder();
        m_displayList->setBHolderSelected(false);
    }
    layoutSubviews();
}

void MTMathUILabel::hidePlaceholder()
{
    if (m_displayList) {
        m_displayList->hidePlaceholder();
        m_displayList->setBHolderSelected(true);
    }
    layoutSubviews();
}
