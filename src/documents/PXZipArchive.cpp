/*
 * Packs a folder or an in-memory list of entries into a ZIP archive with libzip, and tests, lists
 * or unpacks existing archives. Both testing calls open their archive, from a path or from bytes,
 * and hand it to readEveryEntry, which inflates everything and keeps only the "json" entry.
 * Unpacking first vets the names and declared sizes of the entries, then inflates them one by one
 * through unpackEntry. Testing and unpacking count inflated bytes against the same two limits, one
 * per entry and one for the sum. No state is kept between calls: each opens its own archive and
 * gives it up before returning.
 */
#include "documents/PXZipArchive.h"

#include "documents/Logging.h"
#include "platform/AtomicWrite.h"
#include "store/PXStoreSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>


#include <cerrno>
#include <sys/stat.h>

namespace {

// Discards an archive that is still open when a function returns early, so no pending change is
// written. Code that closes the archive itself sets `archive` to null.
struct ZipCloser
{
    zip_t *archive = nullptr;
    ~ZipCloser()
    {
        if (archive)
            zip_discard(archive);
    }
};

// The end record of an archive without entries (libzip writes no bytes for
// one).
const char kEmptyZip[22] = {'P', 'K', 5, 6};

// Tells whether the entry was stored as a Unix symbolic link. An entry whose attributes cannot be
// read counts as an ordinary one.
bool isSymbolicLink(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    // Only Unix entries are taken to carry a file mode in their attributes.
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    // The mode sits in the upper 16 bits: 0xA1FF0000 shifted by 16 gives 0xA1FF, octal 120777,
    // which is a link.
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    return S_ISLNK(mode);
}

// How one entry ended. unzipFileAtPath turns PastLimit into `refusal` and NotWritten into
// `writeError`; Unreadable sets neither, as the archive itself is at fault.
enum class Unpacked { Whole, Unreadable, PastLimit, NotWritten };

// Inflates one entry into the file at `path`, adding what it inflates to
// `total`. An entry past a limit has its file removed (`passed` names the
// limit); a write that failed gives its errno and step in `code` and `why`.
Unpacked unpackEntry(zip_t *archive, zip_uint64_t index, const QString &path, qint64 *total,
                     PXContentLimits::Limit *passed, int *code, QString *why)
{
    using PXContentLimits::Limit;
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file)
        return Unpacked::Unreadable;
    // Opening a link for writing would write into the file it points to, so the link itself is
    // removed first.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    // Every write is checked, the size the file ends with and its close.
    // It is read back at once and removed: no wait for the disk.
    CheckedFileWriter out(path, CheckedFileWriter::Sync::None);
    char buffer[64 * 1024];
    Unpacked result = Unpacked::Whole;
    qint64 entryBytes = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        // Zero is the regular end, so an empty entry ends as Whole. A negative count is a read
        // error, which includes a wrong checksum at the end.
        if (n <= 0) {
            if (n < 0)
                result = Unpacked::Unreadable;
            break;
        }
        // Counted while inflating: an archive may hold more than it
        // declares.
        entryBytes += n;
        *total += n;
        // Exactly the limit still passes. The entry limit is tested first and so is the one
        // reported when both are passed, and the chunk that crosses a limit is never written.
        if (entryBytes > PXContentLimits::kMaxUnpackedEntryBytes)
            *passed = Limit::UnpackedEntry;
        else if (*total > PXContentLimits::kMaxUnpackedBytes)
            *passed = Limit::UnpackedTotal;
        // Relies on the caller handing in `passed` as None; any other value would stop the entry
        // at its first chunk.
        if (*passed != Limit::None) {
            result = Unpacked::PastLimit;
            break;
        }
        if (!out.write(buffer, n)) {
            result = Unpacked::NotWritten;
            break;
        }
    }
    zip_fclose(file);
    // A write error can surface as late as the close, so an entry counts as Whole only once
    // finish() succeeds.
    if (result == Unpacked::Whole && !out.finish())
        result = Unpacked::NotWritten;
    if (result == Unpacked::PastLimit)
        QFile::remove(path);
    if (result == Unpacked::NotWritten) {
        *code = out.errorCode();
        *why = out.error();
    }
    return result;
}

} // namespace

