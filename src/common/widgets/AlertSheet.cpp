// Alerts shown as window-modal sheets; alerts nobody asked for as
// unrequested windows beside the window (UnrequestedWindow).
#include "common/PXStringUtil.h"
#include "common/widgets/Alert.h"
#include "common/widgets/UnrequestedWindow.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The width an alert's texts ask for: their longest line, within bounds.
int textColumnWidth(const QWidget* content) {
    int column = Alert::kMinTextWidth;
    for (const char* name : {"alertMessage", "alertInformative"}) {
        const auto* label = content->findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (!label || label->isHidden()) continue;
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            column = std::max(column, metrics.horizontalAdvance(line) + 2);
    }
    return std::min(column, Alert::kMaxTextWidth);
}

// The room a sheet has: its screen's free area, less its window frame.
QSize roomOnScreen(const QDialog* dialog) {
    // What the window's frame and title take at the most.
    constexpr int kFrameWidth = 20;
    constexpr int kFrameHeight = 60;
    const QWidget* parent = dialog->parentWidget();
    const QScreen* screen = parent ? parent->screen() : dialog->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QSize();
    const QSize free = screen->availableGeometry().size();
    return QSize(free.width() - kFrameWidth, free.height() - kFrameHeight);
}

// Shortens the informative text in its middle until the sheet, now
// `height` high with the text `column` wide, is no higher than `tallest`;
// returns the sheet's height then.
int shortenToHeight(QWidget* content, int column, int height, int tallest) {
    auto* info = content->findChild<QLabel*>(QStringLiteral("alertInformative"), Qt::FindDirectChildrenOnly);
    if (!info || info->isHidden() || height <= tallest) return height;
    const QString whole = info->text();
    const int others = height - info->heightForWidth(column);
    auto keeping = [&whole](qsizetype kept) { return PXStringUtil::keepingEnds(whole, kept + 1); };
    // The most characters, start and end, that still fit.
    qsizetype low = 0;
    qsizetype high = whole.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        info->setText(keeping(middle));
        if (others + info->heightForWidth(column) <= tallest)
            low = middle;
        else
            high = middle - 1;
    }
    info->setText(keeping(low));
    return others + info->heightForWidth(column);
}

// Sizes the dialog to show the whole alert: as wide as its texts ask (and
// its buttons need), as high as its wrapped lines then take; never larger
// than its screen. A dialog that shows is kept centred on `centre` (where
// it stood before its content grew), over its window and on its screen.
void fitSheet(QDialog* dialog, QWidget* content, std::optional<QPoint> centre = std::nullopt) {
    QLayout* sheetLayout = dialog->layout();
    QLayout* contentLayout = content->layout();
    if (!sheetLayout || !contentLayout) return;
    sheetLayout->activate();
    const QMargins margins = contentLayout->contentsMargins();
    int around = margins.left() + margins.right() + contentLayout->spacing();
    if (const auto* icon = content->findChild<QLabel*>(QStringLiteral("alertIcon"), Qt::FindDirectChildrenOnly))
        around += icon->sizeHint().width();
    const QSize room = roomOnScreen(dialog);
    int width = std::max(around + textColumnWidth(content), sheetLayout->totalMinimumSize().width());
    if (room.isValid()) width = std::min(width, room.width());
    int height = sheetLayout->hasHeightForWidth() ? sheetLayout->totalHeightForWidth(width)
                                                  : sheetLayout->totalSizeHint().height();
    if (room.isValid()) height = shortenToHeight(content, width - around, height, room.height());
    // Held as the dialog's least size, so that nothing cuts the text off.
    QSize fitted(width, std::max(height, sheetLayout->totalMinimumSize().height()));
    if (room.isValid()) fitted = fitted.boundedTo(room);
    if (dialog->minimumSize() == fitted && dialog->size() == fitted &&
        (!centre || dialog->frameGeometry().center() == *centre))
        return;
    const QSize frame = dialog->frameGeometry().size() - dialog->geometry().size();
    dialog->setMinimumSize(fitted);
    dialog->resize(fitted);
    if (!centre || !dialog->isVisible() || !dialog->parentWidget()) return;
    QRect placed(QPoint(0, 0), fitted + frame);
    placed.moveCenter(*centre);
    if (const QScreen* screen = dialog->screen()) {
        const QRect free = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), free.left(), std::max(free.left(), free.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), free.top(), std::max(free.top(), free.bottom() - placed.height())));
    }
    dialog->move(placed.topLeft());
}

// Fits the sheet again whenever its content is laid out anew (a text, an
// icon or a button changed while it shows), once per turn.
class SheetFitter : public QObject {
public:
    SheetFitter(QDialog* dialog, QWidget* content) : QObject(dialog), m_dialog(dialog), m_content(content) {
        content->installEventFilter(this);
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Where the dialog stands: placed as it shows, or moved (by the
        // user, or by a fit); a content that grows only resizes it.
        if (watched == m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::Move))
            m_centre = m_dialog->frameGeometry().center();
        if (event->type() == QEvent::LayoutRequest && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                if (m_dialog && m_content && m_content->parentWidget() == m_dialog)
                    fitSheet(m_dialog, m_content, m_centre);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_content;
    bool m_pending = false;
    std::optional<QPoint> m_centre;
};

}  // namespace

void Alert::beginSheetModalForWindow(QWidget* window, Completion completion) {
    beginSheet(window, std::move(completion), UnrequestedWindow::inScope());
}

void Alert::beginUnrequestedSheetForWindow(QWidget* window, Completion completion) {
    beginSheet(window, std::move(completion), true);
}

void Alert::beginSheet(QWidget* window, Completion completion, bool unrequested) {
    for (const auto& c : m_sheetConnections) disconnect(c);
    m_sheetConnections.clear();
    if (m_sheet) {
        m_sheet->layout()->removeWidget(contentView());
        contentView()->setParent(nullptr);
        m_sheet->deleteLater();
    }
    layout();

    QWidget* parent = window ? window->window() : nullptr;
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* box = new QVBoxLayout(dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(contentView());
    m_sheet = dialog;

    auto finish = [this, dialog, completion](qint64 response) {
        for (const auto& c : m_sheetConnections) disconnect(c);
        m_sheetConnections.clear();
        // The content outlives the dialog: the alert owns it.
        dialog->layout()->removeWidget(contentView());
        contentView()->setParent(nullptr);
        contentView()->hide();
        m_sheet = nullptr;
        dialog->done(static_cast<int>(response));
        dialog->close();
        if (completion) completion(response);
    };
    for (QPushButton* b : m_buttons) {
        m_sheetConnections.append(connect(b, &QAbstractButton::clicked, this,
                                          [this, b, finish] { finish(kFirstButtonReturn + indexOfButton(b)); }));
    }
    // Escape answers like the last button (Cancel in our alerts).
    m_sheetConnections.append(connect(dialog, &QDialog::rejected, this, [this, finish] {
        if (m_sheet) finish(kFirstButtonReturn + qMax<qsizetype>(0, m_buttons.size() - 1));
    }));
    fitSheet(dialog, contentView());
    new SheetFitter(dialog, contentView());
    if (unrequested)
        UnrequestedWindow::show(dialog);
    else
        dialog->open();
}
