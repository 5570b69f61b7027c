/*
 * Hosts the formula builder's view and turns a page's JSON answer into a PNG result. A
 * "formulaLatex" notification makes PXFormulaWindowController replace its content with a new
 * PXFormulaViewController that carries the LaTeX. From there the order is pageDidFinishLoad(),
 * which passes the formula in, firmulaFinish(), which asks for a rendering, and outputImage(),
 * which stores the result and closes the window. The result leaves only through hideEvent(), which
 * posts "formulaString" from m_formulaDictory, so it has to be stored before anything hides the
 * view.
 */
#include "formulawidgets/assist/PXFormulaWindowController.h"

#include "common/widgets/PXPopover.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/WidgetResources.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcAssistUi)

namespace {

bool prefersChinese()
{
    // Only the first UI language counts, and it must carry the script tag: "zh-Hans-CN" matches,
    // while "zh-CN" or a Chinese entry in second place does not.
    const QStringList languages = QLocale().uiLanguages();
    return !languages.isEmpty() && languages.first().contains(QStringLiteral("zh-Hans"));
}

}  // namespace

// ---------------------------------------------------------------------------
// PXFormulaWindowController

PXFormulaWindowController::PXFormulaWindowController(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    resize(520, 560);
    setStyleSheet(QStringLiteral("PXFormulaWindowController { background: white; border-radius: 5px; }"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setLayout(new QVBoxLayout);
    layout()->setContentsMargins(0, 0, 0, 0);
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("formulaLatex"), QVariant(), this,
                                                    [this](const Notification& n) { showFormulaView(n.object); });
}

PXFormulaWindowController::~PXFormulaWindowController() = default;

void PXFormulaWindowController::showFormulaView(const QVariant& object)
{
    if (m_content) {
        // Hiding a visible view runs its hideEvent(), so replacing the content also posts
        // "formulaString" for the old one, with a null value if it had no result. Deletion waits
        // for the event loop in case the old view is still on the call stack.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new PXFormulaViewController(this);
    m_content->latex = object.toString();
    layout()->addWidget(m_content);
    m_content->show();
}

void PXFormulaWindowController::show()
{
    // Changing a window flag hides the widget in Qt, so the flag is set before the window is
    // shown.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QWidget::show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------
// PXFormulaViewController

PXFormulaViewController::PXFormulaViewController(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    m_formulaLabel = new QLabel(PXWidgetResources::localizedString(QStringLiteral("formulaBuilder"),
                                                                   QStringLiteral("PXLocalize1_6"),
                                                                   QStringLiteral("Formula builder")),
                                this);
    column->addWidget(m_formulaLabel);
    m_formulaBtn = new QPushButton(this);
    m_formulaBtn->setText(QStringLiteral("index.html"));
    connect(m_formulaBtn, &QPushButton::clicked, this, [this] { openPageExternally(); });
    column->addWidget(m_formulaBtn);
    column->addStretch(1);
    m_helpBtn = new QPushButton(QStringLiteral("?"), this);
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { formulaHelp(); });
    column->addWidget(m_helpBtn);
    m_doneBtn = new QPushButton(this);
    connect(m_doneBtn, &QPushButton::clicked, this, [this] { firmulaFinish(); });
    column->addWidget(m_doneBtn);
    // The popover that formulaHelp() builds holds Chinese text, so its button is shown only to
    // users whose first language is Simplified Chinese.
    if (prefersChinese()) {
        m_helpBtn->show();
    } else {
        m_helpBtn->hide();
        m_doneBtn->setText(QStringLiteral("Done"));
    }
}

PXFormulaViewController::~PXFormulaViewController() = default;

QString PXFormulaViewController::pageFolder()
{
    return prefersChinese() ? QStringLiteral("Symbols") : QStringLiteral("Symbols1");
}

QString PXFormulaViewController::initLatexScript(const QString& latex)
{
    QString text = latex;
    // The script puts the text in a quoted string literal, where a backslash starts an escape.
    // Doubling turns \frac into \\frac, which the page reads back as \frac.
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return QStringLiteral("initLatex('%1');").arg(text);
}

void PXFormulaViewController::runScript(const QString& script)
{
    // Without a runner the script is dropped and logged at info level, which the category's
    // default threshold hides.
    if (m_runScript)
        m_runScript(script);
    else
        qCInfo(lcAssistUi).noquote() << "formula builder: no page runs inside the window; not run:" << script;
}

void PXFormulaViewController::pageDidFinishLoad()
{
    if (latex.isEmpty())
        return;
    runScript(initLatexScript(latex));
    // Cleared once handed over, so a reload of the page does not put the first formula back over
    // the user's work.
    latex.clear();
}

void PXFormulaViewController::firmulaFinish()
{
    runScript(createImageScript());
}

bool PXFormulaViewController::openPageExternally() const
{
    const QString page = Bundle::pathForResource(QStringLiteral("index"), QStringLiteral("html"), pageFolder());
    if (page.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void PXFormulaViewController::outputImage(const QString& reply)
{
    // Dropped before parsing, so a bad or empty answer cannot post the result of an earlier one.
    m_formulaDictory.reset();
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    const QJsonObject root = doc.object();
    const QJsonArray data = root.value(QStringLiteral("data")).toArray();
    // The state must be the JSON string "200"; a number gives an empty string from toString() and
    // fails. A reply that does not parse gives an empty object and ends the same way, with no
    // result. Only the first element of the data is used.
    if (doc.isObject() && root.value(QStringLiteral("state")).toString() == QLatin1String("200") && !data.isEmpty()) {
        const QJsonObject first = data.first().toObject();
        const QString formula = first.value(QStringLiteral("latex")).toString();
        const double height = first.value(QStringLiteral("height")).toDouble();
        const double width = first.value(QStringLiteral("width")).toDouble();
        // A missing or non-numeric width reads as 0 and leaves the result empty.
        if (width != 0) {
            // The formula is rendered at the page's top left; cut that
            // rectangle, made integral outward, from a snapshot of the view.
            const QRect cut(0, 0, int(std::ceil(width)), int(std::ceil(height)));
            // A formula of 120.3 x 39.5 gives a cut of 121 x 40, so no partly covered pixel is
            // lost. The snapshot is taken while the view is still shown, before the close below.
            const QPixmap shot = grab(rect()).copy(cut);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            shot.save(&buffer, "PNG");
            m_formulaDictory = QVariantMap{{QStringLiteral("formulaId"), QStringLiteral("12345678")},
                                           {QStringLiteral("formulaImage"), QString::fromLatin1(png.toBase64())},
                                           {QStringLiteral("formulaLatex"), formula}};
        }
    }
    // Closing the window hides this view, which posts the result.
    window()->close();
}

void PXFormulaViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A null value tells observers that the view went away without a formula.
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("formulaString"), m_formulaDictory ? QVariant(*m_formulaDictory) : QVariant());
}

void PXFormulaViewController::mousePressEvent(QMouseEvent* event)
{
    // Clicks on the controller's own view go no further.
    event->accept();
}

void PXFormulaViewController::formulaHelp()
{
    auto* root = new PXPopoverRootView;
    root->setContentColor(QColor(Qt::white));
    root->resize(256, 202);
    // Frames are y up in the 202-point content.
    auto* title = new QLabel(QStringLiteral("点击符号即刻输入公式！"), root);
    title->setFont(PXWidgetResources::systemFont(14));
    title->setStyleSheet(QStringLiteral("color: rgb(85, 85, 85);"));
    // The top is the content height less the y-up origin and the label's own height: 202 - 168 -
    // 20 = 14. The animation comes to 44 and the warning to 170 by the same rule.
    title->setGeometry(16, 202 - 168 - 20, 154, 20);
    auto* animation = new QLabel(root);
    animation->setGeometry(16, 202 - 48 - 110, 224, 110);
    // Owned by the label, so it goes when the label does. If the GIF cannot be read, the label
    // stays blank and the texts still show.
    auto* movie = new QMovie(Bundle::pathForResource(QStringLiteral("help"), QStringLiteral("gif")), QByteArray(),
                             animation);
    if (movie->isValid()) {
        animation->setMovie(movie);
        movie->start();
    }
    auto* warning = new QLabel(QStringLiteral("请不要使用中文输入法或输入中文字符。"), root);
    warning->setFont(PXWidgetResources::systemFont(12));
    warning->setStyleSheet(QStringLiteral("color: rgb(254, 64, 64);"));
    warning->setGeometry(16, 202 - 16 - 16, 224, 16);
    auto* popover = new PXPopover(this);
    popover->setBehavior(PXPopover::Behavior::Transient);
    popover->setContentView(root);
    // Each call builds a new popover, which deletes itself once closed.
    connect(popover, &PXPopover::didClose, popover, &QObject::deleteLater);
    popover->showRelativeToRect(QRectF(QPointF(0, 0), QSizeF(m_helpBtn->size())), m_helpBtn, PXPopover::Edge::MinY);
}
