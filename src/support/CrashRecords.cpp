/*
 * Prepares at start-up what a crash handler needs, then writes one small JSON record when the
 * process dies. install stores the folder and version as plain char arrays, since a signal handler
 * must not allocate memory, and hooks the signals and std::terminate. Both hooks call writeRecord,
 * which builds path and text in stack buffers.
 */
#include "support/CrashRecords.h"

#include "platform/Folders.h"

#include <QDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

char g_folder[1024];
char g_version[64];
std::atomic<int> g_written{0};

// Appends a text to a buffer, never past its end.
void append(char *buffer, size_t size, size_t &length, const char *text)
{
    // The + 1 keeps room for the closing zero: a buffer of 8 takes at most 7 characters and the
    // rest is cut off.
    while (*text && length + 1 < size)
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

void appendNumber(char *buffer, size_t size, size_t &length, long long value)
{
    char digits[24];
    int count = 0;
    bool negative = value < 0;
    // Negating as unsigned keeps the smallest long long defined, where a plain -value would
    // overflow.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    // Runs at least once, so 0 gives "0". Digits come lowest first: -45 is stored as 5, 4, - and
    // reversed below.
    do {
        digits[count++] = char('0' + v % 10);
        v /= 10;
    } while (v && count < 22);
    if (negative)
        digits[count++] = '-';
    char text[24];
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = '\0';
    append(buffer, size, length, text);
}

void onSignal(int signalNumber)
{
    CrashRecords::writeRecord("signal", signalNumber);
    // SA_RESETHAND restored the default action: end the process with it.
    raise(signalNumber);
}

void onTerminate()
{
    CrashRecords::writeRecord("terminate", 0);
    // abort raises SIGABRT, which reaches onSignal too; writeRecord finds the flag set and
    // returns, so no second file appears.
    std::abort();
}

} // namespace

namespace CrashRecords {

QString defaultFolder()
{
    return Folders::applicationSupportDirectory() + QStringLiteral("/crash");
}

void writeRecord(const char *kind, int signalNumber)
{
    // exchange sets the flag and returns its old value in one step, so two threads crashing
    // together cannot both go on.
    if (g_written.exchange(1) != 0 || g_folder[0] == '\0')
        return;
    const long long pid = static_cast<long long>(getpid());
    const long long now = static_cast<long long>(time(nullptr));

    char path[1200];
    size_t pathLength = 0;
    path[0] = '\0';
    append(path, sizeof path, pathLength, g_folder);
    append(path, sizeof path, pathLength, "/crash-");
    appendNumber(path, sizeof path, pathLength, now);
    append(path, sizeof path, pathLength, "-");
    appendNumber(path, sizeof path, pathLength, pid);
    append(path, sizeof path, pathLength, ".json");

    char record[512];
    size_t length = 0;
    record[0] = '\0';
    append(record, sizeof record, length, "{\"kind\":\"");
    append(record, sizeof record, length, kind);
    append(record, sizeof record, length, "\",\"signal\":");
    appendNumber(record, sizeof record, length, signalNumber);
    append(record, sizeof record, length, ",\"time\":");
    appendNumber(record, sizeof record, length, now);
    append(record, sizeof record, length, ",\"pid\":");
    appendNumber(record, sizeof record, length, pid);
    append(record, sizeof record, length, ",\"version\":\"");
    append(record, sizeof record, length, g_version);
    append(record, sizeof record, length, "\"}\n");

    // O_EXCL leaves an existing file of the same name untouched; 0600 lets only the owner read the
    // record.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < length) {
        // write may take only part of the text, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, record + done, length - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
}

bool install(const QString &folder, const QString &appVersion)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray path = QFile::encodeName(QDir(folder).absolutePath());
    // Allows at most 959 bytes, so the folder plus the record's file name fits the 1200 bytes of
    // path in writeRecord.
    if (size_t(path.size()) >= sizeof g_folder - 64)
        return false;
    // The version goes into a JSON text: keep only plain characters.
    QByteArray version;
    for (char c : appVersion.toLatin1())
        if (c != '"' && c != '\\' && c >= 0x20 && version.size() < int(sizeof g_version) - 1)
            version += c;
    // Both arrays are filled before the handlers are installed, as a signal may arrive right after
    // sigaction. The + 1 copies the closing zero.
    std::memcpy(g_folder, path.constData(), size_t(path.size()) + 1);
    std::memcpy(g_version, version.constData(), size_t(version.size()) + 1);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER leaves the signal unblocked inside its handler, so the raise in onSignal acts at
    // once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signalNumber, &action, nullptr);
    std::set_terminate(onTerminate);
    return true;
}

} // namespace CrashRecords
