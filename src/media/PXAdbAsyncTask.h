#pragma once
// Runs a command-line program as a child process without blocking and hands
// what it writes back on the main thread: standard output and error output
// in pieces of at most 4096 bytes (decoded as UTF-8, a character split
// between pieces arriving whole), a launch call just before the first piece
// of standard output, and one exit call after the last piece.
//
// The program gets its arguments as a list, element by element: no shell,
// no quoting, no splitting. Call it on the main thread.
#include <QString>
#include <QVariantList>

#include <functional>
#include <stdexcept>

class QProcess;

// Raised when there is no executable at the launch path.
class PXAdbAsyncTaskError : public std::runtime_error {
public:
    PXAdbAsyncTaskError(const QString& name, const QString& reason)
        : std::runtime_error(reason.toStdString()), m_name(name), m_reason(reason)
    {
    }
    QString name() const { return m_name; }
    QString reason() const { return m_reason; }

private:
    QString m_name;
    QString m_reason;
};

class PXAdbAsyncTask {
public:
    using TextBlock = std::function<void(const QString& text)>;
    using Block = std::function<void()>;

    static constexpr qint64 PieceSize = 4096;

    // Starts the program; every callback may be empty. A null
    // currentDirectoryPath runs it in this process's folder. Returns the
    // running process, which deletes itself after the exit call (callers may
    // kill it). Throws PXAdbAsyncTaskError when nothing is executable at the
    // path; nothing is started then.
    static QProcess* launchPath(const QString& launchPath, const QString& currentDirectoryPath,
                                const QVariantList& arguments, TextBlock outputBlock, TextBlock errBlock,
                                Block onLaunch, Block onExit);

    // The path with "~" expanded and ".", ".." resolved.
    static QString standardizedPath(const QString& path);
    // Every element as its text when any element is not a text.
    static QStringList argumentTexts(const QVariantList& arguments);

    PXAdbAsyncTask() = delete;
};
