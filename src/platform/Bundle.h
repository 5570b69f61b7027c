#pragma once
// Application resources: files by name and type, and string tables
// (<lang>.lproj/<Table>.strings).
//
// The resources folder is PLEXORA_RESOURCES when set, else <exe dir>/resources,
// else <exe dir>/../share/plexora/resources.
#include <QHash>
#include <QString>
#include <QStringList>

namespace Bundle {

QString resourcesDirectory();

// The path of "<name>.<type>" (or "<name>" when type is empty): first in the
// resources folder itself, then in the preferred language folder, the
// English folder, and then anywhere below the resources folder. Empty when
// missing.
QString pathForResource(const QString &name, const QString &type);
QString pathForResource(const QString &name, const QString &type, const QString &subdirectory);

// The localised text of key in table (default table "Localizable"). A key
// missing from the preferred language's table is looked up in the English
// table; when both lack it, defaultValue when non-empty, else the key.
QString localizedString(const QString &key, const QString &table, const QString &defaultValue = {});

// The preferred localisation: "zh-Hans" for Chinese user interfaces, else
// "en". setPreferredLanguage overrides it (an empty text restores the
// user's own).
QString preferredLanguage();
void setPreferredLanguage(const QString &language);

// Parses the text of a .strings file ("key" = "value"; with comments).
// Returns false on a syntax error; the well-formed entries are still read.
bool parseStringsFile(const QString &text, QHash<QString, QString> &entries);

// Decodes one escape sequence of a quoted .strings-style text. text[i] is the
// character after the backslash: \a \b \f \n \r \t \v, \U or \u with up to
// four hex digits, one to three octal digits; any other character stands for
// itself. Appends the decoded character to out and returns the index just
// after the sequence.
int decodeStringsEscape(const QString &text, int i, QString &out);

} // namespace Bundle
