/*
 * Runs an executable as a child process and passes its output on as text through callbacks.
 * launchPath checks the program, makes a Run shared by the signal handlers, and connects them
 * before starting so no signal is missed. Ready signals drain a channel piece by piece into
 * deliverOutput or deliverError, and finish closes the run once, whichever signal ends it.
 */
#include "media/PXAdbAsyncTask.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <memory>

namespace {

// What one run keeps while its process lives.
struct Run {
    PXAdbAsyncTask::TextBlock output;
    PXAdbAsyncTask::TextBlock error;
    PXAdbAsyncTask::Block launch;
    PXAdbAsyncTask::Block exit;
    // A decoder per channel keeps an unfinished character between pieces: if "é" (C3 A9) is split,
    // the first byte yields no text and the second yields the whole letter.
    QStringDecoder outputDecoder{QStringDecoder::Utf8};
    QStringDecoder errorDecoder{QStringDecoder::Utf8};
    bool launched = false;
    bool exited = false;
};

void deliverOutput(Run& run, const QByteArray& piece)
{
    const QString text = run.outputDecoder.decode(piece);
    // The launch callback waits for the first piece of standard output, not for the process to
    // start; a child that prints nothing there never triggers it.
    if (!run.launched) {
        run.launched = true;
        if (run.launch)
            run.launch();
    }
    if (!text.isEmpty() && run.output)
        run.output(text);
}

void deliverError(Run& run, const QByteArray& piece)
{
    const QString text = run.errorDecoder.decode(piece);
    if (!text.isEmpty() && run.error)
        run.error(text);
}

void drainOutput(QProcess* process, Run& run)
{
    // bytesAvailable() and read() act on the current read channel, so it is selected before the
    // loop.
    process->setReadChannel(QProcess::StandardOutput);
    while (process->bytesAvailable() > 0)
        deliverOutput(run, process->read(PXAdbAsyncTask::PieceSize));
}

void drainError(QProcess* process, Run& run)
{
    process->setReadChannel(QProcess::StandardError);
    while (process->bytesAvailable() > 0)
        deliverError(run, process->read(PXAdbAsyncTask::PieceSize));
}

void finish(QProcess* process, Run& run)
{
    if (run.exited)
        return;
    // What is still unread is delivered first, so the exit callback comes after the last text.
    drainOutput(process, run);
    drainError(process, run);
    run.exited = true;
    if (run.exit)
        run.exit();
    // The process frees itself, so a caller must not use the pointer from launchPath after exit.
    process->deleteLater();
}

} // namespace

QString PXAdbAsyncTask::standardizedPath(const QString& path)
{
    QString expanded = path;
    // Only "~" alone or a leading "~/" is expanded; "~name/x" keeps its tilde.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded.replace(0, 1, QDir::homePath());
    return QDir::cleanPath(expanded);
}

QStringList PXAdbAsyncTask::argumentTexts(const QVariantList& arguments)
{
    QStringList texts;
    for (const QVariant& argument : arguments)
        texts << argument.toString();
    return texts;
}

QProcess* PXAdbAsyncTask::launchPath(const QString& launchPath, const QString& currentDirectoryPath,
                                     const QVariantList& arguments, TextBlock outputBlock, TextBlock errBlock,
                                     Block onLaunch, Block onExit)
{
    const QString program = standardizedPath(launchPath);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable())
        throw PXAdbAsyncTaskError(QStringLiteral("ASYNCTASK_INVALID_EXECUTABLE"),
                                  QStringLiteral("There is no executable at the path set."));

    auto* process = new QProcess();
    auto run = std::make_shared<Run>();
    run->output = std::move(outputBlock);
    run->error = std::move(errBlock);
    run->launch = std::move(onLaunch);
    run->exit = std::move(onExit);

    process->setProgram(program);
    process->setArguments(argumentTexts(arguments));
    // A null directory leaves the child in this process's own working directory.
    if (!currentDirectoryPath.isNull())
        process->setWorkingDirectory(currentDirectoryPath);

    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, run] { drainOutput(process, *run); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, run] { drainError(process, *run); });
    QObject::connect(process, &QProcess::finished, process, [process, run] { finish(process, *run); });
    // The call is queued, so a failure reported inside start() runs the exit callback only after
    // launchPath has returned.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, run](QProcess::ProcessError error) {
        // A child that never started has no finished signal of its own.
        if (error == QProcess::FailedToStart)
            QMetaObject::invokeMethod(process, [process, run] { finish(process, *run); }, Qt::QueuedConnection);
    });
    process->start(QIODevice::ReadWrite);
    return process;
}