// Judges the name as text, without touching the disk. "image/a" passes; "/a", "a\b", "C:a" and
// "a/../b" do not.
bool PXZipArchive::isSafeEntryName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    // A zero character would end the path early in system calls, so the file opened would differ
    // from the name checked.
    if (name.contains(QChar(0)))
        return false;
    // Compares whole path parts, so "a/../b" is refused although it cleans to "b", while a name
    // such as "..a" is allowed.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return false;
    const QString cleaned = QDir::cleanPath(name);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || cleaned.startsWith(QLatin1Char('/')))
        return false;
    return true;
}

// Packs the files below `folder` under their relative paths. False means no usable archive was
// made.
bool PXZipArchive::createZipFileAtPath(const QString &zipPath, const QString &folder)
{
    const QFileInfo folderInfo(folder);
    if (zipPath.isEmpty() || !folderInfo.isDir())
        return false;
    const QDir base(folderInfo.absoluteFilePath());

    QStringList files;
    // Hidden files are packed and links are left out. Only files are listed, so an empty subfolder
    // leaves no trace in the archive.
    QDirIterator it(base.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    // Makes the entry order independent of the order in which the file system lists the files.
    files.sort();

    QFile::remove(zipPath);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    ZipCloser closer{archive};

    for (const QString &relative : files) {
        const QByteArray source = QFile::encodeName(base.absoluteFilePath(relative));
        // Length -1 means up to the end of the file. libzip reads the contents during zip_close,
        // so the files must stay in place until then.
        zip_source_t *src = zip_source_file(archive, source.constData(), 0, -1);
        if (!src)
            return false;
        const QByteArray entry = relative.toUtf8();
        const zip_int64_t index = zip_file_add(archive, entry.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // A successful add hands `src` to the archive; after a failed one it is still ours to
        // free.
        if (index < 0) {
            zip_source_free(src);
            return false;
        }
        // Level 0 selects the default deflate level, not storing without compression.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (files.isEmpty()) {
        // libzip writes no file for an archive without entries; write the
        // empty archive's end record ourselves.
        zip_discard(archive);
        // Keeps `closer` from discarding the same archive twice.
        closer.archive = nullptr;
        return writeFileAtomically(zipPath, QByteArray(kEmptyZip, sizeof kEmptyZip));
    }
    const bool ok = zip_close(archive) == 0;
    closer.archive = nullptr;
    if (!ok)
        QFile::remove(zipPath);
    return ok;
}

// Builds the archive in memory. An empty result means failure, since even a list without entries
// yields the 22-byte end record.
QByteArray PXZipArchive::archiveWithEntries(const QList<Entry> &entries)
{
    // The length is passed because the record contains zero bytes, where a C string would end.
    if (entries.isEmpty())
        return QByteArray(kEmptyZip, sizeof kEmptyZip);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // Opening takes over the buffer only when it succeeds, so it is freed here by hand.
        zip_source_free(buffer);
        return {};
    }
    // The buffer outlives the archive: its bytes are read after the close.
    zip_source_keep(buffer);
    // Gives up both references to the buffer: the archive's through the discard, and the one kept
    // above. Valid only while the archive is still open.
    auto failed = [&]() {
        zip_discard(archive);
        zip_source_free(buffer);
        return QByteArray();
    };
    for (const Entry &entry : entries) {
        // The entry's bytes stay in `entries` until the archive is closed.
        zip_source_t *src = zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        if (!src)
            return failed();
        const QByteArray name = entry.name.toUtf8();
        // With the overwrite flag a repeated name replaces the earlier entry, so the last one in
        // `entries` wins.
        const zip_int64_t index = zip_file_add(archive, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return failed();
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // A failed close leaves the archive allocated, so failed() can still discard it. After a
    // successful close only the kept reference remains.
    if (zip_close(archive) != 0)
        return failed();
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        // The size is found by seeking to the end and asking for the position; the source must be
        // rewound before reading.
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            // A short read is turned into the empty result that signals failure, rather than
            // returning a truncated archive.
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

namespace {

// Inflates each entry to prove it readable. `json` is filled as soon as its entry has been read,
// so it counts only when the result is true. True with an empty `json` can mean there is no such
// entry, as the callers clear it beforehand.
bool readEveryEntry(zip_t *archive, QByteArray *json, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return fail(QStringLiteral("its entries cannot be listed"));
    qint64 total = 0;
    char buffer[64 * 1024];
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        zip_file_t *file = zip_fopen_index(archive, index, 0);
        if (!file)
            return fail(QStringLiteral("the entry “%1” cannot be opened").arg(name));
        const bool isJson = name == QLatin1String("json");
        QByteArray content;
        qint64 entryBytes = 0;
        zip_int64_t n = 0;
        // A short or damaged entry fails its read, its checksum at the end.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
            entryBytes += n;
            total += n;
            if (entryBytes > PXContentLimits::kMaxUnpackedEntryBytes || total > PXContentLimits::kMaxUnpackedBytes)
                break;
            // Other entries are inflated only as a test and their bytes dropped, which keeps
            // memory use down.
            if (isJson)
                content.append(buffer, qsizetype(n));
        }
        zip_fclose(file);
        // `n` still tells how the loop ended: below zero the read failed, above zero a limit
        // stopped it, and zero is a complete entry.
        if (n < 0)
            return fail(QStringLiteral("the entry “%1” is damaged").arg(name));
        if (n > 0)
            return fail(QStringLiteral("the entry “%1” is larger than a document may hold").arg(name));
        if (isJson && json)
            *json = content;
    }
    return true;
}

} // namespace

bool PXZipArchive::readsWhole(const QString &zipPath, QByteArray *json, QString *why)
{
    if (json)
        json->clear();
    int error = 0;
    // ZIP_CHECKCONS adds stricter consistency checks. Listing and unpacking open without it, so an
    // archive refused here may still unpack.
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        if (why)
            *why = QStringLiteral("it is not a readable archive");
        return false;
    }
    ZipCloser closer{archive};
    return readEveryEntry(archive, json, why);
}

bool PXZipArchive::bytesReadWhole(const QByteArray &bytes, QByteArray *json, QString *why)
{
    if (json)
        json->clear();
    zip_error_t error;
    zip_error_init(&error);
    // The source refers to `bytes` without copying or owning them, so they must stay unchanged
    // until the archive is discarded on return.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        // Once opened, the archive owns the source; only after a failed open is it freed here.
        if (source)
            zip_source_free(source);
        if (why)
            *why = QStringLiteral("it is not a readable archive");
        return false;
    }
    ZipCloser closer{archive};
    return readEveryEntry(archive, json, why);
}

