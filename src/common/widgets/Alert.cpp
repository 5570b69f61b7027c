/*
 * Builds an alert's content widget and runs alerts one at a time in popovers. Setters store whole
 * texts and also update labels that already exist; layout() arranges the same child widgets anew,
 * so it can run again before each showing. The popover run shares one state among all alerts: the
 * current alert, its popover and a stack of interrupted ones. A button click leads to
 * stopSynchronousPopoverAlert, which answers the caller, closes the popover and brings back the
 * alert interrupted last. Buttons must be added before a run, since their clicks are connected
 * when it starts.
 */
#include "common/widgets/Alert.h"

#include "common/PXStringUtil.h"
#include "common/widgets/PXSpinner.h"
#include "common/widgets/WidgetResources.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by all alerts. The guarded pointers turn null when an alert or popover is deleted, so
// entries in `waiting` must be checked before use.
struct RunState {
    QPointer<Alert> current;
    QPointer<PXPopover> currentPopover;
    QList<QPointer<Alert>> waiting;
};

RunState& runState() {
    static RunState s;
    return s;
}

}  // namespace

Alert::Alert(QObject* parent) : QObject(parent) {}

Alert::~Alert() {
    for (const auto& c : m_runConnections) disconnect(c);
    delete m_parentPopover;
    // Both members are guarded pointers: if deleting the popover took the content along, this
    // deletes null, which does nothing.
    delete m_content;
    RunState& st = runState();
    st.waiting.removeAll(QPointer<Alert>(this));
}

// The content becomes the view's parent and so deletes it in the end. Passing null only forgets
// the view; it neither hides nor deletes it, which is why stopSpinner does both itself.
void Alert::setAccessoryView(QWidget* view) {
    m_accessory = view;
    if (view) view->setParent(contentView());
}

QWidget* Alert::contentView() {
    if (!m_content) {
        m_content = new QWidget();
        m_content->setAutoFillBackground(true);
    }
    return m_content;
}

QCheckBox* Alert::suppressionButton() {
    if (!m_suppression) {
        m_suppression = new QCheckBox(QStringLiteral("Do not show this message again"), contentView());
        m_suppression->setObjectName(QStringLiteral("alertSuppression"));
        m_suppression->hide();
    }
    return m_suppression;
}

// The order of calls fixes the responses: the first button answers 1000, the second 1001.
QPushButton* Alert::addButtonWithTitle(const QString& title) {
    auto* b = new QPushButton(title, contentView());
    m_buttons.append(b);
    // The first button answers Return; "Cancel" answers Escape.
    if (m_buttons.size() == 1) b->setDefault(true);
    return b;
}

qsizetype Alert::indexOfButton(const QAbstractButton* button) const {
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] == button) return i;
    return -1;
}

void Alert::showSpinner() {
    auto* spinner = new PXSpinner();
    spinner->setFixedSize(40, 40);
    spinner->startAnimation();
    setAccessoryView(spinner);
    if (!m_buttons.isEmpty())
        m_buttons.first()->hide();
    // The first button stays hidden through this, because a layout does not show a widget that was
    // hidden explicitly.
    layout();
}

void Alert::stopSpinner() {
    if (auto* spinner = qobject_cast<PXSpinner*>(m_accessory)) {
        spinner->stopAnimation();
        spinner->hide();
        spinner->deleteLater();
    }
    setAccessoryView(nullptr);
    if (!m_buttons.isEmpty())
        m_buttons.first()->show();
}

