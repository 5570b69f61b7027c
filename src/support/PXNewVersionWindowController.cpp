/*
 * Builds a fixed-size window listing four new features and decides whether it is due.
 * showIfFirstLaunch() asks isDue(), makes the window, centres it with initData(), shows it and
 * stores a key that stops later calls. The constructor creates the empty labels and ends in
 * windowDidLoad(), which puts in the texts and the two pictures. The stored key is the only state
 * this code keeps between launches.
 */
#include "support/PXNewVersionWindowController.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
QString text(const char *key, const QString &fallback)
{
    return Bundle::localizedString(QString::fromUtf8(key), QStringLiteral("PXLocalize1_6"), fallback);
}

QWidget *plainVersionView(QWidget *parent, const QColor &color, const QRect &frame)
{
    auto *view = new QWidget(parent);
    view->setGeometry(frame);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    return view;
}

QLabel *label(QWidget *parent, const QRect &frame, int pointSize, bool bold, const QColor &color)
{
    auto *l = new QLabel(parent);
    l->setGeometry(frame);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = l->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// Both the test and the store use this key. Only its presence counts here; the value is not read
// back.
const QString kVersionKey = QStringLiteral("version1.7");
} // namespace

PXNewVersionWindowController::PXNewVersionWindowController(const QString &preferredLanguage, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PXNewVersionWindowController"));
    setFixedSize(580, 572);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(245, 246, 247));
    setPalette(palette);

    topBackView = plainVersionView(this, Qt::white, QRect(0, 0, 580, 60));
    topTitleLabel = label(topBackView, QRect(24, 18, 460, 26), 16, true, Qt::black);
    auto *close = new QPushButton(QStringLiteral("×"), topBackView);
    close->setFlat(true);
    close->setGeometry(536, 16, 28, 28);
    connect(close, &QPushButton::clicked, this, &PXNewVersionWindowController::closeAction);
    closeBtn = close;
    lineView = plainVersionView(this, QColor(204, 204, 204), QRect(0, 60, 580, 1));

    const QColor caption(51, 51, 51);
    const QColor detail(102, 102, 102);
    importLabel = label(this, QRect(24, 80, 260, 22), 13, true, caption);
    importDetailLabel = label(this, QRect(24, 102, 260, 72), 10, false, detail);
    importImgView = new QLabel(this);
    importImgView->setGeometry(24, 178, 260, 150);
    compileLabel = label(this, QRect(304, 80, 252, 22), 13, true, caption);
    compileDetailLabel = label(this, QRect(304, 102, 252, 72), 10, false, detail);
    compileImgView = new QLabel(this);
    compileImgView->setGeometry(304, 178, 252, 150);
    synLabel = label(this, QRect(24, 342, 532, 22), 13, true, caption);
    synDetailLabel = label(this, QRect(24, 366, 532, 54), 10, false, detail);
    printLabel = label(this, QRect(24, 430, 532, 22), 13, true, caption);
    printDetailLabel = label(this, QRect(24, 454, 532, 100), 10, false, detail);
    // Comes last because windowDidLoad() writes into the labels above and scales the pictures to
    // the frames they were given.
    windowDidLoad(preferredLanguage.isEmpty() ? Bundle::preferredLanguage() : preferredLanguage);
}

// preferredLanguage selects the pictures only; it is not passed to the text lookups, whose English
// defaults are given in place.
void PXNewVersionWindowController::windowDidLoad(const QString &preferredLanguage)
{
    topTitleLabel->setText(QStringLiteral("Mac V1.8.8 %1").arg(text("functionNew", QStringLiteral("New Function"))));
    importLabel->setText(text("supportFormulaInput", QStringLiteral("Support formula inputing")));
    importDetailLabel->setText(text("supportFormulaInputDetail",
                                    QStringLiteral("Select node, right mouse button - insert formula; double-click "
                                                   "node,\u00A0right mouse button - insert formula when editing.")));
    compileLabel->setText(text("editingFormula", QStringLiteral("Formula editing")));
    compileDetailLabel->setText(text("editingFormulaDetail",
                                     QStringLiteral("Double-click the node to for editing and then double-click the "
                                                    "formula area.")));
    synLabel->setText(text("synchronizeFormulaToPhone", QStringLiteral("Synchronize formula to phone")));
    synDetailLabel->setText(text("synchronizeFormulaToPhoneDetail",
                                 QStringLiteral("Formulas can also be viewed on mobile phones; Plexora Android-v2.8 "
                                                "and\u00A0Plexora iOS-v1.7 and above support formulas display, but not "
                                                "editable.")));
    printLabel->setText(text("smartPrintNew", QStringLiteral("Smart paging printing")));
    printDetailLabel->setText(text("smartPrintDetail",
                                   QStringLiteral(" Click Print, the map will be divided into several sub-maps with "
                                                  "the page number marked on each sub-map; select the page in the "
                                                  "printing preview interface, double-click or click the space key to "
                                                  "preview the printing effect.")));
    // A substring test, so "zh-Hans-CN" gets the Chinese pictures, while "zh-Hant" gets the
    // English ones.
    const bool chinese = preferredLanguage.contains(QLatin1String("zh-Hans"));
    m_importImage = chinese ? QStringLiteral("new_img_cn_1") : QStringLiteral("new_img_en_1");
    m_compileImage = chinese ? QStringLiteral("new_img_cn_2") : QStringLiteral("new_img_en_2");
    const auto picture = [](QLabel *view, const QString &name) {
        const QImage image = Bundle::image(name);
        // With a null image the label stays empty, though the name is still recorded. Otherwise
        // the picture keeps its proportions: 520 x 150 in the 260 x 150 frame becomes 260 x 75.
        if (!image.isNull())
            view->setPixmap(QPixmap::fromImage(image.scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    };
    picture(importImgView, m_importImage);
    picture(compileImgView, m_compileImage);
}

// Reads only, so asking does not use up the one showing. The version must match exactly: "1.7.1"
// is not due.
bool PXNewVersionWindowController::isDue(const QString &shortVersion)
{
    return !UserDefaults::standard().contains(kVersionKey) && shortVersion == QLatin1String("1.7");
}

// The window has no parent and nothing here deletes it on closing, so the caller must keep the
// pointer and free it. A null result means the window was not due.
PXNewVersionWindowController *PXNewVersionWindowController::showIfFirstLaunch(const QString &shortVersion)
{
    if (!isDue(shortVersion))
        return nullptr;
    auto *window = new PXNewVersionWindowController();
    window->initData();
    window->show();
    // From here on isDue() is false, whether or not the user reads or closes the window.
    UserDefaults::standard().setString(kVersionKey, QStringLiteral("first"));
    return window;
}

void PXNewVersionWindowController::initData()
{
    // Without a primary screen the window is not moved. On a 1920 x 1080 screen at the origin the
    // result is x = 960 - 290 = 670 and y = 540 - 286 = 254; frame.x() and frame.y() matter when
    // the screen does not start at 0.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect frame = screen->geometry();
        move(frame.x() + frame.width() / 2 - width() / 2, frame.y() + frame.height() / 2 - height() / 2);
    }
}

// Hides QWidget::show(), which is not virtual: called through a QWidget pointer, show() would not
// raise or activate the window.
void PXNewVersionWindowController::show()
{
    QWidget::show();
    raise();
    activateWindow();
}

void PXNewVersionWindowController::closeAction()
{
    // A close event handler can refuse close(); hide() then still takes the window off the screen.
    // The object itself lives on.
    close();
    hide();
}