// `ok` separates an archive without entries from one that does not open, as both give an empty
// list. A name that cannot be read becomes an empty string, so positions still match the archive's
// indexes.
QStringList PXZipArchive::entryNames(const QString &zipPath, bool *ok)
{
    QStringList names;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (ok)
        *ok = archive != nullptr;
    if (!archive)
        return names;
    ZipCloser closer{archive};
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        names.append(name ? QString::fromUtf8(name) : QString());
    }
    return names;
}

// Nothing is written until every entry has passed the first loop. False with `refusal` None and
// `writeError` 0 means the archive or the arguments were at fault. Files unpacked before a later
// failure stay in `folder`.
bool PXZipArchive::unzipFileAtPath(const QString &zipPath, const QString &folder, PXContentLimits::Limit *refusal,
                                   int *writeError)
{
    using PXContentLimits::Limit;
    auto refuse = [refusal](Limit limit) {
        if (refusal)
            *refusal = limit;
        return false;
    };
    // The folder took no more: the errno of the step that failed.
    auto notWritten = [writeError](int code, const QString &what) {
        PXStore::logError(lcDocuments(), QStringLiteral("unpacking stopped: %1").arg(what));
        // A failure without an errno is reported as EIO, so that `writeError` is nonzero whenever
        // writing was the cause.
        if (writeError)
            *writeError = code ? code : EIO;
        return false;
    };
    // A folder that cannot be made: the archive's own fault when a file of
    // it stands in the way, else the folder's.
    auto folderNotMade = [&notWritten](const QString &path) {
        // Read first, before another call can change errno. An archive with a file "a" followed by
        // "a/b" ends here, because "a" cannot also be a folder.
        const int code = errno;
        if (code == EEXIST || code == ENOTDIR)
            return false;
        return notWritten(code, QStringLiteral("Cannot create %1").arg(path));
    };
    if (refusal)
        *refusal = Limit::None;
    if (writeError)
        *writeError = 0;
    if (zipPath.isEmpty() || folder.isEmpty() || !QFileInfo(zipPath).isFile())
        return false;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    ZipCloser closer{archive};

    // Holds the archive's own index, because skipped links make positions in `entries` differ from
    // it.
    struct Entry
    {
        zip_uint64_t index;
        QString name;
        bool directory;
    };
    QList<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return false;
    qint64 declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        if (!raw)
            return false;
        QString name = QString::fromUtf8(raw);
        // One bad name refuses the whole archive, not just that entry.
        if (!isSafeEntryName(name))
            return false;
        // Links are left out silently; unpacking can still succeed without them.
        if (isSymbolicLink(archive, index))
            continue;
        // Must be taken from the raw name, as cleanPath below strips the trailing slash.
        const bool directory = name.endsWith(QLatin1Char('/'));
        // The sizes the archive declares, checked before anything is
        // written.
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (!directory && zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            // Compared as unsigned before the cast below, so a huge declared size cannot turn
            // negative and lower the total.
            if (stat.size > zip_uint64_t(PXContentLimits::kMaxUnpackedEntryBytes))
                return refuse(Limit::UnpackedEntry);
            declaredTotal += qint64(stat.size);
            if (declaredTotal > PXContentLimits::kMaxUnpackedBytes)
                return refuse(Limit::UnpackedTotal);
        }
        entries.append({index, QDir::cleanPath(name), directory});
    }

    QDir target(folder);
    if (!target.exists() && !QDir().mkpath(folder))
        return folderNotMade(folder);
    // Resolves links in the target's own path; the canonical parent folders below could not be
    // compared with it otherwise.
    const QString root = QDir(folder).canonicalPath();
    if (root.isEmpty())
        return false;

    qint64 written = 0;
    Limit passed = Limit::None;
    int failedCode = 0;
    QString failedStep;
    for (const Entry &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry.name;
        // The normalised path must stay below the target folder.
        const QString cleaned = QDir::cleanPath(path);
        // Equality covers a folder entry "./", which resolves to the root itself. The added slash
        // keeps a root "/tmp/a" from matching "/tmp/ab".
        if (cleaned != root && !cleaned.startsWith(root + QLatin1Char('/')))
            return false;
        if (entry.directory) {
            if (!QDir().mkpath(cleaned))
                return folderNotMade(cleaned);
            continue;
        }
        // An archive need not list its folders, so each file's parent is created on demand.
        const QString parent = QFileInfo(cleaned).absolutePath();
        if (!QDir().mkpath(parent))
            return folderNotMade(parent);
        // A folder already created below the root could be a link made by
        // someone else; refuse to write through it.
        const QString canonicalParent = QDir(parent).canonicalPath();
        if (canonicalParent != root && !canonicalParent.startsWith(root + QLatin1Char('/')))
            return false;

        // `written` runs on across entries, so the total limit applies to the whole archive. The
        // first entry that is not Whole ends the unpacking.
        switch (unpackEntry(archive, entry.index, cleaned, &written, &passed, &failedCode, &failedStep)) {
        case Unpacked::Whole:
            break;
        case Unpacked::Unreadable:
            return false;
        case Unpacked::PastLimit:
            return refuse(passed);
        case Unpacked::NotWritten:
            return notWritten(failedCode, failedStep);
        }
    }
    return true;
}

