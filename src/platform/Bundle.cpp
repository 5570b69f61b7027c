/*
 * Finds resource files by name and localised texts by key, remembering the answers in process-wide
 * tables. A file request goes from pathForResource to its remembered answers, then to lookUp,
 * which tries fixed folders before an index of the whole resources folder. A text request goes
 * through localizedString to tableAt, which reads and parses a .strings file and keeps it until
 * the file changes. One mutex guards all the shared tables, and the functions release it before
 * calling another that takes it.
 */
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <optional>

namespace {

// Guards every global below. It is not recursive: calling preferredLanguage, tableAt or lookUp
// while holding it would deadlock.
QMutex g_mutex;
// Empty while the language follows the locale.
QString g_languageOverride;
// The language last derived from the default locale's UI languages, and the
// locale it came from (listing them is costly; they follow the locale).
std::optional<QLocale> g_languageLocale;
// Meaningful only while g_languageLocale holds a value; the two are set together under the lock.
QString g_localeLanguage;
// Parsed tables by file path, with the file's modification time.
struct CachedTable
{
    qint64 stamp = -1;
    QHash<QString, QString> entries;
};
QHash<QString, CachedTable> g_tables;
// File name -> path below each resources folder, for the deep look-up.
QHash<QString, QHash<QString, QString>> g_deepIndex;
// Answers of pathForResource by resources folder, language, subfolder and
// file name: the path, or the empty text for a miss.
QHash<QString, QString> g_lookups;

bool isSpace(QChar c) { return c.isSpace(); }

// Skips white space and comments; false at an unterminated comment.
bool skipFiller(const QString &t, int &i)
{
    // On success i stands on the first character of a token or at the end of the text.
    const int n = t.size();
    while (i < n) {
        if (isSpace(t[i])) {
            ++i;
        } else if (t[i] == u'/' && i + 1 < n && t[i + 1] == u'*') {
            const int end = t.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (t[i] == u'/' && i + 1 < n && t[i + 1] == u'/') {
            while (i < n && t[i] != u'\n')
                ++i;
        } else {
            break;
        }
    }
    return true;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// Reads a quoted text or a bare word and leaves i just after it. An empty quoted text is a valid
// token, while a bare word needs at least one character. A missing closing quote makes it fail
// with i at the end of the text.
bool readToken(const QString &t, int &i, QString &out)
{
    const int n = t.size();
    out.clear();
    if (i >= n)
        return false;
    if (t[i] != u'"') {
        // Unquoted word: letters, digits and a few punctuation marks.
        while (i < n && (t[i].isLetterOrNumber() || QStringLiteral("_.$:/-").contains(t[i])))
            out += t[i++];
        return !out.isEmpty();
    }
    ++i;
    while (i < n) {
        const QChar c = t[i];
        if (c == u'"') {
            ++i;
            return true;
        }
        if (c == u'\\' && i + 1 < n) {
            // The decoder returns the index after the whole sequence, so an escaped quote is added
            // to the text and does not end it.
            i = Bundle::decodeStringsEscape(t, i + 1, out);
            continue;
        }
        out += c;
        ++i;
    }
    return false;
}

QString exeDir()
{
    // applicationDirPath needs an application object; without one the working directory stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

// Returns the table by value; QHash shares its data until written, so this is cheap and the caller
// can read it without the lock.
QHash<QString, QString> tableAt(const QString &path)
{
    QFileInfo info(path);
    if (!info.isFile())
        return {};
    // Mixing in the size catches an edit that leaves the time unchanged: time 1000 with 24 bytes
    // gives 1008, with 25 bytes 1009.
    const qint64 stamp = info.lastModified().toMSecsSinceEpoch() ^ info.size();
    QMutexLocker lock(&g_mutex);
    auto it = g_tables.find(path);
    if (it != g_tables.end() && it->stamp == stamp)
        return it->entries;
    CachedTable table;
    table.stamp = stamp;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray raw = f.readAll();
        QString text;
        // Either UTF-16 byte order mark selects the UTF-16 decoder, which takes the byte order
        // from it; other files are read as UTF-8.
        if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) {
            auto dec = QStringDecoder(QStringDecoder::Utf16);
            text = dec(raw);
        } else {
            text = QString::fromUtf8(raw);
        }
        // A mark left in the text is neither white space nor part of a token, so the parser would
        // drop the first line's entry.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // The result is ignored on purpose of keeping what was read: a table with a bad line still
        // supplies its well-formed entries.
        Bundle::parseStringsFile(text, table.entries);
    }
    g_tables.insert(path, table);
    return table.entries;
}

QString languageFolder(const QString &lang)
{
    return Bundle::resourcesDirectory() + u'/' + lang + QStringLiteral(".lproj");
}

// The search of pathForResource, without the remembered answers.
QString lookUp(const QString &root, const QString &lang, const QString &file, const QString &subdirectory)
{
    const QString sub = subdirectory.isEmpty() ? QString() : u'/' + subdirectory;
    // For a.png in icons with zh-Hans, the order is icons/a.png, zh-Hans.lproj/icons/a.png, then
    // en.lproj/icons/a.png, all below the root.
    QStringList candidates{root + sub + u'/' + file};
    candidates << root + u'/' + lang + QStringLiteral(".lproj") + sub + u'/' + file;
    if (lang != QLatin1String("en"))
        candidates << root + QStringLiteral("/en.lproj") + sub + u'/' + file;
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    // The index knows bare file names only and could not honour a subfolder, so such a request
    // ends here.
    if (!subdirectory.isEmpty())
        return {};
    // Anywhere below the resources folder: one scan per resources folder
    // indexes every file name (the first path in sorted order wins).
    {
        QMutexLocker lock(&g_mutex);
        auto index = g_deepIndex.constFind(root);
        if (index != g_deepIndex.constEnd()) {
            const QString known = index->value(file);
            // A name absent from an existing index is a miss without a new scan. An indexed path
            // whose file has gone falls through to a fresh scan.
            if (known.isEmpty() || QFileInfo(known).isFile())
                return known;
        }
    }
    // The scan runs without the lock, so other threads are not held up by it. Two threads may scan
    // at once; the later insert replaces the earlier.
    QHash<QString, QString> index;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        const QString base = QFileInfo(path).fileName();
        auto existing = index.find(base);
        // The iterator promises no order, so keeping the smallest path makes the answer
        // repeatable: of b/x.png and a/x.png, a/x.png stays.
        if (existing == index.end() || path < *existing)
            index.insert(base, path);
    }
    const QString found = index.value(file);
    QMutexLocker lock(&g_mutex);
    g_deepIndex.insert(root, index);
    return found;
}

} // namespace

