#pragma once

// Small services of the local store: its home folder, console and log lines,
// fresh identifiers, modify-time texts, localised texts and the checked JSON
// texts that the records store.

#include <QDateTime>
#include <QString>
#include <QHash>
#include <QLoggingCategory>
#include <QList>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <optional>

namespace PXStore {

// The application's home folder (created on demand).
QString homeDirectory();

// One line to the console only: an info line of the calling library's
// logging category (plexora.store when none is given).
void console(const QString &line);
void console(const QLoggingCategory &category, const QString &line);
// One line to the console (info / warning of the category) and an info /
// error entry to the application log. The application log gets the entry
// whether or not the category is switched on.
void logInfo(const QString &line);
void logInfo(const QLoggingCategory &category, const QString &line);
void logError(const QString &line);
void logError(const QLoggingCategory &category, const QString &line);

// A fresh upper-case UUID text.
QString newIdentifier();

// Modify-time text of a moment ("yyyy-MM-dd HH:mm:ss.SSS" in the store's
// fixed zone); the empty text for an invalid moment.
QString modifyTimeText(const QDateTime &moment);
QString currentModifyTimeText();
// Milliseconds since 1970 as whole decimal text.
QString currentTimeStr();
// Backup-file time text "YYYY_MMM_dd_HH_mm_ss" in the user's locale and zone.
QString backupDateText(const QDateTime &moment);

// The localised text of a key in a string table; the key when missing.
QString localizedString(const QString &key, const QString &table);

// Whether the value can be written as JSON: a list or a map at the top, and
// inside only texts, finite numbers, booleans, nulls, lists and maps.
bool isValidJSONObject(const QVariant &value);
// Pretty-printed JSON text of a list or map; a null string when invalid.
QString jsonText(const QVariant &value);
// The value of JSON text (fragments allowed); invalid when it does not parse.
QVariant jsonValue(const QString &text);

// Hand-written forms of the small JSON texts every row holds, for speed.
// The writers give pretty-printed JSON; the readers accept only a plain array
// of texts (or numbers) and return false for anything else, so that the
// caller can fall back to the general reader.
QString jsonQuoted(const QString &text);
QString jsonStringArrayText(const QStringList &list);
QString jsonNumberArrayText(const double *values, int count);
bool parseJsonStringArray(QStringView text, QStringList *out);
bool parseJsonNumberArray(QStringView text, QList<double> *out);
// A JSON object whose values are all texts or numbers: each entry is handed
// to the callbacks in text order (nothing is handed over when the text is
// not such an object).
bool parseJsonFlatObject(QStringView text, const std::function<void(const QString &, const QString &)> &onText,
                         const std::function<void(const QString &, double)> &onNumber);

// Whether the text is one plain path component: not empty, no "/" or "\\",
// not "." or "..". Identifiers become file names only when they pass.
bool isSafeFileComponent(const QString &name);

// Edits refused: a store that cannot be written takes no edit. Every road
// that edits (a key, a menu item, a button, a drop) asks refuseEdit before
// it changes or shows anything, and stops when it answers true; the user is
// told through the refusal handler (the application's one message that
// changes cannot be saved).
void setEditsRefused(bool refused);
bool editsRefused();
void setEditRefusalHandler(std::function<void()> handler);
// True when edits are refused; the handler is told.
bool refuseEdit();

} // namespace PXStore
