#pragma once
// The one way files are written whole: the bytes go to a temporary file
// beside the target, which replaces the target only once every byte is on
// disk. Every step is checked: each write, the sync to disk (a full disk may
// take the bytes into memory and refuse them only there), the close, and
// the size of what was written. A crash, a full disk or a short write leaves
// the old file as it was, never a half-written or empty one.
#include <QByteArray>
#include <QString>

#include <functional>

// Writes `bytes` as the whole content of `path`. False on any failure (an
// empty path included), with the reason in `error` when given; the old file
// is then untouched. A new file takes the mode an existing one had, else
// 0666 less the process's umask.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Writes `bytes` as the whole content of the file at `path`, in place: a
// missing file is made (0666 less the umask), an existing one is emptied
// first and keeps its mode. Checked as above; a failure may leave the file
// partly written, so this is for files nobody reads until they are checked
// (a staging file that is renamed afterwards).
bool writeFileChecked(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// A file written in pieces, as bytes come from elsewhere (an archive's entry
// as it inflates), checked as the writes above: each write, then on finish
// the sync, the size the file ends with and the close. A missing file is
// made (0666 less the umask), an existing one emptied first. A failure
// leaves the file partly written: for files nobody reads until it finished.
class CheckedFileWriter
{
public:
    // Whether finish waits until the bytes are on the disk. A file read
    // back at once and removed (an unpacked document) need not outlive a
    // power cut, and is read from memory whatever the disk does later.
    enum class Sync { ToDisk, None };
    explicit CheckedFileWriter(const QString &path, Sync sync = Sync::ToDisk);
    ~CheckedFileWriter();
    CheckedFileWriter(const CheckedFileWriter &) = delete;
    CheckedFileWriter &operator=(const CheckedFileWriter &) = delete;

    // False once any step failed (the file could not be made included).
    bool write(const char *data, qsizetype size);
    // Syncs, checks the size and closes; false when any step failed.
    bool finish();
    // The errno of the step that failed (ENOSPC for a full disk), and the
    // step and path in words; 0 and empty while none failed.
    int errorCode() const { return m_errorCode; }
    QString error() const { return m_error; }

private:
    bool fail(int code, const QString &what);

    QString m_path;
    Sync m_sync;
    int m_fd = -1;
    qint64 m_written = 0;
    int m_errorCode = 0;
    QString m_error;
};

// Makes a new, empty file with exactly `mode` (the umask does not narrow
// it); false when something is already there or it cannot be made.
bool createEmptyFile(const QString &path, unsigned mode, QString *error = nullptr);

// Moves `from` over `to` in one step (a file at `to` is replaced, never
// removed first) and syncs the folder, so that the new name survives a
// power loss.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);

// The steps of a file write, as the fault seam below sees them.
enum class FileWriteStep { Create, Write, Sync, Close, Rename };

// Tests: consulted before each step of the writes above, with the path the
// step acts on; a result other than 0 fails the step with that errno, as
// the system would (ENOSPC for a full disk).
using FileWriteFault = std::function<int(const QString &path, FileWriteStep step)>;
void setFileWriteFault(FileWriteFault fault);