namespace Bundle {

// The caller must make sure that i is inside the text, as readToken does before calling.
int decodeStringsEscape(const QString &text, int i, QString &out)
{
    const int n = text.size();
    const QChar e = text[i++];
    switch (e.unicode()) {
    case 'n': out += u'\n'; break;
    case 't': out += u'\t'; break;
    case 'r': out += u'\r'; break;
    case 'a': out += QChar(7); break;
    case 'b': out += QChar(8); break;
    case 'f': out += QChar(12); break;
    case 'v': out += QChar(11); break;
    case 'U':
    case 'u': {
        int v = 0, k = 0;
        while (k < 4 && i < n && hexValue(text[i]) >= 0) {
            v = v * 16 + hexValue(text[i]);
            ++i;
            ++k;
        }
        out += QChar(char16_t(v));
        break;
    }
    default:
        if (e >= u'0' && e <= u'7') {
            // Octal example: \101 is 1, then 8, then 65, which is "A".
            int v = e.unicode() - '0', k = 1;
            while (k < 3 && i < n && text[i] >= u'0' && text[i] <= u'7') {
                v = v * 8 + (text[i].unicode() - '0');
                ++i;
                ++k;
            }
            out += QChar(char16_t(v));
        } else {
            out += e;
        }
    }
    return i;
}

QString resourcesDirectory()
{
    const QString env = qEnvironmentVariable("PLEXORA_RESOURCES");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    const QString dir = exeDir();
    const QString beside = dir + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    // The installed layout: a program in /usr/bin gets /usr/share/plexora/resources.
    return QDir::cleanPath(dir + QStringLiteral("/../share/plexora/resources"));
}

QString preferredLanguage()
{
    const QLocale locale;
    {
        QMutexLocker lock(&g_mutex);
        if (!g_languageOverride.isEmpty())
            return g_languageOverride;
        if (g_languageLocale && *g_languageLocale == locale)
            return g_localeLanguage;
    }
    QString language = QStringLiteral("en");
    // The first Chinese or English entry decides: "fr, zh-TW" gives zh-Hans, while "en-US, zh-CN"
    // stays with en.
    for (const QString &ui : locale.uiLanguages()) {
        const QString l = ui.toLower();
        if (l.startsWith(QLatin1String("zh"))) {
            language = QStringLiteral("zh-Hans");
            break;
        }
        if (l.startsWith(QLatin1String("en")))
            break;
    }
    QMutexLocker lock(&g_mutex);
    g_languageLocale = locale;
    g_localeLanguage = language;
    return language;
}

void setPreferredLanguage(const QString &language)
{
    // No cache needs clearing, as remembered paths are keyed by language and string tables by file
    // path.
    QMutexLocker lock(&g_mutex);
    g_languageOverride = language;
}

QString pathForResource(const QString &name, const QString &type, const QString &subdirectory)
{
    if (name.isEmpty())
        return {};
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    const QString root = resourcesDirectory();
    const QString lang = preferredLanguage();
    // Root and language are part of the key, so a change of either leads to a separate answer. The
    // line breaks keep neighbouring parts from running together.
    const QString key = root + u'\n' + lang + u'\n' + subdirectory + u'\n' + file;
    {
        QMutexLocker lock(&g_mutex);
        auto known = g_lookups.constFind(key);
        // A remembered miss stands; a remembered hit stands while its file is
        // there.
        if (known != g_lookups.constEnd() && (known->isEmpty() || QFileInfo(*known).isFile()))
            return *known;
    }
    // Called with the lock released, because lookUp takes the same mutex.
    const QString found = lookUp(root, lang, file, subdirectory);
    QMutexLocker lock(&g_mutex);
    g_lookups.insert(key, found);
    return found;
}

void clearResourceCache()
{
    // Parsed string tables are left alone; tableAt checks their stamp on each call.
    QMutexLocker lock(&g_mutex);
    g_lookups.clear();
    g_deepIndex.clear();
}

QString imagePath(const QString &name)
{
    if (name.isEmpty())
        return {};
    // A dot in the name is enough to count as a type, so "icon.v2" is tried as it stands and, if
    // missing, goes on to icon.v2.svg and the rest.
    if (!QFileInfo(name).suffix().isEmpty()) {
        const QString path = pathForResource(name, QString());
        if (!path.isEmpty())
            return path;
    }
    for (const char *type : {"svg", "png", "jpg", "jpeg", "tiff", "bmp"}) {
        const QString path = pathForResource(name, QLatin1String(type));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QImage image(const QString &name)
{
    const QString path = imagePath(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

QString pathForResource(const QString &name, const QString &type)
{
    return pathForResource(name, type, QString());
}

QString localizedString(const QString &key, const QString &table, const QString &defaultValue)
{
    const QString tableName = table.isEmpty() ? QStringLiteral("Localizable") : table;
    const QString fileName = u'/' + tableName + QStringLiteral(".strings");
    const QString lang = preferredLanguage();
    QStringList langs{lang};
    if (lang != QLatin1String("en"))
        langs << QStringLiteral("en");
    for (const QString &l : langs) {
        const QHash<QString, QString> entries = tableAt(languageFolder(l) + fileName);
        auto it = entries.constFind(key);
        // A key that is present with an empty value returns that empty text and does not fall back
        // to English.
        if (it != entries.constEnd())
            return *it;
    }
    return defaultValue.isEmpty() ? key : defaultValue;
}

bool parseStringsFile(const QString &text, QHash<QString, QString> &entries)
{
    int i = 0;
    const int n = text.size();
    bool good = true;
    // A malformed entry is skipped up to the end of its line, so one bad
    // line does not hide the entries after it.
    int entryStart = 0;
    auto recover = [&]() {
        good = false;
        const int nl = text.indexOf(u'\n', entryStart);
        i = nl < 0 ? n : nl + 1;
    };
    while (true) {
        // An unterminated comment ends the parse, with the entries read so far kept.
        if (!skipFiller(text, i))
            return false;
        if (i >= n)
            return good;
        entryStart = i;
        QString key;
        if (!readToken(text, i, key) || !skipFiller(text, i)) {
            recover();
            continue;
        }
        // An entry without an equals sign is its own value: "OK"; maps OK to OK.
        QString value = key;
        if (i < n && text[i] == u'=') {
            ++i;
            if (!skipFiller(text, i) || !readToken(text, i, value) || !skipFiller(text, i)) {
                recover();
                continue;
            }
        }
        if (i >= n || text[i] != u';') {
            recover();
            continue;
        }
        ++i;
        // A key that appears twice keeps its last value.
        entries.insert(key, value);
    }
}

} // namespace Bundle
