/*
 * Keeps a text in which one space stands for each formula, and turns it and the formula list into
 * the pieces of a rich text: runs of text, formula editors as inline views, and an input-method
 * composition at the caret. Setting content replaces m_text and m_formulas without drawing;
 * displayContent() then builds the components and refreshes, and that build makes new editors
 * children of the label. Formula indexes count characters of m_text, so a change to one must keep
 * the other in step. Editing begins with the caret at the end of the text, has at most one active
 * formula editor at a time, and ends by closing that editor and letting the formulas rest.
 */
#include "formulawidgets/label/PXFunctionLabel.h"

#include "math/MTMathListBuilder.h"
#include "model/PXContentLimits.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QTimer>

#include <algorithm>
#include <cmath>

const QString PXFunctionLabel::kUndoManagerChangedNotification = QStringLiteral("UndoManagerChangedNotification");

namespace {

// The width a refused formula's reason wraps at.
constexpr double kRefusedFormulaWidth = 240;

// Takes the editor out of the view tree and deletes it once the event loop
// has returned, so that a callback of the editor may drop its formula.
void detachEditor(MTEditableMathLabel_Mac* editor)
{
    // Without a parent the item stays in the scene as a top-level item, so it must be removed from
    // the scene as well.
    editor->setParentItem(nullptr);
    if (editor->scene())
        editor->scene()->removeItem(editor);
}

// The deleter handed to each editor's owning pointer in generateFormulaInfoWithLatex(): it runs
// when the last holder of the editor lets go. The delegate is cleared because the editor lives on
// until the event loop deletes it and must not call the label meanwhile.
void releaseEditor(MTEditableMathLabel_Mac* editor)
{
    if (!editor)
        return;
    detachEditor(editor);
    editor->setDelegate(nullptr);
    editor->deleteLater();
}

} // namespace

PXFunctionLabel::PXFunctionLabel(const QRectF& frame, QGraphicsItem* parent)
    : PXResizeView(frame, parent),
      m_richText(std::make_unique<PXRichText>()),
      m_font(FontRef::systemFont(14)),
      m_foregroundColor(Color::rgb(0, 0, 0))
{
    layer().cornerRadius = 4;
    layer().borderColor = QColor(0, 0, 0);
    layer().borderWidth = 0;
    // New editors wait at -999, outside the label, where the clip keeps them unpainted until a
    // layout frames them. startEditing() needs the item focusable.
    setFlags(flags() | QGraphicsItem::ItemClipsChildrenToShape | QGraphicsItem::ItemIsFocusable);
    // The caret and the undo manager are made when first needed: most labels
    // of a map are never edited.
}

PXFunctionLabel::~PXFunctionLabel()
{
    // The editors belong to the formula list, not to the item tree.
    stopCaretTimer();
    // The item base class deletes the children it still has, so the editors must leave the tree
    // before it is destroyed, or they would be deleted twice. A formula held elsewhere may outlive
    // the label, hence the cleared delegate.
    for (const PXFormulaInfoPtr& info : m_formulas) {
        if (info->formulaEditor()) {
            detachEditor(info->formulaEditor().get());
            info->formulaEditor()->setDelegate(nullptr);
        }
    }
    m_formulas.clear();
    m_richText.reset();
}

// ---------------------------------------------------------------------------
// Owner and look

PXFunctionLabelDelegate* PXFunctionLabel::delegate() const
{
    // Null both without a delegate and when the one set on the base is of another kind.
    return dynamic_cast<PXFunctionLabelDelegate*>(PXResizeView::delegate());
}

void PXFunctionLabel::setDelegate(PXFunctionLabelDelegate* delegate)
{
    PXResizeView::setDelegate(delegate);
}

PXFunctionLabelDelegate* PXFunctionLabel::owner() const
{
    return delegate();
}

// Guards the optional calls to the owner: true implies a delegate exists, so callers may use
// owner() without a null check.
bool PXFunctionLabel::respondsTo(PXFunctionLabelDelegate::Method method) const
{
    PXFunctionLabelDelegate* d = delegate();
    return d && d->respondsTo(method);
}

void PXFunctionLabel::setCornerRadius(double radius)
{
    // Only the layer's look changes here and in the border setters, so a repaint is enough and no
    // layout is redone.
    layer().cornerRadius = radius;
    update();
}

