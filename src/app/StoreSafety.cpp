#include "app/StoreSafety.h"

#include "app/PXMainViewController.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindow.h"
#include "app/SingleInstance.h"
#include "app/StoreRecovery.h"
#include "common/widgets/UnrequestedWindow.h"
#include "documents/PXWorkSpaceDocument.h"
#include "mapview/PXMapView.h"
#include "mapview/node/EditWriteThrough.h"
#include "mapview/node/PXMapNodeView.h"
#include "platform/WinReg.h"
#include "model/PXMapSqliteModel.h"
#include "projects/PXMainControllerEvent.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QPointer<StoreSafety> &currentSlot()
{
    static QPointer<StoreSafety> slot;
    return slot;
}

// How often kept writes are tried again.
constexpr int kRetryMs = 2000;

QString failureTitle(PXDatabase::WriteFailure failure)
{
    switch (failure) {
    case PXDatabase::WriteFailure::DiskFull:
        return QStringLiteral("The disk is full");
    case PXDatabase::WriteFailure::Locked:
        return QStringLiteral("The database is locked");
    case PXDatabase::WriteFailure::Damaged:
        return QStringLiteral("The database cannot be written");
    default:
        return QStringLiteral("The data folder cannot be written");
    }
}

QString failureText(PXDatabase::WriteFailure failure)
{
    const QString folder = QDir::toNativeSeparators(PXStore::homeDirectory());
    QString why;
    switch (failure) {
    case PXDatabase::WriteFailure::DiskFull:
        why = QStringLiteral("The disk that holds %1 has no space left.").arg(folder);
        break;
    case PXDatabase::WriteFailure::Locked:
        why = QStringLiteral("Another program holds the database in %1.").arg(folder);
        break;
    case PXDatabase::WriteFailure::Damaged:
        // No retry mends a damaged file: the way out is the export the quit
        // question offers, and a new database at the next start.
        return QStringLiteral("The database in %1 is damaged and takes no changes. Your changes are kept while "
                              "Plexora runs; when you quit, Plexora offers to export the open map, and the next "
                              "start offers a new database.")
            .arg(folder);
    default:
        why = QStringLiteral("Plexora may not write in %1.").arg(folder);
        break;
    }
    return why
        + QStringLiteral(" Your changes could not be saved. They are kept while Plexora runs and are saved as soon "
                         "as writing works again.");
}

