#pragma once
// An XMind file imported between the window's events: the file is unpacked,
// its content read and converted a part at a time on the main thread, and
// the result saved in one transaction. A box over the window shows how far
// the import got, with a Cancel button; a cancelled import stores nothing.
// The box shows once the import has not ended within its first slice.
#include "model/PXMapSqliteModel.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QProgressBar;
class QWidget;

class PXXMindImportTask : public QObject
{
    Q_OBJECT
public:
    // Saves the converted map or folder (inside its own transaction);
    // false when nothing of it could be stored.
    using Saver = std::function<bool(const PXMapModelPtr &)>;
    // The saved map or folder, or none with the words of why; `cancelled`
    // when the user cancelled (no words then).
    using Completion = std::function<void(const PXMapModelPtr &map, const QString &reason, bool cancelled)>;

    // `window` hosts the progress box; `name` names the result.
    PXXMindImportTask(QWidget *window, const QString &path, const QString &name, Saver saver,
                      Completion completion, QObject *parent = nullptr);
    ~PXXMindImportTask() override;

    // Starts on the next turn of the event loop.
    void start();
    void cancel();
    bool running() const { return m_running; }
    QDialog *progressBox() const { return m_box; }

    // The longest a slice works before the window's events run again.
    static constexpr int kSliceMs = 15;

private:
    enum class Phase { Reading, Converting, Saving };
    void slice();
    void end(const PXMapModelPtr &map, const QString &reason, bool cancelled);
    void showProgress();
    void setProgress(double fraction);

    struct Work;
    std::unique_ptr<Work> m_work;
    QPointer<QWidget> m_window;
    QString m_path;
    QString m_name;
    Saver m_saver;
    Completion m_completion;
    Phase m_phase = Phase::Reading;
    bool m_running = false;
    QPointer<QDialog> m_box;
    QProgressBar *m_bar = nullptr;
};