// Whitespace is copied as it stands, line breaks included, and each word is shortened on its own.
// With `widest` 460, a word of 3000 characters is first cut with a limit of 921, 460 for either
// end and one over, and then elided to 460 pixels if it still measures more. A `widest` of zero or
// less turns the shortening of words off.
QString Alert::fittedText(const QString& text, const QFont& font, int widest) {
    const QString source = PXStringUtil::keepingEnds(text, kLongestShownText);
    const QFontMetrics metrics(font);
    QString shown;
    shown.reserve(source.size());
    qsizetype at = 0;
    while (at < source.size()) {
        qsizetype end = at;
        const bool space = source.at(at).isSpace();
        while (end < source.size() && source.at(end).isSpace() == space) ++end;
        QString run = source.mid(at, end - at);
        at = end;
        // A character is at least a pixel wide in any font we show: of a
        // word of more characters than pixels no more than that many at
        // either end can show, and the rest is cut before it is measured.
        if (!space && widest > 0)
            run = PXStringUtil::keepingEnds(run, 2 * qsizetype(widest) + 1);
        if (!space && widest > 0 && metrics.horizontalAdvance(run) > widest)
            run = metrics.elidedText(run, Qt::ElideMiddle, widest);
        shown += run;
    }
    return shown;
}

// Before the first layout() there is no label to change, and the stored text is used when one is
// made. Only direct children are searched, so a label of the same name inside an accessory is not
// touched.
void Alert::setMessageText(const QString& text) {
    m_messageText = text;
    if (m_content)
        if (auto* label = m_content->findChild<QLabel*>(QStringLiteral("alertMessage"), Qt::FindDirectChildrenOnly))
            label->setText(fittedText(text, label->font()));
}

void Alert::setIcon(const QIcon& icon) {
    m_icon = icon;
    // A null icon leaves the shown picture alone until the next layout(), which then takes the
    // style's warning icon.
    if (m_content && !icon.isNull())
        if (auto* label = m_content->findChild<QLabel*>(QStringLiteral("alertIcon"), Qt::FindDirectChildrenOnly))
            label->setPixmap(icon.pixmap(48, 48));
}

void Alert::setInformativeText(const QString& text) {
    m_informativeText = text;
    if (m_content)
        if (auto* label = m_content->findChild<QLabel*>(QStringLiteral("alertInformative"), Qt::FindDirectChildrenOnly)) {
            // A sheet already showing fits itself to the new words.
            label->setText(fittedText(text, label->font()));
            label->setVisible(!text.isEmpty());
        }
}

