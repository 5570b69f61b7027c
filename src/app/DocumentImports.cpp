#include "app/DocumentImports.h"

#include "app/HandOverServer.h"
#include "app/PXWindow.h"
#include "common/widgets/Alert.h"
#include "documents/PXWorkSpaceDocument.h"
#include "platform/Bundle.h"
#include "platform/WinReg.h"

#include <QDialog>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcImports, "plexora.app.documents", QtWarningMsg)

// Set while one of several documents is read.
bool g_readingSeveral = false;
// The window's import sheet that showed the document being read.
QPointer<Alert> g_windowBox;

QString documents(int count)
{
    return count == 1 ? QStringLiteral("1 document") : QStringLiteral("%1 documents").arg(count);
}

} // namespace

DocumentImports::DocumentImports(Reader reader, WindowProvider mainWindow, QObject *parent)
    : QObject(parent), m_reader(std::move(reader)), m_mainWindow(std::move(mainWindow))
{
}

DocumentImports::~DocumentImports() = default;

bool DocumentImports::readingSeveral()
{
    return g_readingSeveral;
}

Alert *DocumentImports::shownAlert() const
{
    return m_box ? m_box.data() : m_failure.data();
}

void DocumentImports::noteWindowBox(Alert *box)
{
    g_windowBox = box;
}

bool DocumentImports::lastBoxShows() const
{
    if (!m_shown)
        return false;
    // Made, and waiting for its turn to show.
    if (m_shown == m_toPresent)
        return true;
    const QDialog *sheet = m_shown->sheet();
    return sheet && sheet->isVisible();
}

void DocumentImports::continueShownBox()
{
    Alert *shown = std::exchange(m_shown, nullptr);
    if (shown == m_box || shown == m_failure) {
        // One of ours: it becomes the box of them all.
        m_box = shown;
        m_failure = nullptr;
        shown->setObjectName(QStringLiteral("documentImportsBox"));
    } else if (QDialog *sheet = shown->sheet()) {
        // The window's sheet: it gives way to the box that counts them all.
        sheet->reject();
    }
}

void DocumentImports::add(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (!m_running) {
        // The summary of an earlier run stays as it is; this run has its
        // own, unless its box still shows: then it counts them all.
        m_box = nullptr;
        if (lastBoxShows()) {
            continueShownBox();
        } else {
            m_total = 0;
            m_imported = 0;
            m_refusals.clear();
        }
    }
    m_queue += paths;
    m_total += int(paths.size());
    if (m_total >= 2)
        showProgress();
    if (m_running)
        return;
    m_running = true;
    readNext();
}

void DocumentImports::readNext()
{
    if (m_queue.isEmpty()) {
        finish();
        return;
    }
    const QString path = m_queue.takeFirst();
    g_readingSeveral = m_total >= 2;
    g_windowBox = nullptr;
    Result result;
    // No file has such a path: nothing is looked for, and nothing waits
    // for the system to say so.
    if (HandOverServer::pathFits(path))
        result = m_reader(path);
    else
        result.reason = QStringLiteral("Its path is longer than the system allows (%1 bytes).")
                            .arg(HandOverServer::kMaxPathBytes);
    g_readingSeveral = false;
    m_windowBox = std::exchange(g_windowBox, nullptr);
    // A single document whose window said why needs no alert of its own.
    m_saidByWindow = result.shownByWindow;
    if (result.imported) {
        ++m_imported;
    } else {
        const QString refusal = PXWorkSpaceDocument::failureTextForFile(path, result.reason);
        qCInfo(lcImports).noquote() << QStringLiteral("Not imported: %1").arg(refusal);
        m_refusals.append(refusal);
    }
    showProgressCount();
    if (m_queue.isEmpty()) {
        finish();
        return;
    }
    // The next one on a later turn: the windows answer in between.
    QTimer::singleShot(0, this, &DocumentImports::readNext);
}

void DocumentImports::finish()
{
    const int imported = m_imported;
    const int refused = int(m_refusals.size());
    if (m_total >= 2) {
        showSummary();
        m_shown = m_box;
    } else if (refused == 1 && !m_saidByWindow) {
        showSingleFailure(m_refusals.first());
        m_shown = m_failure;
    } else {
        m_shown = m_windowBox;
    }
    // The counts stay: documents that come while the box shows join them.
    m_running = false;
    emit finished(imported, refused);
}

