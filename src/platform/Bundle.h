#pragma once
// Application resources: files by name and type, and string tables
// (<lang>.lproj/<Table>.strings).
//
// The resources folder is PLEXORA_RESOURCES when set, else <exe dir>/resources,
// else <exe dir>/../share/plexora/resources.
#include <QHash>
#include <QImage>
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
// Answers are remembered per resources folder and language, misses as well
// as hits (a hit is looked up again when its file has gone), and the deep
// search scans a resources folder once. The resources do not change while
// the application runs; whoever changes them (tests) calls this to forget
// what was found.
void clearResourceCache();

// The one search for images of the resources, shared by every view that
// shows an icon or picture by name: a name that carries a type
// ("back.jpg") is first looked up as it is; then name.svg, name.png,
// name.jpg, name.jpeg, name.tiff and name.bmp, each through
// pathForResource. Empty when there is none.
QString imagePath(const QString &name);
// The image at imagePath(name); a null image when missing or unreadable.
QImage image(const QString &name);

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
