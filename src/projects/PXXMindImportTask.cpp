/*
 * Imports one file in short slices of main-thread work so that the window stays responsive.
 * start() unpacks the file, takes its content into memory and picks the first phase; slice() then
 * moves through Reading, Converting and Saving, queueing itself again until end() reports the
 * outcome. The phases hand their data on through m_work, which end() replaces with an empty one.
 * m_running guards it all: once it is false, a queued slice, a late cancel() or a second end()
 * does nothing.
 */
#include "projects/PXXMindImportTask.h"

#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipPath.h"
#include "documents/compat/PXXMindImport.h"
#include "documents/compat/PXXmlDictionaryReader.h"
#include "platform/Bundle.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

// The reader is set only for the XML form and only until its result is taken; the dictionary comes
// from it or straight from start(), and the conversion is made from the dictionary.
struct PXXMindImportTask::Work
{
    std::unique_ptr<PXXmlDictionaryReader::Stepper> reader;
    std::optional<QVariantMap> dictionary;
    std::unique_ptr<PXXMindImport::Conversion> conversion;
    // Topics the file holds, counted while it is read (an estimate: every
    // "topic" element is about three elements).
    qsizetype expectedTopics = 1;
};

PXXMindImportTask::PXXMindImportTask(QWidget *window, const QString &path, const QString &name, Saver saver,
                                     Completion completion, QObject *parent)
    : QObject(parent)
    , m_work(std::make_unique<Work>())
    , m_window(window)
    , m_path(path)
    , m_name(name)
    , m_saver(std::move(saver))
    , m_completion(std::move(completion))
{
}

PXXMindImportTask::~PXXMindImportTask()
{
    // The box is a child of the window, not of the task, so it has to be deleted here; the
    // QPointer is null if the window has already destroyed it. The completion is not called.
    if (m_box)
        m_box->deleteLater();
}

void PXXMindImportTask::start()
{
    m_running = true;
    // The file is unpacked into a staging folder of its own and its content
    // taken into memory at once; the folder is gone before the first slice.
    PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
    QString reason;
    PXZipPath staging;
    PXZipPath::Scope scope(&staging);
    int notWritten = 0;
    if (!staging.unpack(m_path, &refusal, &notWritten)) {
        staging.cleanTempPath();
        const QString words = PXWorkSpaceDocument::unpackReason(refusal, notWritten);
        // Queued rather than called, so the completion does not run inside start().
        QTimer::singleShot(0, this, [this, words] { end(nullptr, words, false); });
        return;
    }
    const QString folder = staging.getTempPath();
    const QString xml = folder + QStringLiteral("/content.xml");
    if (!QFileInfo(folder + QStringLiteral("/content.json")).isFile() && QFileInfo(xml).isFile() &&
        PXXMindImport::contentWithinLimit(xml)) {
        // The usual form, read a part at a time.
        QFile file(xml);
        if (file.open(QIODevice::ReadOnly))
            m_work->reader = std::make_unique<PXXmlDictionaryReader::Stepper>(file.readAll());
    } else {
        // The newer form (or none): read whole, it is converted in parts.
        m_work->dictionary = PXXMindImport::contentDictionaryOfFolder(folder, &refusal, &reason);
    }
    staging.cleanTempPath();
    // Also reached when content.xml passed the checks above but could not be opened: then neither
    // reader nor dictionary is set.
    if (!m_work->reader && !m_work->dictionary) {
        const QString words =
            PXWorkSpaceDocument::reasonFor(refusal, reason.isEmpty() ? QStringLiteral("model is null") : reason);
        QTimer::singleShot(0, this, [this, words] { end(nullptr, words, false); });
        return;
    }
    m_phase = m_work->reader ? Phase::Reading : Phase::Converting;
    QTimer::singleShot(0, this, &PXXMindImportTask::slice);
}

void PXXMindImportTask::cancel()
{
    if (m_running)
        end(nullptr, QString(), true);
}

