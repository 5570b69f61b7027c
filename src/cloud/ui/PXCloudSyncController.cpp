/*
 * Builds the whole sheet once in the constructor; switching the mode later only changes texts and
 * which buttons show. Done, Cancel and the iCloud button all run into endSheet(), which closes the
 * surrounding window and then hands the result code to the owner's completion. The help button
 * leaves the sheet open and shows a popover whose size is worked out from its wrapped text.
 */
#include "cloud/ui/PXCloudSyncController.h"

#include "common/widgets/PXPopover.h"
#include "common/widgets/PXTool.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString L(const QString &key, const QString &table, const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

} // namespace

PXCloudSyncController::PXCloudSyncController(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    titleLabel = new QLabel(this);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 1);
    titleLabel->setFont(bold);
    messageLabel = new QLabel(this);
    messageLabel->setWordWrap(true);
    {
        QPalette pal = messageLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(254, 102, 85));
        messageLabel->setPalette(pal);
    }
    contentView = new QWidget(this);
    contentView->setMinimumSize(360, 220);
    auto *contentBox = new QVBoxLayout(contentView);
    contentBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleLabel);
    column->addWidget(messageLabel);
    column->addWidget(contentView, 1);
    auto *buttons = new QHBoxLayout();
    helpBtn = new QPushButton(QStringLiteral("?"), this);
    helpBtn->setFixedSize(24, 24);
    iCloudDownloadBtn = new QPushButton(this);
    cancelBtnView = new QPushButton(this);
    doneBtn = new QPushButton(this);
    doneBtn->setDefault(true);
    buttons->addWidget(helpBtn);
    buttons->addWidget(iCloudDownloadBtn);
    buttons->addStretch(1);
    buttons->addWidget(cancelBtnView);
    buttons->addWidget(doneBtn);
    column->addLayout(buttons);

    connect(doneBtn, &QPushButton::clicked, this, [this] { doneAction(); });
    connect(cancelBtnView, &QPushButton::clicked, this, [this] { cancelBtn(); });
    connect(iCloudDownloadBtn, &QPushButton::clicked, this, [this] { downloadFromiCloud(); });
    connect(helpBtn, &QPushButton::clicked, this, [this] { helpAction(); });
    // Comes last because it writes into the labels and buttons made above, and they have no texts
    // until it has run.
    setDownloadMode(true);
}

// Only the title, the iCloud button and the help button depend on the mode. The other texts are
// the same in both, and are set here because no other place sets them.
void PXCloudSyncController::setDownloadMode(bool on)
{
    m_downloadMode = on;
    titleLabel->setText(L(on ? QStringLiteral("select_to_download") : QStringLiteral("select_to_upload"), QStringLiteral("PXLocalize")));
    messageLabel->setText(L(QStringLiteral("careful_cover"), QStringLiteral("PXLocalize")));
    doneBtn->setText(L(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    cancelBtnView->setText(L(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    iCloudDownloadBtn->setText(L(QStringLiteral("plexora.download from iCloud"), QStringLiteral("PXLocalize1_5"), QStringLiteral("从iCloud下载")));
    iCloudDownloadBtn->setVisible(on);
    helpBtn->setVisible(on);
}

void PXCloudSyncController::setListView(QWidget *view)
{
    if (!view)
        return;
    // The view becomes a child of contentView and is deleted with it. A null view has been turned
    // away above, so an owner without a list keeps an empty content area.
    view->setParent(contentView);
    view->setGeometry(contentView->rect());
    contentView->layout()->addWidget(view);
}

void PXCloudSyncController::endSheet(int code)
{
    // The completion is taken out of the member before the window closes: closing can lead to the
    // deletion of this object, and a second call finds an empty function and reports nothing. The
    // explicit reset is needed because a moved-from std::function has no guaranteed state.
    auto completion = std::move(m_completion);
    m_completion = {};
    // window() returns this widget itself when it has no parent window; then nothing is closed
    // here and only the completion runs.
    if (QWidget *w = window(); w && w != this)
        w->close();
    if (completion)
        completion(code);
}

QSize PXCloudSyncController::getSizeForTextField(QLabel *field, const QString &text, const QFont &font)
{
    field->setFont(font);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->setWordWrap(true);
    field->setText(text);
    const QFontMetrics metrics(font);
    // The rectangle is 230 wide and practically without limit in height, so the result's height is
    // that of all wrapped lines. A single word wider than the rectangle cannot wrap and makes the
    // result wider: a needed width of 260 is returned as 230.
    const QRect needed = metrics.boundingRect(QRect(0, 0, kHelpTextWidth, 9999999), Qt::TextWordWrap | Qt::AlignLeft, text);
    return QSize(qMin(needed.width(), kHelpTextWidth), needed.height());
}

void PXCloudSyncController::popHelp(QWidget *anchor)
{
    auto *field = new QLabel();
    QPalette pal = field->palette();
    pal.setColor(QPalette::WindowText, QColor(81, 81, 81));
    field->setPalette(pal);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font(QStringLiteral("PingFang-SC-Regular"));
    font.setPointSize(12);
    const QString text = L(QStringLiteral("plexora.icloud sync desc"), QStringLiteral("PXLocalize1_6"),
                           QStringLiteral("Dear customers, we have stopped the iCloud uploading service but you can still download "
                                          "files in iCloud. To avoid losing files, please download iCloud files to local and then "
                                          "upload to our Plexora cloud. It is safe and free of charge."));
    QFont system = QApplication::font();
    system.setPointSize(12);
    const QSize size = getSizeForTextField(field, text, system);
    // getSizeForTextField() also puts the font it measures with on the label, so the display font
    // has to be set after that call.
    field->setFont(font);
    auto *root = new PXPopoverRootView();
    root->setContentColor(QColor(Qt::white));
    // A text of 230 by 90 gives a root of 250 by 120, with the label at 15, 15: that leaves 5 at
    // the right and 15 below.
    root->setFixedSize(size.width() + 20, size.height() + 30);
    field->setParent(root);
    field->setGeometry(15, 15, size.width(), size.height());
    // Closes the popover of an earlier click before a new one takes its place. The member is a
    // QPointer, so one that has already been deleted reads as null here.
    if (m_helpPopover)
        m_helpPopover->close();
    auto *popover = new PXPopover(this);
    popover->setBehavior(PXPopover::Behavior::Transient);
    popover->setContentView(root);
    m_helpPopover = popover;
    // Without an anchor the popover is built and can be had from helpPopover(), but it is not
    // shown.
    if (anchor)
        popover->showRelativeToRect(QRectF(anchor->rect()), anchor, PXPopover::Edge::MinY);
}

void PXCloudSyncController::helpAction()
{
    popHelp(helpBtn);
}
