/*
 * Builds the splash window once, in the constructor, and picks its picture from the first
 * preferred language. The picture is fixed from then on; showWindow and close only change whether
 * the window is visible.
 */
#include "app/PXSplashScreenController.h"

#include "common/widgets/WidgetResources.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {
constexpr QSize kSplashSize(480, 300);
}

PXSplashWindow::PXSplashWindow(const QRect &contentRect)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the window, so showWindow can bring it back and the controller stays its
    // owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setGeometry(contentRect);
}

PXSplashScreenController::PXSplashScreenController(const QStringList &preferredLanguages, QObject *parent)
    : QObject(parent)
{
    m_window = new PXSplashWindow(QRect(QPoint(0, 0), kSplashSize));
    m_window->setObjectName(windowNibName());
    m_contentView = new QWidget(m_window);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_contentView);
    auto *inner = new QVBoxLayout(m_contentView);
    inner->setContentsMargins(0, 0, 0, 0);
    m_iamgeView = new QLabel(m_contentView);
    m_iamgeView->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_iamgeView);
    // Comes last because it writes to the content view and the label made above.
    windowDidLoad(preferredLanguages);
}

PXSplashScreenController::~PXSplashScreenController()
{
    // The window has no parent widget, so nothing else deletes it; its child widgets go with it.
    // If it is already gone, the QPointer is null and the delete does nothing.
    delete m_window;
}

QString PXSplashScreenController::imageNameForLanguages(const QStringList &preferredLanguages)
{
    // Only the first entry counts: "zh-Hans-CN", "en" gives loading_cn, while "en", "zh-Hans-CN"
    // gives splash, as does an empty list.
    if (!preferredLanguages.isEmpty() && preferredLanguages.first().contains(QLatin1String("zh-Hans")))
        return QStringLiteral("loading_cn");
    return QStringLiteral("splash");
}

QStringList PXSplashScreenController::systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

void PXSplashScreenController::windowDidLoad(const QStringList &preferredLanguages)
{
    for (QWidget *w : {static_cast<QWidget *>(m_contentView), static_cast<QWidget *>(m_iamgeView)}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAutoFillBackground(false);
    }
    m_imageName = imageNameForLanguages(preferredLanguages);
    m_iamgeView->setPixmap(PXWidgetResources::pixmapNamed(m_imageName, kSplashSize));
}

void PXSplashScreenController::showWindow()
{
    if (m_window)
        m_window->show();
}

void PXSplashScreenController::close()
{
    if (m_window)
        m_window->close();
}
