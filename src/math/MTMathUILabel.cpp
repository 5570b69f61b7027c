/*
 * Turns one formula, given as LaTeX or as a ready list, into a typeset tree, places it inside the
 * bounds and paints it. The view is in one of two states: awake it works from m_mathList and
 * m_displayList, while at rest both are null and m_rest keeps the source text, metrics and
 * position from which wake() makes them again. Setters store their value and then ask the host for
 * layout or repainting through signals. Code that reads m_mathList or m_displayList directly has
 * to allow for the resting state first.
 */
#include "math/MTMathUILabel.h"

#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"

#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>

namespace {
// Enabled from the info level up by default, so m_logDebug alone decides whether the qCInfo lines
// below appear.
Q_LOGGING_CATEGORY(lcMathView, "plexora.math.view", QtInfoMsg)

QString hexAddress(const void* p)
{
    // Digits without a prefix; the log formats supply the "0x".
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
    // The default font is taken as the manager gives it; m_fontSize is not applied to it here.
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
    // Leaves the resting state first, otherwise layoutSubviews would go on placing the old
    // formula's metrics.
    m_rest.reset();
    m_latex = latex;
    m_latexFromList = false;
    m_error.reset();
    MTParseError parseError;
    qint64 location = 0;
    m_mathList = MTMathListBuilder::buildFromString(latex, location, &parseError);
    const bool failed = !m_mathList;
    // After a failed parse the list is null here; setRefusedLatex below drops whatever this gives.
    m_displayList = MTTypesetter::createLineForMathList(m_mathList, m_font, currentStyle());
    if (m_logDebug)
        qCInfo(lcMathView).noquote()
            << QStringLiteral("MTMathUILabel.setLatex(MTMathList(0x%1),%2)").arg(hexAddress(m_mathList.get()), latex);
    if (failed) {
        setRefusedLatex(latex, parseError);
        return;
    }
    // Takes away the message an earlier refused text may have left. The frame is not resized here,
    // unlike in setMathList; the signal below leaves that to the host.
    m_errorLabel.setHidden(true);
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

void MTMathUILabel::setRefusedLatex(const QString& latex, const MTParseError& error)
{
    m_rest.reset();
    m_latex = latex;
    m_latexFromList = false;
    m_mathList.reset();
    m_displayList.reset();
    // Besides keeping the reason for callers, a set m_error makes rest() refuse.
    m_error = error;
    // The text is set even when inline errors are off; the label is then merely hidden.
    m_errorLabel.setText(error.message);
    m_errorLabel.setFrame(bounds());
    m_errorLabel.setHidden(!m_displayErrorInline);
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

void MTMathUILabel::setMathList(const MTMathListPtr& mathList, bool bHolderSelected)
{
    m_rest.reset();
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
    // Written when asked for: few ask, and writing costs as much as a third
    // of typesetting.
    m_latex.clear();
    // latex() writes the text at the first request, from the same shared list, so edits the caller
    // makes to the list before then show up in it. Once written, the text is kept until the
    // content is set again.
    m_latexFromList = true;
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

const QString& MTMathUILabel::latex() const
{
    if (m_latexFromList) {
        // Cleared before writing, so later calls return the stored text without parsing or
        // typesetting.
        m_latexFromList = false;
        MTMathListPtr list = m_mathList;
        if (m_rest) {
            // The list as it was written from: typesetting fills its empty
            // slots.
            list = readSource(m_rest->source);
            // The tree is dropped; this runs for its effect on the list, so that the text matches
            // what an awake view, whose list was already typeset, would write.
            MTTypesetter::createLineForMathList(list, m_font, currentStyle());
        }
        m_latex = MTMathListBuilder::mathListToString(list);
    }
    return m_latex;
}

// ---------------------------------------------------------------------------
// Look

void MTMathUILabel::setFont(const MTFontPtr& font)
{
    // The shown tree keeps the font it was typeset in, while sizeThatFits measures with the new
    // one from now on.
    m_font = font;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void MTMathUILabel::setFontSize(double size)
{
    m_fontSize = size;
    // Resizes the font in use, or falls back to Latin Modern when there is none.
    setFont(m_font ? m_font->sharedCopyWithSize(size) : MTFontManager::fontManager()->latinModernFontWithSize(size));
}

void MTMathUILabel::setTextColor(const Color& color)
{
    // A resting view paints what it kept in another colour afresh.
    if (m_rest && !(color == m_textColor))
        m_rest->drawing.reset();
    // Stored for a resting view too: typesetAgain colours the tree it makes with this value.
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
    // Changes what currentStyle() gives to later typesetting; the shown tree is only placed again.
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

QPointF MTMathUILabel::placeTree(double width, double ascent, double descent) const
{
    const QRectF b = bounds();
    const MTEdgeInsets& inset = m_contentInsets;
    double x = 0;
    switch (m_textAlignment) {
    case kAlignmentLeft: x = inset.left; break;
    // Centres in the space between the side insets. With bounds 100 wide, a left inset of 10, no
    // right inset and a tree 40 wide, x is (100 - 10 - 0 - 40) * 0.5 + 10 = 35.
    case kAlignmentCenter: x = (b.width() - inset.left - inset.right - width) * 0.5 + inset.left; break;
    case kAlignmentRight: x = b.width() - width - inset.right; break;
    // An unknown alignment starts at the edge of the bounds, without the left inset.
    default: x = 0; break;
    }
    const double available = b.height() - inset.bottom - inset.top;
    // A very flat tree counts as at least half the font size high, so its baseline is placed as if
    // in a box of that height.
    const double height = std::max(m_fontSize * 0.5, ascent + descent);
    // The baseline in y-up coordinates, one point below exact centring. With 60 available, no
    // insets, ascent 15, descent 5 and font size 20, y is (60 - 20) * 0.5 + 5 + 0 - 1 = 24, and
    // the tree covers 19 to 39.
    const double y = (available - height) * 0.5 + descent + inset.bottom - 1;
    return QPointF(x, y);
}

void MTMathUILabel::layoutSubviews()
{
    if (m_rest) {
        // Only the position moves; a recorded drawing stays valid because paint() shifts it by the
        // difference.
        m_rest->position = MTDisplay::placedPosition(placeTree(m_rest->width, m_rest->ascent, m_rest->descent));
    } else {
        // A tree without its list is not kept.
        if (!m_mathList)
            m_displayList.reset();
        if (m_displayList) {
            const MTMathListDisplay& d = *m_displayList;
            m_displayList->setPosition(placeTree(d.width(), d.ascent(), d.descent()));
        }
    }
    m_errorLabel.setFrame(bounds());
    setNeedsDisplay();
}

void MTMathUILabel::layout()
{
    // The mark is cleared here and not in layoutSubviews, so setters that call layoutSubviews
    // directly leave a pending layout request standing.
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

// Only asks for a repaint: it neither looks at m_needsLayout nor places the tree.
void MTMathUILabel::layoutIfNeeded()
{
    setNeedsDisplay();
}

// A resting view stays at rest: its source is read into a temporary list, which makes this costly.
// Without a list the metrics are zero, so with no insets and a font size of 20 the result is 0 by
// 26.
QSizeF MTMathUILabel::sizeThatFits() const
{
    MTMathListDisplayPtr display;
    if (const MTMathListPtr list = m_rest ? readSource(m_rest->source) : m_mathList)
        display = MTTypesetter::createLineForMathList(list, m_font, currentStyle());
    return sizeForMetrics(display ? display->width() : 0, display ? display->ascent() : 0,
                          display ? display->descent() : 0, m_contentInsets, m_font ? m_font->fontSize() : 0.0);
}

QSizeF MTMathUILabel::sizeForMetrics(double width, double ascent, double descent, const MTEdgeInsets& insets,
                                     double fontSize)
{
    // For example, width 40, ascent 15, descent 5, insets of 2 on each side and font size 20 give
    // 44 by max(24, 20) + 6 = 30.
    return QSizeF(width + insets.left + insets.right,
                  std::max(ascent + descent + insets.top + insets.bottom, fontSize) + 6);
}

// Cheap next to sizeThatFits, as it uses stored metrics. It measures the tree as shown, even if
// the font was changed since, and takes m_fontSize, which setFont alone does not update.
std::optional<QSizeF> MTMathUILabel::shownTreeSize() const
{
    if (m_rest)
        return sizeForMetrics(m_rest->width, m_rest->ascent, m_rest->descent, m_contentInsets, m_fontSize);
    if (m_displayList)
        return sizeForMetrics(m_displayList->width(), m_displayList->ascent(), m_displayList->descent(),
                              m_contentInsets, m_fontSize);
    return std::nullopt;
}

void MTMathUILabel::invalidateIntrinsicContentSize()
{
    emit intrinsicContentSizeInvalidated();
}

void MTMathUILabel::refreshFrame()
{
    // The tree typeset for the size is not kept; the shown one stays.
    setFrame(QRectF(QPointF(x(), y()), sizeThatFits()));
}

void MTMathUILabel::setFrame(const QRectF& frame)
{
    // Rounding outwards keeps the whole requested area: x 0.2 with width 10.5 ends at 10.7 and
    // becomes 0 to 11.
    const QRectF integral(frame.toAlignedRect());
    // Setting the same frame again emits nothing, so a host that answers frameChanged with the
    // same rectangle does not loop.
    if (integral == m_frame)
        return;
    const bool resized = integral.size() != m_frame.size();
    m_frame = integral;
    // A pure move needs no layout, since the tree is placed relative to bounds(), whose origin is
    // zero.
    if (resized)
        setNeedsLayout();
    emit frameChanged(m_frame);
}

// ---------------------------------------------------------------------------
// Drawing and placeholders

void MTMathUILabel::paint(QPainter& painter)
{
    // Cleared before painting, so a request made meanwhile is not lost.
    m_needsDisplay = false;
    const double height = m_frame.height();
    // Keeping the drawing may wake the view, which then paints its tree.
    const bool drawing = m_rest && keepDrawing();
    // keepDrawing must have run before this test: if it woke the view, the list and tree are
    // filled again and are painted in this same call.
    if (drawing || (m_mathList && m_displayList)) {
        painter.save();
        // The tree is y-up: flip once, the origin at the view's bottom left.
        painter.translate(0, height);
        painter.scale(1, -1);
        if (drawing) {
            // The drawing has the position of its recording built in. Recorded at (10, 24) and now
            // standing at (15, 24), it is shifted by (5, 0).
            painter.translate(m_rest->position - m_rest->recordedAt);
            m_rest->drawing->draw(painter);
        } else {
            m_displayList->draw(painter);
        }
        // Undoes the flip before the error label, which is painted in the painter's own y-down
        // coordinates.
        painter.restore();
    }
    m_errorLabel.paint(painter, height);
}

void MTMathUILabel::showPlaceholder()
{
    // At rest there is no tree to change. The view stays awake afterwards until it is put to rest
    // again.
    wake();
    if (m_displayList) {
        m_displayList->showPlaceholder();
        m_displayList->setBHolderSelected(false);
    }
    layoutSubviews();
}

void MTMathUILabel::hidePlaceholder()
{
    wake();
    if (m_displayList) {
        m_displayList->hidePlaceholder();
        m_displayList->setBHolderSelected(true);
    }
    layoutSubviews();
}

// ---------------------------------------------------------------------------
// Resting

const MTMathListPtr& MTMathUILabel::mathList() const
{
    // Making the tree again changes nothing that can be seen: the view is
    // taken as it is.
    if (m_rest)
        const_cast<MTMathUILabel*>(this)->wake();
    // This refers to the member itself, which rest() and the content setters empty or replace;
    // copy the pointer to keep the list longer.
    return m_mathList;
}

const MTMathListDisplayPtr& MTMathUILabel::displayList() const
{
    if (m_rest)
        const_cast<MTMathUILabel*>(this)->wake();
    return m_displayList;
}

// Builds the record without changing the view, so callers can still back out when it returns null.
// The drawing is left empty until the first paint.
std::unique_ptr<MTMathUILabel::Rest> MTMathUILabel::restOf(const MTMathListDisplay& tree, bool holderSelected) const
{
    // The text the tree was typeset from, as its root keeps it.
    const std::optional<MTSource>& rootSource = tree.source();
    const std::optional<QString> source = rootSource ? rootSource->source() : std::nullopt;
    if (!source)
        return nullptr;
    auto rest = std::make_unique<Rest>();
    rest->source = *source;
    rest->font = m_font;
    rest->style = currentStyle();
    rest->width = tree.width();
    rest->ascent = tree.ascent();
    rest->descent = tree.descent();
    rest->holderSelected = holderSelected;
    rest->position = tree.position();
    return rest;
}

// Uses the font and style kept in the record, not the view's present ones, so waking does not
// change the look; the colour is the present one. The restored position makes a new layout
// unnecessary.
MTMathListDisplayPtr MTMathUILabel::typesetAgain(const Rest& rest, const MTMathListPtr& list) const
{
    const MTMathListDisplayPtr tree = MTTypesetter::createLineForMathList(list, rest.font, rest.style);
    if (tree) {
        tree->setBHolderSelected(rest.holderSelected);
        tree->setTextColor(m_textColor);
        tree->setPosition(rest.position);
    }
    return tree;
}

bool MTMathUILabel::rest()
{
    if (m_rest)
        return true;
    if (!m_mathList || !m_displayList || m_error)
        return false;
    // Made before anything is let go: if the tree has no source text, the view stays awake and
    // unchanged.
    std::unique_ptr<Rest> rest = restOf(*m_displayList, m_displayList->bHolderSelected());
    if (!rest)
        return false;
    m_rest = std::move(rest);
    m_displayList.reset();
    m_mathList.reset();
    return true;
}

void MTMathUILabel::setMathListAtRest(const MTMathListPtr& mathList, bool bHolderSelected)
{
    const MTMathListDisplayPtr tree = MTTypesetter::createLineForMathList(mathList, m_font, currentStyle());
    // The flag is passed in because this temporary tree never had it set. Its position is not
    // final either; layoutSubviews at the end places it.
    std::unique_ptr<Rest> rest = tree ? restOf(*tree, bHolderSelected) : nullptr;
    if (!rest) {
        // Without source text the view cannot rest, so the list is shown awake, at the cost of
        // typesetting it again.
        setMathList(mathList, bHolderSelected);
        return;
    }
    // Replaces an earlier record together with its drawing. The caller's list is not kept, so
    // later edits to it do not reach this view.
    m_rest = std::move(rest);
    m_mathList.reset();
    m_displayList.reset();
    setFrame(QRectF(QPointF(x(), y()), sizeForMetrics(m_rest->width, m_rest->ascent, m_rest->descent,
                                                      m_contentInsets, m_font ? m_font->fontSize() : 0.0)));
    m_error.reset();
    m_latex.clear();
    m_latexFromList = true;
    invalidateIntrinsicContentSize();
    layoutSubviews();
}

bool MTMathUILabel::keepDrawing()
{
    // m_rest must be set on entry; paint() checks that first.
    if (m_rest->drawing)
        return true;
    // Typeset again, as the view would show the tree, and kept as painted.
    if (const MTMathListDisplayPtr tree = typesetAgain(*m_rest, readSource(m_rest->source))) {
        m_rest->drawing = MTDrawing::record(*tree);
        // typesetAgain put the tree at this position, so it is the reference for later shifts.
        m_rest->recordedAt = m_rest->position;
        if (m_rest->drawing)
            return true;
    }
    // A tree a drawing cannot keep is painted itself: the view wakes.
    wake();
    return false;
}

void MTMathUILabel::wake()
{
    if (!m_rest)
        return;
    // Moved out first, so the view counts as awake from here on, while the local record keeps the
    // source, font and position alive for the two steps below. No signal is sent.
    const std::unique_ptr<Rest> rest = std::move(m_rest);
    m_mathList = readSource(rest->source);
    m_displayList = typesetAgain(*rest, m_mathList);
}

MTMathListPtr MTMathUILabel::readSource(const QString& source)
{
    // The building string is shared by all users of the builder, so it is saved around this parse
    // and put back afterwards.
    const std::optional<QString> building = MTMathListBuilder::buildingString();
    qint64 location = 0;
    // No error is asked for: a text that fails to parse gives a null list without a reason.
    MTMathListPtr list = MTMathListBuilder::buildFromString(source, location);
    MTMathListBuilder::setBuildingString(building);
    return list;
}
