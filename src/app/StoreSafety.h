#pragma once

// What the user is told about the store, and what is kept from it:
// - at start, a database file that cannot be read is named in an alert and
//   left untouched; the user starts a new store beside it (the damaged file
//   renamed, never deleted) or quits;
// - a data folder that cannot be written opens read-only: one message over
//   the first window says that changes cannot be saved, and edits are
//   refused before they show; the first refused edit after that message
//   was closed says it again, later ones only beep;
// - a write that cannot reach the disk is said once per kind of failure,
//   the windows are marked unsaved, and the kept writes are written again
//   on a timer (and by the next edit) until they reach the file;
// - quitting while writes are kept says so and offers to export the map;
// - SIGTERM and SIGINT end the open edit, store it and quit normally; kept
//   writes that still fail then are written to recovery documents, which
//   the next start names.

#include "app/StoreRecovery.h"
#include "store/PXDatabase.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

class StoreSafety : public QObject
{
    Q_OBJECT
public:
    explicit StoreSafety(QObject *parent = nullptr);
    ~StoreSafety() override;

    // The one of the running application, or null.
    static StoreSafety *current();

    // Before the store opens: true to go on (no damage, or a new store was
    // started), false to quit. Asks with a modal alert.
    bool confirmStoreAtStart();
    // Documents handed over while the store is not open yet: the alerts of
    // the start name them, since quitting there drops them.
    void noteWaitingDocuments(const QStringList &documents);
    // The store is open: a read-only store is said once, and edits are
    // refused from here on.
    void storeOpened();

    bool isReadOnly() const { return m_readOnly; }
    // Edits refused on a read-only store since it opened.
    int refusedEditCount() const { return m_refusedEdits; }
    // Writes are kept that have not reached the file.
    bool hasUnsavedEdits() const;
    // Quitting: with unsaved edits, says so and offers to export the open
    // map; true to quit. `canStay` offers to stay too.
    bool confirmQuit(bool canStay = true);

    // The alert on screen now (the damaged store, a write failure, the
    // read-only notice, the quit question), or null.
    QMessageBox *shownAlert() const { return m_alert; }

    // Ends every open node edit, stores it and what is kept, and quits the
    // event loop with 0 (what SIGTERM and SIGINT do).
    static void endEditsAndQuit();
    // Ends every open node edit (which stores it).
    static void endOpenEdits();
    // SIGTERM and SIGINT go to endEditsAndQuit on the event loop.
    static void installQuitSignals();

    // Runs the prompt once the application is idle: no input for a while, no
    // node being edited, no modal window or popup open. Prompts that no user
    // action asked for wait for this.
    static void whenIdle(QObject *context, const std::function<void()> &prompt);
    // Takes Return and Enter from every button of a dialog, so that keys
    // typed for the window below cannot answer it.
    static void takeNoDefaultButton(QWidget *dialog);

signals:
    void unsavedChanged(bool unsaved);

private:
    // After a damaged file was set aside: the new store is made and must
    // take a write; when it does not, says so (false: quit).
    bool newStoreWorks();
    // Shows an alert of the start until it is answered, its informative
    // text followed by the documents waiting for the store.
    void execStartAlert(QMessageBox &box, const QString &text);
    QString withWaitingDocuments(const QString &text) const;
    void writeStateChanged(PXDatabase::WriteFailure failure, const QString &message);
    void markWindows();
    // The alert over `window` (the window the user works in when null).
    void showAlert(const QString &title, const QString &text, QWidget *window = nullptr);
    // The read-only message over the window.
    void sayReadOnly(QWidget *window = nullptr);
    // A beep, and the read-only message once per start unless it shows.
    void sayEditRefused();
    // Names the recovery documents an earlier run wrote as it was ended, and
    // those it left unfinished that could not be read.
    void sayRecovered(const StoreRecovery::Found &found);
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool refusesEdit(QObject *watched, QEvent *event) const;

    bool m_readOnly = false;
    // The read-only message waits for the first window to show.
    bool m_readOnlyToSay = false;
    bool m_refusalSaid = false;
    int m_refusedEdits = 0;
    bool m_unsaved = false;
    QSet<int> m_saidFailures;
    QTimer *m_retry = nullptr;
    QPointer<QMessageBox> m_alert;
    QString m_startAlertText;
    QStringList m_waitingDocuments;
};