void DocumentImports::showProgress()
{
    if (m_box && m_running)
        return;
    // A box that still shows the earlier documents counts these too.
    Alert *box = m_box ? m_box.data() : newAlert(QStringLiteral("documentImportsBox"));
    box->setAlertStyle(Alert::Style::Informational);
    box->setMessageText(Bundle::localizedString(QStringLiteral("import_loading"), QStringLiteral("PXLocalize1_6"),
                                                QStringLiteral("File importing ...")));
    box->setInformativeText(QString());
    box->showSpinner();
    m_box = box;
    showProgressCount();
    // Closed early, the box leaves the summary to an alert of its own.
    if (!box->sheet())
        present(box);
}

Alert *DocumentImports::newAlert(const QString &objectName)
{
    auto *alert = new Alert(this);
    alert->setObjectName(objectName);
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("OK"), QStringLiteral("Localize")));
    return alert;
}

void DocumentImports::present(Alert *alert)
{
    if (alert == m_toPresent)
        m_toPresent = nullptr;
    // Over the main window; without one, over the front window of the
    // application (the home window), never alone in a corner of the screen.
    QWidget *window = m_mainWindow ? m_mainWindow() : nullptr;
    for (QWindow *front : WinReg::orderedWindows()) {
        if (window)
            break;
        if (PXWindow *candidate = PXWindow::fromWindow(front); candidate && candidate->isVisible())
            window = candidate;
    }
    alert->beginUnrequestedSheetForWindow(window, [alert](qint64) { alert->deleteLater(); });
}

void DocumentImports::showProgressCount()
{
    if (!m_box)
        return;
    const int read = m_imported + int(m_refusals.size());
    m_box->setInformativeText(QStringLiteral("%1 of %2 read: %3 imported, %4 refused.")
                                  .arg(read)
                                  .arg(m_total)
                                  .arg(m_imported)
                                  .arg(m_refusals.size()));
}

QString DocumentImports::summaryTitle(int imported, int refused)
{
    if (refused == 0)
        return QStringLiteral("%1 imported.").arg(documents(imported));
    if (imported == 0)
        return QStringLiteral("None of the %1 was imported.").arg(documents(refused));
    return QStringLiteral("%1 imported, %2 refused.").arg(documents(imported)).arg(refused);
}

QString DocumentImports::summaryText(const QStringList &refusals, int refused)
{
    if (refused == 0)
        return QString();
    QStringList lines;
    lines.append(refused == 1 ? QStringLiteral("Refused:") : QStringLiteral("Refused, with the reason of each:"));
    lines += refusals.mid(0, kNamedRefusals);
    if (refused > kNamedRefusals)
        lines.append(QStringLiteral("… and %1 more.").arg(refused - kNamedRefusals));
    return lines.join(QLatin1Char('\n'));
}

void DocumentImports::showSummary()
{
    const int refused = int(m_refusals.size());
    const QString title = summaryTitle(m_imported, refused);
    const QString text = summaryText(m_refusals, refused);
    qCWarning(lcImports).noquote() << title;
    const bool shown = m_box;
    // The progress box was closed: the summary comes in one of its own.
    if (!shown)
        m_box = newAlert(QStringLiteral("documentImportsBox"));
    Alert *box = m_box;
    box->stopSpinner();
    box->setAlertStyle(refused == 0 ? Alert::Style::Informational : Alert::Style::Warning);
    box->setMessageText(title);
    box->setInformativeText(text);
    if (!shown)
        present(box);
}

void DocumentImports::showSingleFailure(const QString &text)
{
    Alert *alert = newAlert(QStringLiteral("loadFailedAlert"));
    alert->setMessageText(
        Bundle::localizedString(QStringLiteral("family.album.load data failed"), QStringLiteral("Localize")));
    alert->setInformativeText(text);
    m_failure = alert;
    // Shown on a later turn, once the window the document was meant for
    // shows (unless documents that came meanwhile showed it as their box).
    m_toPresent = alert;
    QPointer<DocumentImports> self(this);
    QPointer<Alert> waiting(alert);
    QTimer::singleShot(0, this, [self, waiting]() {
        if (self && waiting && !waiting->sheet())
            self->present(waiting);
    });
}