void PXFunctionLabel::setBorderWidth(double width)
{
    layer().borderWidth = width;
    update();
}

Color PXFunctionLabel::borderColor() const
{
    return Color::fromQColor(layer().borderColor.value_or(QColor(0, 0, 0)));
}

void PXFunctionLabel::setBorderColor(const Color& color)
{
    layer().borderColor = color.toQColor();
    update();
}

void PXFunctionLabel::setCaretToDark(bool dark)
{
    if (m_caretToDark == dark)
        return;
    m_caretToDark = dark;
    updateCaretColor();
}

void PXFunctionLabel::updateCaretColor()
{
    // The colour is also kept in a field, so that a caret made later by caretView() starts with
    // it.
    m_caretColorDark = m_caretToDark;
    if (m_caret)
        m_caret->setColor(m_caretColorDark ? Color::rgb(0, 0, 0) : Color::rgb(1, 1, 1));
}

ViewItem* PXFunctionLabel::caret() const
{
    return caretView();
}

PXTextCaretView* PXFunctionLabel::caretView() const
{
    if (!m_caret) {
        // Creating the caret leaves the label's visible state alone, since it starts hidden, so
        // const readers may do it. Z value 1 puts it over siblings left at the default 0.
        auto* self = const_cast<PXFunctionLabel*>(this);
        m_caret = new PXTextCaretView(self);
        m_caret->setZValue(1);
        m_caret->setHidden(true);
        m_caret->setColor(m_caretColorDark ? Color::rgb(0, 0, 0) : Color::rgb(1, 1, 1));
    }
    return m_caret;
}

UndoManager* PXFunctionLabel::undoMG() const
{
    if (!m_undoMG) {
        m_undoMG = new UndoManager(const_cast<PXFunctionLabel*>(this));
        m_undoMG->setLevelsOfUndo(200);
    }
    return m_undoMG;
}

// ---------------------------------------------------------------------------
// Content

void PXFunctionLabel::setText(const QString& text, const QMap<QString, QString>& withFormulaData)
{
    // Unlike the one-argument setText(), this one normalises the line breaks. formatText() keeps
    // the length, so the stored formula indexes still fit.
    m_text = formatText(text);
    struct Entry {
        qint64 index;
        QString latex;
    };
    QList<Entry> entries;
    for (auto it = withFormulaData.cbegin(); it != withFormulaData.cend(); ++it) {
        // A key that does not read as an index is skipped, and its formula is left out.
        const std::optional<qint64> index = PXFormulaModel::locationValue(it.key().trimmed());
        if (index)
            entries.append({*index, it.value()});
    }
    // The map orders its keys as text, with "10" before "9", while generateDrawComponents() needs
    // ascending numbers.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
    QList<PXFormulaInfoPtr> formulas;
    for (const Entry& entry : entries)
        formulas.append(generateFormulaInfoWithLatex(entry.latex, entry.index));
    // The editors of the replaced list leave the view with it.
    removeEditors(m_formulas);
    m_formulas = formulas;
}

void PXFunctionLabel::setFormulas(const QList<PXFormulaInfoPtr>& formulas)
{
    // Formulas are compared by pointer: one that is in both lists keeps its editor in the view,
    // and one with equal LaTeX but another object counts as gone.
    QList<PXFormulaInfoPtr> gone;
    for (const PXFormulaInfoPtr& info : m_formulas)
        if (!formulas.contains(info))
            gone.append(info);
    removeEditors(gone);
    m_formulas = formulas;
}

// Detaches without deleting: the formula still owns its editor, and if it is listed again the next
// build adds the editor back to the label.
void PXFunctionLabel::removeEditors(const QList<PXFormulaInfoPtr>& formulas)
{
    for (const PXFormulaInfoPtr& info : formulas)
        if (info && info->formulaEditor())
            detachEditor(info->formulaEditor().get());
}

QList<PXFormulaData> PXFunctionLabel::getFormulaDatas() const
{
    QList<PXFormulaData> datas;
    // A formula without an editor is reported with empty LaTeX rather than left out, so the result
    // matches m_formulas entry by entry.
    for (const PXFormulaInfoPtr& info : m_formulas)
        datas.append(PXFormulaData(info->formulaEditor() ? info->formulaEditor()->latex() : QString(),
                                   info->indexOfString()));
    return datas;
}

