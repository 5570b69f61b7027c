#pragma once

// Documents given at launch or handed over by later launches, read one per
// turn of the event loop, so that the windows answer while many are read.
// A single document shows its result as any import does (the receiving
// window's progress sheet, else the load-failed alert naming the file and
// why). Several at once show one progress box that counts them instead of
// one sheet each, and end in one summary: how many were imported, how many
// refused, and the first few refused, each named with its reason.
//
// One box at a time: documents that come while the box of earlier ones
// still shows (the window's sheet, the load-failed alert or the summary)
// are counted with those, in one box over the main window that sums them
// all up. A path longer than the system takes is refused without being
// looked for.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class Alert;
class QWidget;

class DocumentImports : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool imported = false;
        // Why not, for the user (failures only).
        QString reason;
        // The receiving window's progress sheet said it already.
        bool shownByWindow = false;
    };
    using Reader = std::function<Result(const QString &path)>;
    using WindowProvider = std::function<QWidget *()>;

    DocumentImports(Reader reader, WindowProvider mainWindow, QObject *parent = nullptr);
    ~DocumentImports() override;

    // Queues the documents; the first of an idle queue is read at once.
    void add(const QStringList &paths);
    bool running() const { return m_running; }

    // While several are read, the windows leave the progress of each one
    // to the box of the whole.
    static bool readingSeveral();

    // The box while several are read, and their summary afterwards; the
    // load-failed alert of a single document that failed.
    Alert *shownAlert() const;

    // The window's import sheet showed the result of the document being
    // read (called by the window as it shows it).
    static void noteWindowBox(Alert *box);

    // The summary's words.
    static QString summaryTitle(int imported, int refused);
    static QString summaryText(const QStringList &refusals, int refused);
    // How many refused documents the summary names.
    static constexpr int kNamedRefusals = 5;

signals:
    // The queue is empty again; `imported` and `refused` count what it read.
    void finished(int imported, int refused);

private:
    void readNext();
    void finish();
    // Whether the box of the last documents still shows.
    bool lastBoxShows() const;
    // Takes on the box that shows the last documents when it is one of
    // these imports' own (a window's sheet is closed); the counts of those
    // documents go on.
    void continueShownBox();
    void showProgress();
    void showProgressCount();
    void showSummary();
    void showSingleFailure(const QString &text);
    // An alert of these imports with its OK button, and its showing as a
    // sheet over the main window, deleted once closed.
    Alert *newAlert(const QString &objectName);
    void present(Alert *alert);

    Reader m_reader;
    WindowProvider m_mainWindow;
    QStringList m_queue;
    bool m_running = false;
    int m_total = 0;
    int m_imported = 0;
    // "“name”: reason", in the order read.
    QStringList m_refusals;
    QPointer<Alert> m_box;
    QPointer<Alert> m_failure;
    // The box that shows the last documents' result (one of these imports'
    // own, or the window's sheet); the counts above stay those documents'
    // until the next ones come.
    QPointer<Alert> m_shown;
    // The single document read last was said by its window, in this box.
    bool m_saidByWindow = false;
    QPointer<Alert> m_windowBox;
    // The load-failed alert made but not shown yet.
    QPointer<Alert> m_toPresent;
};
