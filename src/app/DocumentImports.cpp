#include "app/DocumentImports.h"

#include "common/widgets/Alert.h"
#include "documents/PXWorkSpaceDocument.h"
#include "platform/Bundle.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcImports, "plexora.app.documents", QtWarningMsg)

// Set while one of several documents is read.
bool g_readingSeveral = false;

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

void DocumentImports::add(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // The summary of an earlier run stays as it is; this run has its own.
    if (!m_running)
        m_box = nullptr;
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
    const Result result = m_reader(path);
    g_readingSeveral = false;
    if (result.imported) {
        ++m_imported;
    } else {
        const QString refusal = PXWorkSpaceDocument::failureTextForFile(path, result.reason);
        qCInfo(lcImports).noquote() << QStringLiteral("Not imported: %1").arg(refusal);
        m_refusals.append(refusal);
        // A single document whose window said why needs no alert of its own.
        if (result.shownByWindow && m_total == 1)
            m_refusals.last().clear();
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
    if (m_total >= 2)
        showSummary();
    else if (refused == 1 && !m_refusals.first().isEmpty())
        showSingleFailure(m_refusals.first());
    m_running = false;
    m_total = 0;
    m_imported = 0;
    m_refusals.clear();
    emit finished(imported, refused);
}

void DocumentImports::showProgress()
{
    if (m_box)
        return;
    Alert *box = newAlert(QStringLiteral("documentImportsBox"));
    box->setAlertStyle(Alert::Style::Informational);
    box->setMessageText(Bundle::localizedString(QStringLiteral("import_loading"), QStringLiteral("PXLocalize1_6"),
                                                QStringLiteral("File importing ...")));
    box->showSpinner();
    m_box = box;
    showProgressCount();
    // Closed early, the box leaves the summary to an alert of its own.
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
    alert->beginUnrequestedSheetForWindow(m_mainWindow ? m_mainWindow() : nullptr,
                                          [alert](qint64) { alert->deleteLater(); });
}

void DocumentImports::showProgressCount()
{
    if (!m_box || !m_running)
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
    // On a later turn, once the window the document was meant for shows.
    QPointer<DocumentImports> self(this);
    QTimer::singleShot(0, this, [self, text]() {
        if (!self)
            return;
        Alert *alert = self->newAlert(QStringLiteral("loadFailedAlert"));
        alert->setMessageText(Bundle::localizedString(QStringLiteral("family.album.load data failed"),
                                                      QStringLiteral("Localize")));
        alert->setInformativeText(text);
        self->m_failure = alert;
        self->present(alert);
    });
}