void PXFunctionLabel::sizeEditorToFormula(MTEditableMathLabel_Mac* editor)
{
    // The natural size of the typeset formula, with the editor's inset (a
    // resting formula keeps its tree's size).
    const std::optional<QSizeF> typeset = editor->label()->shownTreeSize();
    // A refused formula keeps the size of its error text, set when it was made.
    if (!typeset && editor->label()->error())
        return;
    const QSizeF natural = typeset ? *typeset : editor->label()->intrinsicContentSize();
    // The top left corner stays, only the size changes. A formula of 40 by 18 gets an editor of 50
    // by 28, with the inner label at (5, 5).
    editor->setFrame(QRectF(editor->frame().topLeft(), QSizeF(natural.width() + 10, natural.height() + 10)));
    editor->label()->setFrame(QRectF(5, 5, natural.width(), natural.height()));
}

// The result is not yet part of the label: the caller puts it into m_formulas, and the next build
// adds its editor to the view. Refused LaTeX also gives a formula, never null.
PXFormulaInfoPtr PXFunctionLabel::generateFormulaInfoWithLatex(const QString& latex, qint64 index)
{
    auto* raw = new PXInlineFormulaEditor(QRectF(-999, 0, 100, 100));
    const PXFormulaInfo::EditorPtr editor(raw, releaseEditor);
    editor->label()->setTextColor(m_foregroundColor);

    const QString normalised = normaliseFormulaLatex(latex);
    qint64 location = 0;
    // A formula longer than a formula may be is not parsed at all.
    MTParseError error(0, PXContentLimits::limitMessage(PXContentLimits::Limit::Formula));
    // The length is checked after normalising. The error already holds the limit's message, so
    // this path needs no parser to fill it.
    const bool tooLong = normalised.size() > PXContentLimits::kMaxFormulaLength;
    const MTMathListPtr list = tooLong ? nullptr : MTMathListBuilder::buildFromString(normalised, location, &error);
    MTMathListBuilder::buildingStringClear();
    // Typeset once at the size the label draws formulas at, so that the
    // rebuild finds the editor at its size already.
    editor->label()->setFontSize(fontPointSize() + 1);
    QSizeF natural;
    if (!list) {
        // Refused by the parser or for its length: the formula keeps its
        // text (and is stored with it) and shows why in red.
        editor->label()->setRefusedLatex(latex, error);
        const QFontMetricsF metrics(editor->label()->errorLabel().font());
        // The height of 10000 is just room enough that only the width makes the text wrap.
        const QRectF box = metrics.boundingRect(QRectF(0, 0, kRefusedFormulaWidth, 10000),
                                                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, error.message);
        // Rounding up and adding 2 leaves slack, so the text does not wrap again in its own box. A
        // box of 100.3 by 30.2 becomes 103 by 33, and the editor 113 by 43.
        natural = QSizeF(std::ceil(box.width()) + 2, std::ceil(box.height()) + 2);
    } else if (m_isEditing) {
        editor->setMathList(list, true);
    } else {
        // A formula of a label that is not being edited is only shown: it
        // rests until the label's editing begins (a node shows many more
        // formulas than anyone edits).
        editor->setMathListAtRest(list);
    }
    editor->label()->setNeedsDisplay();

    if (list) {
        // Must come before the sizing, which keeps the editor's top left corner as it finds it.
        editor->setFrame(QRectF(-999, -999, 100, 100));
        sizeEditorToFormula(editor.get());
    } else {
        editor->setFrame(QRectF(-999, -999, natural.width() + 10, natural.height() + 10));
        editor->label()->setFrame(QRectF(5, 5, natural.width(), natural.height()));
    }

    auto info = std::make_shared<PXFormulaInfo>();
    info->setFormulaEditor(editor);
    info->setIndexOfString(index);
    // Set after the content is in, so filling the editor does not call back into the label.
    editor->setDelegate(this);
    editor->setMaxLatexLength(PXContentLimits::kMaxFormulaLength);
    return info;
}