// The edit keys a read-only store refuses: everything but moving, looking,
// copying, finding, closing and quitting.
bool isLookingKey(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
        return true;
    default:
        break;
    }
    if (key->modifiers() & Qt::ControlModifier) {
        switch (key->key()) {
        case Qt::Key_C:
        case Qt::Key_F:
        case Qt::Key_Q:
        case Qt::Key_W:
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
        case Qt::Key_0:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The application's last input, for prompts that wait until it is idle.
class InputClock : public QObject
{
public:
    static InputClock *shared()
    {
        static QPointer<InputClock> clock;
        if (!clock && qApp) {
            clock = new InputClock(qApp);
            qApp->installEventFilter(clock);
        }
        return clock;
    }
    qint64 idleMs() const { return m_since.elapsed(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            m_since.restart();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit InputClock(QObject *parent) : QObject(parent) { m_since.start(); }
    QElapsedTimer m_since;
};

constexpr qint64 kIdleMs = 2000;

// The canvas of each project window, with its window. A canvas is an item
// of its window's scene, not a widget: it is found through the window's
// controller.
QList<std::pair<PXMapView *, PXWindow *>> canvases()
{
    QList<std::pair<PXMapView *, PXWindow *>> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<PXWindow *>(w);
        auto *controller = window ? qobject_cast<PXMainViewController *>(window->contentViewController()) : nullptr;
        auto *adapter = controller ? dynamic_cast<PXMapViewAdapter *>(controller->mapView()) : nullptr;
        if (adapter && adapter->canvas())
            out.append({adapter->canvas(), window});
    }
    return out;
}

bool anyNodeEditing()
{
    for (const auto &[canvas, window] : canvases())
        if (canvas->editNode())
            return true;
    return false;
}

int g_signalPipe[2] = {-1, -1};

// The store was found sound (or a new one was chosen) at start: only then
// may the manager be made, which opens the files.
bool g_storeAccepted = false;

PXSqliteModelManager *acceptedManager()
{
    return g_storeAccepted ? PXSqliteModelManager::shareManager() : nullptr;
}

void onQuitSignal(int signal)
{
    const char byte = char(signal);
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

StoreSafety::StoreSafety(QObject *parent) : QObject(parent)
{
    currentSlot() = this;
    m_retry = new QTimer(this);
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, []() {
        if (PXSqliteModelManager *m = acceptedManager())
            m->writePendingWrites();
    });
    QPointer<StoreSafety> self(this);
    PXDatabase::setWriteStateObserver([self](const QString &, PXDatabase::WriteFailure failure, const QString &message) {
        // The observer runs inside the store's write; everything the user
        // sees comes after it.
        QTimer::singleShot(0, self.data(), [self, failure, message]() {
            if (self)
                self->writeStateChanged(failure, message);
        });
    });
}

StoreSafety::~StoreSafety()
{
    PXDatabase::setWriteStateObserver({});
    if (m_readOnly) {
        PXStore::setEditsRefused(false);
        PXStore::setEditRefusalHandler({});
    }
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_alert.data();
}

StoreSafety *StoreSafety::current()
{
    return currentSlot();
}

bool StoreSafety::confirmStoreAtStart()
{
    g_storeAccepted = false;
    const QList<QPair<QString, QString>> damaged = PXSqliteModelManager::damagedDatabaseFiles();
    for (const auto &[path, reason] : damaged) {
        PXStore::logError(QStringLiteral("The database %1 cannot be read: %2").arg(path, reason));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Plexora"),
                        QStringLiteral("The database “%1” cannot be read.").arg(QFileInfo(path).fileName()));
        const QString text =
            QStringLiteral("%1\n\nSQLite reports: %2\n\nThe file has been left as it is. Plexora can start with a new, "
                           "empty database beside it; the damaged file is then renamed, not deleted.")
                .arg(QDir::toNativeSeparators(path), reason);
        QPushButton *fresh = box.addButton(QStringLiteral("Start a New Database"), QMessageBox::AcceptRole);
        QPushButton *quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
        box.setDefaultButton(quit);
        box.setEscapeButton(quit);
        execStartAlert(box, text);
        if (box.clickedButton() != fresh)
            return false;
        const QString aside = PXSqliteModelManager::setAsideDamagedFile(path);
        if (aside.isEmpty()) {
            QMessageBox failed(QMessageBox::Critical, QStringLiteral("Plexora"),
                               QStringLiteral("The damaged database could not be moved aside."));
            execStartAlert(failed,
                           QStringLiteral("%1 stays as it is. Plexora quits.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    if (!damaged.isEmpty() && !newStoreWorks())
        return false;
    g_storeAccepted = true;
    return true;
}

void StoreSafety::execStartAlert(QMessageBox &box, const QString &text)
{
    // Kept while the box shows, so that documents handed over meanwhile
    // are named in it.
    m_startAlertText = text;
    box.setInformativeText(withWaitingDocuments(text));
    m_alert = &box;
    box.exec();
    m_alert = nullptr;
    m_startAlertText = QString();
}

QString StoreSafety::withWaitingDocuments(const QString &text) const
{
    if (m_waitingDocuments.isEmpty())
        return text;
    return text + QStringLiteral("\n\nDocuments another launch handed over wait for this answer and are not "
                                 "opened if Plexora quits now:\n%1")
                      .arg(SingleInstance::documentNames(m_waitingDocuments));
}

void StoreSafety::noteWaitingDocuments(const QStringList &documents)
{
    m_waitingDocuments = documents;
    if (m_alert && !m_startAlertText.isNull())
        m_alert->setInformativeText(withWaitingDocuments(m_startAlertText));
}

bool StoreSafety::newStoreWorks()
{
    // A manager made while the choice was pending opened the damaged file,
    // which it would go on writing under its new name.
    if (PXSqliteModelManager::hasSharedManager())
        PXSqliteModelManager::closeSharedManager();
    QString reason;
    if (PXSqliteModelManager::shareManager()->takesWrites(&reason))
        return true;
    QMessageBox failed(QMessageBox::Critical, QStringLiteral("Plexora"),
                       QStringLiteral("A new database could not be made."));
    execStartAlert(failed,
                   QStringLiteral("%1\n\nNothing could be saved in it, so Plexora quits. The damaged file stays "
                                  "beside it, renamed.")
                       .arg(reason));
    PXSqliteModelManager::closeSharedManager();
    return false;
}

void StoreSafety::storeOpened()
{
    if (const StoreRecovery::Found recovered = StoreRecovery::documentsToName();
        !recovered.documents.isEmpty() || !recovered.unreadable.isEmpty()) {
        // Said over the first window the user works in, not the splash
        // that closes under it.
        auto *poll = new QTimer(this);
        poll->setInterval(100);
        connect(poll, &QTimer::timeout, this, [this, poll, recovered]() {
            auto *front = qobject_cast<PXWindow *>(QApplication::activeWindow());
            if (!front || !front->isVisible() || QApplication::activeModalWidget())
                return;
            poll->deleteLater();
            poll->stop();
            sayRecovered(recovered);
        });
        poll->start();
    }
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    const bool saidAlready = m_readOnly;
    m_readOnly = manager->isReadOnly();
    PXStore::setEditsRefused(m_readOnly);
    if (!m_readOnly || saidAlready)
        return;
    QPointer<StoreSafety> self(this);
    PXStore::setEditRefusalHandler([self]() {
        if (self)
            self->sayEditRefused();
    });
    qApp->installEventFilter(this);
    // Said over the first window the user works in, once it shows: the
    // splash closes, and a window shown later would cover the message.
    if (QPointer<QWidget> window = PXWindow::fromWindow(WinReg::mainWindow()))
        QTimer::singleShot(0, this, [this, window]() { sayReadOnly(window); });
    else
        m_readOnlyToSay = true;
}

void StoreSafety::sayReadOnly(QWidget *window)
{
    const QString folder = QDir::toNativeSeparators(PXStore::homeDirectory());
    // Work kept in a database's log that could not be read is not shown:
    // said instead of showing older projects as if they were the last.
    const PXSqliteModelManager *manager = acceptedManager();
    if (manager && manager->missesLoggedWork()) {
        showAlert(QStringLiteral("Changes cannot be saved"),
                  QStringLiteral("Plexora may not write in its data folder %1. Your latest work could not be "
                                 "read and is not shown: your projects are shown as they were before it. "
                                 "Changes cannot be saved and are refused.")
                      .arg(folder),
                  window);
        return;
    }
    showAlert(QStringLiteral("Changes cannot be saved"),
              QStringLiteral("Plexora may not write in its data folder %1. Your projects are shown as they "
                             "are stored; changes cannot be saved and are refused.")
                  .arg(folder),
              window);
}

void StoreSafety::sayRecovered(const StoreRecovery::Found &found)
{
    auto listed = [](const QStringList &paths) {
        QStringList names;
        for (const QString &path : paths)
            names.append(QDir::toNativeSeparators(path));
        return names.join(QLatin1Char('\n'));
    };
    QString text;
    if (!found.documents.isEmpty())
        text = QStringLiteral("Plexora was ended while some changes could not be written to its database. They were "
                              "written to:\n\n%1\n\nImport the document into a project to have them back.")
                   .arg(listed(found.documents));
    if (!found.unreadable.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("A document of unsaved changes was still being written when Plexora was ended, and "
                               "it cannot be read. It was kept as:\n\n%1")
                    .arg(listed(found.unreadable));
    }
    showAlert(found.documents.isEmpty() ? QStringLiteral("A document of unsaved changes cannot be read")
                                        : QStringLiteral("Unsaved changes were kept in a document"),
              text);
    StoreRecovery::markNamed(found.documents);
}

void StoreSafety::sayEditRefused()
{
    ++m_refusedEdits;
    QApplication::beep();
    if (m_alert && m_alert->isVisible()) {
        m_alert->raise();
        return;
    }
    // Once the message of the start was closed, the first refused edit says
    // why again; later ones only beep, so that trying again does not bring
    // the same message back every time.
    if (m_readOnlyToSay || m_refusalSaid)
        return;
    m_refusalSaid = true;
    sayReadOnly();
}

bool StoreSafety::hasUnsavedEdits() const
{
    PXSqliteModelManager *manager = acceptedManager();
    return manager && manager->pendingWriteCount() > 0;
}

void StoreSafety::writeStateChanged(PXDatabase::WriteFailure failure, const QString &message)
{
    const bool unsaved = hasUnsavedEdits();
    if (failure == PXDatabase::WriteFailure::None || !unsaved) {
        // Every kept write reached the file: the next failure is said again.
        m_saidFailures.clear();
        m_retry->stop();
        if (m_unsaved) {
            m_unsaved = false;
            markWindows();
            emit unsavedChanged(false);
        }
        return;
    }
    if (!m_retry->isActive())
        m_retry->start();
    if (!m_unsaved) {
        m_unsaved = true;
        emit unsavedChanged(true);
    }
    markWindows();
    if (m_saidFailures.contains(int(failure)))
        return;
    m_saidFailures.insert(int(failure));
    PXStore::logError(QStringLiteral("%1: %2").arg(failureTitle(failure), message));
    showAlert(failureTitle(failure), failureText(failure));
}

void StoreSafety::markWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<PXWindow *>(w);
        if (!window)
            continue;
        if (m_unsaved && !window->windowTitle().contains(QLatin1String("[*]")))
            window->setWindowTitle(window->windowTitle() + QStringLiteral(" [*]"));
        window->setWindowModified(m_unsaved);
    }
}

void StoreSafety::showAlert(const QString &title, const QString &text, QWidget *window)
{
    // A dialog of the window stays above it.
    QWidget *over = window ? window : PXWindow::fromWindow(WinReg::mainWindow());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Plexora"), title, QMessageBox::Ok, over);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (m_alert)
        m_alert->close();
    m_alert = box;
    // Nobody asked for it: it must not take the keys typed for the map.
    UnrequestedWindow::show(box, over);
}

bool StoreSafety::confirmQuit(bool canStay)
{
    EditWriteThrough::writeNow();
    PXSqliteModelManager *manager = acceptedManager();
    if (!manager || manager->writePendingWrites())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Plexora"),
                    QStringLiteral("%1 changes could not be saved.").arg(manager->pendingWriteCount()));
    box.setInformativeText(QStringLiteral("They are lost when Plexora quits. You can export the open map as a "
                                          "Plexora document elsewhere first."));
    QPushButton *exportButton = box.addButton(QStringLiteral("Export Map…"), QMessageBox::AcceptRole);
    QPushButton *quit = box.addButton(QStringLiteral("Quit Without Saving"), QMessageBox::DestructiveRole);
    QPushButton *stay = canStay ? box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole) : nullptr;
    takeNoDefaultButton(&box);
    m_alert = &box;
    box.exec();
    m_alert = nullptr;
    if (box.clickedButton() == quit)
        return true;
    if (stay && box.clickedButton() == stay)
        return false;
    if (box.clickedButton() != exportButton)
        return !canStay;
    // The map on the canvas of the front window, else of any window.
    PXMapModelPtr map;
    QWidget *front = QApplication::activeWindow();
    for (const auto &[canvas, window] : canvases())
        if (canvas->mapModel() && window->isVisible() && (!map || window == front))
            map = canvas->mapModel();
    if (!map)
        return !canStay;
    // The application's save panel, waited for.
    QString path;
    bool answered = false;
    QEventLoop wait;
    PXMainControllerEvent::fileChooser()(
        front, true, map->name() + QStringLiteral(".plexora"), {QStringLiteral("Plexora (*.plexora)")},
        [&path, &answered, &wait](const QString &chosen) {
            path = chosen;
            answered = true;
            wait.quit();
        });
    if (!answered)
        wait.exec();
    if (path.isEmpty())
        return !canStay;
    PXWorkSpaceDocument document;
    document.setDisplayName(map->name());
    document.setMapModel(map);
    if (!document.writeSafelyToURL(path, QStringLiteral("plexora"))) {
        QMessageBox::warning(front, QStringLiteral("Plexora"),
                             QStringLiteral("The map could not be exported to %1.").arg(path));
        return !canStay;
    }
    return true;
}

void StoreSafety::endOpenEdits()
{
    for (const auto &[canvas, window] : canvases())
        if (auto *node = qobject_cast<PXMapNodeView *>(canvas->editNode()))
            node->endEditing();
    EditWriteThrough::writeNow();
}

void StoreSafety::endEditsAndQuit()
{
    endOpenEdits();
    // The kept writes are tried once more; what still cannot reach the
    // database goes into recovery documents rather than being dropped.
    if (PXSqliteModelManager *m = acceptedManager(); m && !m->writePendingWrites())
        StoreRecovery::writeKeptWrites(m->pendingWriteCount());
    QCoreApplication::exit(0);
}

void StoreSafety::installQuitSignals()
{
    if (g_signalPipe[0] >= 0 || !qApp)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, []() {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        // No event loop to leave (a program that only processes events, as
        // a test runner does): the signal does what it does by default.
        if (QThread::currentThread()->loopLevel() == 0) {
            std::signal(byte, SIG_DFL);
            std::raise(byte);
            return;
        }
        endEditsAndQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void StoreSafety::whenIdle(QObject *context, const std::function<void()> &prompt)
{
    InputClock *clock = InputClock::shared();
    auto *poll = new QTimer(context);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, context, [clock, poll, prompt]() {
        if (clock && clock->idleMs() < kIdleMs)
            return;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || anyNodeEditing())
            return;
        poll->stop();
        poll->deleteLater();
        prompt();
    });
    poll->start();
}

void StoreSafety::takeNoDefaultButton(QWidget *dialog)
{
    if (!dialog)
        return;
    auto strip = [dialog]() {
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    };
    strip();
    // Buttons a dialog adds or makes default when it shows.
    QTimer::singleShot(0, dialog, strip);
}

namespace {

// The top-level widget of a widget, or of the window system's window.
QWidget *topLevelOf(QObject *watched)
{
    if (auto *widget = qobject_cast<QWidget *>(watched))
        return widget->window();
    if (auto *window = qobject_cast<QWindow *>(watched))
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window)
                return top;
    return nullptr;
}

} // namespace

bool StoreSafety::refusesEdit(QObject *watched, QEvent *event) const
{
    // Keys are refused here, before any window's key routing; the mouse
    // roads (menus, buttons, drags, drops, clicks into a node's text) are
    // refused where each one begins to edit.
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    if (!qobject_cast<PXWindow *>(topLevelOf(watched)))
        return false;
    return !isLookingKey(static_cast<QKeyEvent *>(event));
}

bool StoreSafety::eventFilter(QObject *watched, QEvent *event)
{
    if (m_readOnly && event->type() == QEvent::Show && qobject_cast<PXWindow *>(watched)) {
        // A window's own key monitor is an application filter too, installed
        // when the window is made: this one goes in front of it again.
        QTimer::singleShot(0, this, [this]() {
            qApp->removeEventFilter(this);
            qApp->installEventFilter(this);
        });
        if (m_readOnlyToSay) {
            m_readOnlyToSay = false;
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, this, [this, window]() { sayReadOnly(window && window->isVisible() ? window : nullptr); });
        }
    }
    if (m_readOnly && refusesEdit(watched, event)) {
        // Accepted as an override, so no menu shortcut acts on it either.
        event->accept();
        if (event->type() != QEvent::ShortcutOverride)
            sayEditRefused();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