void Alert::layout() {
    QWidget* content = contentView();
    // A widget can have only one layout, so the old one must go first. Its deletion leaves the
    // widgets in place as children of the content, and the labels are found again by name below
    // instead of being made twice.
    delete content->layout();
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(14);

    auto* iconLabel = content->findChild<QLabel*>(QStringLiteral("alertIcon"), Qt::FindDirectChildrenOnly);
    if (!iconLabel) {
        iconLabel = new QLabel(content);
        iconLabel->setObjectName(QStringLiteral("alertIcon"));
    }
    const QIcon icon = m_icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning) : m_icon;
    iconLabel->setPixmap(icon.pixmap(48, 48));
    iconLabel->setAlignment(Qt::AlignTop);
    outer->addWidget(iconLabel, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    auto* message = content->findChild<QLabel*>(QStringLiteral("alertMessage"), Qt::FindDirectChildrenOnly);
    if (!message) {
        message = new QLabel(content);
        message->setObjectName(QStringLiteral("alertMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        QFont f = PXWidgetResources::systemFont(13);
        f.setBold(true);
        message->setFont(f);
    }
    message->setText(fittedText(m_messageText, message->font()));
    column->addWidget(message);
    auto* info = content->findChild<QLabel*>(QStringLiteral("alertInformative"), Qt::FindDirectChildrenOnly);
    if (!info) {
        info = new QLabel(content);
        info->setObjectName(QStringLiteral("alertInformative"));
        info->setTextFormat(Qt::PlainText);
        info->setWordWrap(true);
        info->setFont(PXWidgetResources::systemFont(11));
    }
    info->setText(fittedText(m_informativeText, info->font()));
    info->setVisible(!m_informativeText.isEmpty());
    column->addWidget(info);
    if (m_accessory) column->addWidget(m_accessory);
    if (m_showsSuppression) {
        column->addWidget(suppressionButton());
        m_suppression->show();
    } else if (m_suppression) {
        // A caller may have asked for the box without switching it on; it then exists but must not
        // show.
        m_suppression->hide();
    }

    // Buttons right-aligned, the first one rightmost.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (qsizetype i = m_buttons.size() - 1; i >= 0; --i) row->addWidget(m_buttons[i]);
    column->addLayout(row);
    outer->addLayout(column, 1);
    message->setMinimumWidth(kMinTextWidth);
    content->adjustSize();
}

void Alert::setParentPopover(PXPopover* popover) {
    if (m_parentPopover == popover) return;
    if (m_parentPopover) {
        // The content must leave the old popover before that is deleted, as this alert goes on
        // using it.
        m_parentPopover->takeContentView();
        m_parentPopover->deleteLater();
    }
    m_parentPopover = popover;
}

Alert* Alert::currentAlert() { return runState().current; }
PXPopover* Alert::currentPopover() { return runState().currentPopover; }
QList<Alert*> Alert::waitingAlerts() {
    QList<Alert*> r;
    for (const auto& a : runState().waiting)
        if (a) r.append(a);
    return r;
}

void Alert::runAsPopoverForView(QWidget* view, Completion completion) {
    runAsPopoverForView(view, PXPopover::Edge::MaxY, std::move(completion));
}

void Alert::runAsPopoverForView(QWidget* view, PXPopover::Edge edge, Completion completion) {
    // Without this, a second run would connect each button twice and one click would answer twice.
    for (const auto& c : m_runConnections) disconnect(c);
    m_runConnections.clear();
    for (QPushButton* b : m_buttons) {
        m_runConnections.append(
            connect(b, &QAbstractButton::clicked, this, [this, b] { stopSynchronousPopoverAlert(b); }));
    }
    m_completion = std::move(completion);
    m_targetView = view;
    layout();

    RunState& st = runState();
    // Content first leaves an earlier popover of this alert.
    if (m_parentPopover) m_parentPopover->takeContentView();
    auto* popover = new PXPopover();
    popover->setBehavior(PXPopover::Behavior::ApplicationDefined);
    popover->setContentView(contentView(), false);
    setParentPopover(popover);

    // An alert that is run again while current must not be queued behind itself.
    if (st.current && st.current != this) {
        st.waiting.append(st.current);
        if (st.currentPopover) st.currentPopover->close();
    }
    if (view) popover->showRelativeToRect(QRectF(QPointF(0, 0), QSizeF(view->size())), view, edge);
    st.currentPopover = popover;
    st.current = this;
}

// The completion runs first, while the popover is still open. The state must be cleared before the
// next alert is looked for, or running that one would put this answered alert back in the queue.
// For example, B interrupts A and `waiting` holds A; pressing B's first button answers 1000,
// closes B and shows A again.
void Alert::stopSynchronousPopoverAlert(QAbstractButton* button) {
    const qsizetype i = indexOfButton(button);
    if (m_completion) m_completion(kFirstButtonReturn + i);
    if (m_parentPopover) m_parentPopover->close();
    RunState& st = runState();
    st.current = nullptr;
    st.currentPopover = nullptr;
    checkForPreviouslyShownAlerts();
}

void Alert::checkForPreviouslyShownAlerts() {
    RunState& st = runState();
    // The newest entry comes first: if B interrupted A and C interrupted B, then B returns before
    // A. The loop passes over freed alerts and stops after one live alert, since only one is
    // current at a time.
    while (!st.waiting.isEmpty()) {
        QPointer<Alert> last = st.waiting.takeLast();
        if (!last) continue;  // freed while waiting
        // The completion is passed by value, so the run can store it in the same member it was
        // copied from.
        last->runAsPopoverForView(last->m_targetView, PXPopover::Edge::MaxY, last->m_completion);
        return;
    }
}