QString PXFunctionLabel::normaliseFormulaLatex(const QString& latex)
{
    QString normalised = latex;
    // One "\\begin" anywhere keeps every line break of the formula, also those outside the
    // environment. Without it, "a\\\\b" in this source's notation turns into "a b".
    if (normalised.contains(QStringLiteral("\\\\")) && !normalised.contains(QStringLiteral("\\begin")))
        normalised.replace(QStringLiteral("\\\\"), QStringLiteral(" "));
    // Most formulas hold no prime: they are not searched four times.
    if (!normalised.contains(u'\'') && !normalised.contains(u'\u2032'))
        return normalised;
    // Both kinds of prime end up as an apostrophe after a space: f'(x) becomes f '(x). Running it
    // again changes nothing, as the letter and the prime no longer touch. Primes after other
    // letters stay as they are.
    normalised.replace(QStringLiteral("f'"), QStringLiteral("f '"));
    normalised.replace(QStringLiteral("F'"), QStringLiteral("F '"));
    normalised.replace(QStringLiteral("f\u2032"), QStringLiteral("f '"));
    normalised.replace(QStringLiteral("F\u2032"), QStringLiteral("F '"));
    return normalised;
}

QString PXFunctionLabel::replaceUnicode(const QString& text)
{
    QString quoted = text;
    // Property-list strings write a Unicode escape with a capital U.
    quoted.replace(QStringLiteral("\\u"), QStringLiteral("\\U"));
    quoted.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Read the quoted text as a property-list string: its escapes resolve.
    QString out;
    const int n = int(quoted.size());
    int i = 1;
    // Runs between the two added quotes and skips both of them.
    while (i < n - 1) {
        const QChar c = quoted[i];
        if (c == u'"')
            return text; // an unescaped quote: not a readable string
        if (c == u'\\') {
            // A lone backslash at the end would escape the closing quote, so the text is returned
            // unchanged.
            if (i + 1 >= n - 1)
                return text;
            // Takes the position after the backslash, appends what the escape stands for and
            // returns where to read on.
            i = Bundle::decodeStringsEscape(quoted, i + 1, out);
            continue;
        }
        out += c;
        ++i;
    }
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QString PXFunctionLabel::formatText(const QString& text)
{
    if (text.isEmpty())
        return text;
    // The two separators, read once rather than for every text.
    static const QString lineSeparator = replaceUnicode(QStringLiteral("\\u2028"));
    static const QString paragraphSeparator = replaceUnicode(QStringLiteral("\\u2029"));
    QString out = text;
    // Two characters are replaced by two, and the separators below one by one, so formula indexes
    // into the text stay valid: in "a\r\nb" the b is at 3 before and after.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" \n"));
    out.replace(lineSeparator, QStringLiteral("\n"));
    out.replace(paragraphSeparator, QStringLiteral("\n"));
    return out;
}

// Walks the formulas in ascending order and adds the text before each, the formula, and last the
// tail. For "a b" with a formula at 1 this gives "a", the editor, "b". It may also repair m_text
// and the stored indexes on the way.
void PXFunctionLabel::generateDrawComponents()
{
    m_richText->removeAllComponentsAndAddToPool();
    // The caret index may lie past the end after the text was replaced; only this local copy is
    // limited.
    const qint64 caret = std::min<qint64>(m_insertionIndex, m_text.size());
    if (m_formulas.isEmpty()) {
        generateTextComponent(0, m_text.size(), caret);
        m_richText->clearAttributedString();
        return;
    }
    qint64 start = 0;
    qint64 e = 0;
    for (const PXFormulaInfoPtr& info : m_formulas) {
        const qint64 length = m_text.size();
        e = std::min<qint64>(std::max<qint64>(info->indexOfString(), 0), length);
        // The placeholder is inserted, not written over the text: "ab" with a formula at 1 becomes
        // "a b".
        if (e < length && m_text.at(e) != u' ')
            m_text.insert(e, u' ');
        // Uses the length from before the insertion, so at most one space is added per formula.
        // "ab" with a formula at 7 gives e = 2, the text "ab " and the index 2, which the next
        // build finds in order.
        if (e >= length)
            m_text.append(u' ');
        // A formula stored past the end moves to the placeholder appended
        // for it; kept where it was, each rebuild would append another.
        if (info->indexOfString() != e)
            info->setIndexOfString(e);
        MTEditableMathLabel_Mac* editor = info->formulaEditor().get();
        editor->changeFontSize(fontPointSize());
        editor->changeTextColor(m_foregroundColor);
        // Every build measures the formula at its own size, not at the
        // rounded frame the last layout gave it: an edit and a load of the
        // same content lay it out alike.
        sizeEditorToFormula(editor);
        generateTextComponent(start, e - start, caret);
        addFormulaComponentWithFormulaInfo(info);
        start = e + 1;
    }
    const qint64 length = m_text.size();
    // With the last placeholder at the end of the text there is no tail, unless a composition may
    // have to go there. For "a " with a formula at 1, 1 < 2 + 0 - 1 fails; with three composed
    // characters, 1 < 4 holds and an empty tail is built to carry them.
    if (e < length + markedTextTotalLength() - 1 && length - start >= 0)
        generateTextComponent(start, length - start, caret);
    m_richText->clearAttributedString();
}

void PXFunctionLabel::generateTextComponent(qint64 location, qint64 length, qint64 caretIndex)
{
    auto addPiece = [this](qint64 from, qint64 count) {
        if (count <= 0)
            return;
        addTextCompWithText(m_text.mid(from, count), m_font, m_foregroundColor);
    };
    // Both ends count, so even an empty stretch between two formulas can show the composition. A
    // caret at a placeholder belongs to the stretch before it, one just after to the next, so it
    // is not shown twice. "hello" with the caret at 2 gives "he", the composition, "llo".
    if (m_markedTextInfo && location <= caretIndex && caretIndex <= location + length) {
        addPiece(location, caretIndex - location);
        addMarkedComponentWithText(m_markedTextInfo->markedText());
        addPiece(caretIndex, location + length - caretIndex);
        return;
    }
    addPiece(location, length);
}

std::shared_ptr<PXRTComponent> PXFunctionLabel::addTextCompWithText(const QString& text, const FontRef& font,
                                                                     const Color& color)
{
    std::shared_ptr<PXRTComponent> component = m_richText->addComponentFromPoolWithType(PXRTComponentTypeText);
    auto* piece = static_cast<PXRTTextComponent*>(component.get());
    piece->setText(text);
    piece->setFont(font);
    // Stroke and shadow are set although they are zero, so the piece does not depend on what a
    // pooled component carries.
    piece->setStrokeWidth(0);
    piece->setColor(color);
    piece->setShadowBlurRadius(0);
    return component;
}

// Differs from addTextCompWithText() in leaving stroke and shadow as the component has them.
std::shared_ptr<PXRTComponent> PXFunctionLabel::addTextComponentWithText(const QString& text, const FontRef& font,
                                                                          const Color& color)
{
    std::shared_ptr<PXRTComponent> component = m_richText->addComponentFromPoolWithType(PXRTComponentTypeText);
    auto* piece = static_cast<PXRTTextComponent*>(component.get());
    piece->setText(text);
    piece->setFont(font);
    piece->setColor(color);
    return component;
}

std::shared_ptr<PXRTComponent> PXFunctionLabel::addMarkedComponentWithText(const RTAttributedString& text)
{
    std::shared_ptr<PXRTComponent> component = m_richText->addComponentFromPoolWithType(PXRTComponentTypeText);
    auto* piece = static_cast<PXRTTextComponent*>(component.get());
    piece->setText(text.string());
    piece->setFont(m_font);
    piece->setColor(m_foregroundColor);
    piece->setUnderlineColor(m_foregroundColor);
    std::optional<qint64> style;
    // The style at the first character is used for the whole composition; an empty one has no
    // attributes to read and gets 0. Font and colour are the label's own.
    if (!text.isEmpty())
        style = text.attributesAt(0).underlineStyle;
    piece->setUnderlineStyle(style.value_or(0));
    return component;
}

void PXFunctionLabel::addFormulaComponentWithFormulaInfo(const PXFormulaInfoPtr& info)
{
    auto* editor = dynamic_cast<PXInlineFormulaEditor*>(info->formulaEditor().get());
    std::shared_ptr<PXRTComponent> component = m_richText->addComponentFromPoolWithType(PXRTComponentTypeView);
    auto* view = static_cast<PXRTViewComponent*>(component.get());
    view->setView(editor);
    view->setFont(m_font);
    view->setBoundsDepend(0);
    view->setAlignment(0);
    view->setPaddingRight(1);
    // Here a new or returning editor joins the view; a rebuild leaves those already in it alone.
    if (editor && editor->parentItem() != this)
        addSubview(editor);
}

void PXFunctionLabel::displayContent(bool notify)
{
    generateDrawComponents();
    refresh(notify);
}

void PXFunctionLabel::cloneDataFromFunctionLabel(PXFunctionLabel* source)
{
    if (!source || source == this)
        return;
    m_text = source->text();
    removeEditors(m_formulas);
    QList<PXFormulaInfoPtr> formulas;
    // Each formula is made anew from its LaTeX, because an editor can be a child of one label
    // only. The copies take this label's font and colour, and nothing is drawn until
    // displayContent().
    for (const PXFormulaInfoPtr& info : source->formulas())
        formulas.append(generateFormulaInfoWithLatex(info->formulaEditor() ? info->formulaEditor()->latex() : QString(),
                                                     info->indexOfString()));
    m_formulas = formulas;
}

bool PXFunctionLabel::needDrawNewLine()
{
    // Looks at the built rich text rather than m_text, so a composition after the last line break
    // counts as text.
    const RTAttributedString built = m_richText->attributedString();
    return !built.isEmpty() && built.string().endsWith(u'\n');
}

RTAttributedString PXFunctionLabel::newLineMarkedString() const
{
    RTAttributes attributes;
    attributes.font = m_font;
    return RTAttributedString(QStringLiteral(" "), attributes);
}

void PXFunctionLabel::initialRichText(QSizeF withSize)
{
    m_richText = std::make_unique<PXRichText>();
    // The stored measure was taken from the rich text just replaced, so it goes too.
    m_lastMeasure.reset();
    m_rect = QRectF(QPointF(0, 0), withSize);
    setFrame(QRectF(QPointF(0, 0), withSize));
}

// ---------------------------------------------------------------------------
// Editing state and the active formula

void PXFunctionLabel::startEditing()
{
    if (m_isEditing)
        return;
    if (scene())
        setFocus(Qt::OtherFocusReason);
    // Must be set before showCaret(), which does nothing outside editing. Qt sends input-method
    // events only to an item that has the flag below.
    m_isEditing = true;
    setFlag(QGraphicsItem::ItemAcceptsInputMethod, true);
    initialCaretLocation();
    showCaret();
    setResizable(false);
    syncTaskOnMain([] { NotificationCenter::defaultCenter().postNotification(kUndoManagerChangedNotification); });
    for (const PXFormulaInfoPtr& info : m_formulas)
        info->formulaEditor()->onGainFocus();
}

void PXFunctionLabel::endEditing()
{
    if (!m_isEditing)
        return;
    // Runs first, while the label still counts as editing, so a chosen suggestion reaches its
    // formula before the edit is closed.
    insertPendingFormulaLatex();
    m_isEditing = false;
    setFlag(QGraphicsItem::ItemAcceptsInputMethod, false);
    stopCaretTimer();
    clearSelection();
    if (m_caret)
        m_caret->setHidden(true);
    inactiveFormula();
    setResizable(true);
    NotificationCenter::defaultCenter().postNotification(kUndoManagerChangedNotification);
    // Comes after inactiveFormula(), which may take a formula left empty out of this list.
    for (const PXFormulaInfoPtr& info : m_formulas) {
        info->formulaEditor()->onLostFocus();
        info->formulaEditor()->rest();
    }
}

void PXFunctionLabel::changeActiveEditor(MTEditableMathLabel_Mac* editor)
{
    clearSelection();
    if (m_caret)
        m_caret->setHidden(true);
    // A timer left running would show the label's caret again at its next tick, beside the active
    // formula.
    if (editor)
        stopCaretTimer();
    // Choosing the editor that is already active does not end its edit, nor does it record its
    // starting LaTeX again below.
    MTEditableMathLabel_Mac* ended = m_activeEditor != editor ? m_activeEditor : nullptr;
    if (ended)
        ended->endEdting();
    if (editor)
        editor->wake();
    if (editor && editor != m_activeEditor) {
        FormulaEdits& edits = formulaEdits();
        edits.active = editor;
        edits.activeLatexAtStart = editor->latex();
    }
    m_activeEditor = editor;
    // Runs once m_activeEditor names the new editor, because the removal spares the active
    // formula.
    if (ended)
        removeFormulasLeftEmpty(ended);
}

void PXFunctionLabel::inactiveFormula()
{
    if (!m_activeEditor)
        return;
    MTEditableMathLabel_Mac* ended = m_activeEditor;
    ended->endEdting();
    // Cleared before the removal, or the formula just ended would be spared as the active one.
    // Unlike changeActiveEditor() with null, this also has the owner hide its LaTeX view.
    m_activeEditor = nullptr;
    removeFormulasLeftEmpty(ended);
    if (respondsTo(PXFunctionLabelDelegate::Method::HideLatexView))
        owner()->hideLatexViewForFunctionLabel(this);
}

void PXFunctionLabel::clearSelection()
{
    if (respondsTo(PXFunctionLabelDelegate::Method::ClearSelection))
        owner()->clearSelectionOfFunctionLabel(this);
    // The owner is told even when nothing is selected; an empty range keeps its location.
    if (m_selectRange.length != 0)
        m_selectRange = PXTextRange{0, 0};
}


// ---------------------------------------------------------------------------
// Caret mark

qint64 PXFunctionLabel::markedTextTotalLength() const
{
    return m_markedTextInfo ? m_markedTextInfo->markedText().string().size() : 0;
}

qint64 PXFunctionLabel::markedTextSelectionLength() const
{
    // This is where the selection starts inside the composition, not how long it is.
    return m_markedTextInfo ? qint64(m_markedTextInfo->selectRange().location) : 0;
}

void PXFunctionLabel::showCaret()
{
    if (!m_isEditing)
        return;
    caretView()->setHidden(false);
    // Starting over gives the caret a full 500 ms of being visible after each move.
    stopCaretTimer();
    m_caretTimer = new QTimer(this);
    m_caretTimer->setInterval(500);
    connect(m_caretTimer, &QTimer::timeout, this, [this] { caretBlink(); });
    m_caretTimer->start();
}

void PXFunctionLabel::stopCaretTimer()
{
    if (!m_caretTimer)
        return;
    m_caretTimer->stop();
    // Deleted later, since the call may come from the timer's own timeout. The null pointer makes
    // a second call do nothing.
    m_caretTimer->deleteLater();
    m_caretTimer = nullptr;
}

bool PXFunctionLabel::caretIsBlinking() const
{
    return m_caretTimer && m_caretTimer->isActive();
}

void PXFunctionLabel::caretBlink()
{
    if (m_caret)
        m_caret->setHidden(!m_caret->isHidden());
}

void PXFunctionLabel::_drawInsertionPointInRect(const QRectF& rect)
{
    // Blinking starts over only when the caret moved, so a redraw in place does not disturb its
    // rhythm. The call to caretView() also makes sure m_caret exists for the line below.
    if (rect.topLeft() != caretView()->frame().topLeft())
        showCaret();
    m_caret->setFrame(QRectF(rect.x(), rect.y(), 1, rect.height()));
}

void PXFunctionLabel::initialCaretLocation()
{
    m_insertionIndex = m_text.size();
    clearSelection();
    if (!m_text.isEmpty()) {
        // The next drawing places it.
        if (!m_inDrawPass)
            queueDrawPass();
        return;
    }
    // An empty text has no line to take the caret from, so it is placed by hand, centred in
    // height. A 14 point font in a label 40 high gives 17.5 at y 11.25; in one 30 high the margins
    // of 8 limit it to 14.
    const double h = std::min(1.25 * fontPointSize(), height() - 16);
    // In a label 200 wide the caret stands at 100, at 10 for alignment 0 and at 190 for alignment
    // 2.
    double x = width() / 2;
    if (m_alignment == 0)
        x = 10;
    else if (m_alignment == 2)
        x = width() - 10;
    _drawInsertionPointInRect(QRectF(x, (height() - h) / 2, 1, h));
}