void PXXMindImportTask::slice()
{
    // A slice may still be queued when the import is cancelled; by then m_work has no reader or
    // conversion to go on with.
    if (!m_running)
        return;
    QElapsedTimer clock;
    clock.start();
    // The clock is read only between steps, so a slice can overrun kSliceMs by the length of its
    // last step.
    while (clock.elapsed() < kSliceMs) {
        if (m_phase == Phase::Reading) {
            using State = PXXmlDictionaryReader::Stepper::State;
            const State state = m_work->reader->step(2000);
            if (state == State::Reading)
                continue;
            // 3000 elements give 1000 expected topics; 2 elements would give 0, and the floor of 1
            // keeps the division below valid.
            m_work->expectedTopics = std::max<qsizetype>(1, m_work->reader->elementCount() / 3);
            m_work->dictionary = m_work->reader->result();
            m_work->reader.reset();
            if (!m_work->dictionary) {
                end(nullptr, PXWorkSpaceDocument::reasonFor(PXContentLimits::Limit::None, QStringLiteral("model is null")),
                    false);
                return;
            }
            m_phase = Phase::Converting;
        }
        if (m_phase == Phase::Converting) {
            if (!m_work->conversion)
                m_work->conversion = std::make_unique<PXXMindImport::Conversion>(*m_work->dictionary, m_name);
            // True means finished, either with a result or with a refusal.
            if (!m_work->conversion->step(500))
                continue;
            m_work->dictionary.reset();
            if (!m_work->conversion->result()) {
                end(nullptr,
                    PXWorkSpaceDocument::reasonFor(m_work->conversion->refusal(), QStringLiteral("model is null")),
                    false);
                return;
            }
            m_phase = Phase::Saving;
            // The save is one transaction: say so before it runs.
            setProgress(0.95);
            // Leaves the loop even with time left, so the window's events run once more before the
            // save blocks them, and a cancel can still get in.
            break;
        }
        if (m_phase == Phase::Saving) {
            // Held in a local because end() drops m_work, and the conversion with it. A missing
            // saver counts as a failed save.
            const PXMapModelPtr map = m_work->conversion->result();
            const bool saved = m_saver && m_saver(map);
            end(saved ? map : nullptr,
                saved ? QString() : PXWorkSpaceDocument::reasonFor(PXContentLimits::Limit::None, QStringLiteral("save fail")),
                false);
            return;
        }
    }
    // Reading fills the bar up to 0.45 and converting up to 0.95: with 500 of 1000 expected topics
    // done it stands at 0.45 + 0.5 * 0.5 = 0.70. The real count can pass the estimate, hence the
    // min().
    if (m_phase == Phase::Reading)
        setProgress(0.45 * m_work->reader->progress());
    else if (m_phase == Phase::Converting && m_work->conversion)
        setProgress(0.45 + 0.5 * std::min(1.0, double(m_work->conversion->convertedTopics()) /
                                                    double(m_work->expectedTopics)));
    // Work is left here, if only the save, so a successful import always passes this point.
    showProgress();
    QTimer::singleShot(0, this, &PXXMindImportTask::slice);
}

void PXXMindImportTask::showProgress()
{
    if (m_box || !m_window)
        return;
    auto *box = new QDialog(m_window);
    box->setObjectName(QStringLiteral("xmindImportProgress"));
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(Bundle::localizedString(QStringLiteral("import_loading"), QStringLiteral("PXLocalize1_6")));
    auto *layout = new QVBoxLayout(box);
    auto *label = new QLabel(
        Bundle::localizedString(QStringLiteral("Importing “%1”…"), QStringLiteral("Localize")).arg(m_name), box);
    layout->addWidget(label);
    m_bar = new QProgressBar(box);
    m_bar->setRange(0, 1000);
    layout->addWidget(m_bar);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *cancelButton = new QPushButton(Bundle::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localize")), box);
    cancelButton->setObjectName(QStringLiteral("importCancel"));
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &PXXMindImportTask::cancel);
    // Closing the box (Escape) cancels too.
    connect(box, &QDialog::rejected, this, &PXXMindImportTask::cancel);
    box->setFixedWidth(360);
    m_box = box;
    box->show();
}

void PXXMindImportTask::setProgress(double fraction)
{
    if (m_bar)
        m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void PXXMindImportTask::end(const PXMapModelPtr &map, const QString &reason, bool cancelled)
{
    if (!m_running)
        return;
    // Cleared before anything else, so a cancel() or end() arriving from the steps below returns
    // at once.
    m_running = false;
    m_work = std::make_unique<Work>();
    if (m_box) {
        // The box is disconnected first so that its rejected signal no longer reaches cancel(). It
        // is deleted later because end() may be running inside a signal of the box or its button.
        QDialog *box = m_box;
        m_box = nullptr;
        box->disconnect(this);
        box->hide();
        box->deleteLater();
    }
    if (m_completion)
        m_completion(map, reason, cancelled);
}
